#pragma once

// The receive path's hand-over as data: generated chunks, what is awaited
// while they come, and what reaches the rules page (found, reply, bytes,
// provisional, ambiguous, short payload, unanswered) and the other frames in
// order, one row per chunk (tests/rules/replyrows.txt, written by
// tests/tools/gen_reply_rows). The chunks mix the awaited reply of every
// command (a table's first chunk, a later one with the table's length known
// or not), stale and repeated replies in front and behind, error and short or
// longer replies, poll answers of every function code the window routes,
// noise, line zeros, babbling reply headers and cuts at random points.

#include "link/crc16.h"
#include "link/deviceframe.h"
#include "link/framefinder.h"
#include "rules/configchannel.h"
#include "rules/ruleimage.h"
#include "rules/chunkreceive.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <array>
#include <cstdio>
#include <random>

namespace differential {

// What one chunk gave: what reached the page, and the other frames as spans
// of the chunk, in order.
struct Outcome
{
    QList<ChunkReply> page;
    QList<FrameSpan> others;
    int frames = 0;
};

inline QByteArray bytesOf(const unsigned char *data, int len)
{
    return QByteArray(reinterpret_cast<const char *>(data), len);
}

// The receive path as the window runs it.
inline Outcome receivedOutcome(const QByteArray &chunk, const AwaitedReply &awaited)
{
    Outcome o;
    const auto *data = reinterpret_cast<const unsigned char *>(chunk.constData());
    o.frames = receiveChunk(
            data, chunk.size(), awaited,
            [&](const unsigned char *f, int l) {
                o.others.append(FrameSpan{int(f - data), l});
            },
            [&](const ChunkReply &r) { o.page.append(r); });
    return o;
}

// One row: what is awaited, the chunk, and what it gave, on one line, so that
// a change of the rules shows as the lines it changes:
//   command requested first left previous chunk | page;... | others,... | frames
// a page entry F:offset:length:provisional:station.command.status:payload
// for a reply, N:ambiguous:shortPayload:unanswered without one; an empty
// field is "-".
inline QByteArray hexOr(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QByteArray("-") : bytes.toHex();
}

inline QByteArray rowOf(const QByteArray &chunk, const AwaitedReply &awaited, const Outcome &o)
{
    QByteArray row = QByteArray::number(awaited.command) + ' '
            + QByteArray::number(awaited.requested) + ' '
            + QByteArray::number(int(awaited.firstChunk)) + ' '
            + QByteArray::number(awaited.tableLeft) + ' ' + hexOr(awaited.previous) + ' '
            + hexOr(chunk) + " |";
    QList<QByteArray> page;
    for (const ChunkReply &r : o.page) {
        if (r.found)
            page.append("F:" + QByteArray::number(chunk.indexOf(r.bytes)) + ':'
                        + QByteArray::number(r.bytes.size()) + ':'
                        + QByteArray::number(int(r.provisional)) + ':'
                        + QByteArray::number(r.reply.station) + '.'
                        + QByteArray::number(r.reply.command) + '.'
                        + QByteArray::number(r.reply.status) + ':' + hexOr(r.reply.payload));
        else
            page.append("N:" + QByteArray::number(int(r.ambiguous)) + ':'
                        + QByteArray::number(r.shortPayload) + ':'
                        + QByteArray::number(r.unanswered));
    }
    row += ' ' + (page.isEmpty() ? QByteArray("-") : page.join(';')) + " |";
    QList<QByteArray> others;
    for (const FrameSpan &f : o.others)
        others.append(QByteArray::number(f.offset) + ':' + QByteArray::number(f.length));
    row += ' ' + (others.isEmpty() ? QByteArray("-") : others.join(',')) + " | "
            + QByteArray::number(o.frames);
    return row;
}

// The awaited reply and the chunk of a row.
inline bool parseRowInput(const QByteArray &row, QByteArray *chunk, AwaitedReply *awaited)
{
    const QList<QByteArray> f = row.split(' ');
    if (f.size() < 6)
        return false;
    const auto bytes = [](const QByteArray &hex) {
        return hex == "-" ? QByteArray() : QByteArray::fromHex(hex);
    };
    *awaited = AwaitedReply();
    awaited->command = f.at(0).toInt();
    awaited->requested = f.at(1).toInt();
    awaited->firstChunk = f.at(2).toInt() != 0;
    awaited->tableLeft = f.at(3).toInt();
    awaited->previous = bytes(f.at(4));
    *chunk = bytes(f.at(5));
    return true;
}

// Makes chunks and what is awaited while they come.
class Generator
{
public:
    explicit Generator(quint64 seed)
        : rng(seed)
    {}

