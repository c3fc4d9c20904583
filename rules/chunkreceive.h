#pragma once

// One received chunk through the whole receive path, without a window: the
// configuration channel chooses the reply it awaits, the chunk is divided
// around it, the chunk's 0x45 frames reach the channel in chunk order and
// every other frame goes to the router. The window calls this once per chunk.

#include "link/framefinder.h"
#include "rules/configreceive.h"

#include <functional>

// What the channel hears of a chunk (at most one reply, or its end's count).
using ChunkReplySink = std::function<void(const ChunkReply &)>;

// `awaited` is the channel's reply on the wire (empty when none). Frames that
// are not 0x45 go to `others`, in chunk order; `page` hears what the chunk
// held for the channel. Either sink may be empty. Returns the frames found.
int receiveChunk(const unsigned char *chunk, int len, const AwaitedReply &awaited,
                 const FrameSink &others, const ChunkReplySink &page);

// The receivers of the frames that are not the channel's, by function code.
struct FrameReceivers
{
    FrameSink modbus; // 0x03, 0x05, 0x06, 0x10
    FrameSink records; // 0x41
    FrameSink firmware; // 0xFE
};

// A frame to its receiver by function code alone (the station byte is not
// compared); a frame of another code is dropped.
void routeFrame(const FrameReceivers &receivers, const unsigned char *frame, int len);
