#pragma once

// Cuts a received chunk into device frames ([station][function][payload][CRC-16]).
// A frame has no length field: its end is found by the CRC alone.
//
// The rules, in order:
//  - a chunk of fewer than 4 bytes holds no frame;
//  - a chunk that is CRC-valid as a whole is one frame;
//  - otherwise, from each position, the shortest CRC-valid run of at least
//    4 bytes is a frame and the search goes on behind it; a position where none
//    fits is dropped as noise;
//  - a run found valid is extended over the 0x00 bytes that directly follow it
//    (a 0x00 keeps a valid run valid, so a frame whose CRC high byte is 0x00
//    would otherwise lose its last byte; no converter answers for station 0).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

constexpr int kMinFrameLen = 4;

// Called once per frame found, in chunk order. The pointer points into the
// chunk and is valid only during the call; the length includes the CRC.
using FrameSink = std::function<void(const unsigned char *frame, int len)>;

// Finds the frames in about linear time. Returns the number of frames found
// (0 also for a chunk shorter than kMinFrameLen). The caller writes its
// "no valid frame" trace when the chunk had at least kMinFrameLen bytes and the
// result is 0.
int findFrames(const unsigned char *chunk, int len, const FrameSink &sink);

// A span of a chunk that a protocol has recognised as one whole frame.
struct FrameSpan
{
    int offset = 0;
    int length = 0; // 0: no span
};

// Spans of one chunk, in chunk order, none overlapping another.
using FrameSpans = std::vector<FrameSpan>;

// As findFrames, with each span of `claimed` taken as one frame and the bytes
// between them searched on their own, in chunk order. A span out of order or
// out of the chunk is passed over.
int findFramesAround(const unsigned char *chunk, int len, const FrameSpans &claimed,
                     const FrameSink &sink);

// A frame whose CRC high byte is 0x00 is CRC-valid one byte early (a 0x00
// keeps a valid run valid): whether the `len` bytes at `data` may be a frame
// of `frameLength` bytes cut before that last byte.
bool cutBeforeZeroCrcByte(const unsigned char *data, int len, int frameLength);

// One chunk's division into whole frames, found in one pass, so that a search
// that asks at every position stays linear in the chunk. "Whole frames" are
// bytes that findFrames, run on them alone, cuts into CRC-valid frames end to
// end without a byte of noise (no bytes at all are whole frames). The chunk
// must outlive it.
class FrameDivision
{
public:
    FrameDivision(const unsigned char *chunk, int len);

    // Whether bytes 0..at-1 are whole frames.
    bool wholeBefore(int at) const;
    // Whether bytes at..len-1 are whole frames.
    bool wholeFrom(int at) const;
    // Length of the shortest CRC-valid run of at least `minLen` bytes from
    // `at` behind which the bytes are whole frames; 0 when none. For a frame
    // whose length is not known and that shares a chunk with whole frames.
    // The first call with a new `minLen` costs one pass.
    int validRunBeforeFrames(int at, int minLen) const;
    // Length of the shortest CRC-valid run of at least `minLen` bytes from
    // `at`, extended over the 0x00 bytes that directly follow it; 0 when none
    // fits. Likewise.
    int validRunAt(int at, int minLen) const;
    // Whether bytes begin..end-1 are CRC-valid as a whole.
    bool validRun(int begin, int end) const;

private:
    // The nearest end, at least minLen behind each position, that closes a
    // valid run from it (behind which the bytes divide, with `beforeFrames`).
    struct RunEnds
    {
        int minLen = -1;
        std::vector<int32_t> end;
    };
    const RunEnds &runEnds(int minLen, bool beforeFrames) const;

    const unsigned char *chunk = nullptr;
    int len = 0;
    std::vector<uint16_t> endKey;
    std::vector<uint16_t> startKey;
    std::vector<char> before; // prefix of that length divides
    std::vector<char> from; // suffix from that position divides
    mutable RunEnds anyRun;
    mutable RunEnds runBeforeFrames;
};

// Whether a run of one chunk is CRC-valid, at any length in constant time:
// CRC-16 is linear, so with the register over every prefix (fed from 0xFFFF) a run
// [at, at + length) is valid exactly when the zero-byte steps of `length`
// carry 0xFFFF ^ prefix(at) onto prefix(at + length). The prefixes are taken
// as far as the questions reach; the steps are kept for a few lengths, as two
// byte tables each. For a search that asks at many positions with the same
// long lengths (a line babbling reply headers). The chunk must outlive it.
class RunCrc
{
public:
    RunCrc(const unsigned char *chunk, int len);
    // Whether bytes at..at+length-1 are CRC-valid as a whole (length > 0).
    bool valid(int at, int length)
    {
        // The question a walk asks at each position, inline: a length whose
        // steps are kept, over prefixes already taken.
        if (at > 0 && length > 0 && length < kSlotLengths && length <= len - at
            && std::size_t(at) + std::size_t(length) < known && slot[std::size_t(length)] >= 0) {
            const Steps &s = steps[std::size_t(slot[std::size_t(length)])];
            const auto y = uint16_t(0xFFFF ^ prefix[std::size_t(at)]);
            return uint16_t(s.table[y & 0xFF] ^ s.table[256 + (y >> 8)])
                    == prefix[std::size_t(at) + std::size_t(length)];
        }
        return validAsked(at, length);
    }

private:
    struct Steps
    {
        int length = 0;
        std::array<uint16_t, 512> table{}; // low byte, then high byte
    };
    // Lengths below this find their steps in `slot`; longer ones by a search.
    static constexpr int kSlotLengths = 512;

    bool validAsked(int at, int length);
    const Steps *stepsOf(int length);
    // Takes the prefixes up to at least prefix(end).
    void takePrefixes(std::size_t end);

    const std::array<uint16_t, 256> &table;
    const unsigned char *chunk = nullptr;
    int len = 0;
    std::unique_ptr<uint16_t[]> prefix; // prefix(j), of which `known` taken
    std::size_t known = 0;
    std::vector<Steps> steps;
    std::array<int8_t, kSlotLengths> slot; // entry of `steps` by length, -1: none
};
