/*
 * Answers the configuration channel's requests inside the converter simulator. The simulator hands
 * each function-0x45 frame to onRequest, which picks the command and lets begin, data, end,
 * readChunk or store act on the two banks and the download session. It then passes the status and
 * payload to answer, which builds the reply frame, applies the configured faults and writes it
 * through the simulator, at once or later. Everything on this path runs under the simulator's
 * lock.
 */
#include "configsim.h"

#include "convertersim.h"
#include "link/deviceframe.h"
#include "rules/ruleimage.h"
#include "support/testbytes.h"

#include <QMutexLocker>

namespace {

constexpr int kHeaderLen = 40;
constexpr int kRecordLen = 32;
constexpr int kChunkMax = 112;

// The rule count is the header's two bytes at offset 8; anything shorter than a header counts as
// no rules, so ReadInfo on a truncated bank reports 0.
int ruleCountOf(const QByteArray &table)
{
    return table.size() >= kHeaderLen ? int(decodeLe(table, 8, 2)) : 0;
}

// The cfgId is the header's four bytes at offset 20, 0 for anything shorter than a header;
// ReadInfo writes it out most significant byte first.
quint32 cfgIdOf(const QByteArray &table)
{
    return table.size() >= kHeaderLen ? decodeLe(table, 20, 4) : 0;
}

} // namespace

// Both banks start as empty tables with cfgId 0 and bank A active; the handler makes the simulator
// route every function-0x45 frame here.
ConfigSim::ConfigSim(ConverterSim *sim)
    : sim(sim)
{
    banks[0] = emptyTable();
    banks[1] = emptyTable();
    sim->setHandler(0x45, [this](const QByteArray &request) { onRequest(request); });
}

ConfigSim::~ConfigSim()
{
    // An empty handler removes the entry, so frames arriving after this object is gone are no
    // longer dispatched to it.
    sim->setHandler(0x45, ConverterSim::Handler());
}

QByteArray ConfigSim::emptyTable(quint32 cfgId)
{
    // The rule count at offset 8 stays zero, so ruleCountOf reads 0 and a valid image of no rules
    // is exactly these 40 bytes.
    QByteArray t(kHeaderLen, '\0');
    t[0] = 'T';
    t[1] = 'Q';
    t[2] = 'R';
    t[3] = 'B';
    storeLe(t, 4, 3, 2);
    storeLe(t, 6, kHeaderLen, 2);
    storeLe(t, 20, cfgId, 4);
    return t;
}

quint32 ConfigSim::crc32(const QByteArray &bytes)
{
    return crc32Image(bytes);
}

// What a converter demands of a downloaded image: the page's own structure
// checks, the exact length of its records, and their CRC in the header.
bool ConfigSim::validImage(const QByteArray &image)
{
    // Example: a header claiming 3 rules passes only at 40 + 3 * 32 = 136 bytes; 135 or 137 bytes
    // fail even when the records' CRC matches.
    RuleTableImage header;
    QString failure;
    if (!readRuleImage(image, &header, &failure))
        return false;
    return image.size() == kHeaderLen + kRecordLen * header.ruleCount
            && imageRecordsCrc(image, header) == header.imageCrc;
}

void ConfigSim::setTable(int b, const QByteArray &image)
{
    QMutexLocker locked(sim->mutex());
    // Any bank number but 0 selects B; an image longer than a bank is cut to 8192 bytes.
    bank = b == 0 ? 0 : 1;
    banks[bank] = image.left(kBankSize);
}

QByteArray ConfigSim::table(int b) const
{
    QMutexLocker locked(sim->mutex());
    return banks[b == 0 ? 0 : 1];
}

QByteArray ConfigSim::activeTable() const
{
    QMutexLocker locked(sim->mutex());
    return banks[bank];
}

int ConfigSim::activeBank() const
{
    QMutexLocker locked(sim->mutex());
    return bank;
}

void ConfigSim::setProtocol(quint16 version)
{
    QMutexLocker locked(sim->mutex());
    protocol = version;
}

void ConfigSim::setReadInfoLength(int length)
{
    QMutexLocker locked(sim->mutex());
    readInfoLength = length;
}

void ConfigSim::setReadWholeBank(bool whole)
{
    QMutexLocker locked(sim->mutex());
    readWholeBank = whole;
}

