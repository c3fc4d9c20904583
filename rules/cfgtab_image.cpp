/*
 * Turns the card list into a checked rule image for download, and a read-back image into cards.
 * checkedRules converts each card with ruleFromInput and buildImage packs the records with cfgId.
 * parseImage reads the bytes and logs a CRC mismatch without stopping. It then replaces the cards,
 * logs the contents and compares each new card with its record. The display and the check must run
 * in that order, since the check pairs image.rules[i] with the card built from it.
 */
#include "rules/cfgtab.h"

#include "common/logwriter.h"
#include "rules/configchannel.h"
#include "rules/configdialogue.h"
#include "rules/readbackcheck.h"
#include "rules/ruleimage.h"
#include "rules/rulevalidation.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>

namespace {

QString upperHex(quint32 v)
{
    return QString::number(v, 16).toUpper();
}

} // namespace

// records is cleared first, so no earlier call's rules remain. Checking stops at the first card
// that fails, and messages number rules from 1 (p + 1).
bool CfgTab::checkedRules(QVector<RuleRecord> *records, QString *error) const
{
    records->clear();
    const int count = rules.size();
    if (count > kMaxRules) {
        if (error)
            *error = QStringLiteral("规则 %1 条，超过上限 %2").arg(count).arg(kMaxRules);
        return false;
    }
    records->reserve(count);
    for (int p = 0; p < count; ++p) {
        RuleRecord rule;
        if (!ruleFromInput(rules.at(p), rule, p + 1, error))
            return false;
        records->append(rule);
    }
    return true;
}

// ok is false on every failure path and becomes true only once the image is built.
QByteArray CfgTab::buildImage(bool *ok, QString *error) const
{
    if (ok)
        *ok = false;
    // This local shadows the member list; checkedRules still reads the member cards and only fills
    // this vector.
    QVector<RuleRecord> rules;
    if (!checkedRules(&rules, error))
        return QByteArray();
    QByteArray image = buildRuleImage(rules, static_cast<quint32>(cfgId));
    if (ok)
        *ok = true;
    return image;
}

void CfgTab::parseImage(const QByteArray &bytes)
{
    RuleTableImage image;
    QString failure;
    // A malformed image stops here and the current cards stay untouched.
    if (!readRuleImage(bytes, &image, &failure)) {
        appendLog(failure);
        return;
    }
    // A mismatch is only reported; the contents are still shown.
    const quint32 computed = imageRecordsCrc(bytes, image);
    if (computed != image.imageCrc)
        appendLog(QStringLiteral("注意：设备配置校验不一致（计算 0x%1 / 记录 0x%2），仍按内容显示")
                          .arg(upperHex(computed), upperHex(image.imageCrc)));
    showImageRules(image);
    logImageRead(image, bytes.size());
    reportReadBackProblems(image);
    scrollArea->verticalScrollBar()->setValue(0);
}

void CfgTab::showImageRules(const RuleTableImage &image)
{
    replaceRules(image.rules);
    for (int i = 0; i < image.rules.size(); ++i) {
        const RuleRecord &rule = image.rules.at(i);
        // Legacy flag bits are kept in the record, so a later download writes them back.
        if (rule.flags & kLegacyFlagMask)
            appendLog(
                    QStringLiteral(
                            "注意：第 %1 条含旧版兼容标志 0x%2（界面不再提供勾选），已原样保留并会随下载写回。建议改用显式 ID 字段重新配置。")
                            .arg(i + 1)
                            .arg(upperHex(static_cast<quint32>(rule.flags & kLegacyFlagMask))));
    }
    // The spin's range holds: a larger cfgId is taken as 999999.
    setCfgId(static_cast<int>(qMin<quint32>(image.cfgId, 999999)));
}

void CfgTab::logImageRead(const RuleTableImage &image, int size)
{
    // Only bit 0 of applyFlags is looked at; the baud fields are reported and ignored.
    const int applyBit = image.applyFlags & 1;
    if (image.canBaud != 0 || image.linBaud != 0 || applyBit)
        appendLog(
                QStringLiteral(
                        "注意：设备配置块内含波特率参数（CAN=%1，LIN=%2，应用标志=%3），已忽略。波特率请到「参数配置」页读取/写入。")
                        .arg(image.canBaud)
                        .arg(image.linBaud)
                        .arg(applyBit));
    // The version is printed as high byte.low byte of kImageFormatVersion, so 0x0102 shows as
    // v1.2. The bank comes from the dialogue's converter, not from the image.
    appendLog(QStringLiteral("界面已按设备刷新：%1 条规则，%2 字节，cfgId=%3，协议 v%4.%5，Bank %6")
                      .arg(image.ruleCount)
                      .arg(size)
                      .arg(image.cfgId)
                      .arg(kImageFormatVersion >> 8)
                      .arg(kImageFormatVersion & 0xFF)
                      .arg(bankText(dialogue->converter().bank)));
    writeLog("INFO",
             QStringLiteral("读取设备配置成功：%1 条规则（cfgId=%2）")
                     .arg(image.ruleCount)
                     .arg(image.cfgId));
    if (image.ruleCount == 0)
        appendLog(QStringLiteral(
                "设备内当前没有任何转换规则（空表）。点「添加规则」配置后「下载到控制器」。"));
}

void CfgTab::reportReadBackProblems(const RuleTableImage &image)
{
    // Each card is compared with the record it was made from: what it cannot
    // show as stored, the next download would write otherwise.
    QStringList problems;
    // Bounded by both sizes: records that insertRule refused past kMaxRules are not compared.
    for (int i = 0; i < image.rules.size() && i < rules.size(); ++i)
        problems << readBackProblems(image.rules.at(i), rules.at(i), i + 1);
    if (problems.isEmpty())
        return;
    const QString line = QStringLiteral("设备配置已读取，但存在字段问题：")
            + problems.join(QStringLiteral("；"));
    appendLog(line);
    writeLog("WARN", line);
}
