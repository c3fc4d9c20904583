/*
 * Builds the configuration requests, finds and parses their replies in received chunks, and
 * supplies each operation's request plan and the text of its log lines. The reply-shape table ties
 * each command to its reply payload size, the ConfigTimeouts member that holds its wait, and its
 * fixed label; the timeout, label, matching and parsing functions all read it. awaitedReply
 * describes what the pending request expects. findAwaitedReply and splitReceivedChunk use that to
 * pick the reply out of a chunk and route the other frames. parseConfigReply and takeReplyPayload
 * then turn the reply into values or table bytes.
 */
#include "rules/configchannel.h"

#include "common/byteorder.h"
#include "link/crc16.h"
#include "link/deviceframe.h"
#include "link/framefinder.h"
#include "rules/ruleimage.h"

namespace {

QString hexUpper(quint32 v)
{
    return QString::number(v, 16).toUpper();
}

// Each plan entry takes its wait from the reply-shape table through configTimeoutMs, so a command
// the table lacks gets the 1000 ms fallback.
PlannedRequest planned(int command, const QByteArray &payload, const QString &label,
                       const ConfigTimeouts &timeouts)
{
    return PlannedRequest{command, payload, configTimeoutMs(command, timeouts), label};
}

// What each command's reply is; see configReplyShape.
const ConfigReplyShape kReplyShapes[] = {
        {ConfigCommand::ReadInfo, 9, &ConfigTimeouts::readInfoMs, "读取信息"},
        {ConfigCommand::Begin, 0, &ConfigTimeouts::beginMs, "BEGIN"},
        {ConfigCommand::Data, 0, &ConfigTimeouts::dataMs, nullptr},
        {ConfigCommand::End, 2, &ConfigTimeouts::endMs, "END（写Flash并生效）"},
        {ConfigCommand::ReadChunk, kPayloadByRequest, &ConfigTimeouts::readChunkMs, nullptr},
        {ConfigCommand::ClearRules, 2, &ConfigTimeouts::clearRulesMs, "清空设备规则"},
        {ConfigCommand::Reload, 0, &ConfigTimeouts::reloadMs, "重新加载配置"},
};

// Only commands whose table entry has a label yield text here. Data and ReadChunk have none; their
// labels are built per offset by dataLabel, refreshChunkLabel and verifyChunkLabel.
QString fixedLabel(int command)
{
    const ConfigReplyShape *shape = configReplyShape(command);
    return shape && shape->label ? QString::fromUtf8(shape->label) : QString();
}

} // namespace

// Multiplies, through each entry's member pointer, every timeout the table names, so factor 3
// turns a readInfoMs of 300 into 900. Fields the table does not name keep their value.
ConfigTimeouts ConfigTimeouts::scaled(int factor) const
{
    ConfigTimeouts t = *this;
    for (const ConfigReplyShape &shape : kReplyShapes)
        t.*shape.timeout *= factor;
    return t;
}

// Linear search; a command not in the table gives null. Each caller here checks for null, or, as
// shortReplyPayload does, calls only after loneReplyTo has passed.
const ConfigReplyShape *configReplyShape(int command)
{
    for (const ConfigReplyShape &shape : kReplyShapes) {
        if (shape.command == command)
            return &shape;
    }
    return nullptr;
}

// The command byte heads the function's data and the payload follows it, giving the station,
// function, command, payload and CRC-16 layout noted at requestedChunkLength.
QByteArray buildConfigRequest(quint8 station, quint8 command, const QByteArray &payload)
{
    return makeDeviceFrame(station, kConfigFunction, QByteArray(1, char(command)) + payload);
}

// Six bytes, both big-endian: the image size, then the whole-image CRC-32.
QByteArray beginPayload(quint16 imageSize, quint32 imageCrc)
{
    QByteArray p;
    appendBe16(p, imageSize);
    appendBe32(p, imageCrc);
    return p;
}

// The offset is big-endian and followed by a one-byte count, then the bytes; because the count is
// one byte, a chunk must not exceed 255 bytes.
QByteArray dataPayload(quint16 offset, const QByteArray &bytes)
{
    QByteArray p;
    appendBe16(p, offset);
    p.append(char(quint8(bytes.size())));
    p.append(bytes);
    return p;
}

