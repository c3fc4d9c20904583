#include "link/framefinder.h"

#include "link/crc16.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Fast search. With CRC-16/MODBUS, one step is r' = A*r ^ T[b] over GF(2), with
// A the zero-byte step r -> (r >> 8) ^ T[r & 0xFF]. Let P(j) be the register
// after bytes 0..j-1 fed from 0. A run i..j-1 fed from 0xFFFF ends in
//     R(i, j) = A^(j-i) * (0xFFFF ^ P(i)) ^ P(j),
// so it is valid exactly when P(j) == A^(j-i) * y(i) with y(i) = 0xFFFF ^ P(i).
// A is invertible and permutes the 65536 states in a few cycles (orbits).
// Numbering every state by (orbit, position in the orbit), the condition reads
//     orbit(P(j)) == orbit(y(i))  and  pos(P(j)) - j == pos(y(i)) - i  (mod orbit size),
// i.e. an end key of j equals a start key of i. The shortest valid run from
// every i is then the smallest j >= i + 4 with endKey(j) == startKey(i), found
// for all i in one backward sweep.

namespace {

struct CrcTables
{
    const std::array<uint16_t, 256> &table = crc16Table();
    // Per state: bits 0-15 the key of its orbit's first state, bits 16-30 its
    // position in the orbit, bit 31 set for an orbit of one state.
    std::vector<uint32_t> entry;
    // Size shared by every orbit of more than one state (0 when they differ).
    uint32_t cycle = 0;
    std::vector<uint32_t> orbitOfState; // only used when cycle == 0
    std::vector<uint32_t> orbitSize;

    CrcTables()
    {
        entry.assign(65536, 0);
        orbitOfState.assign(65536, UINT32_MAX);
        uint32_t nextKey = 0;
        bool uniform = true;
        for (uint32_t s0 = 0; s0 < 65536; ++s0) {
            if (orbitOfState[s0] != UINT32_MAX)
                continue;
            const auto orbit = uint32_t(orbitSize.size());
            uint32_t n = 0;
            uint16_t s = uint16_t(s0);
            do {
                orbitOfState[s] = orbit;
                entry[s] = nextKey | (n << 16);
                ++n;
                s = zeroStep(s);
            } while (s != s0);
            if (n == 1)
                entry[s0] |= 0x80000000u;
            else if (cycle == 0)
                cycle = n;
            else if (cycle != n)
                uniform = false;
            orbitSize.push_back(n);
            nextKey += n;
        }
        if (!uniform || cycle >= 0x8000)
            cycle = 0;
    }

    uint16_t zeroStep(uint16_t r) const { return crc16Step(table, r, 0); }

