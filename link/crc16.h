#pragma once

#include <array>
#include <cstdint>

// The byte table of CRC-16/MODBUS (reflected polynomial 0xA001); built on
// first use. Shared with the frame finder, which runs the register itself.
const std::array<uint16_t, 256> &crc16Table();

// One byte into the register `r` (init 0xFFFF); `table` is crc16Table().
inline uint16_t crc16Step(const std::array<uint16_t, 256> &table, uint16_t r, unsigned char byte)
{
    return uint16_t((r >> 8) ^ table[(r ^ byte) & 0xFF]);
}

// CRC-16/MODBUS (init 0xFFFF, reflected polynomial 0xA001) over `len` bytes.
// Returns the CRC with its two bytes swapped, so a frame builder stores
// (r >> 8) then (r & 0xFF) and the CRC goes on the wire low byte first.
// A run that ends in its own CRC gives 0. Returns -1 for len <= 0.
int crc16(const unsigned char *data, int len);

// Stores the CRC-16 of the first `len` bytes behind them, low byte first:
// the buffer must hold len + 2 bytes.
inline void putCrc16(unsigned char *data, int len)
{
    const int r = crc16(data, len);
    data[len] = static_cast<unsigned char>((r >> 8) & 0xFF);
    data[len + 1] = static_cast<unsigned char>(r & 0xFF);
}

// True when `len` bytes form a CRC-valid device frame (at least the CRC check;
// the caller decides the minimum length).
inline bool crc16Valid(const unsigned char *data, int len)
{
    return len > 0 && (crc16(data, len) & 0xFFFF) == 0;
}