// Three bytes: the offset big-endian, then the wanted length, which requestedChunkLength reads
// back from byte 5 of the built frame.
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
    return shape ? timeouts.*shape->timeout : 1000;
}

QString readInfoLabel()
{
    return fixedLabel(ConfigCommand::ReadInfo);
}

QString beginLabel()
{
    return fixedLabel(ConfigCommand::Begin);
}

QString dataLabel(int end, int imageSize)
{
    return QStringLiteral("数据 %1/%2").arg(end).arg(imageSize);
}

QString endLabel()
{
    return fixedLabel(ConfigCommand::End);
}

QString refreshChunkLabel(int end, int total)
{
    return QStringLiteral("读取配置 %1/%2").arg(end).arg(total);
}

QString verifyChunkLabel(int offset)
{
    return QStringLiteral("回读偏移 %1").arg(offset);
}

QString clearRulesLabel()
{
    return fixedLabel(ConfigCommand::ClearRules);
}

QString reloadLabel()
{
    return fixedLabel(ConfigCommand::Reload);
}

// Shows the first 12 bytes at most as upper-case hex pairs, adds an ellipsis when there are more,
// and always gives the full count. A 20-byte frame shows 12 pairs, "..." and 20.
QString requestLogLine(const QByteArray &frame)
{
    QString bytes;
    const int shown = qMin(12, frame.size());
    for (int i = 0; i < shown; ++i)
        bytes += QStringLiteral("%1 ").arg(quint8(frame.at(i)), 2, 16, QLatin1Char('0')).toUpper();
    const QString more = frame.size() > 12 ? QStringLiteral("...") : QString();
    return QStringLiteral("→ %1%2（%3 字节）").arg(bytes, more).arg(frame.size());
}

// Returning -1 for a short frame or another command makes awaitedReply record an unknown length,
// and awaitedReplyLength then matches no ReadChunk success.
int requestedChunkLength(const QByteArray &frame)
{
    // [station][0x45][5][offset u16][length u8][CRC-16]
    if (frame.size() < 8 || quint8(frame.at(2)) != ConfigCommand::ReadChunk)
        return -1;
    return quint8(frame.at(5));
}

// Gives the length of a CRC-valid reply starting at data. That is all of len when the whole buffer
// checks, else validRunAt's result with the minimum reply length; null or too little data gives 0.
int findConfigReply(const unsigned char *data, int len)
{
    if (!data || len < kConfigReplyMinLen)
        return 0;
    if (crc16Valid(data, len))
        return len;
    return validRunAt(data, len, kConfigReplyMinLen);
}

