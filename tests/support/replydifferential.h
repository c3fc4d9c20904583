#pragma once

// Generated chunks fed to the receive path and to the reference search side
// by side: what reaches the rules page (found, reply, bytes, provisional,
// ambiguous, short payload, unanswered) and the other frames in order must
// agree. The chunks mix the awaited reply of every command (a table's first
// chunk, a later one with the table's length known or not), stale and
// repeated replies in front and behind, error and short or longer replies,
// poll answers of every function code the window routes, noise, line zeros,
// babbling reply headers and cuts at random points.

#include "link/deviceframe.h"
#include "link/framefinder.h"
#include "rules/configchannel.h"
#include "rules/ruleimage.h"
#include "rules/chunkreceive.h"
#include "referencereplies.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdio>
#include <random>

namespace differential {

// What one chunk gave, in a form two runs compare field by field.
struct Outcome
{
    QList<ChunkReply> page;
    QList<QByteArray> others;
    int frames = 0;
};

inline QByteArray bytesOf(const unsigned char *data, int len)
{
    return QByteArray(reinterpret_cast<const char *>(data), len);
}

inline Outcome referenceOutcome(const QByteArray &chunk, const AwaitedReply &awaited)
{
    Outcome o;
    const auto *data = reinterpret_cast<const unsigned char *>(chunk.constData());
    o.frames = reference::splitReceivedChunk(
            data, chunk.size(), awaited,
            [&](const unsigned char *f, int l) { o.others.append(bytesOf(f, l)); },
            [&](const ChunkReply &r) { o.page.append(r); });
    return o;
}

// The receive path as the window runs it.
inline Outcome receivedOutcome(const QByteArray &chunk, const AwaitedReply &awaited)
{
    Outcome o;
    const auto *data = reinterpret_cast<const unsigned char *>(chunk.constData());
    o.frames = receiveChunk(
            data, chunk.size(), awaited,
            [&](const unsigned char *f, int l) { o.others.append(bytesOf(f, l)); },
            [&](const ChunkReply &r) { o.page.append(r); });
    return o;
}

// The kinds of difference, counted apart.
enum Kind {
    Found,
    Reply,
    Bytes,
    Provisional,
    Ambiguous,
    ShortPayload,
    Unanswered,
    PageCount,
    Others,
    FrameCount,
    kKinds
};
constexpr std::array<const char *, kKinds> kKindNames = {
        "found",        "reply",      "bytes",      "provisional",  "ambiguous",
        "shortPayload", "unanswered", "page calls", "other frames", "frame count"};

inline bool sameFrame(const ConfigFrame &a, const ConfigFrame &b)
{
    return a.station == b.station && a.command == b.command && a.status == b.status
            && a.payload == b.payload;
}

// The first kind in which the two differ; kKinds when they agree.
inline Kind difference(const Outcome &a, const Outcome &b)
{
    if (a.page.size() != b.page.size())
        return PageCount;
    for (int k = 0; k < a.page.size(); ++k) {
        const ChunkReply &x = a.page.at(k);
        const ChunkReply &y = b.page.at(k);
        if (x.found != y.found)
            return Found;
        if (!sameFrame(x.reply, y.reply))
            return Reply;
        if (x.bytes != y.bytes)
            return Bytes;
        if (x.provisional != y.provisional)
            return Provisional;
        if (x.ambiguous != y.ambiguous)
            return Ambiguous;
        if (x.shortPayload != y.shortPayload)
            return ShortPayload;
        if (x.unanswered != y.unanswered)
            return Unanswered;
    }
    if (a.others != b.others)
        return Others;
    if (a.frames != b.frames)
        return FrameCount;
    return kKinds;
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

// Runs `count` chunks from `seed`; counts differences by kind and prints
// the first few. Returns the number of chunks that differ.
inline long run(quint64 seed, long count, std::array<long, kKinds> *kinds, Spread *spread = nullptr,
                int printFirst = 5)
{
    Generator generator(seed);
    long differing = 0;
    QByteArray chunk;
    AwaitedReply awaited;
    for (long n = 0; n < count; ++n) {
        generator.next(&chunk, &awaited);
        const Outcome expected = referenceOutcome(chunk, awaited);
        if (spread)
            spread->add(expected);
        const Kind kind = difference(expected, receivedOutcome(chunk, awaited));
        if (kind == kKinds)
            continue;
        ++differing;
        ++(*kinds)[kind];
        if (differing <= printFirst)
            std::printf("difference (%s): command %d requested %d first %d left %d previous %s\n"
                        "  chunk %s\n",
                        kKindNames[kind], awaited.command, awaited.requested,
                        int(awaited.firstChunk), awaited.tableLeft,
                        awaited.previous.toHex().constData(), chunk.toHex().constData());
    }
    return differing;
}

} // namespace differential
