#include <QtTest>

#include "rules/cardsummary.h"

#include "ruleinput_support.h"

// The card's summary line from the inputs alone, without a window: the
// sentence by rule type, the mask part, and the two error lines with their
// tool tips.
class TestCardSummary : public QObject
{
    Q_OBJECT

private slots:
    void summary_data();
    void summary();
};

namespace {

const char kIdError[] = "ID 输入有误（十六进制）";
const char kReplyError[] = "读规则必须填写「回传 CAN ID」：从机应答回来的数据用哪个 CAN ID 发出去";

} // namespace

Q_DECLARE_METATYPE(RuleInput)

void TestCardSummary::summary_data()
{
    QTest::addColumn<RuleInput>("in");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tipTail"); // what the tool tip adds to the text

    const QString normalTail = QStringLiteral("\n（灰色文字为自动生成的解释，不参与下发）");
    QTest::newRow("default card") << ruleInput(0, "0x00000000", "0x00000000", "0x00000000", "0x0")
                                  << "CAN 0x0 (仅此 ID) → 写 LIN 0 · 经典" << normalTail;

    // Bit 1 comes from the box; the legacy bits 4..6 beside it change nothing.
    RuleInput full = ruleInput(2, "0x52", "", "0x18ff0000", "0x0");
    full.flags = 0x72;
    full.len = 8;
    full.crcType = 1;
    full.periodMs = 100;
    full.timeoutMs = 250;
    QTest::newRow("LIN→CAN with every part")
            << full
            << "LIN 从机 18 (仅此 ID) → CAN 扩展 0x18FF0000 · 8B · 增强 · 每100ms · 超时250ms"
            << normalTail;

    QTest::newRow("mask 0x3F exact on LIN→CAN")
            << ruleInput(2, "5", "0x3F", "300", "0x0") << "LIN 从机 5 (仅此 ID) → CAN 0x300 · 经典"
            << normalTail;
    QTest::newRow("mask 0x3F shown on CAN→LIN")
            << ruleInput(0, "0", "0x3F", "0x45", "0x0") << "CAN 0x0 (掩码 0x3F) → 写 LIN 5 · 经典"
            << normalTail;
    QTest::newRow("unreadable mask reads exact")
            << ruleInput(0, "7f0", "zz", "1", "0x0") << "CAN 0x7F0 (仅此 ID) → 写 LIN 1 · 经典"
            << normalTail;
    QTest::newRow("read rule, 30-bit reply")
            << ruleInput(1, "0x100", "", "0x21", "0x20000000")
            << "CAN 0x100 (仅此 ID) → 读 LIN 33 → 回 CAN 0x20000000 · 经典" << normalTail;

    const QString replyTail = QStringLiteral(
            "\n\n从机应答的内容必须有一个明确的 CAN 出口，\n固件不再默认拿目标 LIN ID 当 CAN ID 用。");
    for (const char *resp : {"", "0x0", "xyz"})
        QTest::newRow(qPrintable(QStringLiteral("read rule, reply '%1'").arg(resp)))
                << ruleInput(1, "0x100", "", "0x21", resp) << kReplyError << replyTail;
    // A bad identifier wins over a missing reply.
    QTest::newRow("empty source") << ruleInput(1, "", "", "0x21", "") << kIdError << QString();
    QTest::newRow("bad destination")
            << ruleInput(2, "1", "", "0xg", "0x0") << kIdError << QString();
}

void TestCardSummary::summary()
{
    QFETCH(RuleInput, in);
    QFETCH(QString, text);
    QFETCH(QString, tipTail);
    const CardSummary s = cardSummary(in);
    QCOMPARE(s.text, text);
    QCOMPARE(s.toolTip, text + tipTail);
    QCOMPARE(s.error,
             text == QString::fromUtf8(kIdError) || text == QString::fromUtf8(kReplyError));
}

QTEST_APPLESS_MAIN(TestCardSummary)
#include "tst_cardsummary.moc"
