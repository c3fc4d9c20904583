#include "framechecks.h"

int findFramesReference(const unsigned char *chunk, int len, const FrameSink &sink)
{
    if (!chunk || len < kMinFrameLen)
        return 0;
    if (crc16Valid(chunk, len)) {
        sink(chunk, len);
        return 1;
    }
    int found = 0;
    int i = 0;
    while (len - i >= kMinFrameLen) {
        // Every length from here, one CRC step per byte, up to the chunk's end.
        const int run = validRunAt(chunk + i, len - i, kMinFrameLen);
        if (run == 0) {
            ++i;
            continue;
        }
        sink(chunk + i, run);
        ++found;
        i += run;
    }
    return found;
}
