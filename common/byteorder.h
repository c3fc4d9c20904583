#pragma once

// Multi-byte fields of the converter's protocols. The rule-table image and the
// firmware channel carry theirs little-endian, the configuration channel's
// request and reply fields are big-endian. Writers into raw buffers take the
// low bits of the value only.

#include <QByteArray>
#include <QtGlobal>

inline void putLe16(unsigned char *out, quint32 value)
{
    out[0] = static_cast<unsigned char>(value & 0xFF);
    out[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

inline void putLe32(unsigned char *out, quint32 value)
{
    putLe16(out, value & 0xFFFF);
    putLe16(out + 2, value >> 16);
}

inline quint16 readLe16(const unsigned char *in)
{
    return static_cast<quint16>(in[0] | (in[1] << 8));
}

inline quint32 readLe32(const unsigned char *in)
{
    return quint32(in[0]) | quint32(in[1]) << 8 | quint32(in[2]) << 16 | quint32(in[3]) << 24;
}

inline void appendLe32(QByteArray &bytes, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
}

inline void appendBe16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

inline void appendBe32(QByteArray &bytes, quint32 value)
{
    appendBe16(bytes, quint16(value >> 16));
    appendBe16(bytes, quint16(value & 0xFFFF));
}

// The big-endian 16-bit field at `at`; the caller has checked the length.
// Widened, so that two of them shift into one 32-bit value.
inline quint32 readBe16(const QByteArray &bytes, int at)
{
    return quint32(quint8(bytes.at(at))) << 8 | quint8(bytes.at(at + 1));
}
