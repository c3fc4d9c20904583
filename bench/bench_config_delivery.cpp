// Configuration replies against the way the line delivers them: random rule
// tables read (ReadInfo first) and verified through the receive path's own
// pieces for a chunk (receiveChunk, as the window wires them), each
// reply delivered alone, with a line 0x00 behind it, behind a report-poll
// answer, with a noise byte in front or behind, twice in one chunk, behind a
// late reply (the table's last chunk) or cut before a CRC high byte of 0x00,
// behind or in front of the converter's previous reply, with a late middle
// chunk in front of or behind the first reply or in a chunk of its own before
// it, or (ReadInfo) longer than its command's payload beside a poll answer.
// What is held between chunks and requests is the page's own
// (OperationReplies): a first chunk that does not start as a table is held,
// and taken at the time-out when nothing better came.
// A dialogue is right when it read the table and the values whole or, where a
// reply came cut, ended by its time-out. Every chunk is also checked for the
// receive path's invariants (differential::brokenInvariant). Prints how many
// dialogues ran and how many went wrong; any wrong one, a poll answer not
// handled as one, or a chunk that breaks an invariant makes the run fail.

#include "benchmeasure.h"

#include "link/deviceframe.h"
#include "link/framefinder.h"
#include "rules/configchannel.h"
#include "rules/ruleimage.h"
#include "../tests/support/replydifferential.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cstdio>

