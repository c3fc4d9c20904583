/*
 * Builds Modbus RTU 0x03 read and 0x10 write requests around a 500-register mirror, and files 0x03
 * replies back into it. A read stores its start in lastReadStart before it is emitted, and the
 * link then reports each frame it writes through onFrameWritten. onResponse asks replyStart where
 * a reply begins: at the read on the wire when its count matches the reply's word count, otherwise
 * at lastReadStart. It then copies the words and emits sig_addr_update, with register indices
 * wrapping at kRegCount throughout.
 */
#include "link/modbus.h"

#include "link/crc16.h"

#include <QByteArray>

namespace {

// The head both requests begin with: station, function, start register and
// register count, big-endian.
void putRequestHead(unsigned char *buf, unsigned char station, unsigned char function,
                    unsigned short start, unsigned short count)
{
    buf[0] = station;
    buf[1] = function;
    buf[2] = static_cast<unsigned char>(start >> 8);
    buf[3] = static_cast<unsigned char>(start & 0xFF);
    buf[4] = static_cast<unsigned char>(count >> 8);
    buf[5] = static_cast<unsigned char>(count & 0xFF);
}

} // namespace

Modbus::Modbus(QObject *parent)
    : QObject(parent)
{}

Modbus::~Modbus() = default;

void Modbus::readHoldingRegisters(unsigned char station, unsigned short start, unsigned short count)
{
    auto *buf = new unsigned char[8];
    putRequestHead(buf, station, 0x03, start, count);
    putCrc16(buf, 6);

    // Set before it leaves: a receiver may answer it synchronously.
    lastReadStart = start;

    emit sig_data_send(buf, 8);
}

int Modbus::writeMultipleRegisters(unsigned char station, unsigned short start,
                                   unsigned short count)
{
    const int n = count;
    // Six head bytes, one byte count, two bytes per register and two CRC bytes: count 3 gives a
    // 15-byte frame with byte count 6.
    const int len = 2 * n + 9;
    auto *buf = new unsigned char[len];
    putRequestHead(buf, station, 0x10, start, count);
    buf[6] = static_cast<unsigned char>((2 * n) & 0xFF);
    for (int k = 0; k < n; ++k) {
        // Values come from the mirror, so callers set regs before building the write.
        const unsigned short v = regs[(start + k) % kRegCount];
        buf[7 + 2 * k] = static_cast<unsigned char>(v >> 8);
        buf[8 + 2 * k] = static_cast<unsigned char>(v & 0xFF);
    }
    putCrc16(buf, len - 2);
    emit sig_data_send(buf, len);
    return 0;
}

void Modbus::onFrameWritten(const QByteArray &frame)
{
    const auto *b = reinterpret_cast<const unsigned char *>(frame.constData());
    // A frame shorter than a read request, or with another function, ends the read on the wire.
    readOnWire = frame.size() >= 8 && b[1] == 0x03;
    if (readOnWire) {
        wireStart = static_cast<unsigned short>((b[2] << 8) | b[3]);
        wireCount = static_cast<unsigned short>((b[4] << 8) | b[5]);
    }
}

void Modbus::clearReadOnWire()
{
    readOnWire = false;
}

unsigned short Modbus::replyStart(int words)
{
    // The match is consumed, so a second reply of the same size falls back to lastReadStart.
    if (readOnWire && wireCount == words) {
        readOnWire = false;
        return wireStart;
    }
    return lastReadStart;
}

int Modbus::onResponse(const unsigned char *frame, int len)
{
    if (!frame || len < 3 || frame[1] != 0x03)
        return 0;

    // Example: 01 03 04, four data bytes and the CRC give len 9, so claimed is 2, held is 2 and
    // two words are filed; cut to len 7, held drops to 1.
    const int claimed = frame[2] / 2;
    const int held = len >= 5 ? (len - 5) / 2 : 0; // words between byte 3 and the CRC
    const int n = claimed < held ? claimed : held;

    const unsigned short start = replyStart(claimed);
    for (int k = 0; k < n; ++k)
        regs[(start + k) % kRegCount] =
                static_cast<unsigned short>((frame[3 + 2 * k] << 8) | frame[4 + 2 * k]);
    emit sig_addr_update(start);
    return 0;
}

quint32 Modbus::getUInt32(unsigned short i) const
{
    // Wrapping keeps a stray index inside the mirror; valid indices are unaffected.
    return (quint32(regs[i % kRegCount]) << 16) | regs[(i + 1) % kRegCount];
}

void Modbus::setUInt32(unsigned short i, quint32 v)
{
    // Example: v 0x12345678 puts 0x1234 in regs[i] and 0x5678 in regs[i + 1], the order getUInt32
    // reads back.
    regs[i % kRegCount] = static_cast<unsigned short>(v >> 16);
    regs[(i + 1) % kRegCount] = static_cast<unsigned short>(v & 0xFFFF);
}

void Modbus::getBytes(unsigned short start, unsigned char *out, int n) const
{
    for (int k = 0; k < n; ++k) {
        // Two bytes per register, high first: start 10 and n 3 give the high and low bytes of
        // regs[10], then the high byte of regs[11].
        const unsigned short v = regs[(start + k / 2) % kRegCount];
        out[k] = static_cast<unsigned char>((k % 2 == 0) ? (v >> 8) : (v & 0xFF));
    }
}
