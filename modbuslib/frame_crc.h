#pragma once

namespace ferrolink {

// CRC-16/MODBUS (init 0xFFFF, reflected polynomial 0xA001) over `len` bytes,
// returned with its two bytes swapped: a frame stores (r >> 8) then (r & 0xFF),
// which puts the CRC on the wire low byte first. A run that ends in its own
// CRC gives 0; no bytes at all give -1.
int crc16(const unsigned char *data, int len);

inline bool crcValid(const unsigned char *data, int len)
{
    return (crc16(data, len) & 0xFFFF) == 0;
}

// Appends the CRC of the `len` bytes at `frame` behind them.
void putCrc(unsigned char *frame, int len);

} // namespace ferrolink
