/*
 * Bitwise CRC update: each byte is XOR-ed into the low bits, then eight shifts fold in the
 * polynomial whenever the low bit was set.
 */
#include "common/crc32.h"

quint32 crc32Update(const unsigned char *data, int length, quint32 crc)
{
    if (!data)
        return crc;
    for (int i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}