    // Key of state s seen at offset t into the chunk; tc = t mod cycle.
    uint16_t key(uint16_t s, uint32_t t, uint32_t tc) const
    {
        const uint32_t e = entry[s];
        const uint32_t base = e & 0xFFFF;
        if (e & 0x80000000u)
            return uint16_t(base);
        const uint32_t pos = (e >> 16) & 0x7FFF;
        uint32_t size = cycle;
        if (size == 0) { // general orbit sizes
            size = orbitSize[orbitOfState[s]];
            tc = t % size;
        }
        return uint16_t(base + (pos >= tc ? pos - tc : pos + size - tc));
    }
};

const CrcTables &tables()
{
    static const CrcTables t;
    return t;
}

// A valid run ending at `end` stays valid over the 0x00 bytes behind it.
int extendOverZeros(const unsigned char *chunk, int len, int end)
{
    while (end < len && chunk[end] == 0x00)
        ++end;
    return end;
}

// Work arrays kept between calls: fresh large allocations cost more in page
// faults than the search itself.
struct Scratch
{
    std::vector<uint16_t> endKey;
    std::vector<uint16_t> startKey;
    std::vector<int32_t> nearest;
    std::vector<int32_t> ends;
};

// Shortest valid run from every position, or -1: one forward pass for the
// keys, one backward sweep for the nearest matching end.
void shortestEnds(const unsigned char *chunk, int len, Scratch &w)
{
    const CrcTables &t = tables();
    const auto n = std::size_t(len);
    w.endKey.resize(n + 1);
    w.startKey.resize(n);
    w.ends.resize(n);
    w.nearest.assign(65536, -1);
    uint16_t *endKey = w.endKey.data();
    uint16_t *startKey = w.startKey.data();
    int32_t *nearest = w.nearest.data();
    int32_t *ends = w.ends.data();

    uint16_t p = 0;
    uint32_t tc = 0;
    for (std::size_t j = 0; j < n; ++j) {
        endKey[j] = t.key(p, uint32_t(j), tc);
        startKey[j] = t.key(uint16_t(0xFFFF ^ p), uint32_t(j), tc);
        p = crc16Step(t.table, p, chunk[j]);
        if (++tc == t.cycle)
            tc = 0;
    }
    endKey[n] = t.key(p, uint32_t(n), tc);

    for (std::size_t i = n; i-- > 0 && n - i < std::size_t(kMinFrameLen);)
        ends[i] = -1;
    for (std::size_t i = n < std::size_t(kMinFrameLen) ? 0 : n - kMinFrameLen + 1; i-- > 0;) {
        nearest[endKey[i + kMinFrameLen]] = int32_t(i + kMinFrameLen);
        ends[i] = nearest[startKey[i]];
    }
}

// The thread's scratch arrays, or private ones while a sink that searches
// again is running inside a search.
class ScratchLease
{
public:
    ScratchLease()
    {
        if (!busy) {
            busy = true;
            owner = true;
            w = &shared;
        } else {
            own.reset(new Scratch);
            w = own.get();
        }
    }
    ~ScratchLease()
    {
        if (owner)
            busy = false;
    }
    ScratchLease(const ScratchLease &) = delete;
    ScratchLease &operator=(const ScratchLease &) = delete;
    Scratch &get() { return *w; }

private:
    static thread_local Scratch shared;
    static thread_local bool busy;
    bool owner = false;
    std::unique_ptr<Scratch> own;
    Scratch *w = nullptr;
};

thread_local Scratch ScratchLease::shared;
thread_local bool ScratchLease::busy = false;

// Frames are short: try the lengths up to this many bytes directly before
// paying for the whole-chunk tables.
constexpr int kDirectScan = 600;
// Below this many remaining bytes a failed direct scan is cheap enough to repeat.
constexpr int kDirectTail = 64;

} // namespace

int findFrames(const unsigned char *chunk, int len, const FrameSink &sink)
{
    if (!chunk || len < kMinFrameLen)
        return 0;
    if (crc16Valid(chunk, len)) {
        sink(chunk, len);
        return 1;
    }

    const auto &table = crc16Table();
    ScratchLease lease;
    const std::vector<int32_t> *ends =
            nullptr; // built on the first position the direct scan cannot settle
    int found = 0;
    int i = 0;
    while (len - i >= kMinFrameLen) {
        int end = -1;
        if (!ends) {
            const int limit = len - i < kDirectScan ? len : i + kDirectScan;
            uint16_t r = 0xFFFF;
            for (int j = i; j < limit; ++j) {
                r = crc16Step(table, r, chunk[j]);
                if (r == 0 && j + 1 - i >= kMinFrameLen) {
                    end = j + 1;
                    break;
                }
            }
            // A position the direct scan cannot settle is noise or a stuck
            // line; from here on the tables answer every position.
            if (end < 0 && len - i > kDirectTail) {
                shortestEnds(chunk, len, lease.get());
                ends = &lease.get().ends;
                end = (*ends)[std::size_t(i)];
            }
        } else {
            end = (*ends)[std::size_t(i)];
        }
        if (end < 0) {
            ++i;
            continue;
        }
        const int whole = extendOverZeros(chunk, len, end);
        sink(chunk + i, whole - i);
        ++found;
        i = whole;
    }
    return found;
}

int findFramesAround(const unsigned char *chunk, int len, const FrameSpans &claimed,
                     const FrameSink &sink)
{
    int found = 0;
    int from = 0;
    for (const FrameSpan &span : claimed) {
        if (span.length <= 0 || span.offset < from || span.offset + span.length > len)
            continue;
        found += findFrames(chunk + from, span.offset - from, sink);
        sink(chunk + span.offset, span.length);
        ++found;
        from = span.offset + span.length;
    }
    return found + findFrames(chunk + from, len - from, sink);
}

