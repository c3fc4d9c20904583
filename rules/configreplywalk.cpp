#include "rules/configreceive.h"

// The walk over a received chunk for the replies of the awaited shape: the
// configuration reply's own row of lengths, by what its request expects.

#include "link/crc16.h"
#include "rules/ruleimage.h"

#include <array>
#include <cstring>

#include <optional>

namespace {

// The awaited command's entry of the command table; null for none.
const ConfigReplyShape *awaitedShapeOf(const AwaitedReply &awaited)
{
    return awaited.command == 0 ? nullptr : configReplyShape(awaited.command);
}

// Whether the bytes at `data` begin a reply to the awaited command, one in the
// command table (`shape`, awaitedShapeOf).
bool startsAsReply(const unsigned char *data, int len, const AwaitedReply &awaited,
                   const ConfigReplyShape *shape)
{
    return shape && data && len >= kConfigReplyMinLen && data[1] == kConfigFunction
            && data[2] == awaited.command;
}

// The whole lengths a success of the awaited reply may have, the likeliest
// first: a fixed command's payload; for a table read the bytes still to come,
// the full request and, for the first chunk, a table shorter than the request
// by its own header, or none at all. A reply's length is decided by what the
// request expects, never by the shortest CRC-valid run, so a run that is
// valid inside a reply by chance, a 0x00 the line adds behind it, or half a
// reply cut by a receive gap is never taken for it. All but the table's own
// length come from the request: they are set once for a walk, and only that
// one is read at each position, from the header behind the reply's.
class SuccessLengths
{
public:
    SuccessLengths(const AwaitedReply &awaited, const ConfigReplyShape *shape)
    {
        if (!shape)
            return;
        if (shape->payload != kPayloadByRequest) {
            fixed[count++] = kConfigReplyMinLen + shape->payload;
            return;
        }
        if (awaited.requested < 0)
            return;
        if (awaited.tableLeft >= 0)
            fixed[count++] = kConfigReplyMinLen + qMin(awaited.requested, awaited.tableLeft);
        fixed[count++] = kConfigReplyMinLen + awaited.requested;
        requested = awaited.requested;
        firstChunk = awaited.firstChunk;
    }

    // The first of the lengths, for a success at `data` (`len` bytes, of
    // which only the first reply's header is read), that `take` accepts;
    // 0 when none does.
    template<typename Take>
    int first(const unsigned char *data, int len, Take take) const
    {
        for (int i = 0; i < count; ++i) {
            if (take(fixed[i]))
                return fixed[i];
        }
        if (!firstChunk)
            return 0;
        const unsigned char *table = data + 4;
        const int available = len - kConfigReplyMinLen;
        const int own =
                startsAsRuleTable(table, available) ? ruleTableLength(table, available) : -1;
        if (own >= 0 && own < requested && take(kConfigReplyMinLen + own))
            return kConfigReplyMinLen + own;
        return take(kConfigReplyMinLen) ? kConfigReplyMinLen : 0;
    }

private:
    std::array<int, 2> fixed{};
    int count = 0;
    int requested = -1;
    bool firstChunk = false;
};

// What the walk looks up in the chunk: its division into whole frames, found
// on the first position that asks (most chunks never do, and a chunk of
// repeated reply headers asks at each one), and whether a run is CRC-valid,
// in constant time at a reply's length (RunCrc), so that a line babbling
// reply headers costs no CRC over a whole reply at each one.
class ChunkLookups
{
public:
    ChunkLookups(const unsigned char *chunk, int len)
        : chunk(chunk)
        , len(len)
        , runs(chunk, len)
    {}
    const FrameDivision &division()
    {
        if (!lazyDivision)
            lazyDivision.emplace(chunk, len);
        return *lazyDivision;
    }
    bool validRun(int at, int length) { return runs.valid(at, length); }

private:
    const unsigned char *chunk;
    int len;
    RunCrc runs;
    std::optional<FrameDivision> lazyDivision;
};

// The awaited reply as the walk reads it at every position: its command's
// entry of the table and its success lengths, both found once per walk.
struct AwaitedShape
{
    explicit AwaitedShape(const AwaitedReply &awaited)
        : awaited(awaited)
        , shape(awaitedShapeOf(awaited))
        , lengths(awaited, shape)
    {}
    bool startsAt(const unsigned char *data, int len) const
    {
        return startsAsReply(data, len, awaited, shape);
    }

