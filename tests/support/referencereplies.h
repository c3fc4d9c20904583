#pragma once

// The reply search as it stood before the walk and the choice were
// separated: what one chunk hands the rules page, and the other frames in
// order, for a given awaited reply. Kept unchanged so that the receive path
// can be compared against it chunk by chunk.

#include "link/crc16.h"
#include "link/framefinder.h"
#include "rules/configchannel.h"
#include "rules/ruleimage.h"

#include <QVarLengthArray>

#include <cstring>
#include <functional>
#include <optional>

namespace reference {

using ChunkReplySink = std::function<void(const ChunkReply &)>;

inline int shortReplyPayload(const unsigned char *data, int len, const AwaitedReply &awaited);

using Lengths = QVarLengthArray<int, 4>;

// The bytes at `data` begin a reply to the awaited command, one in the
// command table.
inline const ConfigReplyShape *replyShapeAt(const unsigned char *data, int len,
                                            const AwaitedReply &awaited)
{
    if (!data || len < kConfigReplyMinLen || awaited.command == 0 || data[1] != kConfigFunction
        || data[2] != awaited.command)
        return nullptr;
    return configReplyShape(awaited.command);
}

// The whole lengths a success starting at `data` (`len` bytes, of which only
// the first reply's header is read) may have, the likeliest first: a fixed
// command's payload; for a table read the bytes still to come, the full
// request and, for the first chunk, a table shorter than the request by its
// own header, or none at all. A reply's length is decided by what the request
// expects, never by the shortest CRC-valid run, so a run that is valid inside
// a reply by chance, a 0x00 the line adds behind it, or half a reply cut by a
// receive gap is never taken for it.
inline Lengths expectedSuccessLengths(const unsigned char *data, int len,
                                      const AwaitedReply &awaited, const ConfigReplyShape &shape)
{
    Lengths lengths;
    if (shape.payload != kPayloadByRequest) {
        lengths.append(kConfigReplyMinLen + shape.payload);
        return lengths;
    }
    if (awaited.requested < 0)
        return lengths;
    if (awaited.tableLeft >= 0)
        lengths.append(kConfigReplyMinLen + qMin(awaited.requested, awaited.tableLeft));
    lengths.append(kConfigReplyMinLen + awaited.requested);
    if (awaited.firstChunk) {
        const unsigned char *table = data + 4;
        const int available = len - kConfigReplyMinLen;
        const int own =
                startsAsRuleTable(table, available) ? ruleTableLength(table, available) : -1;
        if (own >= 0 && own < awaited.requested)
            lengths.append(kConfigReplyMinLen + own);
        lengths.append(kConfigReplyMinLen);
    }
    return lengths;
}

// The chunk's division into whole frames, found on the first position that
// asks: most chunks never do, and a chunk of repeated reply headers asks at
// each one.
class LazyDivision
{
public:
    LazyDivision(const unsigned char *chunk, int len)
        : chunk(chunk)
        , len(len)
    {}
    const FrameDivision &get()
    {
        if (!division)
            division.emplace(chunk, len);
        return *division;
    }

private:
    const unsigned char *chunk;
    int len;
    std::optional<FrameDivision> division;
};

// A success of a fixed-length command at `at` that runs longer than its
// payload: taken where the bytes before and behind it are whole frames, so
// that no cut or joined frame is read as the reply.
inline int longerSuccessBesideFrames(const unsigned char *chunk, int len, int at,
                                     const AwaitedReply &awaited, LazyDivision &division)
{
    const unsigned char *data = chunk + at;
    const ConfigReplyShape *shape = replyShapeAt(data, len - at, awaited);
    if (!shape || shape->payload == kPayloadByRequest || data[3] != ConfigStatus::Success
        || !division.get().wholeBefore(at))
        return 0;
    return division.get().validRunBeforeFrames(at, kConfigReplyMinLen + shape->payload);
}

// Length of the awaited reply of an expected length at `at` of the chunk, else
// 0: an error status, with or without payload, at 6 bytes, else all the bytes
// from there when they are valid as a whole, else its shortest valid run
// (extended over the 0x00 bytes behind it); a success at one of its expected
// lengths.
inline int expectedReplyAt(const unsigned char *chunk, int len, int at, const AwaitedReply &awaited,
                           LazyDivision &division)
{
    const unsigned char *data = chunk + at;
    const int left = len - at;
    const ConfigReplyShape *shape = replyShapeAt(data, left, awaited);
    if (!shape)
        return 0;
    if (data[3] != ConfigStatus::Success) {
        if (crc16Valid(data, kConfigReplyMinLen))
            return kConfigReplyMinLen;
        return division.get().validRun(at, len) ? left
                                                : division.get().validRunAt(at, kConfigReplyMinLen);
    }
    for (const int length : expectedSuccessLengths(data, left, awaited, *shape)) {
        if (length <= left && crc16Valid(data, length))
            return length;
    }
    return 0;
}

// Whether the whole chunk is one CRC-valid reply to the awaited command,
// whatever its length: but a success too short for its values, and one that
// is a reply of an expected length cut before a CRC high byte of 0x00.
inline bool chunkIsLoneReply(const unsigned char *data, int len, const AwaitedReply &awaited)
{
    const ConfigReplyShape *shape = replyShapeAt(data, len, awaited);
    if (!shape || !crc16Valid(data, len) || reference::shortReplyPayload(data, len, awaited) >= 0)
        return false;
    for (const int length : expectedSuccessLengths(data, len + 1, awaited, *shape)) {
        if (cutBeforeZeroCrcByte(data, len, length))
            return false;
    }
    return true;
}

// A success whose payload is the start of a rule table.
inline bool startsAsTable(const unsigned char *reply, int length)
{
    return reply[3] == ConfigStatus::Success
            && startsAsRuleTable(reply + 4, length - kConfigReplyMinLen);
}

// A first chunk that answers as a table read should: an error, no table
// at all, or the bytes of a table's start.
inline bool answersAsTable(const unsigned char *reply, int length)
{
    return reply[3] != ConfigStatus::Success || length == kConfigReplyMinLen
            || startsAsTable(reply, length);
}

// The newest reply of the awaited shape, and for a table's first chunk the
// newest that answers as one.
struct Newest
{
    FrameSpan any;
    FrameSpan asTable;
};

inline FrameSpan findAwaitedReply(const unsigned char *data, int len, const AwaitedReply &awaited,
                                  bool *provisional, bool *ambiguous)
{
    if (provisional)
        *provisional = false;
    if (ambiguous)
        *ambiguous = false;
    // The chunk holds bytes in the order they came: of several replies of the
    // awaited shape the newest answers; for a table's first chunk, the newest
    // that answers as one, before any that does not (a late reply in front).
    // The previous request's reply again beside another is a repeat: the
    // other answers, wherever the repeat stands.
    // Two different first chunks that both start as a table, neither a
    // repeat: the bytes cannot tell which is the answer and which a stale
    // reply of an earlier operation.
    Newest fresh;
    Newest repeated;
    FrameSpan tableStart;
    bool twoTables = false;
    const auto found = [&](int at, int length) {
        const bool repeat = !awaited.previous.isEmpty() && length == awaited.previous.size()
                && memcmp(data + at, awaited.previous.constData(), size_t(length)) == 0;
        Newest &newest = repeat ? repeated : fresh;
        newest.any = FrameSpan{at, length};
        if (!awaited.firstChunk || answersAsTable(data + at, length))
            newest.asTable = newest.any;
        if (repeat || !awaited.firstChunk || !startsAsTable(data + at, length))
            return;
        if (tableStart.length == 0)
            tableStart = newest.any;
        else if (tableStart.length != length
                 || memcmp(data + tableStart.offset, data + at, size_t(length)) != 0)
            twoTables = true;
    };
    LazyDivision division(data, len);
    for (int at = 0; data && len - at >= kConfigReplyMinLen;) {
        int length = expectedReplyAt(data, len, at, awaited, division);
        if (length == 0)
            length = longerSuccessBesideFrames(data, len, at, awaited, division);
        if (length == 0) {
            ++at;
            continue;
        }
        found(at, length);
        at += length;
    }
    if (fresh.any.length == 0 && repeated.any.length == 0 && chunkIsLoneReply(data, len, awaited))
        found(0, len);
    if (twoTables) {
        if (ambiguous)
            *ambiguous = true;
        return FrameSpan{};
    }
    const Newest &newest = fresh.any.length > 0 ? fresh : repeated;
    if (newest.asTable.length > 0)
        return newest.asTable;
    if (provisional)
        *provisional = newest.any.length > 0;
    return newest.any;
}

inline int shortReplyPayload(const unsigned char *data, int len, const AwaitedReply &awaited)
{
    if (!replyShapeAt(data, len, awaited) || !crc16Valid(data, len))
        return -1;
    const int payload = len - kConfigReplyMinLen;
    return tooShortForValues(data[2], data[3], payload) ? payload : -1;
}

inline int splitReceivedChunk(const unsigned char *chunk, int len, const AwaitedReply &awaited,
                              const FrameSink &others, const ChunkReplySink &page)
{
    bool provisional = false;
    ChunkReply none;
    const FrameSpan span =
            reference::findAwaitedReply(chunk, len, awaited, &provisional, &none.ambiguous);
    const unsigned char *claimed = span.length > 0 ? chunk + span.offset : nullptr;
    const int found =
            findFramesAround(chunk, len, span, [&](const unsigned char *frame, int length) {
                if (frame == claimed) {
                    ChunkReply taken;
                    taken.found = true;
                    taken.provisional = provisional;
                    taken.reply = parseConfigReply(frame, length, awaited.requested);
                    taken.bytes = QByteArray(reinterpret_cast<const char *>(frame), length);
                    if (page)
                        page(taken);
                } else if (frame[1] != kConfigFunction) {
                    if (others)
                        others(frame, length);
                } else if (!claimed) {
                    ++none.unanswered;
                    if (none.shortPayload < 0)
                        none.shortPayload = reference::shortReplyPayload(frame, length, awaited);
                }
            });
    if (!claimed && (awaited.command != 0 || none.unanswered > 0) && page)
        page(none);
    return found;
}

} // namespace reference
