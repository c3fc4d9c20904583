/*
 * Turns the CAN page's text inputs into a send record and turns sent or received records into
 * traffic-table rows. buildCanSendRecord reports the first input error it finds and then leaves
 * the record zeroed; canRowValues formats both directions alike; canSendFrameWaiting scans the
 * serial send queue for a CAN send frame that has not gone out yet.
 */
#include "console/canframe.h"

#include "link/serial.h"

#include "common/hextext.h"

#include <QByteArray>
#include <QTime>

#include <algorithm>
#include <cstring>

CanSendBuild buildCanSendRecord(bool standard, bool remote, const QString &idText,
                                const QString &dataText)
{
    CanSendBuild out;
    bool ok = false;
    // Base 0 lets the user type "0x1A", "032" or "26" for the same identifier.
    quint32 id = idText.toUInt(&ok, 0);
    if (!ok) {
        out.error = CanInputError::BadId;
        return out;
    }
    if (standard)
        id &= 0x7FF;
    const QByteArray data = QByteArray::fromHex(dataText.toLatin1());
    // More than eight bytes is refused before any record field is set.
    if (data.size() > 8) {
        out.error = CanInputError::DataTooLong;
        return out;
    }
    com_can_tx_msg &r = out.record;
    r.type = RecordCanTx;
    r.len = 15;
    r.remote = remote ? 1 : 0;
    r.standard = standard ? 1 : 0;
    r.dlc = quint8(data.size());
    r.id = id; // the record is little-endian, like this machine and the converter
    // At most eight bytes are copied, as checked above; an empty data field gives dlc 0.
    std::memcpy(r.data, data.constData(), size_t(data.size()));
    return out;
}

QString canIdText(quint32 id)
{
    return QStringLiteral("0x") + QString::number(id, 16).toUpper();
}

QList<QVariant> canRowValues(quint64 rowNumber, const QString &direction, const QString &time,
                             quint8 remote, quint8 standard, quint8 dlc, quint32 id,
                             const quint8 *data)
{
    // Shows at most eight data bytes, whatever the length byte reports.
    const int shown = std::min<int>(dlc, 8);
    // Remote frames carry no data, so their data cell stays empty while the length column still
    // shows dlc.
    const QString dataText = remote == 1
            ? QString()
            : hexDump(QByteArray(reinterpret_cast<const char *>(data), shown));
    return {QVariant::fromValue(rowNumber),
            direction,
            time,
            canIdText(id),
            remote == 1 ? QStringLiteral("远程帧") : QStringLiteral("数据帧"),
            standard == 1 ? QStringLiteral("标准帧") : QStringLiteral("扩展帧"),
            int(dlc),
            dataText};
}

QList<QVariant> canTxRow(quint64 rowNumber, const com_can_tx_msg &r, const QString &time)
{
    return canRowValues(rowNumber, QStringLiteral("TX"), time, r.remote, r.standard, r.dlc, r.id,
                        r.data);
}

QList<QVariant> canRxRow(quint64 rowNumber, const com_can_rx_msg &r, const QString &time)
{
    return canRowValues(rowNumber, QStringLiteral("RX"), time, r.remote, r.standard, r.dlc, r.id,
                        r.data);
}

QString trafficTimeNow()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

bool canSendFrameWaiting(const QList<SendItem> &queue)
{
    for (const SendItem &item : queue) {
        // [station][0x41][record type 1 ...][CRC]
        if (!item.keep && item.len > 4 && item.data[1] == 0x41 && item.data[2] == RecordCanTx)
            return true;
    }
    return false;
}