namespace {

// A success carries a payload of exactly `payload` bytes.
bool replyOf(const unsigned char *data, int len, int payload)
{
    // Checks the CRC over exactly the header plus `payload` bytes and ignores anything behind
    // them. A negative payload, or one that would run past len, never matches.
    const int whole = kConfigReplyMinLen + payload;
    return payload >= 0 && whole <= len && crc16Valid(data, whole);
}

// `shorter`: also a first chunk shorter than the request.
int chunkReplyLength(const unsigned char *data, int len, const AwaitedReply &awaited, bool shorter)
{
    // Tries lengths in this order: what is left of a table whose total is known, capped at the
    // request; then the full request; then, for a first chunk when `shorter` allows, the table's
    // own length or an empty reply. For example, requested 64 with 20 table bytes left tries a
    // 20-byte payload before 64.
    if (awaited.tableLeft >= 0) {
        const int expected = qMin(awaited.requested, awaited.tableLeft);
        if (replyOf(data, len, expected))
            return kConfigReplyMinLen + expected;
    }
    if (replyOf(data, len, awaited.requested))
        return kConfigReplyMinLen + awaited.requested;
    if (!awaited.firstChunk || !shorter)
        return 0;
    // The first chunk of a table shorter than the request says its length in
    // its own header, where the bytes are a table's; an empty reply says there
    // is no table.
    const unsigned char *payload = data + 4;
    const int available = len - kConfigReplyMinLen;
    const int own =
            startsAsRuleTable(payload, available) ? ruleTableLength(payload, available) : -1;
    // The header's own length is taken only when it is shorter than the request, because an equal
    // length was already tried as the full request.
    if (own >= 0 && own < awaited.requested && replyOf(data, len, own))
        return kConfigReplyMinLen + own;
    return replyOf(data, len, 0) ? kConfigReplyMinLen : 0;
}

// The whole of `data` as one CRC-valid reply to the awaited command.
bool loneReplyTo(const unsigned char *data, int len, const AwaitedReply &awaited)
{
    // The CRC spans all len bytes, so any bytes trailing the reply make it fail; a command outside
    // the table never matches.
    return data && len >= kConfigReplyMinLen && awaited.command != 0
            && configReplyShape(awaited.command) && data[1] == kConfigFunction
            && data[2] == awaited.command && crc16Valid(data, len);
}

// A success of a fixed-length command at `at` that runs longer than its
// payload: taken where the bytes before and behind it are whole frames, so
// that no cut or joined frame is read as the reply.
int longerReplyLength(const unsigned char *chunk, int len, int at, const AwaitedReply &awaited)
{
    // ReadChunk, whose length is set by the request, never passes here; only a success carrying
    // the awaited command byte does.
    const unsigned char *data = chunk + at;
    const int left = len - at;
    const ConfigReplyShape *shape = configReplyShape(awaited.command);
    if (!shape || shape->payload == kPayloadByRequest || left < kConfigReplyMinLen
        || data[1] != kConfigFunction || data[2] != awaited.command
        || data[3] != ConfigStatus::Success)
        return 0;
    // The bytes from the chunk start up to `at` must divide into whole frames before the run is
    // considered.
    if (!dividesIntoFrames(chunk, at))
        return 0;
    return validRunBeforeFrames(data, left, kConfigReplyMinLen + shape->payload);
}

// A first chunk that answers as a table read should: an error, no table
// at all, or the bytes of a table's start.
bool answersAsTable(const unsigned char *reply, int length)
{
    return reply[3] != ConfigStatus::Success || length == kConfigReplyMinLen
            || startsAsRuleTable(reply + 4, length - kConfigReplyMinLen);
}

// A lone reply that, with a CRC high byte of 0x00 behind it (which a receive
// gap put into the next chunk), is one of the expected length.
bool cutBeforeZero(const unsigned char *data, int len, const AwaitedReply &awaited)
{
    // Works on a copy, leaving the chunk untouched. If the copy plus one zero byte is exactly an
    // awaited reply, findAwaitedReply treats the lone reply as cut and does not claim it.
    QByteArray whole(reinterpret_cast<const char *>(data), len);
    whole.append('\0');
    const auto *bytes = reinterpret_cast<const unsigned char *>(whole.constData());
    return awaitedReplyLength(bytes, len + 1, awaited) == len + 1;
}

} // namespace

// Only ReadChunk needs more than the command: the request's length, whether nothing has been read
// yet, and the table bytes still due. Those are set only when readSoFar's header gives a total at
// least the bytes read; a total of 100 with 64 read leaves 36, and a smaller total leaves
// tableLeft as constructed.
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
    if (total >= readSoFar.size())
        awaited.tableLeft = total - readSoFar.size();
    return awaited;
}

int awaitedReplyLength(const unsigned char *data, int len, const AwaitedReply &awaited,
                       bool shorter)
{
    // The station byte is not compared; only the function and command bytes must be the awaited
    // ones.
    if (!data || len < kConfigReplyMinLen || awaited.command == 0 || data[1] != kConfigFunction
        || data[2] != awaited.command)
        return 0;
    const ConfigReplyShape *shape = configReplyShape(awaited.command);
    if (!shape)
        return 0;
    // An error status is taken as an empty-payload reply when that checks, else as whatever
    // CRC-valid run findConfigReply finds.
    if (data[3] != ConfigStatus::Success)
        return replyOf(data, len, 0) ? kConfigReplyMinLen : findConfigReply(data, len);
    // A ReadChunk whose request length could not be read matches nothing.
    if (shape->payload == kPayloadByRequest)
        return awaited.requested < 0 ? 0 : chunkReplyLength(data, len, awaited, shorter);
    // A fixed-length success must carry exactly its table payload.
    return replyOf(data, len, shape->payload) ? kConfigReplyMinLen + shape->payload : 0;
}

