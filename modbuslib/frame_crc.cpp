/*
 * Computes the Modbus CRC-16 bit by bit and appends it behind frames.
 */
#include "frame_crc.h"

#include <cstdint>

namespace ferrolink {

int crc16(const unsigned char *data, int len)
{
    if (!data || len <= 0)
        return -1;
    uint16_t reg = 0xFFFF;
    for (int i = 0; i < len; ++i) {
        reg ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) ? uint16_t((reg >> 1) ^ 0xA001) : uint16_t(reg >> 1);
    }
    // Swaps the bytes: a register of 0x1234 returns 0x3412, so putCrc stores 0x34 and then 0x12.
    return ((reg & 0xFF) << 8) | (reg >> 8);
}

void putCrc(unsigned char *frame, int len)
{
    const int r = crc16(frame, len);
    frame[len] = static_cast<unsigned char>(r >> 8);
    frame[len + 1] = static_cast<unsigned char>(r & 0xFF);
}

} // namespace ferrolink
