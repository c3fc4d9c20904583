// The receive path's hand-over against the rows of the seeded corpus
// (tests/rules/replyrows.txt), then over generated chunks (a million by
// default, or the count given) what must hold whatever the rules choose: no
// frame cut from inside a claimed reply, the reply and a frame beside it
// handed on whole. Prints how many rows differ and how many chunks broke an
// invariant, by kind; either makes the run fail.

#include "benchmeasure.h"

#include "../tests/support/replydifferential.h"

#include <QMap>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    long rows = 0;
    const long differingRows =
            differential::checkRows(QString::fromUtf8(TARNWICK_REPLY_ROWS), &rows);
    std::printf("%ld rows: %ld differ\n", rows, differingRows);

    const double started = clockMs(CLOCK_MONOTONIC);
    differential::Generator generator(20261217);
    differential::Spread spread;
    QMap<QByteArray, long> broken;
    long breaking = 0;
    QByteArray chunk;
    AwaitedReply awaited;
    for (long n = 0; n < count; ++n) {
        generator.next(&chunk, &awaited);
        const differential::Outcome outcome = differential::receivedOutcome(chunk, awaited);
        spread.add(outcome);
        const char *kind = differential::brokenInvariant(chunk, awaited, outcome);
        if (!kind)
            continue;
        if (++breaking <= 5)
            std::printf("%s: command %d requested %d first %d left %d previous %s\n  chunk %s\n",
                        kind, awaited.command, awaited.requested, int(awaited.firstChunk),
                        awaited.tableLeft, awaited.previous.toHex().constData(),
                        chunk.toHex().constData());
        ++broken[kind];
    }
    std::printf("%ld chunks in %.0f ms: %ld break an invariant\n", count,
                clockMs(CLOCK_MONOTONIC) - started, breaking);
    std::printf("the page was handed %ld replies (%ld provisional), %ld ambiguous, "
                "%ld short, %ld with unanswered frames; %ld other frames\n",
                spread.found, spread.provisional, spread.ambiguous, spread.shortPayload,
                spread.unanswered, spread.others);
    for (auto it = broken.cbegin(); it != broken.cend(); ++it)
        std::printf("  %-52s %ld\n", it.key().constData(), it.value());
    return differingRows == 0 && breaking == 0 ? 0 : 1;
}
