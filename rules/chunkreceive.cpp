#include "rules/chunkreceive.h"

int receiveChunk(const unsigned char *chunk, int len, const AwaitedReply &awaited,
                 const FrameSink &others, const ChunkReplySink &page)
{
    // Local to the call: taking a reply writes the next request, and the port
    // may hand on the next chunk while it waits.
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

void routeFrame(const FrameReceivers &receivers, const unsigned char *frame, int len)
{
    const FrameSink *to = nullptr;
    switch (frame[1]) {
    case 0x03:
    case 0x05:
    case 0x06:
    case 0x10:
        to = &receivers.modbus;
        break;
    case 0x41:
        to = &receivers.records;
        break;
    case 0xFE:
        to = &receivers.firmware;
        break;
    default:
        break;
    }
    if (to && *to)
        (*to)(frame, len);
}
