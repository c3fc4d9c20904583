#pragma once

#include <cstdint>

// The 52-byte block of the image-header packet: thirteen 32-bit words,
// little-endian on the wire.
struct FirmwareHeader
{
    uint32_t baseAddress = 0; // flash address of the image
    uint32_t zero = 0;
    uint32_t reserved = 0;
    uint32_t imageSize = 0; // bytes
    uint32_t imageCrc = 0; // crc32Update over the image from 0xFFFFFFFF
    uint32_t reservedTail[8] = {};
};
static_assert(sizeof(FirmwareHeader) == 52, "FirmwareHeader is 52 bytes");
