#pragma once

// Record channel (function 0x41): frames outgoing traffic records and walks
// the records of received frames, emitting one signal per record.

#include <QObject>

#include "link/records.h"

class ComMsg : public QObject
{
    Q_OBJECT
public:
    explicit ComMsg(QObject *parent = nullptr);
    ~ComMsg() override;

    // [station][0x41][records][CRC] through sig_data_send. Always 0.
    int sendCanRecords(unsigned char station, const com_can_tx_msg *records, int count);
    int sendLinRecords(unsigned char station, const com_lin_tx_msg *records, int count);

    // 0 when every byte between the function code and the CRC belonged to a
    // record, -1 otherwise (no record, unknown type, record cut off). Records
    // before the failure have been emitted.
    int parseRecords(const unsigned char *frame, int len);

signals:
    void sig_data_send(unsigned char *data, int len);
    void sig_can_rx_data(com_can_rx_msg canRx);
    void sig_lin_rx_data(com_lin_rx_msg linRx);
    void sig_lin_tx_data(com_lin_tx_msg linTx);

private:
    int sendRecords(unsigned char station, const void *records, int recordSize, int count);
};
