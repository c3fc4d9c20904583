#pragma once

// What the tests and benchmarks hold frames and the frame search against.
// The program needs none of it, so it stays out of tarnwick_link; a program
// that uses findFramesReference compiles framechecks.cpp.

#include "link/crc16.h"
#include "link/framefinder.h"
#include "../support/referenceframes.h"
#include "../support/testbytes.h"

#include <QByteArray>

// The frame finder's rules searched the straightforward way: every length
// from every position, with an incremental CRC. Quadratic in the worst case;
// the reference the fast search is checked and measured against.
int findFramesReference(const unsigned char *chunk, int len, const FrameSink &sink);

// True when `frame` is at least 4 bytes long and CRC-valid as a whole.
inline bool isValidDeviceFrame(const QByteArray &frame)
{
    return frame.size() >= kMinFrameLen && crc16Valid(bytesOf(frame), frame.size());
}
