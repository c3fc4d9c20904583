/*
 * Checks how one rule is built and checked: parseHexId turns identifier text into 32 bits,
 * ruleFromInput turns a RuleInput into a RuleRecord and reports the first failed check with the
 * rule's number, and validateRecord applies the numeric checks to an existing record. Validation
 * rows come from ruleInput, and their order pins the order of the checks.
 */
#include <QtTest>

#include "rules/rulerecord.h"
#include "rules/rulevalidation.h"

#include "ruleinput_support.h"

// The identifier text rule and the validation of one rule, message by message.
class TestRuleRecord : public QObject
{
    Q_OBJECT

private slots:
    void newRecordIsZeroWithIdentityMap();
    void parseHexId_data();
    void parseHexId();
    void validation_data();
    void validation();
    void validRuleCarriesEveryField();
    void noErrorTextWhenNotAsked();
    void recordChecksKeepEveryBit();
};

// A default record is all zeros except byteMap, which maps each position to itself.
void TestRuleRecord::newRecordIsZeroWithIdentityMap()
{
    const RuleRecord r;
    QCOMPARE(r.srcId, 0u);
    QCOMPARE(r.srcMask, 0u);
    QCOMPARE(r.dstId, 0u);
    QCOMPARE(r.respCanId, 0u);
    QCOMPARE(r.type + r.flags + r.crcType + r.len + r.periodMs + r.timeoutMs, 0);
    for (int k = 0; k < 8; ++k)
        QCOMPARE(int(r.byteMap[k]), k);
}

// Identifier text is unsigned hex with at most one 0x or 0X prefix and blanks only around the
// whole text; it needs a digit and must fit 32 bits, so FFFFFFFF passes and 100000000 fails.
void TestRuleRecord::parseHexId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("value");
    QTest::newRow("plain") << "1f" << true << 0x1Fu;
    QTest::newRow("prefix, blanks, upper X") << "  0X1f \t" << true << 0x1Fu;
    QTest::newRow("prefix lower") << "0x18ff0000" << true << 0x18FF0000u;
    QTest::newRow("32 bits") << "FFFFFFFF" << true << 0xFFFFFFFFu;
    QTest::newRow("zero") << "0" << true << 0u;
    QTest::newRow("0x alone") << "0x" << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
    QTest::newRow("blanks") << "   " << false << 0u;
    QTest::newRow("33 bits") << "100000000" << false << 0u;
    QTest::newRow("not hex") << "zz" << false << 0u;
    QTest::newRow("negative") << "-1" << false << 0u;
    QTest::newRow("plus sign") << "+1f" << false << 0u;
    QTest::newRow("inner blank") << "0x 1f" << false << 0u;
    QTest::newRow("second prefix") << "0x0x1f" << false << 0u;
}

void TestRuleRecord::parseHexId()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(quint32, value);
    quint32 got = 0xDEADBEEF;
    QCOMPARE(::parseHexId(text, &got), ok);
    if (ok)
        QCOMPARE(got, value);
    else
        QCOMPARE(got, 0xDEADBEEFu); // untouched on failure
}

// Rows pass rule number 7, which starts every message. Checks run: source, mask and destination
// parse (an empty mask is allowed, an empty destination is not); both IDs within 29 bits; the 0x3F
// limit on the source for type 2 or the destination for any other type, even 5; then, for type 1
// only, reply text present, readable, nonzero and within 29 bits.
void TestRuleRecord::validation_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("dst");
    QTest::addColumn<QString>("resp");
    QTest::addColumn<QString>("error"); // empty: valid

    const auto row = [](const char *name, int type, const char *src, const char *mask,
                        const char *dst, const char *resp, const char *error) {
        QTest::newRow(name) << type << QString::fromUtf8(src) << QString::fromUtf8(mask)
                            << QString::fromUtf8(dst) << QString::fromUtf8(resp)
                            << QString::fromUtf8(error);
    };
    // The checks in their order: each row fails the first check it meets.
    row("bad source first", 0, "zz", "zz", "zz", "", "第 7 条：源 ID 非法");
    row("bad mask before bad dst", 0, "1", "zz", "zz", "", "第 7 条：源掩码非法");
    row("bad dst", 0, "1", "", "", "", "第 7 条：目标 ID 非法");
    row("29-bit src before LIN check", 2, "20000000", "", "1", "", "第 7 条：源 ID 超过 29 位");
    row("29-bit dst", 0, "1", "", "20000000", "", "第 7 条：目标 ID 超过 29 位");
    row("LIN source above 0x3F", 2, "40", "", "1", "",
        "第 7 条：LIN 源 ID 必须 0x00~0x3F（LIN ID 只有 6 位）");
    row("LIN destination type 0", 0, "1", "", "40", "",
        "第 7 条：目标 LIN ID 必须 0x00~0x3F（LIN ID 只有 6 位）");
    row("LIN destination type 1", 1, "1", "", "0x45", "5",
        "第 7 条：目标 LIN ID 必须 0x00~0x3F（LIN ID 只有 6 位）");
    row("unknown type checks dst as LIN", 5, "1", "", "40", "",
        "第 7 条：目标 LIN ID 必须 0x00~0x3F（LIN ID 只有 6 位）");
    row("reply empty", 1, "1", "", "1", "  ", "第 7 条：读规则必须填写「回传 CAN ID」");
    row("reply unreadable", 1, "1", "", "1", "xyz", "第 7 条：回传 CAN ID 非法");
    row("reply zero", 1, "1", "", "1", "0x0", "第 7 条：回传 CAN ID 不能为 0，且不超过 29 位");
    row("reply 30 bits", 1, "1", "", "1", "20000000",
        "第 7 条：回传 CAN ID 不能为 0，且不超过 29 位");
    // 0x1FFFFFFF is the largest 29-bit value, so it passes where 0x20000000 above fails.
    row("reply 29 bits max", 1, "1", "", "1", "1FFFFFFF", "");
    row("type 2 dst is CAN", 2, "3F", "", "40", "", "");
    row("type 0 ignores reply text", 0, "1", "", "3F", "nonsense", "");
    row("type 2 ignores reply text", 2, "1", "", "1", "", "");
    row("mask of 32 bits", 0, "1FFFFFFF", "0xFFFFFFFF", "3F", "", "");
}

