// Configuration replies against the way the line delivers them: random rule
// tables read and verified through the receive path's own pieces (the
// awaited-reply search, the frame splitter around it, the reply fields), each
// reply delivered alone, with a line 0x00 behind it, behind a report-poll
// answer, or with a noise byte in front or behind. Prints how many dialogues
// ran and how many went wrong; any wrong one, or a poll answer not handled
// as one, makes the run fail.

#include "benchmeasure.h"

#include "link/deviceframe.h"
#include "link/framefinder.h"
#include "rules/configchannel.h"
#include "rules/ruleimage.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cstdio>

namespace {

enum Delivery { Alone, LineZeroBehind, PollInFront, NoiseInFront, NoiseBehind, kDeliveries };
const char *const kDeliveryNames[kDeliveries] = {
        "alone", "a line 0x00 behind", "a poll answer in front", "noise in front", "noise behind"};

// A stored table: a valid header with `rules` records of random bytes.
QByteArray randomTable(QRandomGenerator &random, int rules)
{
    QByteArray table(storedTableSize(rules), '\0');
    for (char &b : table)
        b = char(random.bounded(256));
    const QByteArray head = QByteArray::fromHex("54515242030028");
    table.replace(0, head.size(), head);
    table[7] = 0;
    table[8] = char(rules & 0xFF);
    table[9] = char(rules >> 8);
    return table;
}

// A poll answer: empty, or with one LIN record of random bytes.
QByteArray pollAnswer(QRandomGenerator &random)
{
    QByteArray records;
    if (random.bounded(2)) {
        records = QByteArray(14, '\0');
        for (char &b : records)
            b = char(random.bounded(256));
        records[0] = 4;
        records[1] = 12;
    }
    return makeDeviceFrame(1, 0x41, records);
}

QByteArray delivered(const QByteArray &reply, Delivery way, QRandomGenerator &random, bool *poll)
{
    *poll = way == PollInFront;
    switch (way) {
    case LineZeroBehind:
        return reply + QByteArray(1, '\0');
    case PollInFront:
        return pollAnswer(random) + reply;
    case NoiseInFront:
        return QByteArray(1, char(random.bounded(256))) + reply;
    case NoiseBehind:
        return reply + QByteArray(1, char(random.bounded(256)));
    default:
        return reply;
    }
}

struct Tally
{
    long dialogues = 0;
    long wrong = 0;
    long lostPolls = 0;
};

// One read (requests of `plan`) of `table` from a converter that answers each
// with min(length, what is left) bytes and ends at the table's end; the chunk
// goes through the receive path as the window runs it. Returns the bytes read.
QByteArray readThrough(const QList<PlannedRequest> &plan, const QByteArray &table, Delivery way,
                       QRandomGenerator &random, Tally &tally)
{
    QByteArray read;
    for (const PlannedRequest &request : plan) {
        const QByteArray frame = buildConfigRequest(1, quint8(request.command), request.payload);
        const int offset = (quint8(frame.at(3)) << 8) | quint8(frame.at(4));
        const int length = quint8(frame.at(5));
        const QByteArray reply = makeDeviceFrame(
                1, kConfigFunction, QByteArray::fromHex("0500") + table.mid(offset, length));
        bool pollSent = false;
        const QByteArray chunk = delivered(reply, way, random, &pollSent);
        const auto *bytes = reinterpret_cast<const unsigned char *>(chunk.constData());

        const AwaitedReply awaited = awaitedReply(request.command, frame, read);
        bool taken = false;
        bool ended = false;
        int polls = 0;
        findFramesAround(bytes, chunk.size(), findAwaitedReply(bytes, chunk.size(), awaited),
                         [&](const unsigned char *f, int len) {
                             if (f[1] == 0x41)
                                 ++polls;
                             if (f[1] != kConfigFunction || taken)
                                 return;
                             const FrameSpan span = findAwaitedReply(f, len, awaited);
                             if (span.length == 0)
                                 return;
                             taken = true;
                             ConverterValues values;
                             const ConfigFrame reply = parseConfigReply(
                                     f + span.offset, span.length, awaited.requested);
                             takeReplyPayload(reply, values, read);
                             ended = endsStoredTable(reply);
                         });
        if (pollSent && polls != 1)
            ++tally.lostPolls;
        if (!taken)
            return QByteArray("time-out");
        if (ended)
            break;
    }
    return read;
}

} // namespace

int main()
{
    QRandomGenerator random(20261216);
    const int sizes[] = {1, 3, 50, 200};
    const int tablesPerWay = 20000;
    Tally tally;
    const double started = clockMs(CLOCK_MONOTONIC);
    for (int way = 0; way < kDeliveries; ++way) {
        const long wrongBefore = tally.wrong;
        for (int t = 0; t < tablesPerWay; ++t) {
            const int rules = sizes[t % 4];
            const QByteArray table = randomTable(random, rules);
            const auto delivery = Delivery(way);
            tally.dialogues += 2;
            if (readThrough(refreshReadPlan(rules), table, delivery, random, tally) != table)
                ++tally.wrong;
            if (readThrough(verifyPlan(), table, delivery, random, tally) != table)
                ++tally.wrong;
        }
        std::printf("%-24s %d tables read and verified, %ld wrong\n", kDeliveryNames[way],
                    tablesPerWay, tally.wrong - wrongBefore);
    }
    std::printf("%ld dialogues in %.0f ms: %ld wrong, %ld poll answers not taken as such\n",
                tally.dialogues, clockMs(CLOCK_MONOTONIC) - started, tally.wrong, tally.lostPolls);
    return tally.wrong == 0 && tally.lostPolls == 0 ? 0 : 1;
}