    int below(int n) { return int(rng() % quint64(n)); }
    bool chance(int percent) { return below(100) < percent; }

    QByteArray noise(int n)
    {
        QByteArray b(n, '\0');
        for (char &c : b)
            c = char(rng() & 0xFF);
        return b;
    }

    QByteArray table(int rules)
    {
        QByteArray t = noise(storedTableSize(rules));
        const QByteArray head = QByteArray::fromHex("54515242030028");
        t.replace(0, head.size(), head);
        t[7] = 0;
        t[8] = char(rules & 0xFF);
        t[9] = char(rules >> 8);
        return t;
    }

    static QByteArray reply(int command, int status, const QByteArray &payload)
    {
        QByteArray body;
        body.append(char(command));
        body.append(char(status));
        return makeDeviceFrame(1, kConfigFunction, body + payload);
    }

    // A frame of one of the other protocols the window routes.
    QByteArray pollAnswer()
    {
        switch (below(6)) {
        case 0: {
            QByteArray records;
            if (chance(50)) {
                records = noise(14);
                records[0] = 4;
                records[1] = 12;
            }
            return makeDeviceFrame(1, 0x41, records);
        }
        case 1: {
            const int n = 1 + below(16);
            QByteArray payload(1, char(2 * n));
            return makeDeviceFrame(1, 0x03, payload + noise(2 * n));
        }
        case 2:
            return makeDeviceFrame(1, 0x05, noise(4));
        case 3:
            return makeDeviceFrame(1, 0x06, noise(4));
        case 4:
            return makeDeviceFrame(1, 0x10, noise(4));
        default:
            return makeDeviceFrame(1, 0xFE, noise(1 + below(8)));
        }
    }

    QByteArray babble(int command)
    {
        static const char *const headers[] = {"01450100", "01450107"};
        QByteArray unit = chance(70)
                ? QByteArray::fromHex(headers[below(2)])
                : QByteArray::fromHex("0145") + QByteArray(1, char(command)) + QByteArray(1, '\0');
        QByteArray b;
        const int n = chance(5) ? 200 + below(1000) : 1 + below(60);
        for (int k = 0; k < n; ++k)
            b += unit;
        return b;
    }

    // One chunk and what is awaited while it comes.
    void next(QByteArray *chunk, AwaitedReply *awaited)
    {
        static const int commands[] = {0, 1, 2, 3, 4, 5, 5, 5, 5, 6, 7, 9};
        const int command = commands[below(int(sizeof commands / sizeof *commands))];
        QByteArray answer;
        QByteArray stale; // another reply of the same shape
        QByteArray readSoFar;
        QByteArray request = buildConfigRequest(1, quint8(command), QByteArray());
        if (command == ConfigCommand::ReadChunk) {
            const QByteArray t = table(1 + below(200));
            const int requested = chance(80) ? kConfigChunkMax : 1 + below(kConfigChunkMax);
            int offset = 0;
            const int mode = below(3); // first chunk, later known, later from a whole bank
            if (mode > 0) {
                offset = requested * (1 + below(qMax(1, t.size() / requested)));
                readSoFar = t.left(offset);
                if (mode == 2)
                    readSoFar += noise(requested);
            }
            request = buildConfigRequest(1, quint8(command),
                                         readChunkPayload(quint16(offset), quint8(requested)));
            QByteArray payload = t.mid(offset, requested);
            if (chance(20))
                payload += noise(requested - payload.size()); // a whole bank
            answer = reply(command, 0, payload);
            const QByteArray other = table(1 + below(200));
            stale = reply(command, 0, chance(50) ? other.left(requested) : noise(requested));
        } else if (command != 0) {
            const ConfigReplyShape *shape = configReplyShape(command);
            const int payload = shape ? shape->payload : below(4);
            const int extra = chance(15) ? 1 + below(4) : 0;
            const int shorter = chance(10) ? 1 + below(qMax(1, payload)) : 0;
            answer = reply(command, 0, noise(qMax(0, payload + extra - shorter)));
            stale = reply(command, 0, noise(payload));
        }
        *awaited = awaitedReply(command, request, readSoFar);
        if (command != 0 && chance(30))
            awaited->previous = chance(50) ? stale : answer;

        QList<QByteArray> pieces;
        if (command != 0 && chance(85)) {
            if (chance(12))
                answer = reply(command, 1 + below(255), noise(below(4)));
            else if (chance(5))
                answer = reply(command, 0, QByteArray());
            pieces.append(answer);
            if (chance(8))
                pieces.append(answer);
        }
        const int more = below(4);
        for (int k = 0; k < more; ++k) {
            switch (below(8)) {
            case 0:
            case 1:
                pieces.insert(below(int(pieces.size()) + 1), pollAnswer());
                break;
            case 2:
                pieces.insert(below(int(pieces.size()) + 1), noise(1 + below(20)));
                break;
            case 3:
                pieces.insert(below(int(pieces.size()) + 1), QByteArray(1 + below(3), '\0'));
                break;
            case 4:
                if (!awaited->previous.isEmpty())
                    pieces.insert(chance(50) ? 0 : int(pieces.size()), awaited->previous);
                break;
            case 5:
                if (!stale.isEmpty())
                    pieces.insert(below(int(pieces.size()) + 1), stale);
                break;
            case 6:
                pieces.insert(below(int(pieces.size()) + 1), babble(command));
                break;
            default:
                pieces.insert(below(int(pieces.size()) + 1),
                              reply(1 + below(7), chance(80) ? 0 : 1 + below(8), noise(below(12))));
                break;
            }
        }
        QByteArray c;
        for (const QByteArray &p : pieces)
            c += p;
        if (chance(20) && c.size() > 1)
            c.truncate(1 + below(int(c.size()) - 1));
        if (chance(10) && c.size() > 1)
            c.remove(0, 1 + below(int(c.size()) - 1));
        if (chance(5) && c.endsWith('\0'))
            c.chop(1); // cut before a CRC high byte of 0x00
        *chunk = c;
    }

private:
    std::mt19937_64 rng;
};

// What the reference handed the page over a run, so that a run shows it
// reached every outcome.
struct Spread
{
    long found = 0;
    long provisional = 0;
    long ambiguous = 0;
    long shortPayload = 0;
    long unanswered = 0;
    long others = 0;