FrameSpan findAwaitedReply(const unsigned char *data, int len, const AwaitedReply &awaited,
                           bool *provisional)
{
    if (provisional)
        *provisional = false;
    if (awaited.command == 0 || !data)
        return FrameSpan{};
    // The chunk holds bytes in the order they came: of several replies of the
    // awaited shape the newest answers; for a table's first chunk, the newest
    // that answers as one, before any that does not (a late reply in front).
    FrameSpan newest;
    FrameSpan newestAsTable;
    // Every offset is tried: a match jumps past the reply and a miss moves on one byte. Later
    // matches overwrite newest, so the last reply found wins.
    for (int at = 0; len - at >= kConfigReplyMinLen;) {
        int length = awaitedReplyLength(data + at, len - at, awaited);
        if (length == 0)
            length = longerReplyLength(data, len, at, awaited);
        if (length == 0) {
            ++at;
            continue;
        }
        newest = FrameSpan{at, length};
        // For a table's first chunk, only a reply that answers as a table becomes the preferred
        // one.
        if (!awaited.firstChunk || answersAsTable(data + at, length))
            newestAsTable = newest;
        at += length;
    }
    // Used only when the scan found nothing. The whole chunk is taken as one CRC-valid reply,
    // unless it is a success shorter than its shape or looks like one cut before a zero byte.
    if (newest.length == 0 && loneReplyTo(data, len, awaited)
        && shortReplyPayload(data, len, awaited) < 0 && !cutBeforeZero(data, len, awaited)) {
        newest = FrameSpan{0, len};
        if (!awaited.firstChunk || answersAsTable(data, len))
            newestAsTable = newest;
    }
    if (newestAsTable.length > 0)
        return newestAsTable;
    // The result is provisional only when no reply answered as a table, that is, a first chunk
    // whose newest reply does not start like one.
    if (provisional)
        *provisional = newest.length > 0;
    return newest;
}

int shortReplyPayload(const unsigned char *data, int len, const AwaitedReply &awaited)
{
    // Returns the payload count of a lone success that is shorter than its shape's, for example 8
    // for a ReadInfo that should carry 9; anything else gives -1.
    if (!loneReplyTo(data, len, awaited) || data[3] != ConfigStatus::Success)
        return -1;
    const int payload = len - kConfigReplyMinLen;
    const int expected = configReplyShape(awaited.command)->payload;
    return payload < expected ? payload : -1;
}

int splitReceivedChunk(const unsigned char *chunk, int len, const AwaitedReply &awaited,
                       const FrameSink &others, const ChunkReplySink &page)
{
    bool provisional = false;
    const FrameSpan span = findAwaitedReply(chunk, len, awaited, &provisional);
    const unsigned char *claimed = span.length > 0 ? chunk + span.offset : nullptr;
    ChunkReply none;
    // The claimed frame reaches page with found and its provisional flag set. Frames of other
    // functions go to others. While a reply is claimed, any other config-function frame goes
    // nowhere.
    const int found =
            findFramesAround(chunk, len, span, [&](const unsigned char *frame, int length) {
                if (frame == claimed) {
                    ChunkReply taken;
                    taken.found = true;
                    taken.provisional = provisional;
                    taken.reply = parseConfigReply(frame, length, awaited.requested);
                    if (page)
                        page(taken);
                } else if (frame[1] != kConfigFunction) {
                    if (others)
                        others(frame, length);
                } else if (!claimed) {
                    // With no claim, every config-function frame counts as unanswered, and only
                    // the first short-payload count among them is kept.
                    ++none.unanswered;
                    if (none.shortPayload < 0)
                        none.shortPayload = shortReplyPayload(frame, length, awaited);
                }
            });
    // Page hears a not-found result once when a command is awaited or unanswered frames came; with
    // neither, it hears nothing.
    if (!claimed && (awaited.command != 0 || none.unanswered > 0) && page)
        page(none);
    return found;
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
    // A ReadChunk payload is cut to the requested length, so a longer run adds no extra bytes to
    // the table: requested 64 with 70 payload bytes keeps 64.
    if (f.command == ConfigCommand::ReadChunk && requested >= 0)
        payload = qMin(payload, requested);
    f.payload = QByteArray(reinterpret_cast<const char *>(run + 4), payload);
    return f;
}

