#pragma once

// Device frames of the tests: the bytes with their CRC-16 behind them, low
// byte first, as the converter puts them on the wire.

#include "link/crc16.h"
#include "testbytes.h"

inline QByteArray withCrc(QByteArray bytes)
{
    const int len = bytes.size();
    bytes.resize(len + 2);
    putCrc16(reinterpret_cast<unsigned char *>(bytes.data()), len);
    return bytes;
}

// The frame a hex text spells ("01 45 01 00"), with its CRC-16 appended.
inline QByteArray withCrc(const char *hex)
{
    return withCrc(hexToBytes(hex));
}

// The first register a Modbus read request (station, 0x03, start, count) asks for.
inline int readStart(const QByteArray &request)
{
    return decodeBe16(request, 2);
}
