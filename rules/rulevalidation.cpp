/*
 * Moves a rule between its record form and the card's input form. ruleFromInput holds every check.
 * ruleInputOf builds what a card would show, and validateRecord formats a stored record as input
 * text so it can run the same checks.
 */
#include "rules/rulevalidation.h"

#include <cstring>

namespace {

bool fail(QString *error, const char *message, int number)
{
    // Returns false, so a check can return this call directly; the rule number fills %1.
    if (error)
        *error = QString::fromUtf8(message).arg(number);
    return false;
}

QString idText(quint32 value)
{
    // Zero-padded lower-case hex: 0x123 becomes "0x00000123".
    return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
}

} // namespace

RuleInput ruleInputOf(const RuleRecord &rule)
{
    // 0x1FFFFFFF: a stored identifier of 0xFFFFFFFF is shown as 0x1fffffff, while the mask keeps
    // all 32 bits.
    constexpr quint32 kShownIdMask = kCanIdLimit - 1;
    RuleInput input;
    input.type = isKnownRuleType(rule.type) ? rule.type : RuleCanToLin;
    input.crcType = rule.crcType == 1 ? 1 : 0;
    // the boxes' bits and the legacy bits; nothing else has a place on a card
    input.flags = rule.flags & 0xFF;
    input.srcIdText = idText(rule.srcId & kShownIdMask);
    input.srcMaskText = idText(rule.srcMask);
    input.dstIdText = idText(rule.dstId & kShownIdMask);
    input.respIdText = idText(rule.respCanId & kShownIdMask);
    for (int k = 0; k < 8; ++k) {
        const quint8 entry = rule.byteMap[k];
        // An entry outside 0..7 and 0xFF becomes its own position; 0x20 at position 3 shows as 3.
        input.byteMap[k] = entry < 8 || entry == 0xFF ? entry : quint8(k);
    }
    input.len = qBound(0, rule.len, 8);
    input.periodMs = qBound(0, rule.periodMs, 65535);
    input.timeoutMs = qBound(0, rule.timeoutMs, 65535);
    return input;
}

bool isKnownRuleType(qint32 type)
{
    return type >= RuleCanToLin && type <= RuleLinToCan;
}

bool linIdInRange(const RuleRecord &rule)
{
    return (rule.type == RuleLinToCan ? rule.srcId : rule.dstId) <= kLinIdMax;
}

bool ruleFromInput(const RuleInput &input, RuleRecord &rule, int number, QString *error)
{
    // Reset first, so the response identifier stays 0 for every type except the read type, and an
    // empty mask stays 0.
    rule = RuleRecord();
    rule.type = input.type;
    rule.crcType = input.crcType;
    rule.flags = input.flags;

    if (!parseHexId(input.srcIdText, &rule.srcId))
        return fail(error, "第 %1 条：源 ID 非法", number);
    if (!input.srcMaskText.trimmed().isEmpty()) {
        if (!parseHexId(input.srcMaskText, &rule.srcMask))
            return fail(error, "第 %1 条：源掩码非法", number);
    }
    if (!parseHexId(input.dstIdText, &rule.dstId))
        return fail(error, "第 %1 条：目标 ID 非法", number);
    if (rule.srcId >= kCanIdLimit)
        return fail(error, "第 %1 条：源 ID 超过 29 位", number);
    if (rule.dstId >= kCanIdLimit)
        return fail(error, "第 %1 条：目标 ID 超过 29 位", number);
    if (!linIdInRange(rule))
        return fail(error,
                    rule.type == RuleLinToCan
                            ? "第 %1 条：LIN 源 ID 必须 0x00~0x3F（LIN ID 只有 6 位）"
                            : "第 %1 条：目标 LIN ID 必须 0x00~0x3F（LIN ID 只有 6 位）",
                    number);
    if (rule.type == RuleCanToLinRead) {
        if (input.respIdText.trimmed().isEmpty())
            return fail(error, "第 %1 条：读规则必须填写「回传 CAN ID」", number);
        if (!parseHexId(input.respIdText, &rule.respCanId))
            return fail(error, "第 %1 条：回传 CAN ID 非法", number);
        // Both 0 and anything above 0x1FFFFFFF are refused.
        if (rule.respCanId == 0 || rule.respCanId > kCanIdLimit - 1)
            return fail(error, "第 %1 条：回传 CAN ID 不能为 0，且不超过 29 位", number);
    }

    // The byte map, length and times are copied without a range check.
    std::memcpy(rule.byteMap, input.byteMap, sizeof rule.byteMap);
    rule.len = input.len;
    rule.periodMs = input.periodMs;
    rule.timeoutMs = input.timeoutMs;
    return true;
}

bool validateRecord(const RuleRecord &rule, int number, QString *error)
{
    // No padding and all 32 bits, so 0x20000000 fails the 29-bit check here instead of being cut
    // down as in ruleInputOf. A read rule with respCanId 0 gives "0x0", which is not empty, so it
    // fails with the "cannot be 0" message.
    const auto hex = [](quint32 v) { return QStringLiteral("0x%1").arg(v, 0, 16); };
    RuleInput input;
    input.type = rule.type;
    input.crcType = rule.crcType;
    input.flags = rule.flags;
    input.srcIdText = hex(rule.srcId);
    input.srcMaskText = hex(rule.srcMask);
    input.dstIdText = hex(rule.dstId);
    input.respIdText = hex(rule.respCanId);
    std::memcpy(input.byteMap, rule.byteMap, sizeof input.byteMap);
    input.len = rule.len;
    input.periodMs = rule.periodMs;
    input.timeoutMs = rule.timeoutMs;
    RuleRecord checked;
    return ruleFromInput(input, checked, number, error);
}
