#include "rules/readbackcheck.h"

namespace {

QString changedLine(int number, const QString &field, qint64 stored, qint64 shown)
{
    return QStringLiteral("第 %1 条：%2 设备内为 %3，卡片为 %4")
            .arg(number)
            .arg(field)
            .arg(stored)
            .arg(shown);
}

// A byte-map value as the card's list shows it; a value it has no entry for
// as its number.
QString byteMapText(int value)
{
    if (value < 8)
        return QStringLiteral("取源%1").arg(value + 1);
    return value == 0xFF ? QStringLiteral("固定 0") : QString::number(value);
}

} // namespace

QStringList readBackProblems(const RuleRecord &stored, const RuleInput &shown, int number)
{
    QStringList problems;
    QString problem;
    // Identifiers keep all their bits in the record; the card cuts them.
    if (!validateRecord(stored, number, &problem))
        problems << problem;
    const auto compare = [&](const QString &field, qint64 storedValue, qint64 shownValue) {
        if (storedValue != shownValue)
            problems << changedLine(number, field, storedValue, shownValue);
    };
    compare(QStringLiteral("类型"), stored.type, shown.type);
    compare(QStringLiteral("数据长度"), stored.len, shown.len);
    compare(QStringLiteral("校验类型"), stored.crcType, shown.crcType);
    for (int k = 0; k < 8; ++k) {
        if (stored.byteMap[k] != shown.byteMap[k])
            problems << QStringLiteral("第 %1 条：字节映射 %2 设备内为 %3，卡片为 %4")
                                .arg(number)
                                .arg(k + 1)
                                .arg(byteMapText(stored.byteMap[k]), byteMapText(shown.byteMap[k]));
    }
    compare(QStringLiteral("周期"), stored.periodMs, shown.periodMs);
    compare(QStringLiteral("超时"), stored.timeoutMs, shown.timeoutMs);
    compare(QStringLiteral("标志"), stored.flags, shown.flags);
    // Only a read rule sends its reply ID; any other writes 0 there.
    if (shown.type != RuleCanToLinRead && stored.respCanId != 0)
        problems << QStringLiteral("第 %1 条：回传 CAN ID 设备内为 0x%2，非读规则下载时写 0")
                            .arg(number)
                            .arg(QString::number(stored.respCanId, 16).toUpper());
    return problems;
}
