#pragma once

// The standard CRC-32 (IEEE 802.3, zlib: reflected polynomial 0xEDB88320,
// start 0xFFFFFFFF, result inverted) bit by bit, apart from the program's
// table-driven routine, for the tests and the simulators to check it against.

#include <QByteArray>
#include <QtGlobal>

inline quint32 referenceCrc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}