// The lock is released before writing because writeRaw, called from the test thread, waits for the
// simulator's thread, which takes the same lock; holding it across the call would leave both
// threads waiting. Swapping out the rest and clearing the first part makes a second matching chunk
// write nothing.
void ConfigSim::cueSplitRest(const QByteArray &chunk)
{
    QByteArray rest;
    {
        QMutexLocker locked(sim->mutex());
        if (cuedRest.isEmpty() || !chunk.endsWith(cuedFirst))
            return;
        rest.swap(cuedRest);
        cuedFirst.clear();
    }
    // Outside the lock: the write runs in the simulator's thread.
    sim->writeRaw(rest);
}

void ConfigSim::setFaults(const Faults &f)
{
    QMutexLocker locked(sim->mutex());
    activeFaults = f;
}

ConfigSim::Faults ConfigSim::faults() const
{
    QMutexLocker locked(sim->mutex());
    return activeFaults;
}

void ConfigSim::resetFaults()
{
    setFaults(Faults());
}

int ConfigSim::reloadCount() const
{
    QMutexLocker locked(sim->mutex());
    return reloads;
}

bool ConfigSim::sessionOpen() const
{
    QMutexLocker locked(sim->mutex());
    return session;
}

// Callers run in the request path under the simulator's lock; the image lands in the bank that is
// not active, which then becomes active: A to B and back.
void ConfigSim::store(const QByteArray &image)
{
    bank = 1 - bank;
    banks[bank] = image;
}

int ConfigSim::begin(const QByteArray &payload)
{
    // The session is closed first, so a rejected Begin also ends any download already under way.
    session = false;
    if (payload.size() != 6)
        return 1;
    // Example: a 136-byte image sends 00 88 followed by its CRC; a size below 40 or above 8192 is
    // refused with status 1.
    const int size = int(decodeBe(payload, 0, 2));
    if (size < kHeaderLen || size > kBankSize)
        return 1;
    session = true;
    sessionSize = size;
    sessionCrc = decodeBe(payload, 2, 4);
    received.clear();
    return 0;
}

int ConfigSim::data(const QByteArray &payload)
{
    if (!session)
        return 6;
    int status = 0;
    if (payload.size() < 3) {
        status = 1;
    } else {
        const int offset = int(decodeBe(payload, 0, 2));
        const int length = quint8(payload.at(2));
        // The order check applies only to a well-formed chunk: after 112 bytes, a chunk at offset
        // 0 gets 2, while a 112-byte chunk at offset 112 in a 200-byte session gets 1, since 224 >
        // 200.
        const bool badLength = length < 1 || length > kChunkMax || payload.size() != 3 + length;
        if (!badLength && offset != received.size())
            status = 2;
        else if (badLength || offset + length > sessionSize)
            status = 1;
        else
            received.append(payload.mid(3));
    }
    if (status != 0)
        session = false;
    return status;
}

int ConfigSim::end(QByteArray &reply)
{
    if (!session)
        return 6;
    // The session ends whatever the outcome, so a retried End without a new Begin gets 6.
    session = false;
    if (received.size() != sessionSize)
        return 2;
    if (crc32(received) != sessionCrc)
        return 3;
    if (!validImage(received))
        return 4;
    // The reply's rule count is one byte, so only its low eight bits reach the program.
    store(received);
    reply.append(char(bank));
    reply.append(char(ruleCountOf(received)));
    return 0;
}

int ConfigSim::readChunk(const QByteArray &payload, QByteArray &reply) const
{
    // A length of 0 is accepted and answers an empty chunk with status 0.
    if (payload.size() != 3)
        return 1;
    const int offset = int(decodeBe(payload, 0, 2));
    const int length = quint8(payload.at(2));
    if (length > kChunkMax)
        return 1;
    QByteArray stored = banks[bank];
    if (readWholeBank)
        stored.append(QByteArray(kBankSize - stored.size(), char(0xFF)));
    // mid clips at the end: with a 136-byte table, offset 112 and length 112 return 24 bytes, and
    // an offset of 136 or more returns none, still with status 0.
    if (offset < stored.size())
        reply = stored.mid(offset, length);
    return 0;
}

