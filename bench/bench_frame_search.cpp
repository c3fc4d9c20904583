// Frame search: the fast search against the straightforward reference on the
// same chunks, in one process. Prints the time of each and their ratio. Then
// the rules page's reply search on a line that babbles configuration-reply
// headers while a reply is awaited, against the same bytes of noise, and how
// its cost grows with the length of the same bytes (the only figure judged).

#include "../tests/link/framechecks.h"
#include "benchmeasure.h"

#include "link/deviceframe.h"
#include "link/framefinder.h"
#include "rules/configchannel.h"
#include "rules/chunkreceive.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Finder = int (*)(const unsigned char *, int, const FrameSink &);

struct Run
{
    double seconds;
    std::vector<std::pair<int, int>> frames;
};

Run runOnce(Finder finder, const QByteArray &chunk)
{
    Run r;
    const auto *base = reinterpret_cast<const unsigned char *>(chunk.constData());
    const auto t0 = std::chrono::steady_clock::now();
    finder(base, chunk.size(),
           [&](const unsigned char *f, int len) { r.frames.emplace_back(int(f - base), len); });
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

// Best of several runs for the fast search; a single run for the slow reference
// when it takes long.
Run best(Finder finder, const QByteArray &chunk, int maxRuns, double budgetSeconds)
{
    Run bestRun = runOnce(finder, chunk);
    double spent = bestRun.seconds;
    for (int i = 1; i < maxRuns && spent < budgetSeconds; ++i) {
        Run r = runOnce(finder, chunk);
        spent += r.seconds;
        if (r.seconds < bestRun.seconds)
            bestRun = std::move(r);
    }
    return bestRun;
}

QByteArray randomNoise(int n, std::mt19937 &rng)
{
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(rng() & 0xFF);
    return b;
}

QByteArray manyFrames(int n, std::mt19937 &rng)
{
    QByteArray b;
    while (b.size() < n) {
        QByteArray payload = randomNoise(int(rng() % 24), rng);
        b += makeDeviceFrame(quint8(1 + rng() % 247), (rng() & 1) ? 0x41 : 0x03, payload);
    }
    b.truncate(n);
    return b;
}

using ReplySplit = int (*)(const unsigned char *, int, const AwaitedReply &, const FrameSink &,
                           const ChunkReplySink &);

// Best of a few runs of a split of `chunk` with `awaited`, in this thread's
// CPU time: a busy machine takes the processor away between runs, and that
// time is not the search's.
double splitSeconds(ReplySplit split, const QByteArray &chunk, const AwaitedReply &awaited)
{
    double bestMs = 1e12;
    for (int i = 0; i < 7; ++i) {
        const double t0 = clockMs(CLOCK_THREAD_CPUTIME_ID);
        split(reinterpret_cast<const unsigned char *>(chunk.constData()), chunk.size(), awaited,
              FrameSink(), ChunkReplySink());
        bestMs = std::min(bestMs, clockMs(CLOCK_THREAD_CPUTIME_ID) - t0);
    }
    return bestMs / 1e3;
}

// A babbling line should cost about what noise costs (the goal is 1.5 times
// at most, marked; the ratio is of unlike work, so it moves with the
// processor and is printed, never judged). What fails the run is a broken
// growth law, judged on the same bytes at two lengths: four times the bytes
// cost about 4 times as much in a linear search and 16 times in a quadratic
// one; the limit is their geometric mean.
constexpr double kBabbleGoal = 1.5;
constexpr int kGrowthFactor = 4;
constexpr double kGrowthLimit = 8.0;

QByteArray repeated(const QByteArray &unit, int n)
{
    QByteArray bytes;
    while (bytes.size() < n)
        bytes += unit;
    bytes.truncate(n);
    return bytes;
}

// The cost of `n` bytes of `unit` repeated over the cost of a quarter of
// them. A busy neighbour can still spoil one measurement (its caches), so a
// value over the limit is measured again, up to five times.
double growth(const QByteArray &unit, int n, const AwaitedReply &awaited)
{
    const QByteArray whole = repeated(unit, n);
    const QByteArray quarter = repeated(unit, n / kGrowthFactor);
    double value = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        value = splitSeconds(receiveChunk, whole, awaited)
                / std::max(splitSeconds(receiveChunk, quarter, awaited), 1e-9);
        if (value <= kGrowthLimit)
            break;
    }
    return value;
}