bool cutBeforeZeroCrcByte(const unsigned char *data, int len, int frameLength)
{
    return data && len >= kMinFrameLen && frameLength == len + 1 && crc16Valid(data, len);
}

FrameDivision::FrameDivision(const unsigned char *bytes, int length)
    : chunk(bytes)
    , len(bytes && length > 0 ? length : 0)
{
    // The thread's scratch arrays, as findFrames uses them: the 65,536-entry
    // table is not allocated again for every chunk.
    ScratchLease lease;
    Scratch &w = lease.get();
    shortestEnds(chunk, len, w);
    endKey.assign(w.endKey.begin(), w.endKey.end());
    startKey.assign(w.startKey.begin(), w.startKey.end());
    const auto n = std::size_t(len);
    const auto frameEnd = [&](std::size_t i) {
        const int32_t end = w.ends[i];
        return end < 0 ? -1 : extendOverZeros(chunk, len, end);
    };
    // As findFrames walks a suffix: the shortest valid run from each
    // position, over the 0x00 bytes behind it, and on from there.
    from.assign(n + 1, 0);
    from[n] = 1;
    for (std::size_t i = n; i-- > 0;) {
        const int end = frameEnd(i);
        from[i] = end >= 0 && from[std::size_t(end)] ? 1 : 0;
    }
    // As it walks a prefix: the same runs from position 0, where a frame's
    // 0x00 bytes are cut off at the prefix's end.
    before.assign(n + 1, 0);
    before[0] = 1;
    for (std::size_t i = 0; i < n;) {
        const int32_t end = w.ends[i];
        if (end < 0)
            break;
        const int whole = extendOverZeros(chunk, len, end);
        for (int k = end; k <= whole; ++k)
            before[std::size_t(k)] = 1;
        i = std::size_t(whole);
    }
}

bool FrameDivision::validRun(int begin, int end) const
{
    return end - begin >= kMinFrameLen && endKey[std::size_t(end)] == startKey[std::size_t(begin)];
}

// A chunk that is CRC-valid as a whole is one frame, before any walk.
bool FrameDivision::wholeBefore(int at) const
{
    if (at <= 0)
        return true;
    return at <= len && (before[std::size_t(at)] || validRun(0, at));
}

bool FrameDivision::wholeFrom(int at) const
{
    if (at >= len)
        return true;
    return at >= 0 && (from[std::size_t(at)] || validRun(at, len));
}

const FrameDivision::RunEnds &FrameDivision::runEnds(int minLen, bool beforeFrames) const
{
    RunEnds &ends = beforeFrames ? runBeforeFrames : anyRun;
    if (ends.minLen == minLen)
        return ends;
    // One backward sweep, as for the shortest runs of findFrames.
    ends.minLen = minLen;
    ends.end.assign(std::size_t(len), -1);
    ScratchLease lease;
    std::vector<int32_t> &nearest = lease.get().nearest;
    nearest.assign(65536, -1);
    for (int i = len - minLen; i >= 0; --i) {
        const int end = i + minLen;
        if (!beforeFrames || wholeFrom(end))
            nearest[endKey[std::size_t(end)]] = end;
        ends.end[std::size_t(i)] = nearest[startKey[std::size_t(i)]];
    }
    return ends;
}

int FrameDivision::validRunBeforeFrames(int at, int minLen) const
{
    if (minLen < 1 || at < 0 || len - at < minLen)
        return 0;
    const int32_t end = runEnds(minLen, true).end[std::size_t(at)];
    return end < 0 ? 0 : end - at;
}

int FrameDivision::validRunAt(int at, int minLen) const
{
    if (minLen < 1 || at < 0 || len - at < minLen)
        return 0;
    const int32_t end = runEnds(minLen, false).end[std::size_t(at)];
    return end < 0 ? 0 : extendOverZeros(chunk, len, end) - at;
}

namespace {

// Below this length the CRC over the run itself costs less than the tables.
constexpr int kDirectRun = 24;
// Lengths kept per chunk; further ones are checked over the bytes.
constexpr std::size_t kKeptLengths = 8;
// Prefixes taken at least at a time.
constexpr std::size_t kPrefixStride = 256;

// The register of a byte i followed by k zero bytes, fed from 0, for k = 0..3:
// the step over four bytes at once.
const std::array<std::array<uint16_t, 256>, 4> &byteSlices()
{
    static const std::array<std::array<uint16_t, 256>, 4> slices = [] {
        std::array<std::array<uint16_t, 256>, 4> t{};
        t[0] = crc16Table();
        for (std::size_t k = 1; k < 4; ++k) {
            for (std::size_t i = 0; i < 256; ++i)
                t[k][i] = crc16Step(t[0], t[k - 1][i], 0);
        }
        return t;
    }();
    return slices;
}

} // namespace

