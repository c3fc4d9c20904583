#pragma once

// CRC-16/MODBUS (init 0xFFFF, reflected polynomial 0xA001) over `len` bytes.
// Returns the CRC with its two bytes swapped, so a frame builder stores
// (r >> 8) then (r & 0xFF) and the CRC goes on the wire low byte first.
// A run that ends in its own CRC gives 0. Returns -1 for len <= 0.
int crc16(const unsigned char *data, int len);

// True when `len` bytes form a CRC-valid device frame (at least the CRC check;
// the caller decides the minimum length).
inline bool crc16Valid(const unsigned char *data, int len)
{
    return len > 0 && (crc16(data, len) & 0xFFFF) == 0;
}