// The reply search of the receive path on repeated reply headers against the
// same bytes of noise; beside it how the cost grows from 16 KiB to 64 KiB of
// the same headers.
int babbleAgainstNoise(std::mt19937 &rng, int n)
{
    AwaitedReply readInfo;
    readInfo.command = 1;
    AwaitedReply firstChunk = awaitedReply(
            5, buildConfigRequest(1, 5, readChunkPayload(0, kConfigChunkMax)), QByteArray());
    struct Babble
    {
        const char *header;
        const char *awaitedName;
        const AwaitedReply *awaited;
    };
    const Babble babbles[] = {{"01450100", "ReadInfo", &readInfo},
                              {"01450107", "ReadInfo", &readInfo},
                              {"01450500", "a first chunk", &firstChunk},
                              {"01450107", "a first chunk", &firstChunk}};
    const QByteArray noise = randomNoise(n, rng);
    int status = 0;
    std::printf("\n%-44s %12s %12s %8s %8s\n", "64 KiB of repeated headers, awaited", "chunk [s]",
                "noise [s]", "ratio", "growth");
    for (const Babble &b : babbles) {
        const QByteArray header = QByteArray::fromHex(b.header);
        const QByteArray babble = repeated(header, n);
        const double noiseSeconds = splitSeconds(receiveChunk, noise, *b.awaited);
        const double seconds = splitSeconds(receiveChunk, babble, *b.awaited);
        const double ratio = seconds / std::max(noiseSeconds, 1e-9);
        const double grown = growth(header, n, *b.awaited);
        std::printf("%s, %-31s %12.6f %12.6f %7.2fx %7.2fx%s\n", b.header, b.awaitedName, seconds,
                    noiseSeconds, ratio, grown,
                    grown > kGrowthLimit          ? "  NOT LINEAR"
                            : ratio > kBabbleGoal ? "  above the goal"
                                                  : "");
        if (grown > kGrowthLimit)
            status = 1;
    }
    std::printf("(goal: ratio 1.5x at most, printed only; growth from %d to %d KiB: about %d "
                "when linear, %d when quadratic, fails above %.0f)\n",
                n / kGrowthFactor / 1024, n / 1024, kGrowthFactor, kGrowthFactor * kGrowthFactor,
                kGrowthLimit);
    return status;
}

} // namespace

int main()
{
    std::mt19937 rng(7);
    const int n = 64 * 1024;
    struct Case
    {
        const char *name;
        QByteArray chunk;
    };
    const std::vector<Case> cases = {
            {"64 KiB of 0x00", QByteArray(n, '\0')},
            {"64 KiB - 1 of 0xFF", QByteArray(n - 1, '\xFF')},
            {"64 KiB of random noise", randomNoise(n, rng)},
            {"64 KiB of back-to-back frames", manyFrames(n, rng)},
            {"one 8-byte frame", QByteArray::fromHex("01030064000285D4")},
    };

    int status = 0;
    std::printf("%-32s %14s %14s %10s %8s\n", "chunk", "reference [s]", "fast [s]", "ratio",
                "frames");
    for (const Case &c : cases) {
        const Run ref = best(findFramesReference, c.chunk, 3, 1.0);
        const Run fast = best(findFrames, c.chunk, 50, 0.5);
        const bool same = ref.frames == fast.frames;
        std::printf("%-32s %14.6f %14.6f %9.0fx %8zu%s\n", c.name, ref.seconds, fast.seconds,
                    ref.seconds / std::max(fast.seconds, 1e-9), fast.frames.size(),
                    same ? "" : "  MISMATCH");
        std::fflush(stdout);
        if (!same)
            status = 1;
    }
    return babbleAgainstNoise(rng, n) | status;
}
