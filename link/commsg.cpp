/*
 * Converts traffic records to and from function-0x41 device frames. Sending puts the records
 * behind station and function code, appends the CRC and emits the buffer; parsing walks the bytes
 * between function code and CRC, sizing each record by its type byte and emitting one signal per
 * CAN receive, LIN send or LIN receive record.
 */
#include "link/commsg.h"

#include "link/crc16.h"

#include <QDebug>

#include <cstring>

namespace {

// A packed record copied out of the frame: the bytes need not be aligned.
template<class Record>
Record recordAt(const unsigned char *bytes)
{
    Record r;
    std::memcpy(&r, bytes, sizeof r);
    return r;
}

} // namespace

ComMsg::ComMsg(QObject *parent)
    : QObject(parent)
{
    registerRecordMetaTypes();
}

ComMsg::~ComMsg() = default;

int ComMsg::sendRecords(unsigned char station, const void *records, int recordSize, int count)
{
    if (count < 0)
        count = 0;
    // Station, function and CRC add four bytes: 2 records of 10 bytes give len 24, with the CRC at
    // bytes 22 and 23.
    const int body = recordSize * count;
    const int len = body + 4;
    auto *buf = new unsigned char[len];
    buf[0] = station;
    buf[1] = 0x41;
    // Without a record array the body is zeroed, so the CRC still covers defined bytes.
    if (body > 0 && records)
        std::memcpy(buf + 2, records, std::size_t(body));
    else if (body > 0)
        std::memset(buf + 2, 0, std::size_t(body));
    putCrc16(buf, len - 2);
    emit sig_data_send(buf, len);
    return 0;
}

int ComMsg::sendCanRecords(unsigned char station, const com_can_tx_msg *records, int count)
{
    return sendRecords(station, records, kCanRecordSize, count);
}

int ComMsg::sendLinRecords(unsigned char station, const com_lin_tx_msg *records, int count)
{
    return sendRecords(station, records, kLinRecordSize, count);
}

int ComMsg::parseRecords(const unsigned char *frame, int len)
{
    if (!frame || len <= 4)
        return -1;

    // With len 10 the records must fill bytes 2..7 exactly.
    const int end = len - 2; // the CRC
    int pos = 2;
    while (pos < end) {
        const uint8_t type = frame[pos];
        qDebug().noquote() << QStringLiteral("com msg type: %1").arg(int(type));
        const int size = recordSize(type);
        // An unknown type (size 0) or a record reaching into the CRC stops the walk.
        if (size == 0 || end - pos < size)
            return -1;
        switch (type) {
        case RecordCanRx:
            emit sig_can_rx_data(recordAt<com_can_rx_msg>(frame + pos));
            break;
        case RecordLinTx:
            emit sig_lin_tx_data(recordAt<com_lin_tx_msg>(frame + pos));
            break;
        case RecordLinRx:
            emit sig_lin_rx_data(recordAt<com_lin_rx_msg>(frame + pos));
            break;
        default: // a CAN send command echoed back: nothing to show
            break;
        }
        pos += size;
    }
    return 0;
}