void ConfigSim::onRequest(const QByteArray &request)
{
    // A request is station, function, command, payload and two CRC bytes, so fewer than five bytes
    // carry no command and get no answer.
    if (request.size() < 5)
        return;
    const int command = quint8(request.at(2));
    const QByteArray payload = request.mid(3, request.size() - 5);
    QByteArray reply;
    int status = 0;
    switch (command) {
    case 1: {
        const QByteArray &t = banks[bank];
        // The nine bytes are built in full, then cut or zero-padded: a length of 6 keeps the
        // protocol, rule count, bank and the cfgId's two high bytes; 12 adds three zeros.
        reply.append(char(protocol >> 8));
        reply.append(char(protocol & 0xFF));
        reply.append(char(ruleCountOf(t)));
        reply.append(char(bank));
        const quint32 id = cfgIdOf(t);
        for (int shift = 24; shift >= 0; shift -= 8)
            reply.append(char((id >> shift) & 0xFF));
        reply.append('\0');
        reply = reply.left(readInfoLength);
        reply.append(QByteArray(qMax(0, readInfoLength - reply.size()), '\0'));
        break;
    }
    case 2:
        status = begin(payload);
        break;
    case 3:
        status = data(payload);
        break;
    case 4:
        status = end(reply);
        break;
    case 5:
        status = readChunk(payload, reply);
        break;
    case 6:
        // Clearing goes through store, so it switches banks like a download; the new table has
        // cfgId 0.
        store(emptyTable());
        reply.append(char(bank));
        reply.append('\0');
        break;
    case 7:
        ++reloads;
        break;
    default:
        return;
    }
    // An error reply carries only the status byte, whatever payload the command built.
    answer(request, status, status == 0 ? reply : QByteArray());
}

void ConfigSim::answer(const QByteArray &request, int status, const QByteArray &payload)
{
    const Faults &faults = activeFaults;
    const int command = quint8(request.at(2));
    // An offset fault matches only ReadChunk requests long enough to hold an offset (3 leading
    // bytes, 3 payload bytes, 2 CRC bytes), so with an offset set no other command is hit.
    const bool atOffset = faults.offset < 0
            || (command == 5 && request.size() >= 8
                && int(decodeBe(request, 3, 2)) == faults.offset);
    const bool hit = (faults.command < 0 || faults.command == command) && atOffset;
    // A silenced reply is not recorded as the previous one, so a later repeat brings back the last
    // reply actually built.
    if (hit && faults.silent)
        return;
    int replyCommand = command;
    QByteArray body = payload;
    // A forced nonzero status drops the payload; a forced 0 keeps whatever payload the real
    // handling produced.
    if (hit && faults.status >= 0) {
        status = faults.status;
        if (status != 0)
            body.clear();
    }
    if (hit) {
        body.chop(faults.cutPayload);
        body.append(faults.extraPayload);
    }
    if (hit && faults.answerAs >= 0)
        replyCommand = faults.answerAs;
    QByteArray frame =
            makeDeviceFrame(quint8(request.at(0)), 0x45,
                            QByteArray(1, char(replyCommand)) + QByteArray(1, char(status)) + body);
    // The frame to repeat is chosen before the records below are overwritten, so it is the reply
    // before this one; the records keep the single faulted frame, without the doubling, repeats or
    // garbage added after.
    const QByteArray previous =
            hit && faults.repeatSameCommand ? previousOfCommand[command] : previousReply;
    previousReply = frame;
    previousOfCommand[command] = frame;
    if (hit && faults.twice)
        frame += frame;
    if (hit && faults.repeatPrevious)
        frame.prepend(previous);
    if (hit && faults.repeatPreviousBehind)
        frame.append(previous);
    // Garbage goes last so it stands in front of all: with garbage G, twice and repeatPrevious,
    // the write is G, the previous reply, then this reply twice; splitAt counts all of these
    // bytes.
    if (hit)
        frame.prepend(faults.garbage);
    const int splitAt = hit ? faults.splitAt : -1;
    const int pauseMs = faults.splitPauseMs;
    const bool onCue = faults.splitOnCue;
    ConverterSim *link = sim;
    auto write = [this, link, frame, splitAt, pauseMs, onCue]() {
        if (splitAt > 0 && splitAt < frame.size()) {
            const QByteArray rest = frame.mid(splitAt);
            // The cued parts are set inside the write, which runs either directly under the lock
            // or from runLater, which also holds it.
            if (onCue) {
                cuedFirst = frame.left(splitAt);
                cuedRest = rest;
            }
            link->writeRaw(frame.left(splitAt));
            if (!onCue)
                link->runLater(pauseMs, [link, rest]() { link->writeRaw(rest); });
        } else {
            link->writeRaw(frame);
        }
    };
    if (hit && faults.delayMs > 0)
        link->runLater(faults.delayMs, write);
    else
        write();
}
