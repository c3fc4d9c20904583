#pragma once

#include <QtGlobal>

// One step of the reflected CRC-32 (polynomial 0xEDB88320) over `length` bytes,
// continuing from `crc`, without final inversion. From 0xFFFFFFFF over
// "123456789" it gives 0x340BC6D9, the complement of the standard CRC-32.
// The firmware image's CRC is this from 0xFFFFFFFF; the rule-table image's
// (crc32Image) is the same, inverted at the end.
quint32 crc32Update(const unsigned char *data, int length, quint32 crc);