void TestRuleRecord::validation()
{
    QFETCH(int, type);
    QFETCH(QString, src);
    QFETCH(QString, mask);
    QFETCH(QString, dst);
    QFETCH(QString, resp);
    QFETCH(QString, error);
    RuleRecord rule;
    QString message;
    const bool ok =
            ruleFromInput(ruleInput(type, src.toUtf8(), mask.toUtf8(), dst.toUtf8(), resp.toUtf8()),
                          rule, 7, &message);
    // A row expects success exactly when its error text is empty; a valid rule not of type 1 must
    // keep respCanId 0 even with reply text.
    QCOMPARE(ok, error.isEmpty());
    if (!ok)
        QCOMPARE(message, error);
    else if (type != 1)
        QCOMPARE(rule.respCanId, 0u);
}

// Blanks around IDs and an uppercase 0X are accepted, an empty mask becomes 0, numbers and byte
// map are copied unchanged, and nullptr is allowed for the message.
void TestRuleRecord::validRuleCarriesEveryField()
{
    RuleInput in = ruleInput(1, " 0x123 ", "", "0X21", "0x18ff0000");
    in.crcType = 1;
    in.flags = 0x73;
    in.len = 8;
    in.periodMs = 65535;
    in.timeoutMs = 100;
    const quint8 map[8] = {7, 6, 5, 4, 3, 2, 1, 0xFF};
    std::copy(map, map + 8, in.byteMap);
    RuleRecord r;
    QVERIFY(ruleFromInput(in, r, 1, nullptr));
    QCOMPARE(r.srcId, 0x123u);
    QCOMPARE(r.srcMask, 0u); // empty mask
    QCOMPARE(r.dstId, 0x21u);
    QCOMPARE(r.respCanId, 0x18FF0000u);
    QCOMPARE(r.type, 1);
    QCOMPARE(r.crcType, 1);
    QCOMPARE(r.flags, 0x73);
    QCOMPARE(r.len, 8);
    QCOMPARE(r.periodMs, 65535);
    QCOMPARE(r.timeoutMs, 100);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.byteMap), 8),
             QByteArray(reinterpret_cast<const char *>(map), 8));
}

// An empty source fails; with nullptr nothing is written, otherwise the old text is replaced by
// one starting with rule number 3.
void TestRuleRecord::noErrorTextWhenNotAsked()
{
    RuleRecord r;
    QVERIFY(!ruleFromInput(ruleInput(0, "", "", "1", ""), r, 3, nullptr));
    QString message = QStringLiteral("kept");
    QVERIFY(!ruleFromInput(ruleInput(0, "", "", "1", ""), r, 3, &message));
    QVERIFY(message.startsWith(QStringLiteral("第 3 条")));
}

// A default record passes, srcId 0x20000000 fails the 29-bit check and type 1 needs a nonzero
// respCanId, while a full 32-bit mask passes.
void TestRuleRecord::recordChecksKeepEveryBit()
{
    RuleRecord r;
    QString error;
    QVERIFY(validateRecord(r, 1, &error));
    r.srcId = 0x20000000;
    QVERIFY(!validateRecord(r, 4, &error));
    QCOMPARE(error, QStringLiteral("第 4 条：源 ID 超过 29 位"));
    r = RuleRecord();
    r.type = 1;
    QVERIFY(!validateRecord(r, 1, &error));
    QCOMPARE(error, QStringLiteral("第 1 条：回传 CAN ID 不能为 0，且不超过 29 位"));
    r.respCanId = 0x1FFFFFFF;
    r.srcMask = 0xFFFFFFFF;
    QVERIFY(validateRecord(r, 1, &error));
}

QTEST_APPLESS_MAIN(TestRuleRecord)
#include "tst_rulerecord.moc"
