#pragma once

// The rules page's half of the receive path, without a window: one walk over
// a received chunk finds the replies of the awaited shape, one ordered list
// of rules chooses among them, and the chunk's 0x45 frames then reach the
// page in chunk order (ConfigChunk) while the rest go to their protocols.

#include "link/framefinder.h"
#include "rules/configchannel.h"

#include <QVarLengthArray>

// A reply of the awaited command at the length its request expects, found by
// the walk, with what the choice asks of it.
struct ReplyCandidate
{
    FrameSpan span;
    bool repeat = false; // the previous request's reply again, byte for byte, with a payload
    bool answersAsTable = false; // an error, an empty reply, or a table's start
    bool startsAsTable = false; // a success whose payload starts as a table
};
using ReplyCandidates = QVarLengthArray<ReplyCandidate, 8>;

// A frame that is a success of the awaited fixed-length command too short for
// its values: its payload length; else -1.
int shortReplyPayload(const unsigned char *data, int len, const AwaitedReply &awaited);

// The walk: the replies of the awaited shape in chunk order. At each position
// the lengths its command expects (walkReplyLengthAt); with none in the whole
// chunk, the chunk itself when it is one reply to the awaited command.
ReplyCandidates walkAwaitedReplies(const unsigned char *data, int len, const AwaitedReply &awaited);

// What the page takes of one chunk: the span of its reply (length 0: none),
// whether that is a first chunk held until the time-out, and whether the
// bytes cannot tell which of two replies answers.
struct ReplyChoice
{
    FrameSpan reply;
    bool provisional = false;
    bool ambiguous = false;
};

// The choice, one ordered list of rules over the walk's replies:
//  1. two different first chunks that both start as a table, neither a
//     repeat of the previous reply: ambiguous, no reply (asked again);
//  2. a repeat of the previous reply gives way to any other reply (a success
//     without payload is never a repeat: all of them are the same bytes);
//  3. of those left, the newest answers, for a table's first chunk the newest
//     that answers as one (an error, an empty reply or a table's start);
//  4. else the newest, provisional: the page holds it until the time-out.
ReplyChoice chooseAwaitedReply(const unsigned char *data, const ReplyCandidates &found,
                               const AwaitedReply &awaited);

// One received chunk as the page sees it while `awaited` is on the wire: its
// reply chosen as it arrives, then each of its 0x45 frames in chunk order,
// then its end. The chunk must outlive it.
class ConfigChunk
{
public:
    ConfigChunk(const unsigned char *chunk, int len, const AwaitedReply &awaited);

    // The spans the chunk is divided around, each one whole frame: the reply,
    // or in an ambiguous chunk every reply the walk found, answering nothing.
    const FrameSpans &claimed() const { return spans; }
    // A 0x45 frame of the chunk: true with the reply in `heard` when it is
    // the one chosen. Others answer nothing; with no reply chosen they are
    // counted, and the first too short for its values noted.
    bool frame(const unsigned char *frame, int len, ChunkReply *heard);
    // The chunk has ended: true with what the page hears when no reply was
    // chosen and a request is on the wire or the chunk held 0x45 frames.
    bool end(ChunkReply *heard) const;

private:
    const unsigned char *chunk = nullptr;
    AwaitedReply awaited;
    ReplyChoice choice;
    FrameSpans spans;
    int unanswered = 0;
    int shortPayload = -1;
};
