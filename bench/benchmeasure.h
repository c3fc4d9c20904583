#pragma once
// The clock and the heap figure the benchmarks measure with.

#include <malloc.h>
#include <time.h>

#include <cstddef>

// Milliseconds on `clock`: CLOCK_MONOTONIC for elapsed time,
// CLOCK_THREAD_CPUTIME_ID for the CPU time of this thread alone.
inline double clockMs(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The heap glibc has handed out (mallinfo2).
inline size_t heapInUse()
{
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}