namespace {

enum Delivery {
    Alone,
    LineZeroBehind,
    PollInFront,
    NoiseInFront,
    NoiseBehind,
    ReplyTwice,
    LateReplyInFront,
    CutBeforeZeroCrc,
    PreviousInFront,
    PreviousBehind,
    LateMiddleInFront,
    LateMiddleAlone,
    LateMiddleBehind,
    LongerBesidePoll,
    kDeliveries
};
const char *const kDeliveryNames[kDeliveries] = {
        "alone",
        "a line 0x00 behind",
        "a poll answer in front",
        "noise in front",
        "noise behind",
        "reply twice",
        "late reply in front",
        "cut before a 0x00 CRC byte",
        "previous reply in front",
        "previous reply behind",
        "late middle chunk in front of the first reply",
        "late middle chunk alone before the first reply",
        "late reply behind the first reply after a time-out",
        "longer fixed reply beside a poll answer"};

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

// The chunk that carries `reply` the way `way` delivers it; `late` is a
// reply to an earlier request that arrives in front of it (the first request
// only). *cut: the reply came without its last byte, a CRC high byte of 0x00.
QByteArray delivered(const QByteArray &reply, const QByteArray &late, Delivery way,
                     QRandomGenerator &random, bool *poll, bool *cut)
{
    *poll = way == PollInFront;
    *cut = false;
    switch (way) {
    case LineZeroBehind:
        return reply + QByteArray(1, '\0');
    case PollInFront:
        return pollAnswer(random) + reply;
    case NoiseInFront:
        return QByteArray(1, char(random.bounded(256))) + reply;
    case NoiseBehind:
        return reply + QByteArray(1, char(random.bounded(256)));
    case ReplyTwice:
        return reply + reply;
    case LateReplyInFront:
        return late + reply;
    case CutBeforeZeroCrc:
        *cut = reply.endsWith('\0');
        return *cut ? reply.left(reply.size() - 1) : reply;
    case PreviousInFront:
    case LateMiddleInFront:
        return late + reply;
    case LateMiddleBehind:
    case PreviousBehind:
        return reply + late;
    case LongerBesidePoll:
        *poll = true;
        return random.bounded(2) ? pollAnswer(random) + reply : reply + pollAnswer(random);
    default:
        return reply;
    }
}

struct Tally
{
    long dialogues = 0;
    long wrong = 0;
    long lostPolls = 0;
    long chunks = 0;
    long differing = 0; // chunks that break an invariant of the receive path
};

// What one dialogue ended with.
struct Outcome
{
    bool timedOut = false; // a request found no reply
    bool cut = false; // a reply was delivered cut before a 0x00 CRC byte
    QByteArray read;
    ConverterValues values;
};

// One request answered with `reply`, through the receive path's chunk entry
// point as the window runs it and what the page keeps (`replies`); a late
// middle chunk alone comes in a chunk of its own first. Nothing taken from the
// chunks: the time-out, where a held chunk answers. False when no reply was
// taken.
bool answer(const PlannedRequest &request, const QByteArray &reply, const QByteArray &late,
            Delivery way, QRandomGenerator &random, Tally &tally, Outcome &outcome,
            OperationReplies &replies, bool *ended)
{
    const QByteArray frame = buildConfigRequest(1, quint8(request.command), request.payload);
    bool pollSent = false;
    bool cut = false;
    QList<QByteArray> chunks{delivered(reply, late, way, random, &pollSent, &cut)};
    if (way == LateMiddleAlone && !late.isEmpty())
        chunks = QList<QByteArray>{late, reply};
    outcome.cut |= cut;
    bool taken = false;
    int polls = 0;
    const auto take = [&](const ChunkReply &r) {
        taken = true;
        takeReplyPayload(r.reply, outcome.values, outcome.read);
        *ended = endsStoredTable(r.reply);
    };
    replies.requestSent();
    for (const QByteArray &chunk : chunks) {
        if (taken)
            break;
        const AwaitedReply awaited = replies.awaited(request.command, frame, outcome.read);
        differential::Outcome received;
        received.frames = receiveChunk(
                reinterpret_cast<const unsigned char *>(chunk.constData()), chunk.size(), awaited,
                [&](const unsigned char *f, int l) {
                    received.others.append(FrameSpan{
                            int(f - reinterpret_cast<const unsigned char *>(chunk.constData())),
                            l});
                    if (f[1] == 0x41)
                        ++polls;
                },
                [&](const ChunkReply &r) {
                    received.page.append(r);
                    ChunkReply now;
                    if (replies.offer(r, &now))
                        take(now);
                });
        ++tally.chunks;
        if (differential::brokenInvariant(chunk, awaited, received))
            ++tally.differing;
    }
    ChunkReply held;
    if (!taken && replies.takeHeld(&held))
        take(held);
    if (pollSent && polls != 1)
        ++tally.lostPolls;
    return taken;
}

QByteArray chunkReply(const QByteArray &table, const QByteArray &request)
{
    const int offset = (quint8(request.at(0)) << 8) | quint8(request.at(1));
    const int length = quint8(request.at(2));
    return makeDeviceFrame(1, kConfigFunction,
                           QByteArray::fromHex("0500") + table.mid(offset, length));
}

// One read of `table` from a converter that answers each request with
// min(length, what is left) bytes and ends at the table's end; with
// `readInfo`, its ReadInfo first. The late reply in front of the first request
// is the table's last chunk, as a verify that timed out there left it, or a
// full middle chunk of another table; with PreviousInFront each reply comes
// behind the one before it, with PreviousBehind in front of it.
Outcome readThrough(const QList<PlannedRequest> &plan, const QByteArray &table,
                    const QByteArray &readInfo, Delivery way, QRandomGenerator &random,
                    Tally &tally)
{
    Outcome outcome;
    OperationReplies replies;
    replies.startOperation();
    bool ended = false;
    const int lastChunk = (table.size() - 1) / kConfigChunkMax * kConfigChunkMax;
    const QByteArray late = chunkReply(
            table, readChunkPayload(quint16(lastChunk), quint8(table.size() - lastChunk)));
    QByteArray middle = QByteArray::fromHex("0500");
    for (int k = 0; k < kConfigChunkMax; ++k)
        middle.append(char(random.bounded(256)));
    middle = makeDeviceFrame(1, kConfigFunction, middle);
    const bool lateMiddle =
            way == LateMiddleInFront || way == LateMiddleBehind || way == LateMiddleAlone;
    const bool repeats = way == PreviousInFront || way == PreviousBehind;
    if (!readInfo.isEmpty()
        && !answer(readInfoPlan().first(), readInfo, repeats ? QByteArray() : late, way, random,
                   tally, outcome, replies, &ended)) {
        outcome.timedOut = true;
        return outcome;
    }
    QByteArray previous = readInfo;
    for (int k = 0; k < plan.size() && !ended; ++k) {
        QByteArray inFront;
        if (repeats)
            inFront = previous;
        else if (k == 0)
            inFront = lateMiddle ? middle : readInfo.isEmpty() ? late : QByteArray();
        const QByteArray reply = chunkReply(table, plan.at(k).payload);
        if (!answer(plan.at(k), reply, inFront, way, random, tally, outcome, replies, &ended)) {
            outcome.timedOut = true;
            break;
        }
        previous = reply;
    }
    return outcome;
}

// The ReadInfo reply of a converter holding `table`, with a random bank.
QByteArray readInfoReply(const QByteArray &table, QRandomGenerator &random, ConverterValues *values,
                         int extra)
{
    values->protocol = 3;
    values->ruleCount = quint8(table.at(8));
    values->bank = int(random.bounded(2));
    values->cfgId = random.generate();
    QByteArray payload = QByteArray::fromHex("0003");
    payload.append(char(values->ruleCount));
    payload.append(char(values->bank));
    for (int shift = 24; shift >= 0; shift -= 8)
        payload.append(char((values->cfgId >> shift) & 0xFF));
    payload.append('\0');
    for (int k = 0; k < extra; ++k)
        payload.append(char(random.bounded(256)));
    return makeDeviceFrame(1, kConfigFunction, QByteArray::fromHex("0100") + payload);
}

// Right: the table read whole (and the ReadInfo values taken), or, where a
// reply came cut, the dialogue ended by a time-out.
bool right(const Outcome &o, const QByteArray &table, const ConverterValues *info)
{
    if (o.cut)
        return o.timedOut;
    if (info
        && (o.values.protocol != info->protocol || o.values.ruleCount != info->ruleCount
            || o.values.bank != info->bank || o.values.cfgId != info->cfgId))
        return false;
    return !o.timedOut && o.read == table;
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
            ConverterValues info;
            const int extra = delivery == LongerBesidePoll ? 1 + int(random.bounded(4)) : 0;
            const QByteArray readInfo = readInfoReply(table, random, &info, extra);
            if (!right(readThrough(refreshReadPlan(rules), table, readInfo, delivery, random,
                                   tally),
                       table, &info))
                ++tally.wrong;
            if (!right(readThrough(verifyPlan(), table, QByteArray(), delivery, random, tally),
                       table, nullptr))
                ++tally.wrong;
        }
        std::printf("%-52s %d tables read and verified, %ld wrong\n", kDeliveryNames[way],
                    tablesPerWay, tally.wrong - wrongBefore);
    }
    std::printf("%ld dialogues in %.0f ms: %ld wrong, %ld poll answers not taken as such\n",
                tally.dialogues, clockMs(CLOCK_MONOTONIC) - started, tally.wrong, tally.lostPolls);
    std::printf("%ld chunks, %ld break an invariant of the receive path\n", tally.chunks,
                tally.differing);
    return tally.wrong == 0 && tally.lostPolls == 0 && tally.differing == 0 ? 0 : 1;
}
