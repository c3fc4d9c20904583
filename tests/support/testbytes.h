#pragma once

// Byte helpers of the tests and the simulators. They are written here apart
// from the program's byte-order helpers (common/byteorder.h), so that a test
// does not check the program's fields with the program's own code. `size` is
// the field's width in bytes (1 to 4); the caller has checked that the bytes
// are there.

#include <QByteArray>
#include <QtGlobal>

// The bytes a hex text spells: "01 03 0A" gives 01 03 0A. Spaces (and any
// other character that is no hex digit) are passed over.
inline QByteArray hexToBytes(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The `size` bytes of `value`, the least significant first.
inline QByteArray encodeLe(quint32 value, int size)
{
    QByteArray bytes;
    for (int k = 0; k < size; ++k)
        bytes.append(char((value >> (8 * k)) & 0xFF));
    return bytes;
}

// The `size` bytes of `value`, the most significant first.
inline QByteArray encodeBe(quint32 value, int size)
{
    QByteArray bytes;
    for (int k = size - 1; k >= 0; --k)
        bytes.append(char((value >> (8 * k)) & 0xFF));
    return bytes;
}

// The value of the `size` bytes at `at`, the least significant first.
inline quint32 decodeLe(const QByteArray &bytes, int at, int size)
{
    quint32 value = 0;
    for (int k = size - 1; k >= 0; --k)
        value = (value << 8) | quint8(bytes.at(at + k));
    return value;
}

// The value of the `size` bytes at `at`, the most significant first.
inline quint32 decodeBe(const QByteArray &bytes, int at, int size)
{
    quint32 value = 0;
    for (int k = 0; k < size; ++k)
        value = (value << 8) | quint8(bytes.at(at + k));
    return value;
}

// Writes `value` over the `size` bytes at `at`, the least significant first.
inline void storeLe(QByteArray &bytes, int at, quint32 value, int size)
{
    for (int k = 0; k < size; ++k)
        bytes[at + k] = char((value >> (8 * k)) & 0xFF);
}

// Writes `value` over the `size` bytes at `at`, the most significant first.
inline void storeBe(QByteArray &bytes, int at, quint32 value, int size)
{
    for (int k = 0; k < size; ++k)
        bytes[at + k] = char((value >> (8 * (size - 1 - k))) & 0xFF);
}

inline QByteArray encodeLe32(quint32 value)
{
    return encodeLe(value, 4);
}
inline quint32 decodeLe32(const QByteArray &bytes, int at)
{
    return decodeLe(bytes, at, 4);
}
inline quint16 decodeLe16(const QByteArray &bytes, int at)
{
    return quint16(decodeLe(bytes, at, 2));
}
inline QByteArray encodeBe16(quint16 value)
{
    return encodeBe(value, 2);
}
inline quint16 decodeBe16(const QByteArray &bytes, int at)
{
    return quint16(decodeBe(bytes, at, 2));
}
inline quint32 decodeBe32(const QByteArray &bytes, int at)
{
    return decodeBe(bytes, at, 4);
}

// The bytes as the unsigned pointer the program's frame functions take.
inline const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}
