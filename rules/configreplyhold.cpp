/*
 * Keeps one operation's last accepted reply bytes, one provisional reply held back, and whether
 * its request was already resent. offer accepts a definite reply or holds a provisional one, and
 * takeHeld later accepts the held one. askAgain allows one resend until a reply is accepted.
 */
#include "rules/configchannel.h"

// The page's memory of one operation's replies, between chunks and requests.

void OperationReplies::startOperation()
{
    held = false;
    askedAgain = false;
    previous.clear();
}

AwaitedReply OperationReplies::awaited(int command, const QByteArray &frame,
                                       const QByteArray &readSoFar) const
{
    AwaitedReply awaiting = awaitedReply(command, frame, readSoFar);
    awaiting.previous = previous;
    return awaiting;
}

bool OperationReplies::offer(const ChunkReply &chunk, ChunkReply *answer)
{
    if (!chunk.found)
        return false;
    if (chunk.provisional) {
        heldReply = chunk;
        held = true;
        return false;
    }
    held = false;
    askedAgain = false;
    // The accepted bytes become previous, so the same bytes in a later chunk count as a repeat.
    previous = chunk.bytes;
    *answer = chunk;
    return true;
}

bool OperationReplies::takeHeld(ChunkReply *answer)
{
    if (!held)
        return false;
    held = false;
    askedAgain = false;
    previous = heldReply.bytes;
    *answer = heldReply;
    return true;
}

bool OperationReplies::askAgain()
{
    held = false;
    if (askedAgain)
        return false;
    askedAgain = true;
    return true;
}