RunCrc::RunCrc(const unsigned char *bytes, int length)
    : table(crc16Table())
    , chunk(bytes)
    , len(bytes && length > 0 ? length : 0)
{
    slot.fill(-1);
}

const RunCrc::Steps *RunCrc::stepsOf(int length)
{
    if (length < kSlotLengths) {
        if (slot[std::size_t(length)] >= 0)
            return &steps[std::size_t(slot[std::size_t(length)])];
    } else {
        for (const Steps &s : steps) {
            if (s.length == length)
                return &s;
        }
    }
    if (steps.size() >= kKeptLengths)
        return nullptr;
    std::array<uint16_t, 16> column{};
    for (int bit = 0; bit < 16; ++bit) {
        auto r = uint16_t(1u << bit);
        for (int k = 0; k < length; ++k)
            r = crc16Step(table, r, 0);
        column[std::size_t(bit)] = r;
    }
    if (length < kSlotLengths)
        slot[std::size_t(length)] = int8_t(steps.size());
    steps.emplace_back();
    Steps &s = steps.back();
    s.length = length;
    for (unsigned b = 1; b < 256; ++b) {
        const unsigned low = __builtin_ctz(b);
        s.table[b] = uint16_t(s.table[b & (b - 1)] ^ column[low]);
        s.table[256 + b] = uint16_t(s.table[256 + (b & (b - 1))] ^ column[low + 8]);
    }
    return &s;
}

void RunCrc::takePrefixes(std::size_t end)
{
    if (!prefix) {
        prefix.reset(new uint16_t[std::size_t(len) + 1]);
        prefix[0] = 0xFFFF;
        known = 1;
    }
    // A little further than asked, in one loop: a walk asks a few bytes
    // further at each position.
    const std::size_t upTo =
            std::min(std::max(end + 1, known + kPrefixStride), std::size_t(len) + 1);
    const std::array<std::array<uint16_t, 256>, 4> &slices = byteSlices();
    uint16_t *p = prefix.get();
    std::size_t j = known - 1;
    uint16_t r = p[j];
    // Four bytes at a time: the register four bytes on depends on this one
    // through a single table look-up, and the three between are taken beside
    // it rather than in its chain.
    for (; j + 4 < upTo; j += 4) {
        const unsigned char *c = chunk + j;
        p[j + 1] = crc16Step(table, r, c[0]);
        p[j + 2] = crc16Step(table, p[j + 1], c[1]);
        p[j + 3] = crc16Step(table, p[j + 2], c[2]);
        r = uint16_t(slices[3][(r ^ c[0]) & 0xFF] ^ slices[2][((r >> 8) ^ c[1]) & 0xFF]
                     ^ slices[1][c[2]] ^ slices[0][c[3]]);
        p[j + 4] = r;
    }
    for (; j + 1 < upTo; ++j) {
        r = crc16Step(table, r, chunk[j]);
        p[j + 1] = r;
    }
    known = std::max(known, upTo);
}

bool RunCrc::validAsked(int at, int length)
{
    if (at < 0 || length <= 0 || length > len - at)
        return false;
    const auto end = std::size_t(at) + std::size_t(length);
    const bool taken = end < known;
    if (!taken && at > 0 && length < kDirectRun)
        return crc16Valid(chunk + at, length);
    const Steps *s = at > 0 ? stepsOf(length) : nullptr;
    if (!s && at > 0)
        return crc16Valid(chunk + at, length);
    if (!taken)
        takePrefixes(end);
    // The prefixes are fed from 0xFFFF: a run from the chunk's start is valid
    // where its prefix is 0.
    if (at == 0)
        return prefix[end] == 0;
    const auto y = uint16_t(0xFFFF ^ prefix[std::size_t(at)]);
    return uint16_t(s->table[y & 0xFF] ^ s->table[256 + (y >> 8)]) == prefix[end];
}
