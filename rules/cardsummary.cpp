/*
 * Builds a rule card's summary sentence and its tooltip from the typed identifier texts, the rule
 * type and the frame fields. cardSummary first parses the source, target and reply IDs as
 * hexadecimal; an unreadable source or target, or a read rule without a non-zero reply ID, gives a
 * result with error set. Otherwise idPart writes the identifiers by rule type, framePart appends
 * length, checksum, period and time-out, and the tooltip adds a fixed note to the same text.
 */
#include "rules/cardsummary.h"

namespace {

const char kIdError[] = "ID 输入有误（十六进制）";
const char kReplyError[] = "读规则必须填写「回传 CAN ID」：从机应答回来的数据用哪个 CAN ID 发出去";
const char kReplyErrorTip[] =
        "\n\n从机应答的内容必须有一个明确的 CAN 出口，\n固件不再默认拿目标 LIN ID 当 CAN ID 用。";
const char kSummaryTipTail[] = "\n（灰色文字为自动生成的解释，不参与下发）";

// Upper-case hex without prefix; the texts put "0x" in front where they need it.
QString hex(quint32 value)
{
    return QString::number(value, 16).toUpper();
}

// Every value stays 0 when its field cannot be read.
quint32 readId(const QString &text, bool *ok)
{
    quint32 value = 0;
    *ok = parseHexId(text, &value);
    return *ok ? value : 0;
}

QString maskPart(bool shown, quint32 mask)
{
    return shown ? QStringLiteral(" (掩码 0x%1)").arg(hex(mask)) : QStringLiteral(" (仅此 ID)");
}

// The identifiers part of the sentence, by rule type.
QString idPart(const RuleInput &input, quint32 src, quint32 dst, quint32 resp)
{
    // An empty mask field and an unreadable one both end with mask 0, which is shown as a
    // single-ID match.
    bool maskOk = false;
    const bool maskGiven = !input.srcMaskText.trimmed().isEmpty();
    const quint32 mask = maskGiven ? readId(input.srcMaskText, &maskOk) : 0;
    // Bit 1 of the flags picks the extended CAN wording.
    const bool extended = (input.flags >> 1) & 1;
    if (input.type == RuleLinToCan) {
        // For LIN to CAN the mask is also hidden when it equals kLinIdMax, and the LIN ID is
        // masked with kLinIdMax before it is printed.
        return QStringLiteral("LIN 从机 ") + QString::number(src & kLinIdMax)
                + maskPart(maskGiven && mask != 0 && mask != kLinIdMax, mask)
                + (extended ? QStringLiteral(" → CAN 扩展 0x") : QStringLiteral(" → CAN 0x"))
                + hex(dst);
    }
    QString text = QStringLiteral("CAN 0x") + hex(src) + maskPart(maskGiven && mask != 0, mask);
    // Only read rules name the reply CAN ID, and there the extended flag applies to the reply ID.
    if (input.type == RuleCanToLinRead) {
        return text + QStringLiteral(" → 读 LIN ") + QString::number(dst & kLinIdMax)
                + (extended ? QStringLiteral(" → 回 CAN 扩展 0x") : QStringLiteral(" → 回 CAN 0x"))
                + hex(resp);
    }
    return text + QStringLiteral(" → 写 LIN ") + QString::number(dst & kLinIdMax);
}

// Byte count, checksum, period and time-out, for every type.
QString framePart(const RuleInput &input)
{
    QString text;
    // A zero length, period or time-out is left out; the checksum part is always there, enhanced
    // for crcType 1 and classic for any other value. For example, len 8, crcType 0, period 100 and
    // time-out 0 give " · 8B · 经典 · 每100ms".
    if (input.len > 0)
        text += QStringLiteral(" · %1B").arg(input.len);
    text += input.crcType == 1 ? QStringLiteral(" · 增强") : QStringLiteral(" · 经典");
    if (input.periodMs > 0)
        text += QStringLiteral(" · 每%1ms").arg(input.periodMs);
    if (input.timeoutMs > 0)
        text += QStringLiteral(" · 超时%1ms").arg(input.timeoutMs);
    return text;
}

} // namespace

CardSummary cardSummary(const RuleInput &input)
{
    bool srcOk = false;
    bool dstOk = false;
    bool respOk = false;
    const quint32 src = readId(input.srcIdText, &srcOk);
    const quint32 dst = readId(input.dstIdText, &dstOk);
    // The reply ID is parsed for every type but checked only for read rules.
    const quint32 resp = readId(input.respIdText, &respOk);
    // An unreadable source or target ID comes before every other message; the text and the tooltip
    // are then the same.
    if (!srcOk || !dstOk) {
        const QString text = QString::fromUtf8(kIdError);
        return {text, text, true};
    }
    // A read rule needs a readable, non-zero reply ID: an empty field and "0" both give the error.
    if (input.type == RuleCanToLinRead && !(respOk && resp != 0)) {
        const QString text = QString::fromUtf8(kReplyError);
        return {text, text + QString::fromUtf8(kReplyErrorTip), true};
    }
    const QString text = idPart(input, src, dst, resp) + framePart(input);
    return {text, text + QString::fromUtf8(kSummaryTipTail), false};
}
