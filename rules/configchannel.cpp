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

PlannedRequest planned(int command, const QByteArray &payload, const QString &label)
{
    return PlannedRequest{command, payload, configTimeoutMs(command), label};
}

} // namespace

QByteArray buildConfigRequest(quint8 station, quint8 command, const QByteArray &payload)
{
    return makeDeviceFrame(station, kConfigFunction, QByteArray(1, char(command)) + payload);
}

QByteArray beginPayload(quint16 imageSize, quint32 imageCrc)
{
    QByteArray p;
    appendBe16(p, imageSize);
    appendBe32(p, imageCrc);
    return p;
}

QByteArray dataPayload(quint16 offset, const QByteArray &bytes)
{
    QByteArray p;
    appendBe16(p, offset);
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

int configTimeoutMs(int command)
{
    switch (command) {
    case ConfigCommand::ReadInfo:
    case ConfigCommand::Reload:
        return 800;
    case ConfigCommand::Data:
        return 1200;
    case ConfigCommand::End:
    case ConfigCommand::ClearRules:
        return 3000;
    case ConfigCommand::Begin:
    case ConfigCommand::ReadChunk:
    default:
        return 1000;
    }
}

QString readInfoLabel()
{
    return QStringLiteral("读取信息");
}

QString beginLabel()
{
    return QStringLiteral("BEGIN");
}

QString dataLabel(int end, int imageSize)
{
    return QStringLiteral("数据 %1/%2").arg(end).arg(imageSize);
}

QString endLabel()
{
    return QStringLiteral("END（写Flash并生效）");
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
    return QStringLiteral("清空设备规则");
}

QString reloadLabel()
{
    return QStringLiteral("重新加载配置");
}

QString requestLogLine(const QByteArray &frame)
{
    QString bytes;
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
    return quint8(frame.at(5));
}

int findConfigReply(const unsigned char *data, int len, int requested)
{
    if (!data || len < kConfigReplyMinLen)
        return 0;
    if (crc16Valid(data, len))
        return len;
    if (requested < 0 || data[2] != ConfigCommand::ReadChunk)
        return validRunAt(data, len, kConfigReplyMinLen);
    // A shorter valid run inside a chunk reply is chance; the longest one the
    // request allows is the reply (it also covers a CRC high byte of 0x00).
    // One register over the bytes: it is 0 wherever a run ends in its own CRC.
    const int limit = qMin(len, kConfigReplyMinLen + requested);
    const auto &table = crc16Table();
    uint16_t r = 0xFFFF;
    int longest = 0;
    for (int j = 0; j < limit; ++j) {
        r = crc16Step(table, r, data[j]);
        if (r == 0 && j + 1 >= kConfigReplyMinLen)
            longest = j + 1;
    }
    return longest;
}

namespace {

// The header's rule count sits at offset 8 of the stored table.
constexpr int kHeaderRuleCountAt = 8;

int tableLengthByHeader(const unsigned char *table, int len)
{
    if (len < kHeaderRuleCountAt + 2)
        return -1;
    return storedTableSize(readLe16(table + kHeaderRuleCountAt));
}

// A success carries a payload of exactly `payload` bytes.
bool replyOf(const unsigned char *data, int len, int payload)
{
    const int whole = kConfigReplyMinLen + payload;
    return payload >= 0 && whole <= len && crc16Valid(data, whole);
}

int chunkReplyLength(const unsigned char *data, int len, const AwaitedReply &awaited)
{
    if (data[3] != ConfigStatus::Success)
        return replyOf(data, len, 0) ? kConfigReplyMinLen : 0;
    if (awaited.tableLeft >= 0) {
        const int expected = qMin(awaited.requested, awaited.tableLeft);
        if (replyOf(data, len, expected))
            return kConfigReplyMinLen + expected;
    }
    if (replyOf(data, len, awaited.requested))
        return kConfigReplyMinLen + awaited.requested;
    if (!awaited.firstChunk)
        return 0;
    // The first chunk of a table shorter than the request says its length in
    // its own header; an empty reply says there is no table.
    const int own = tableLengthByHeader(data + 4, len - kConfigReplyMinLen);
    if (own >= 0 && own < awaited.requested && replyOf(data, len, own))
        return kConfigReplyMinLen + own;
    return replyOf(data, len, 0) ? kConfigReplyMinLen : 0;
}

int fixedPayloadLength(int command)
{
    switch (command) {
    case ConfigCommand::ReadInfo:
        return 9;
    case ConfigCommand::End:
    case ConfigCommand::ClearRules:
        return 2;
    default:
        return 0;
    }
}

} // namespace

AwaitedReply awaitedReply(int command, const QByteArray &frame, const QByteArray &readSoFar)
{
    AwaitedReply awaited;
    awaited.command = command;
    if (command != ConfigCommand::ReadChunk)
        return awaited;
    awaited.requested = requestedChunkLength(frame);
    awaited.firstChunk = readSoFar.isEmpty();
    const int total = tableLengthByHeader(
            reinterpret_cast<const unsigned char *>(readSoFar.constData()), readSoFar.size());
    if (total >= readSoFar.size())
        awaited.tableLeft = total - readSoFar.size();
    return awaited;
}

int awaitedReplyLength(const unsigned char *data, int len, const AwaitedReply &awaited)
{
    if (!data || len < kConfigReplyMinLen || awaited.command == 0 || data[1] != kConfigFunction
        || data[2] != awaited.command)
        return 0;
    if (awaited.command == ConfigCommand::ReadChunk)
        return awaited.requested < 0 ? 0 : chunkReplyLength(data, len, awaited);
    const int fixed = fixedPayloadLength(awaited.command);
    if (data[3] == ConfigStatus::Success && replyOf(data, len, fixed))
        return kConfigReplyMinLen + fixed;
    return findConfigReply(data, len);
}

FrameSpan findAwaitedReply(const unsigned char *data, int len, const AwaitedReply &awaited)
{
    if (awaited.command == 0)
        return FrameSpan{};
    for (int at = 0; data && len - at >= kConfigReplyMinLen; ++at) {
        const int length = awaitedReplyLength(data + at, len - at, awaited);
        if (length > 0)
            return FrameSpan{at, length};
    }
    return FrameSpan{};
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

QString noLinkReason()
{
    return QStringLiteral("串口未连接");
}

void takeReplyPayload(const ConfigFrame &reply, ConverterValues &values, QByteArray &readBuffer)
{
    const QByteArray &p = reply.payload;
    switch (reply.command) {
    case ConfigCommand::ReadInfo:
        // 9 bytes, not 8: the converter always sends its reserved last byte.
        if (p.size() >= 9) {
            values.protocol = quint16(readBe16(p, 0));
            values.ruleCount = quint8(p.at(2));
            values.bank = quint8(p.at(3));
            values.cfgId = (readBe16(p, 4) << 16) | readBe16(p, 6);
        }
        return;
    case ConfigCommand::End:
    case ConfigCommand::ClearRules:
        if (p.size() >= 2) {
            values.bank = quint8(p.at(0));
            values.ruleCount = quint8(p.at(1));
        }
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
    return reply.command == ConfigCommand::ReadChunk && reply.payload.size() < kConfigChunkMax;
}

int storedTableSize(int ruleCount)
{
    return kImageHeaderLength + kImageRecordLength * ruleCount;
}

QList<PlannedRequest> readInfoPlan()
{
    return {planned(ConfigCommand::ReadInfo, QByteArray(), readInfoLabel())};
}

QList<PlannedRequest> refreshReadPlan(int ruleCount)
{
    QList<PlannedRequest> plan;
    if (ruleCount < 0)
        return plan;
    const int total = storedTableSize(ruleCount);
    for (int offset = 0; offset < total; offset += kConfigChunkMax) {
        const int length = qMin(kConfigChunkMax, total - offset);
        plan << planned(ConfigCommand::ReadChunk, readChunkPayload(quint16(offset), quint8(length)),
                        refreshChunkLabel(offset + length, total));
    }
    return plan;
}

QList<PlannedRequest> downloadPlan(const QByteArray &image, quint32 wholeImageCrc)
{
    const int size = image.size();
    QList<PlannedRequest> plan;
    plan << planned(ConfigCommand::Begin, beginPayload(quint16(size), wholeImageCrc), beginLabel());
    for (int offset = 0; offset < size; offset += kConfigChunkMax) {
        const int length = qMin(kConfigChunkMax, size - offset);
        plan << planned(ConfigCommand::Data,
                        dataPayload(quint16(offset), image.mid(offset, length)),
                        dataLabel(offset + length, size));
    }
    plan << planned(ConfigCommand::End, QByteArray(), endLabel());
    return plan;
}

QList<PlannedRequest> verifyPlan()
{
    QList<PlannedRequest> plan;
    for (int k = 0; k < kVerifyChunks; ++k) {
        const int offset = k * kConfigChunkMax;
        plan << planned(ConfigCommand::ReadChunk,
                        readChunkPayload(quint16(offset), quint8(kConfigChunkMax)),
                        verifyChunkLabel(offset));
    }
    return plan;
}

QList<PlannedRequest> clearRulesPlan()
{
    return {planned(ConfigCommand::ClearRules, QByteArray(), clearRulesLabel())};
}

QList<PlannedRequest> reloadPlan()
{
    return {planned(ConfigCommand::Reload, QByteArray(), reloadLabel())};
}

QString busyLine()
{
    return QStringLiteral("当前有操作进行中");
}

QString bankText(int bank)
{
    return bank == 0 ? QStringLiteral("A") : QStringLiteral("B");
}

QString deviceInfoLine(const ConverterValues &values)
{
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

QString downloadFileLine(int ruleCount, int imageSize)
{
    return QStringLiteral("下发转换规则到控制器：%1 条规则，%2 字节").arg(ruleCount).arg(imageSize);
}

QString emptyReadLine()
{
    return QStringLiteral("回读为空");
}

QStringList verifyResultLines(const QByteArray &readBack, quint32 readBackCrc,
                              const QByteArray &localImage, quint32 localCrc)
{
    const auto crcText = [](quint32 crc) {
        return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
    };
    return {QStringLiteral("回读 %1 字节，CRC32=0x%2；本地 %3 字节，CRC32=0x%4")
                    .arg(readBack.size())
                    .arg(crcText(readBackCrc))
                    .arg(localImage.size())
                    .arg(crcText(localCrc)),
            readBack == localImage ? QStringLiteral("回读与本地配置完全一致")
                                   : QStringLiteral("回读与本地配置不同（设备内是另一份配置）")};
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
