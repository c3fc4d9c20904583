/*
 * Holds the command table that gives each configuration command its reply payload size, its
 * time-out field and its labels, and builds requests from it. The payload builders put offsets and
 * sizes big-endian before lengths or data. buildConfigRequest puts the command byte ahead of the
 * payload in a device frame. The plan functions turn each device operation into an ordered list of
 * planned requests, each with its time-out and log label.
 */
#include "rules/configchannel.h"

// Requests: the command table (each command's reply payload, time-out and
// label), the request frames and their payloads, the labels and the requests
// each device operation sends.

#include "common/byteorder.h"
#include "link/deviceframe.h"
#include "rules/ruleimage.h"

namespace {

PlannedRequest planned(int command, const QByteArray &payload, const QString &label,
                       const ConfigTimeouts &timeouts)
{
    return PlannedRequest{command, payload, configTimeoutMs(command, timeouts), label};
}

// The command table; see configReplyShape.
const ConfigReplyShape kCommandTable[] = {
        {ConfigCommand::ReadInfo, 9, &ConfigTimeouts::readInfoMs, "读取信息", nullptr},
        {ConfigCommand::Begin, 0, &ConfigTimeouts::beginMs, "BEGIN", nullptr},
        {ConfigCommand::Data, 0, &ConfigTimeouts::dataMs, "数据 %1/%2", nullptr},
        {ConfigCommand::End, 2, &ConfigTimeouts::endMs, "END（写Flash并生效）", nullptr},
        {ConfigCommand::ReadChunk, kPayloadByRequest, &ConfigTimeouts::readChunkMs,
         "读取配置 %1/%2", "回读偏移 %1"},
        {ConfigCommand::ClearRules, 2, &ConfigTimeouts::clearRulesMs, "清空设备规则", nullptr},
        {ConfigCommand::Reload, 0, &ConfigTimeouts::reloadMs, "重新加载配置", nullptr},
};

QString labelOf(int command)
{
    // Only for commands the table holds: configReplyShape returns null for any other.
    return QString::fromUtf8(configReplyShape(command)->label);
}

} // namespace

ConfigTimeouts ConfigTimeouts::scaled(int factor) const
{
    ConfigTimeouts t = *this;
    // Each entry points at one ConfigTimeouts member, so each listed command's time-out is
    // multiplied: factor 3 turns 1000 ms into 3000 ms.
    for (const ConfigReplyShape &shape : kCommandTable)
        t.*shape.timeout *= factor;
    return t;
}

const ConfigReplyShape *configReplyShape(int command)
{
    // A linear search; the first entry with the command is returned.
    for (const ConfigReplyShape &shape : kCommandTable) {
        if (shape.command == command)
            return &shape;
    }
    return nullptr;
}

QByteArray buildConfigRequest(quint8 station, quint8 command, const QByteArray &payload)
{
    // The command byte leads the payload and goes with the station and function 0x45 to
    // makeDeviceFrame.
    return makeDeviceFrame(station, kConfigFunction, QByteArray(1, char(command)) + payload);
}

QByteArray beginPayload(quint16 imageSize, quint32 imageCrc)
{
    QByteArray p;
    // Six bytes: the image size as 16 bits, then the whole-image CRC as 32 bits, both big-endian.
    appendBe16(p, imageSize);
    appendBe32(p, imageCrc);
    return p;
}

QByteArray dataPayload(quint16 offset, const QByteArray &bytes)
{
    QByteArray p;
    appendBe16(p, offset);
    // The length byte holds the size cut to 8 bits; the plans never pass more than kConfigChunkMax
    // bytes.
    p.append(char(quint8(bytes.size())));
    p.append(bytes);
    return p;
}

QByteArray readChunkPayload(quint16 offset, quint8 length)
{
    QByteArray p;
    appendBe16(p, offset);
    p.append(char(length));
    return p;
}

int configTimeoutMs(int command, const ConfigTimeouts &timeouts)
{
    const ConfigReplyShape *shape = configReplyShape(command);
    // A command outside the table falls back to 1000 ms.
    return shape ? timeouts.*shape->timeout : 1000;
}

QString readInfoLabel()
{
    return labelOf(ConfigCommand::ReadInfo);
}

QString beginLabel()
{
    return labelOf(ConfigCommand::Begin);
}

QString dataLabel(int end, int imageSize)
{
    return labelOf(ConfigCommand::Data).arg(end).arg(imageSize);
}

QString endLabel()
{
    return labelOf(ConfigCommand::End);
}

