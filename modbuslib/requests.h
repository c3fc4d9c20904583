#pragma once

#include <cstdint>

namespace ferrolink {

// The Modbus RTU requests, addressed to the connection's slave and waiting
// its reply time-out. A reply is checked by its CRC-16 only: an exception
// reply with a valid CRC counts as success (and stores no register value).
// Results: those of writeRead, and -9 for a wrong CRC.

// Function 0x03. Stores as many values as the reply carries, at most `count`;
// `out` is untouched when the CRC is wrong.
int readRegisters(int id, uint16_t start, uint16_t count, uint16_t *out);
// Function 0x05; `value` goes out as given (0xFF00 is on, 0x0000 off).
int writeBit(int id, uint16_t address, uint16_t value);
// Function 0x06.
int writeRegister(int id, uint16_t address, uint16_t value);
// Function 0x10 with n values; its byte-count field holds 2 * n modulo 256.
int writeRegisters(int id, uint16_t start, uint16_t n, const uint16_t *values);

} // namespace ferrolink
