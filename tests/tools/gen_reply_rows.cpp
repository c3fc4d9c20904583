// gen_reply_rows <file> [count] [seed]: writes the receive path's outcome for
// `count` generated chunks (3000) from `seed` (20261217), one row per chunk,
// the rows tst_replydifferential and bench_reply_differential check against.
// Run again where a rule changes on purpose, and compare the rows it changes.

#include "../support/replydifferential.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_reply_rows <file> [count] [seed]\n");
        return 2;
    }
    const long count = argc > 2 ? std::atol(argv[2]) : 3000;
    const quint64 seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20261217;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    differential::Generator generator(seed);
    QByteArray chunk;
    AwaitedReply awaited;
    for (long n = 0; n < count; ++n) {
        generator.next(&chunk, &awaited);
        file.write(
                differential::rowOf(chunk, awaited, differential::receivedOutcome(chunk, awaited))
                + '\n');
    }
    return 0;
}
