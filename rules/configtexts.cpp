/*
 * Builds the texts of the configuration page: names for reply status bytes, reasons an operation
 * stops, and the lines written to the page log and the log file. Each function formats only its
 * arguments into a fixed template and reads no other state, so callers choose the wording just by
 * which function they call.
 */
#include "rules/configchannel.h"

// The page's texts of the configuration channel and the device operations:
// status texts, abort reasons and the lines of the page log and log file.

namespace {

QString hexUpper(quint32 v)
{
    // Upper-case hex with no prefix or leading zeros; callers write the "0x" themselves.
    return QString::number(v, 16).toUpper();
}

} // namespace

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
        // A status missing from the list is shown by its number.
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
    // The label is formatted first, then the payload bytes received and the bytes expected.
    return QStringLiteral("等待应答超时（%1），收到的应答过短：载荷 %2 字节，应为 %3 字节")
            .arg(label)
            .arg(payload)
            .arg(expected);
}

QString noLinkReason()
{
    return QStringLiteral("串口未连接");
}

QString linkLostReason()
{
    return QStringLiteral("串口已断开");
}

QString writeFailedReason(const QString &label)
{
    return QStringLiteral("串口写入失败（%1）").arg(label);
}

QString lineKeepsAnsweringReason(int boundMs)
{
    return QStringLiteral("超时后线路 %1 ms 内仍不断有应答，未能安静下来").arg(boundMs);
}

QString contradictoryRepliesReason(const QString &label)
{
    return QStringLiteral("%1 两次收到相互矛盾的应答，无法判断哪一份是设备的回复").arg(label);
}

QString busyLine()
{
    return QStringLiteral("当前有操作进行中");
}

QString bankText(int bank)
{
    // Bank 0 shows as A, and any other value as B.
    return bank == 0 ? QStringLiteral("A") : QStringLiteral("B");
}

QString deviceInfoLine(const ConverterValues &values)
{
    // The protocol word holds the major version in its high byte and the minor in its low byte, so
    // 0x0102 shows as v1.2.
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

QStringList verifyResultLines(const QByteArray &compared, quint32 comparedCrc,
                              const QByteArray &localImage, quint32 localCrc, int readBytes)
{
    // CRCs are padded to eight lower-case hex digits, unlike hexUpper.
    const auto crcText = [](quint32 crc) {
        return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
    };
    // Both counts appear only when more was read than compared, such as 336 read and 300 compared;
    // otherwise only the compared size is shown.
    const QString read = readBytes > compared.size()
            ? QStringLiteral("回读 %1 字节，按表头比较其中 %2 字节")
                      .arg(readBytes)
                      .arg(compared.size())
            : QStringLiteral("回读 %1 字节").arg(compared.size());
    // The verdict compares the bytes themselves, not their CRCs.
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

QString askAgainLine(const QString &label, int quietMs)
{
    return QStringLiteral("%1 收到两份不同的应答，等线路安静 %2 ms 后重发一次")
            .arg(label)
            .arg(quietMs);
}

QString completedLine(const QString &label)
{
    // The page log line appends to the label, while the file line below puts a fixed text in front
    // of it.
    return label + QStringLiteral(" 完成");
}

QString completedFileLine(const QString &label)
{
    return QStringLiteral("配置操作完成：%1").arg(label);
}

QString abortLine(const QString &reason)
{
    // The page's abort line and the file's abort line differ only in their fixed prefix.
    return QStringLiteral("操作中止：") + reason;
}

QString abortFileLine(const QString &reason)
{
    return QStringLiteral("配置操作中止：%1").arg(reason);
}
