/*
 * Turns a request into what the chunk walk should await, and one accepted reply into stored
 * values. awaitedReply reads, from a ReadChunk request and the table bytes so far, the requested
 * length, whether this is the first chunk and how many table bytes are left. parseConfigReply
 * splits a reply frame, and takeReplyPayload files its payload into converter values or the read
 * buffer.
 */
#include "rules/configchannel.h"

// Replies: what the page awaits, and what a good reply carries (the walk
// over a chunk for them is configreplywalk.cpp).

#include "common/byteorder.h"
#include "rules/ruleimage.h"

AwaitedReply awaitedReply(int command, const QByteArray &frame, const QByteArray &readSoFar)
{
    AwaitedReply awaited;
    awaited.command = command;
    if (command != ConfigCommand::ReadChunk)
        return awaited;
    awaited.requested = requestedChunkLength(frame);
    awaited.firstChunk = readSoFar.isEmpty();
    const int total = ruleTableLength(
            reinterpret_cast<const unsigned char *>(readSoFar.constData()), readSoFar.size());
    // A table length below the bytes already held leaves tableLeft at its default, so no length is
    // expected from it.
    if (total >= readSoFar.size())
        awaited.tableLeft = total - readSoFar.size();
    return awaited;
}

bool tooShortForValues(int command, int status, int payload)
{
    const ConfigReplyShape *shape = configReplyShape(command);
    return shape && shape->payload != kPayloadByRequest && status == ConfigStatus::Success
            && payload < shape->payload;
}

ConfigFrame parseConfigReply(const unsigned char *run, int len, int requested)
{
    ConfigFrame f;
    if (!run || len < kConfigReplyMinLen)
        return f;
    f.station = run[0];
    f.command = run[2];
    f.status = run[3];
    int payload = len - kConfigReplyMinLen;
    // Bytes past the requested length are dropped: with 112 requested and a 114-byte payload, 112
    // bytes are kept.
    if (f.command == ConfigCommand::ReadChunk && requested >= 0)
        payload = qMin(payload, requested);
    f.payload = QByteArray(reinterpret_cast<const char *>(run + 4), payload);
    return f;
}

void takeReplyPayload(const ConfigFrame &reply, ConverterValues &values, QByteArray &readBuffer)
{
    const QByteArray &p = reply.payload;
    // Nothing is stored for a command outside the table, or for a success whose payload is shorter
    // than the table gives for it.
    if (!configReplyShape(reply.command)
        || tooShortForValues(reply.command, reply.status, p.size()))
        return;
    switch (reply.command) {
    case ConfigCommand::ReadInfo:
        // 9 bytes, not 8: the converter always sends its reserved last byte.
        values.protocol = quint16(readBe16(p, 0));
        values.ruleCount = quint8(p.at(2));
        values.bank = quint8(p.at(3));
        // Bytes 4–5 are the high half and bytes 6–7 the low half.
        values.cfgId = (readBe16(p, 4) << 16) | readBe16(p, 6);
        return;
    case ConfigCommand::End:
    case ConfigCommand::ClearRules:
        values.bank = quint8(p.at(0));
        values.ruleCount = quint8(p.at(1));
        return;
    case ConfigCommand::ReadChunk:
        readBuffer.append(p);
        return;
    default:
        return;
    }
}

bool endsStoredTable(const ConfigFrame &reply)
{
    // A chunk shorter than the maximum ends the read: 40 bytes after two 112-byte chunks is the
    // last.
    return reply.command == ConfigCommand::ReadChunk && reply.payload.size() < kConfigChunkMax;
}
