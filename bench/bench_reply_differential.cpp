// The receive path's reply search against the reference form over generated
// chunks (a million by default, or the count given): prints how many chunks
// ran and how many differed, by kind; any difference makes the run fail.

#include "benchmeasure.h"

#include "../tests/support/replydifferential.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::array<long, differential::kKinds> kinds{};
    const double started = clockMs(CLOCK_MONOTONIC);
    differential::Spread spread;
    const long differing = differential::run(20261217, count, &kinds, &spread);
    std::printf("%ld chunks in %.0f ms: %ld differ\n", count, clockMs(CLOCK_MONOTONIC) - started,
                differing);
    std::printf("the reference handed the page: %ld replies (%ld provisional), %ld ambiguous, "
                "%ld short, %ld with unanswered frames; %ld other frames\n",
                spread.found, spread.provisional, spread.ambiguous, spread.shortPayload,
                spread.unanswered, spread.others);
    for (int k = 0; k < differential::kKinds; ++k) {
        if (kinds[std::size_t(k)] > 0)
            std::printf("  %-14s %ld\n", differential::kKindNames[std::size_t(k)],
                        kinds[std::size_t(k)]);
    }
    return differing == 0 ? 0 : 1;
}
