#pragma once

// Modbus RTU master side: a mirror of the converter's holding registers, the
// 0x03 read and 0x10 write requests, and the filing of read replies.
//
// Requests leave as new[] buffers through sig_data_send (the receiver owns and
// frees them). A 0x03 reply is filed into the mirror and announced with
// sig_addr_update(start register).
//
// The link is half-duplex and paced: a reply belongs to the frame written just
// before it. The link reports each written frame (onFrameWritten); a read on
// the wire gets the reply of its size, anything else falls back to the read
// built last.

#include <QObject>

class QByteArray;

class Modbus : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRegCount = 500;

    explicit Modbus(QObject *parent = nullptr);
    ~Modbus() override;

    // Emits <station> 03 <start> <count> <crc>; sets lastReadStart to start.
    void readHoldingRegisters(unsigned char station, unsigned short start, unsigned short count);
    // Emits a 0x10 request carrying regs[start .. start+count-1] (mod 500). Always 0.
    int writeMultipleRegisters(unsigned char station, unsigned short start, unsigned short count);
    // A received frame with function 0x03, 0x05, 0x06 or 0x10. Always 0.
    int onResponse(const unsigned char *frame, int len);

    // regs[i] << 16 | regs[i + 1]; meant for i + 1 <= 499 (indices wrap at 500).
    quint32 getUInt32(unsigned short i) const;
    void setUInt32(unsigned short i, quint32 v);
    // out[k] = high byte of regs[(start + k/2) mod 500] for even k, low byte for odd k.
    void getBytes(unsigned short start, unsigned char *out, int n) const;

    // Start register of the most recently built read.
    unsigned short lastReadStart = 0;
    unsigned short regs[kRegCount] = {};

signals:
    void sig_data_send(unsigned char *data, int len);
    void sig_addr_update(unsigned short addr);

public slots:
    // A frame the link has just written: a 0x03 request becomes the read on
    // the wire, any other frame ends it (its answer comes first).
    void onFrameWritten(const QByteArray &frame);
    // The port opened or closed: nothing is on the wire any more.
    void clearReadOnWire();

private:
    unsigned short replyStart(int words);

    bool readOnWire = false;
    unsigned short wireStart = 0;
    unsigned short wireCount = 0;
};