QString configStatusText(int status)
{
    switch (status) {
    case ConfigStatus::Success:
        return QStringLiteral("成功");
    case ConfigStatus::BadLength:
        return QStringLiteral("长度非法");
    case ConfigStatus::ChunkOrder:
        return QStringLiteral("分片顺序错误");
    case ConfigStatus::ImageCrc:
        return QStringLiteral("整块CRC不符");
    case ConfigStatus::BadStructure:
        return QStringLiteral("配置结构非法");
    case ConfigStatus::FlashWrite:
        return QStringLiteral("Flash写入失败");
    case ConfigStatus::NoSession:
        return QStringLiteral("无下载会话");
    default:
        return QStringLiteral("未知状态%1").arg(status);
    }
}

QString statusFailureReason(const QString &label, int status)
{
    return QStringLiteral("%1 失败：%2").arg(label, configStatusText(status));
}

QString timeoutReason(const QString &label)
{
    return QStringLiteral("等待应答超时（%1）").arg(label);
}

QString shortReplyReason(const QString &label, int payload, int expected)
{
    return QStringLiteral("等待应答超时（%1），收到的应答过短：载荷 %2 字节，应为 %3 字节")
            .arg(label)
            .arg(payload)
            .arg(expected);
}

QString noLinkReason()
{
    return QStringLiteral("串口未连接");
}