    const AwaitedReply &awaited;
    const ConfigReplyShape *shape;
    SuccessLengths lengths;
};

// A success of a fixed-length command at `at` that runs longer than its
// payload: taken where the bytes before and behind it are whole frames, so
// that no cut or joined frame is read as the reply.
int longerSuccessBesideFrames(const unsigned char *chunk, int at, const AwaitedShape &reply,
                              ChunkLookups &lookups)
{
    const unsigned char *data = chunk + at;
    if (reply.shape->payload == kPayloadByRequest || data[3] != ConfigStatus::Success
        || !lookups.division().wholeBefore(at))
        return 0;
    return lookups.division().validRunBeforeFrames(at, kConfigReplyMinLen + reply.shape->payload);
}

// Length of the awaited reply of an expected length at `at` of the chunk (a
// position that starts as one), else 0: an error status, with or without
// payload, at 6 bytes, else all the bytes from there when they are valid as a
// whole, else its shortest valid run (extended over the 0x00 bytes behind
// it); a success at one of its expected lengths.
int expectedReplyAt(const unsigned char *chunk, int len, int at, const AwaitedShape &reply,
                    ChunkLookups &lookups)
{
    const unsigned char *data = chunk + at;
    const int left = len - at;
    if (data[3] != ConfigStatus::Success) {
        if (crc16Valid(data, kConfigReplyMinLen))
            return kConfigReplyMinLen;
        return lookups.division().validRun(at, len)
                ? left
                : lookups.division().validRunAt(at, kConfigReplyMinLen);
    }
    return reply.lengths.first(
            data, left, [&](int length) { return length <= left && lookups.validRun(at, length); });
}

// Whether the whole chunk is one CRC-valid reply to the awaited command,
// whatever its length: but a success too short for its values, and one that
// is a reply of an expected length cut before a CRC high byte of 0x00.
bool chunkIsLoneReply(const unsigned char *data, int len, const AwaitedShape &reply,
                      ChunkLookups &lookups)
{
    if (!reply.startsAt(data, len) || !lookups.validRun(0, len)
        || shortReplyPayload(data, len, reply.awaited) >= 0)
        return false;
    return reply.lengths.first(data, len + 1, [&](int length) {
        return cutBeforeZeroCrcByte(data, len, length);
    }) == 0;
}

// A success whose payload is the start of a rule table.
bool startsAsTable(const unsigned char *reply, int length)
{
    return reply[3] == ConfigStatus::Success
            && startsAsRuleTable(reply + 4, length - kConfigReplyMinLen);
}

// A first chunk that answers as a table read should: an error, no table
// at all, or the bytes of a table's start.
bool answersAsTable(const unsigned char *reply, int length)
{
    return reply[3] != ConfigStatus::Success || length == kConfigReplyMinLen
            || startsAsTable(reply, length);
}

// The awaited reply's row: the length of a reply of the awaited command at
// `at`, else 0; at one of its expected lengths, else a fixed command's longer
// success between whole frames.
int walkReplyLengthAt(const unsigned char *chunk, int len, int at, const AwaitedShape &reply,
                      ChunkLookups &lookups)
{
    if (!reply.startsAt(chunk + at, len - at))
        return 0;
    const int length = expectedReplyAt(chunk, len, at, reply, lookups);
    return length > 0 ? length : longerSuccessBesideFrames(chunk, at, reply, lookups);
}

// A reply found, with what the choice asks of it.
ReplyCandidate candidate(const unsigned char *data, int at, int length, const AwaitedReply &awaited)
{
    ReplyCandidate c;
    c.span = FrameSpan{at, length};
    // Every success without payload is the same bytes: the bytes cannot tell
    // a repeat from the answer.
    const bool carriesNothing =
            data[at + 3] == ConfigStatus::Success && length == kConfigReplyMinLen;
    c.repeat = !carriesNothing && !awaited.previous.isEmpty() && length == awaited.previous.size()
            && memcmp(data + at, awaited.previous.constData(), size_t(length)) == 0;
    c.answersAsTable = answersAsTable(data + at, length);
    c.startsAsTable = startsAsTable(data + at, length);
    return c;
}

} // namespace

int shortReplyPayload(const unsigned char *data, int len, const AwaitedReply &awaited)
{
    if (!startsAsReply(data, len, awaited, awaitedShapeOf(awaited)) || !crc16Valid(data, len))
        return -1;
    const int payload = len - kConfigReplyMinLen;
    return tooShortForValues(data[2], data[3], payload) ? payload : -1;
}

ReplyCandidates walkAwaitedReplies(const unsigned char *data, int len, const AwaitedReply &awaited)
{
    ReplyCandidates found;
    const AwaitedShape reply(awaited);
    ChunkLookups lookups(data, len);
    for (int at = 0; data && len - at >= kConfigReplyMinLen;) {
        const int length = walkReplyLengthAt(data, len, at, reply, lookups);
        if (length == 0) {
            ++at;
            continue;
        }
        found.append(candidate(data, at, length, awaited));
        at += length;
    }
    if (found.isEmpty() && chunkIsLoneReply(data, len, reply, lookups))
        found.append(candidate(data, 0, len, awaited));
    return found;
}