QString refreshChunkLabel(int end, int total)
{
    return labelOf(ConfigCommand::ReadChunk).arg(end).arg(total);
}

QString verifyChunkLabel(int offset)
{
    return QString::fromUtf8(configReplyShape(ConfigCommand::ReadChunk)->verifyLabel).arg(offset);
}

QString clearRulesLabel()
{
    return labelOf(ConfigCommand::ClearRules);
}

QString reloadLabel()
{
    return labelOf(ConfigCommand::Reload);
}

QString requestLogLine(const QByteArray &frame)
{
    QString bytes;
    // At most 12 bytes are shown as upper-case hex pairs, with "..." for a longer frame, followed
    // by the full size.
    const int shown = qMin(12, frame.size());
    for (int i = 0; i < shown; ++i)
        bytes += QStringLiteral("%1 ").arg(quint8(frame.at(i)), 2, 16, QLatin1Char('0')).toUpper();
    const QString more = frame.size() > 12 ? QStringLiteral("...") : QString();
    return QStringLiteral("→ %1%2（%3 字节）").arg(bytes, more).arg(frame.size());
}

int requestedChunkLength(const QByteArray &frame)
{
    // [station][0x45][5][offset u16][length u8][CRC-16]
    if (frame.size() < 8 || quint8(frame.at(2)) != ConfigCommand::ReadChunk)
        return -1;
    // -1 for a frame too short to hold this byte or one that is not a ReadChunk request.
    return quint8(frame.at(5));
}

int storedTableSize(int ruleCount)
{
    // A header plus one fixed-size record per rule; 0 rules gives the header alone.
    return kImageHeaderLength + kImageRecordLength * ruleCount;
}

QList<PlannedRequest> readInfoPlan(const ConfigTimeouts &timeouts)
{
    return {planned(ConfigCommand::ReadInfo, QByteArray(), readInfoLabel(), timeouts)};
}

QList<PlannedRequest> refreshReadPlan(int ruleCount, const ConfigTimeouts &timeouts)
{
    QList<PlannedRequest> plan;
    // A negative rule count plans no reads.
    if (ruleCount < 0)
        return plan;
    const int total = storedTableSize(ruleCount);
    // Full chunks first, then the remainder: a 300-byte table reads 112, 112 and 76 bytes,
    // labelled 112/300, 224/300 and 300/300.
    for (int offset = 0; offset < total; offset += kConfigChunkMax) {
        const int length = qMin(kConfigChunkMax, total - offset);
        plan << planned(ConfigCommand::ReadChunk, readChunkPayload(quint16(offset), quint8(length)),
                        refreshChunkLabel(offset + length, total), timeouts);
    }
    return plan;
}

QList<PlannedRequest> downloadPlan(const QByteArray &image, quint32 wholeImageCrc,
                                   const ConfigTimeouts &timeouts)
{
    const int size = image.size();
    QList<PlannedRequest> plan;
    // BEGIN carries the size cut to 16 bits and the CRC, Data packets follow in offset order, and
    // END comes last.
    plan << planned(ConfigCommand::Begin, beginPayload(quint16(size), wholeImageCrc), beginLabel(),
                    timeouts);
    for (int offset = 0; offset < size; offset += kConfigChunkMax) {
        const int length = qMin(kConfigChunkMax, size - offset);
        plan << planned(ConfigCommand::Data,
                        dataPayload(quint16(offset), image.mid(offset, length)),
                        dataLabel(offset + length, size), timeouts);
    }
    plan << planned(ConfigCommand::End, QByteArray(), endLabel(), timeouts);
    return plan;
}

QList<PlannedRequest> verifyPlan(const ConfigTimeouts &timeouts)
{
    QList<PlannedRequest> plan;
    // Always kVerifyChunks full-size chunks from offset 0, whatever the table's size.
    for (int k = 0; k < kVerifyChunks; ++k) {
        const int offset = k * kConfigChunkMax;
        plan << planned(ConfigCommand::ReadChunk,
                        readChunkPayload(quint16(offset), quint8(kConfigChunkMax)),
                        verifyChunkLabel(offset), timeouts);
    }
    return plan;
}

QList<PlannedRequest> clearRulesPlan(const ConfigTimeouts &timeouts)
{
    return {planned(ConfigCommand::ClearRules, QByteArray(), clearRulesLabel(), timeouts)};
}

QList<PlannedRequest> reloadPlan(const ConfigTimeouts &timeouts)
{
    return {planned(ConfigCommand::Reload, QByteArray(), reloadLabel(), timeouts)};
}