void takeReplyPayload(const ConfigFrame &reply, ConverterValues &values, QByteArray &readBuffer)
{
    const QByteArray &p = reply.payload;
    const ConfigReplyShape *shape = configReplyShape(reply.command);
    // A payload shorter than the command's shape changes nothing, so a short ReadInfo leaves the
    // previous values in place.
    if (!shape || p.size() < shape->payload)
        return;
    switch (reply.command) {
    case ConfigCommand::ReadInfo:
        // 9 bytes, not 8: the converter always sends its reserved last byte.
        values.protocol = quint16(readBe16(p, 0));
        values.ruleCount = quint8(p.at(2));
        values.bank = quint8(p.at(3));
        // cfgId is joined from two big-endian halves at bytes 4 and 6.
        values.cfgId = (readBe16(p, 4) << 16) | readBe16(p, 6);
        return;
    case ConfigCommand::End:
    case ConfigCommand::ClearRules:
        // End and ClearRules report the bank first, then the rule count.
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
    // A chunk shorter than the largest request ends the table; a full-size chunk does not.
    return reply.command == ConfigCommand::ReadChunk && reply.payload.size() < kConfigChunkMax;
}

int storedTableSize(int ruleCount)
{
    // The header plus one record per rule, so a count of 0 still yields the header.
    return kImageHeaderLength + kImageRecordLength * ruleCount;
}

QList<PlannedRequest> readInfoPlan(const ConfigTimeouts &timeouts)
{
    return {planned(ConfigCommand::ReadInfo, QByteArray(), readInfoLabel(), timeouts)};
}

QList<PlannedRequest> refreshReadPlan(int ruleCount, const ConfigTimeouts &timeouts)
{
    QList<PlannedRequest> plan;
    // A negative count gives an empty plan.
    if (ruleCount < 0)
        return plan;
    const int total = storedTableSize(ruleCount);
    // Reads in chunks of at most kConfigChunkMax, each labelled with its end over the total. A
    // total of kConfigChunkMax + 10 gives one full read, then a 10-byte read labelled total/total.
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
    // Begin carries the size and whole-image CRC, then comes one Data request per chunk at its
    // offset, then End. The size and offsets go out as 16 bits, so the image must fit in 65535
    // bytes.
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
    // Always issues kVerifyChunks full-size reads from offset 0, whatever the device holds;
    // finishReadback compares only the part that heldRuleTable keeps.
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

QString busyLine()
{
    return QStringLiteral("当前有操作进行中");
}

QString bankText(int bank)
{
    // Any bank other than 0 shows as B.
    return bank == 0 ? QStringLiteral("A") : QStringLiteral("B");
}

QString deviceInfoLine(const ConverterValues &values)
{
    // The protocol's high byte goes before the dot and its low byte after, so 0x0102 shows v1.2.
    return QStringLiteral("设备：协议 v%1.%2，规则 %3 条，Bank %4，cfgId=%5")
            .arg(values.protocol >> 8)
            .arg(values.protocol & 0xFF)
            .arg(values.ruleCount)
            .arg(bankText(values.bank))
            .arg(values.cfgId);
}

QString refreshStartLine(int total)
{
    return QStringLiteral("开始回读设备配置：%1 字节").arg(total);
}

QString appliedLine(const ConverterValues &values)
{
    return QStringLiteral("生效：规则 %1 条，当前 Bank %2")
            .arg(values.ruleCount)
            .arg(bankText(values.bank));
}

QString downloadCheckFailedLine(const QString &error)
{
    return QStringLiteral("配置检查失败：") + error;
}

QString verifyCheckFailedLine(const QString &error)
{
    return QStringLiteral("本地配置检查失败：") + error;
}

QString downloadStartLine(int imageSize, int ruleCount, quint32 wholeImageCrc)
{
    return QStringLiteral("开始下载：%1 字节（规则 %2 条），整块CRC32=0x%3")
            .arg(imageSize)
            .arg(ruleCount)
            .arg(hexUpper(wholeImageCrc));
}

// Gives the same facts as downloadStartLine without the CRC. onDownload passes this one to
// writeLog at INFO and the other to appendLog.
QString downloadFileLine(int ruleCount, int imageSize)
{
    return QStringLiteral("下发转换规则到控制器：%1 条规则，%2 字节").arg(ruleCount).arg(imageSize);
}

QString emptyReadLine()
{
    return QStringLiteral("回读为空");
}

QStringList verifyResultLines(const QByteArray &compared, quint32 comparedCrc,
                              const QByteArray &localImage, quint32 localCrc, int readBytes)
{
    const auto crcText = [](quint32 crc) {
        return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
    };
    // When more bytes were read than compared, both counts are named; otherwise only the compared
    // count is.
    const QString read = readBytes > compared.size()
            ? QStringLiteral("回读 %1 字节，按表头比较其中 %2 字节")
                      .arg(readBytes)
                      .arg(compared.size())
            : QStringLiteral("回读 %1 字节").arg(compared.size());
    return {QStringLiteral("%1，CRC32=0x%2；本地 %3 字节，CRC32=0x%4")
                    .arg(read, crcText(comparedCrc))
                    .arg(localImage.size())
                    .arg(crcText(localCrc)),
            compared == localImage ? QStringLiteral("回读与本地配置完全一致")
                                   : QStringLiteral("回读与本地配置不同（设备内是另一份配置）")};
}

QString lateRepliesDroppedLine(int frames)
{
    return QStringLiteral("丢弃超时请求的迟到应答 %1 帧").arg(frames);
}

QString waitForQuietLine(int quietMs)
{
    return QStringLiteral("上一请求超时，等线路安静 %1 ms 后发送").arg(quietMs);
}

QString completedLine(const QString &label)
{
    return label + QStringLiteral(" 完成");
}

QString completedFileLine(const QString &label)
{
    return QStringLiteral("配置操作完成：%1").arg(label);
}

QString abortLine(const QString &reason)
{
    return QStringLiteral("操作中止：") + reason;
}

QString abortFileLine(const QString &reason)
{
    return QStringLiteral("配置操作中止：%1").arg(reason);
}
