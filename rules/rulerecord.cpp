/*
 * Compares rule records field by field and parses the hexadecimal identifier text used by the
 * editor, the validator and the file reader.
 */
#include "rules/rulerecord.h"

#include <cstring>

bool operator==(const RuleRecord &a, const RuleRecord &b)
{
    return a.srcId == b.srcId && a.srcMask == b.srcMask && a.dstId == b.dstId
            && a.respCanId == b.respCanId && a.type == b.type && a.flags == b.flags
            && a.crcType == b.crcType && a.len == b.len && a.periodMs == b.periodMs
            && a.timeoutMs == b.timeoutMs && std::memcmp(a.byteMap, b.byteMap, 8) == 0;
}

bool parseHexId(const QString &text, quint32 *value)
{
    QString digits = text.trimmed();
    if (digits.isEmpty())
        return false;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    // Hex digits only: toUInt alone would also take a sign, inner blanks or a
    // second "0x".
    for (const QChar c : qAsConst(digits)) {
        const ushort u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return false;
    }
    bool ok = false;
    const uint parsed = digits.toUInt(&ok, 16);
    // A bare "0x" leaves no digits; toUInt then fails, as it does for nine or more digits that
    // overflow 32 bits.
    if (!ok)
        return false;
    // With a null `value` the call only checks the text.
    if (value)
        *value = parsed;
    return true;
}
