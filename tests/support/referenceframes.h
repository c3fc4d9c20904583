#pragma once

// The frame division answered the straightforward way, one part of a chunk at
// a time: what the tests hold the fast FrameDivision (link/framefinder.h)
// against. Quadratic in the worst case; the program needs none of it.

#include "link/crc16.h"
#include "link/framefinder.h"

// Whether `len` bytes are CRC-valid frames end to end, as findFrames cuts
// them, without a byte of noise; no bytes at all are.
inline bool dividesIntoFrames(const unsigned char *bytes, int len)
{
    if (len <= 0)
        return true;
    int covered = 0;
    findFrames(bytes, len, [&covered](const unsigned char *, int length) { covered += length; });
    return covered == len;
}

// The first CRC-valid run of at least `minLen` bytes at `data` whose end
// `take` accepts: the length `take` gives for that end (0: go on); 0 when
// none.
template<typename Take>
int firstValidRun(const unsigned char *data, int len, int minLen, Take take)
{
    if (!data || minLen < 1 || len < minLen)
        return 0;
    const auto &table = crc16Table();
    uint16_t r = 0xFFFF;
    for (int j = 0; j < len; ++j) {
        r = crc16Step(table, r, data[j]);
        const int run = r == 0 && j + 1 >= minLen ? take(j + 1) : 0;
        if (run > 0)
            return run;
    }
    return 0;
}

// Length of the shortest CRC-valid run of at least `minLen` bytes at the start
// of `data` behind which the bytes divide into frames; 0 when none does.
inline int validRunBeforeFrames(const unsigned char *data, int len, int minLen)
{
    return firstValidRun(data, len, minLen, [&](int end) {
        return dividesIntoFrames(data + end, len - end) ? end : 0;
    });
}

// Length of the shortest CRC-valid run of at least `minLen` bytes at the start
// of `data`, extended over the 0x00 bytes that directly follow it; 0 when none
// fits.
inline int validRunAt(const unsigned char *data, int len, int minLen)
{
    return firstValidRun(data, len, minLen, [&](int end) {
        while (end < len && data[end] == 0x00)
            ++end;
        return end;
    });
}
