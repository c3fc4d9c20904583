#pragma once

// One received chunk through the receive path as the window wires it
// (Widget::splitFrames, Widget::dispatchFrame), for tests without a window:
// the page's choice, the division around it, the 0x45 frames to the page
// and the others to `others`, then the chunk's end.

#include "link/framefinder.h"
#include "rules/configreceive.h"

#include <QByteArray>

#include <functional>

using ChunkReplySink = std::function<void(const ChunkReply &)>;

inline int receiveChunk(const unsigned char *chunk, int len, const AwaitedReply &awaited,
                        const FrameSink &others, const ChunkReplySink &page)
{
    ConfigChunk reply(chunk, len, awaited);
    ChunkReply heard;
    const int found =
            findFramesAround(chunk, len, reply.claimed(), [&](const unsigned char *f, int l) {
                if (f[1] != kConfigFunction) {
                    if (others)
                        others(f, l);
                } else if (reply.frame(f, l, &heard) && page) {
                    page(heard);
                }
            });
    if (reply.end(&heard) && page)
        page(heard);
    return found;
}

// The reply the page chooses in `chunk`: the walk, then the choice.
inline FrameSpan chosenReply(const QByteArray &chunk, const AwaitedReply &awaited)
{
    const auto *data = reinterpret_cast<const unsigned char *>(chunk.constData());
    return chooseAwaitedReply(data, walkAwaitedReplies(data, chunk.size(), awaited), awaited).reply;
}