    void add(const Outcome &o)
    {
        for (const ChunkReply &r : o.page) {
            found += r.found;
            provisional += r.provisional;
            ambiguous += r.ambiguous;
            shortPayload += r.shortPayload >= 0;
            unanswered += r.unanswered > 0;
        }
        others += o.others.size();
    }
};

// What must hold of any chunk, whatever the rules choose: no other frame is
// cut from inside a claimed reply, the reply reaches the page whole, and a
// frame of another protocol that fills the bytes beside it reaches its
// receiver whole. The first broken, else null.
inline const char *brokenInvariant(const QByteArray &chunk, const AwaitedReply &awaited,
                                   const Outcome &o)
{
    const auto *data = reinterpret_cast<const unsigned char *>(chunk.constData());
    const ConfigChunk received(data, chunk.size(), awaited);
    const FrameSpans &spans = received.claimed();
    for (const FrameSpan &f : o.others) {
        for (const FrameSpan &c : spans) {
            if (f.offset < c.offset + c.length && c.offset < f.offset + f.length)
                return "a frame cut from inside a claimed reply";
        }
    }
    for (const ChunkReply &r : o.page) {
        if (!r.found)
            continue;
        bool whole = false;
        for (const FrameSpan &c : spans)
            whole |= r.bytes == chunk.mid(c.offset, c.length);
        if (!whole)
            return "the reply not handed on whole";
    }
    const int count = int(spans.size());
    int from = 0;
    for (int k = 0; k <= count; ++k) {
        const int to = k < count ? spans.at(std::size_t(k)).offset : int(chunk.size());
        const int length = to - from;
        if (length >= kMinFrameLen && data[from + 1] != kConfigFunction
            && crc16Valid(data + from, length)) {
            bool whole = false;
            for (const FrameSpan &f : o.others)
                whole |= f.offset == from && f.length == length;
            if (!whole)
                return "a frame beside a claimed reply not handed on whole";
        }
        if (k < count)
            from = spans.at(std::size_t(k)).offset + spans.at(std::size_t(k)).length;
    }
    return nullptr;
}

// The rows of `path` against the receive path: the number of rows whose
// outcome differs (the first few printed), -1 when the file cannot be read.
inline long checkRows(const QString &path, long *rows, int printFirst = 5)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    long differing = 0;
    *rows = 0;
    QByteArray chunk;
    AwaitedReply awaited;
    while (!file.atEnd()) {
        const QByteArray row = file.readLine().trimmed();
        if (row.isEmpty())
            continue;
        ++*rows;
        if (!parseRowInput(row, &chunk, &awaited))
            return -1;
        const QByteArray now = rowOf(chunk, awaited, receivedOutcome(chunk, awaited));
        if (now == row)
            continue;
        if (++differing <= printFirst)
            std::printf("row %ld differs\n  was %s\n  now %s\n", *rows, row.constData(),
                        now.constData());
    }
    return differing;
}

} // namespace differential
