#pragma once

// Byte helpers of the tests. They are written here apart from the program's
// byte-order helpers (common/byteorder.h), so that a test does not check the
// program's fields with the program's own code.

#include <QByteArray>
#include <QtGlobal>

// The bytes a hex text spells: "01 03 0A" gives 01 03 0A. Spaces (and any
// other character that is no hex digit) are passed over.
inline QByteArray hexToBytes(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The four bytes of `value`, the least significant first.
inline QByteArray encodeLe32(quint32 value)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// The 32-bit value whose least significant byte is at `at`; the caller has
// checked that four bytes are there.
inline quint32 decodeLe32(const QByteArray &bytes, int at)
{
    quint32 value = 0;
    for (int k = 3; k >= 0; --k)
        value = (value << 8) | quint8(bytes.at(at + k));
    return value;
}
