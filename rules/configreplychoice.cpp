#include "rules/configreceive.h"

// Which of the walk's replies answers, and the chunk's 0x45 frames after it.

#include <cstring>

namespace {

bool sameBytes(const unsigned char *data, FrameSpan a, FrameSpan b)
{
    return a.length == b.length && memcmp(data + a.offset, data + b.offset, size_t(a.length)) == 0;
}

} // namespace

ReplyChoice chooseAwaitedReply(const unsigned char *data, const ReplyCandidates &found,
                               const AwaitedReply &awaited)
{
    ReplyChoice choice;
    // 1. The bytes cannot tell which table start is the answer and which a
    // stale reply of an earlier operation.
    if (awaited.firstChunk) {
        const ReplyCandidate *tableStart = nullptr;
        for (const ReplyCandidate &c : found) {
            if (c.repeat || !c.startsAsTable)
                continue;
            if (!tableStart) {
                tableStart = &c;
            } else if (!sameBytes(data, tableStart->span, c.span)) {
                choice.ambiguous = true;
                return choice;
            }
        }
    }
    // 2. The previous reply again beside another is a repeat, wherever it stands.
    bool fresh = false;
    for (const ReplyCandidate &c : found)
        fresh |= !c.repeat;
    // 3 and 4. The chunk holds bytes in the order they came: the newest.
    const ReplyCandidate *newest = nullptr;
    const ReplyCandidate *newestAsTable = nullptr;
    for (const ReplyCandidate &c : found) {
        if (c.repeat == fresh)
            continue;
        newest = &c;
        if (!awaited.firstChunk || c.answersAsTable)
            newestAsTable = &c;
    }
    if (newestAsTable) {
        choice.reply = newestAsTable->span;
    } else if (newest) {
        choice.reply = newest->span;
        choice.provisional = true;
    }
    return choice;
}

ConfigChunk::ConfigChunk(const unsigned char *bytes, int len, const AwaitedReply &awaiting)
    : chunk(bytes)
    , awaited(awaiting)
{
    const ReplyCandidates found = walkAwaitedReplies(bytes, len, awaiting);
    choice = chooseAwaitedReply(bytes, found, awaiting);
    if (choice.reply.length > 0) {
        spans.push_back(choice.reply);
    } else if (choice.ambiguous) {
        // No reply answers, but the replies are still whole frames: nothing is
        // cut from inside them, and what shares the chunk is divided around
        // them.
        for (const ReplyCandidate &c : found)
            spans.push_back(c.span);
    }
}

bool ConfigChunk::frame(const unsigned char *frame, int len, ChunkReply *heard)
{
    if (choice.reply.length > 0) {
        // Another 0x45 frame beside the reply was received before the next
        // request was written: it answers nothing.
        if (frame != chunk + choice.reply.offset)
            return false;
        *heard = ChunkReply();
        heard->found = true;
        heard->provisional = choice.provisional;
        heard->reply = parseConfigReply(frame, len, awaited.requested);
        heard->bytes = QByteArray(reinterpret_cast<const char *>(frame), len);
        return true;
    }
    ++unanswered;
    if (shortPayload < 0)
        shortPayload = shortReplyPayload(frame, len, awaited);
    return false;
}

bool ConfigChunk::end(ChunkReply *heard) const
{
    if (choice.reply.length > 0 || (awaited.command == 0 && unanswered == 0))
        return false;
    *heard = ChunkReply();
    heard->ambiguous = choice.ambiguous;
    heard->unanswered = unanswered;
    heard->shortPayload = shortPayload;
    return true;
}
