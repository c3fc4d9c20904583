/*
 * Builds LIN send records from the page's inputs and formats sent, preset, auto-answered and
 * received frames as table rows, working out checksums through Lin. Every row goes through row,
 * which fixes the fourth column to "0" and shows the identifier as "0x" hex. linVerdict checks a
 * received checksum against the type the device marks first, then against the other type.
 */
#include "console/linframe.h"

#include "common/hextext.h"
#include "console/lin.h"

#include <algorithm>
#include <cstring>

namespace {
const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

// The data bytes a record carries, at most 8 whatever its length byte says.
QByteArray recordData(const quint8 *data, quint8 dlc)
{
    return QByteArray(reinterpret_cast<const char *>(data), std::min<int>(dlc, 8));
}

QList<QVariant> row(quint64 n, const QString &dir, const QString &time, quint8 id, int length,
                    const QString &data, const QString &crc, const QString &result)
{
    return {QVariant::fromValue(n),
            dir,
            time,
            QStringLiteral("0"),
            hexByte0x(id),
            length,
            data,
            crc,
            result};
}
} // namespace

QByteArray linDataFromText(const QString &text)
{
    return QByteArray::fromHex(text.toLatin1());
}

int linChecksum(bool enhanced, int id, const QByteArray &data)
{
    // Only the first eight bytes count toward the checksum.
    const int n = std::min(data.size(), 8);
    return (enhanced ? Lin::enhancedChecksum(id, bytes(data), n)
                     : Lin::classicChecksum(bytes(data), n))
            & 0xFF;
}

com_lin_tx_msg buildLinCommand(int mode, int id, bool enhancedChoice, const QByteArray &data)
{
    com_lin_tx_msg r;
    // Zeroing first leaves unused data bytes and any padding at 0 in the sent record.
    std::memset(&r, 0, sizeof r);
    r.type = RecordLinTx;
    r.len = 12;
    // 2 selects the enhanced checksum, 1 the classic one; a slave response always uses enhanced,
    // whatever the choice on the page.
    r.checksumType = (mode == LinSlaveResponse || enhancedChoice) ? 2 : 1;
    r.id = quint8(id);
    r.mode = quint8(mode);
    // A master read sends a header only, so dlc stays 0 and no data is copied.
    if (mode != LinMasterRead) {
        const int n = std::min(data.size(), 8);
        r.dlc = quint8(n);
        std::memcpy(r.data, data.constData(), size_t(n));
    }
    return r;
}

com_lin_tx_msg buildLinHeader(quint8 id)
{
    com_lin_tx_msg r;
    std::memset(&r, 0, sizeof r);
    r.type = RecordLinTx;
    r.len = 12;
    r.checksumType = 2;
    r.id = id;
    r.mode = LinMasterRead;
    return r;
}

QString linPreviewText(bool enhanced, int id, const QString &dataText)
{
    const QByteArray data = linDataFromText(dataText);
    // No preview for an empty field or more than eight bytes.
    if (data.isEmpty() || data.size() > 8)
        return QString();
    return hexByte0x(linChecksum(enhanced, id, data));
}

QString linVerdict(const com_lin_rx_msg &rx)
{
    // A frame without data gets no checksum verdict.
    if (rx.dlc == 0)
        return QStringLiteral("无数据");
    const QByteArray data = recordData(rx.data, rx.dlc);
    const bool markedEnhanced = rx.checksumType == 2;
    const QString marked = markedEnhanced ? QStringLiteral("增强") : QStringLiteral("经典");
    const QString other = markedEnhanced ? QStringLiteral("经典") : QStringLiteral("增强");
    const int expected = linChecksum(markedEnhanced, rx.id, data);
    // A match under the marked type passes plainly; a match only under the other type still
    // passes, but the row names the type the device marked.
    if (expected == rx.checksum)
        return marked + QStringLiteral("校验通过");
    if (linChecksum(!markedEnhanced, rx.id, data) == rx.checksum)
        return QStringLiteral("%1校验通过（设备标注%2）").arg(other, marked);
    return QStringLiteral("%1校验失败(期望 %2)").arg(marked, hexByte0x(expected));
}

QString linModeWarning(bool dipKnown, int dipMode, int rowMode)
{
    if (!dipKnown)
        return QString();
    // The messages treat dipMode 1 as master and 0 as slave; rows that the device's switch setting
    // ignores get a warning.
    if (dipMode == 1 && rowMode == LinSlaveResponse)
        return QStringLiteral("设备拨码为主机，从机应答不会生效");
    if (dipMode == 0 && (rowMode == LinMasterSend || rowMode == LinMasterRead))
        return QStringLiteral("设备拨码为从机，主机发送/读取不会生效");
    return QString();
}

int linSweepProgress(int sent)
{
    // Percent of 64 identifiers sent, rounded down: 32 sent gives 50, 64 gives 100.
    return sent * 100 / 64;
}

QList<QVariant> linCommandRow(quint64 n, const com_lin_tx_msg &c, int checksum, const QString &time)
{
    // A read row has no data or checksum yet; the answer arrives later as an RX row.
    if (c.mode == LinMasterRead)
        return row(n, QStringLiteral("读"), time, c.id, 0, QString(), QStringLiteral("--"),
                   QStringLiteral("等待从机应答"));
    const QString data = hexDump(recordData(c.data, c.dlc));
    if (c.mode == LinSlaveResponse)
        return row(n, QStringLiteral("预置"), time, c.id, c.dlc, data, hexByte0x(checksum),
                   QStringLiteral("已写入设备应答表"));
    return row(n, QStringLiteral("TX"), time, c.id, c.dlc, data, hexByte0x(checksum),
               QStringLiteral("已发送"));
}

QList<QVariant> linSlaveReportRow(quint64 n, const com_lin_tx_msg &r, const QString &time)
{
    const QByteArray data = recordData(r.data, r.dlc);
    // The checksum shown is worked out here, always enhanced, from the data of the answered
    // record.
    return row(n, QStringLiteral("自动应答"), time, r.id, r.dlc, hexDump(data),
               hexByte0x(linChecksum(true, r.id, data)), QStringLiteral("设备已应答（增强校验）"));
}

QList<QVariant> linRxRow(quint64 n, const com_lin_rx_msg &rx, const QString &time)
{
    return row(n, QStringLiteral("RX"), time, rx.id, rx.dlc, hexDump(recordData(rx.data, rx.dlc)),
               hexByte0x(rx.checksum), linVerdict(rx));
}

QList<QVariant> linHeaderRow(quint64 n, quint8 id, const QString &time)
{
    // A header row always shows a checksum of "0x00" and a success result.
    return row(n, QStringLiteral("TX"), time, id, 0, QString(), QStringLiteral("0x00"),
               QStringLiteral("校验成功"));
}
