/*
 * Checks the JSON rule file functions: formatByteMap and parseByteMap for the eight-entry byte map
 * text, writeRuleFile for the exact written text, jsonUInt32, jsonInteger and jsonClamped for
 * number conversion, and readRuleFile for each outcome and message. Most cases are data-driven: a
 * _data slot fills rows and the slot of the same name fetches and compares them. fileWith wraps a
 * rule list in a minimal file with the expected format tag, so reader rows differ only in the part
 * under test. Round trips tie writing and reading together, so a change on either side shows up
 * here.
 */
#include <QtTest>

#include "rules/rulejson.h"

#include <QElapsedTimer>
#include <QJsonValue>

#include <cmath>
#include <limits>

// The JSON rule file: byte-map text, the written text, the number rules and
// the refusals of an import.
class TestRuleJson : public QObject
{
    Q_OBJECT

private slots:
    void byteMapText();
    void parseByteMap_data();
    void parseByteMap();
    void writtenTextOfOneRule();
    void writtenEmptyList();
    void roundTrip();
    void unsignedNumbers_data();
    void unsignedNumbers();
    void smallIntegers_data();
    void smallIntegers();
    void cfgIdClamped_data();
    void cfgIdClamped();
    void readOutcomes_data();
    void readOutcomes();
    void fieldsOfARule();
    void tenThousandRulesRefusedAsTooMany();
};

namespace {

// Builds the smallest file the reader accepts around a rule list: the format tag first, then
// `extra`, which by default adds cfgId 5. An empty `extra` leaves cfgId out, and other cfgId text
// lets a row test how that value is read. The rule text is spliced in unquoted, so it must already
// be valid JSON elements.
QByteArray fileWith(const QByteArray &rules, const QByteArray &extra = ",\"cfgId\":5")
{
    return "{\"format\":\"kelvaron-canlin-cfg\"" + extra + ",\"rules\":[" + rules + "]}";
}

// Wraps a double so every row gives the converters a JSON number of type Double, including whole
// values such as -1.
QJsonValue number(double d)
{
    return QJsonValue(d);
}

} // namespace

// The written form is two uppercase hex digits per entry, joined by commas with no blanks: 7
// prints as 07, 0xFF as FF.
void TestRuleJson::byteMapText()
{
    const quint8 identity[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    QCOMPARE(formatByteMap(identity), QStringLiteral("00,01,02,03,04,05,06,07"));
    const quint8 mixed[8] = {7, 0xFF, 0, 0, 0, 0, 0, 0xFF};
    QCOMPARE(formatByteMap(mixed), QStringLiteral("07,FF,00,00,00,00,00,FF"));
}

// Entries are hex, may carry a 0x prefix and surrounding blanks, and empty parts between commas
// are skipped; exactly eight values must remain, each 0 to 7 or FF. A part holding only a blank is
// refused, and "100" fails because hex 100 is 256.
void TestRuleJson::parseByteMap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("map");
    QTest::newRow("plain") << "0,1,2,3,4,5,6,FF" << true << QByteArray::fromHex("00010203040506ff");
    QTest::newRow("prefixed with blanks") << "0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xff"
                                          << true << QByteArray::fromHex("00010203040506ff");
    QTest::newRow("empty parts dropped")
            << ",07,,06,05,04,03,02,01,00," << true << QByteArray::fromHex("0706050403020100");
    QTest::newRow("seven values") << "0,1,2,3,4,5,6" << false << QByteArray();
    QTest::newRow("nine values") << "0,1,2,3,4,5,6,7,0" << false << QByteArray();
    QTest::newRow("value 8") << "0,1,2,3,4,5,6,8" << false << QByteArray();
    QTest::newRow("value 256") << "0,1,2,3,4,5,6,100" << false << QByteArray();
    QTest::newRow("not hex") << "0,1,2,3,4,5,6,x" << false << QByteArray();
    QTest::newRow("blank part") << "0,1,2,3,4,5,6, " << false << QByteArray();
}

// out starts zeroed and is compared only on success, so failing rows need no expected map.
void TestRuleJson::parseByteMap()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, map);
    quint8 out[8] = {};
    QCOMPARE(::parseByteMap(text, out), ok);
    if (ok)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), 8), map);
}

// The expected text has sorted keys, four-space indent and a trailing newline, with version 3
// added. srcId 0x123 appears as decimal 291, respCanId as the full unsigned 4294967295 and flags
// stays signed at -1; defaulted fields are still written, and byteMap is the identity map apart
// from entry 7.
void TestRuleJson::writtenTextOfOneRule()
{
    RuleRecord r;
    r.srcId = 0x123;
    r.dstId = 5;
    r.respCanId = 0xFFFFFFFF;
    r.flags = -1;
    r.len = 8;
    r.byteMap[7] = 0xFF;
    const QByteArray text = writeRuleFile({r}, 5);
    QCOMPARE(text,
             QByteArray("{\n"
                        "    \"cfgId\": 5,\n"
                        "    \"format\": \"kelvaron-canlin-cfg\",\n"
                        "    \"rules\": [\n"
                        "        {\n"
                        "            \"byteMap\": \"00,01,02,03,04,05,06,FF\",\n"
                        "            \"crcType\": 0,\n"
                        "            \"dstId\": 5,\n"
                        "            \"flags\": -1,\n"
                        "            \"len\": 8,\n"
                        "            \"periodMs\": 0,\n"
                        "            \"respCanId\": 4294967295,\n"
                        "            \"srcId\": 291,\n"
                        "            \"srcMask\": 0,\n"
                        "            \"timeoutMs\": 0,\n"
                        "            \"type\": 0\n"
                        "        }\n"
                        "    ],\n"
                        "    \"version\": 3\n"
                        "}\n"));
}

// An empty list still writes an empty rules array and cfgId, so reading back gives Accepted,
// hasCfgId set and cfgId 0.
void TestRuleJson::writtenEmptyList()
{
    const RuleFileContent back = readRuleFile(writeRuleFile({}, 0));
    QCOMPARE(back.outcome, RuleFileContent::Accepted);
    QVERIFY(back.hasCfgId);
    QCOMPARE(back.cfgId, 0);
    QCOMPARE(back.rules.size(), 0);
    const QByteArray text = writeRuleFile({}, 0);
    QVERIFY(text.contains("\"rules\": ["));
    QVERIFY(text.contains("\"version\": 3"));
}

// Two hundred rules is the most the reader accepts, so this round trip runs at the limit. Fields
// vary with i: type cycles 0, 1, 2; type 2 rules get sources 0..63 and CAN destinations, the
// others high CAN sources and destinations 63 downward; masks sit just below 0xFFFFFFFF, len spans
// 0..8 and each map has one 0xFF entry.
void TestRuleJson::roundTrip()
{
    QVector<RuleRecord> rules;
    for (int i = 0; i < 200; ++i) {
        RuleRecord r;
        r.type = i % 3;
        r.srcId = r.type == 2 ? quint32(i % 64) : 0x1FFFFF00u + quint32(i);
        r.srcMask = 0xFFFFFFFFu - quint32(i);
        r.dstId = r.type == 2 ? 0x18FF0000u + quint32(i) : quint32(63 - i % 64);
        r.respCanId = r.type == 1 ? 0x1FFFFFFFu : 0;
        r.flags = (i * 37) & 0xFF;
        r.crcType = i % 2;
        r.len = i % 9;
        r.periodMs = i * 327;
        r.timeoutMs = 65535 - i;
        r.byteMap[i % 8] = 0xFF;
        rules << r;
    }
    // 999999 is the top of the cfgId clamp, so it comes back unchanged; a failing rule prints its
    // index.
    const RuleFileContent back = readRuleFile(writeRuleFile(rules, 999999));
    QCOMPARE(back.outcome, RuleFileContent::Accepted);
    QCOMPARE(back.cfgId, 999999);
    QCOMPARE(back.elementCount, 200);
    QCOMPARE(back.rules.size(), 200);
    for (int i = 0; i < 200; ++i)
        QVERIFY2(back.rules.at(i) == rules.at(i), qPrintable(QString::number(i)));
}

// jsonUInt32 drops the fraction toward zero and wraps modulo 2^32; non-finite values and
// non-numbers give 0. Worked: 1e20 mod 2^32 is 1661992960 and -1e20 gives 2^32 - 1661992960 =
// 2632974336; 2^32 + 0.5 truncates to 2^32 and wraps to 0; -1.9 truncates to -1, hence 0xFFFFFFFF;
// the largest double is a multiple of 2^32, hence 0.
void TestRuleJson::unsignedNumbers_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("-1") << number(-1) << 0xFFFFFFFFu;
    QTest::newRow("2^32 + 1") << number(4294967297.0) << 1u;
    QTest::newRow("2^32 + 0.5") << number(4294967296.5) << 0u;
    QTest::newRow("1e20") << number(1e20) << 1661992960u;
    QTest::newRow("-1e20") << number(-1e20) << 2632974336u;
    QTest::newRow("1.5e19") << number(1.5e19) << 3470524416u;
    QTest::newRow("largest double") << number(std::numeric_limits<double>::max()) << 0u;
    QTest::newRow("-(2^32 + 1)") << number(-4294967297.0) << 0xFFFFFFFFu;
    QTest::newRow("fraction dropped") << number(291.99) << 291u;
    QTest::newRow("negative fraction") << number(-0.5) << 0u;
    QTest::newRow("-1.9 toward zero") << number(-1.9) << 0xFFFFFFFFu;
    QTest::newRow("infinite") << number(std::numeric_limits<double>::infinity()) << 0u;
    QTest::newRow("not a number") << number(std::nan("")) << 0u;
    QTest::newRow("string") << QJsonValue(QStringLiteral("5")) << 0u;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0u;
}

void TestRuleJson::unsignedNumbers()
{
    QFETCH(QJsonValue, value);
    QFETCH(quint32, expected);
    QCOMPARE(jsonUInt32(value), expected);
}

// jsonInteger returns the value only when it is whole and fits int, otherwise 0: -2^31 is kept as
// INT_MIN while 2^31 gives 0, 1.5 gives 0 rather than 1, and a numeric string is not read.
void TestRuleJson::smallIntegers_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("2") << number(2) << 2;
    QTest::newRow("-1") << number(-1) << -1;
    QTest::newRow("fraction") << number(1.5) << 0;
    QTest::newRow("string") << QJsonValue(QStringLiteral("1")) << 0;
    QTest::newRow("beyond int") << number(1e20) << 0;
    QTest::newRow("2^31") << number(2147483648.0) << 0;
    QTest::newRow("-2^31") << number(-2147483648.0) << std::numeric_limits<int>::min();
    QTest::newRow("infinite") << number(std::numeric_limits<double>::infinity()) << 0;
}

void TestRuleJson::smallIntegers()
{
    QFETCH(QJsonValue, value);
    QFETCH(int, expected);
    QCOMPARE(jsonInteger(value), expected);
}

// cfgId drops its fraction and is clamped to 0..999999: 12.7 gives 12, 1000000 and 1e20 give
// 999999, negatives give 0. A string still counts as present but reads 0.
void TestRuleJson::cfgIdClamped_data()
{
    QTest::addColumn<QByteArray>("cfgId");
    QTest::addColumn<int>("expected");
    QTest::newRow("5") << QByteArray("5") << 5;
    QTest::newRow("fraction") << QByteArray("12.7") << 12;
    QTest::newRow("1000000") << QByteArray("1000000") << 999999;
    QTest::newRow("1e20") << QByteArray("1e20") << 999999;
    QTest::newRow("-5") << QByteArray("-5") << 0;
    QTest::newRow("-1e20") << QByteArray("-1e20") << 0;
    QTest::newRow("string") << QByteArray("\"7\"") << 0;
}

void TestRuleJson::cfgIdClamped()
{
    QFETCH(QByteArray, cfgId);
    QFETCH(int, expected);
    const RuleFileContent content = readRuleFile(fileWith("", ",\"cfgId\":" + cfgId));
    QCOMPARE(content.outcome, RuleFileContent::Accepted);
    QVERIFY(content.hasCfgId);
    QCOMPARE(content.cfgId, expected);
    // Infinity gives the lower bound 0, not 999999.
    QCOMPARE(jsonClamped(number(std::numeric_limits<double>::infinity()), 0, 999999), 0);
}

// Rows give raw text, outcome, expected message and whether cfgId is reported; rule numbers in
// messages count from 1. File-level refusals leave hasCfgId false even when the text carries
// cfgId, while a rejected rule still reports it.
void TestRuleJson::readOutcomes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message"); // a prefix for parse errors
    QTest::addColumn<bool>("hasCfgId");

    const auto rules = [](int n, const QByteArray &rule) {
        QByteArray list;
        for (int i = 0; i < n; ++i)
            list += (i ? "," : "") + rule;
        return list;
    };
    // A truncated document, a top-level array and empty input all count as not JSON.
    QTest::newRow("not JSON") << QByteArray("{\"format\":") << int(RuleFileContent::NotJson)
                              << QStringLiteral("JSON 解析失败：") << false;
    QTest::newRow("array") << QByteArray("[1,2]") << int(RuleFileContent::NotJson)
                           << QStringLiteral("JSON 解析失败：") << false;
    QTest::newRow("empty file") << QByteArray() << int(RuleFileContent::NotJson)
                                << QStringLiteral("JSON 解析失败：") << false;
    // The format tag is compared case by case; a missing tag is refused the same way.
    QTest::newRow("capital letter")
            << QByteArray("{\"format\":\"Kelvaron-canlin-cfg\",\"cfgId\":5}")
            << int(RuleFileContent::WrongFormat) << QStringLiteral("不是本工具导出的配置文件")
            << false;
    QTest::newRow("no format") << QByteArray("{\"cfgId\":5,\"rules\":[]}")
                               << int(RuleFileContent::WrongFormat)
                               << QStringLiteral("不是本工具导出的配置文件") << false;
    // The limit is 200 elements: 201 is refused with the count in the message, 200 accepted,
    // though every element is an empty object.
    QTest::newRow("201 rules") << fileWith(rules(201, "{}")) << int(RuleFileContent::TooManyRules)
                               << QStringLiteral("规则 201 条，超过上限") << false;
    QTest::newRow("200 rules") << fileWith(rules(200, "{}")) << int(RuleFileContent::Accepted)
                               << QString() << true;
    // A rules value that is not an array is accepted, not refused.
    QTest::newRow("rules not an array")
            << QByteArray("{\"format\":\"kelvaron-canlin-cfg\",\"cfgId\":5,\"rules\":{}}")
            << int(RuleFileContent::Accepted) << QString() << true;
    // Types 3 and -1 are refused; 1.5 and "1" read as 0 through jsonInteger and pass.
    QTest::newRow("type 3 in rule 2")
            << fileWith("{},{\"type\":3}") << int(RuleFileContent::RuleRejected)
            << QStringLiteral("第 2 条规则类型非法（3），已取消导入") << true;
    QTest::newRow("type -1") << fileWith("{\"type\":-1}") << int(RuleFileContent::RuleRejected)
                             << QStringLiteral("第 1 条规则类型非法（-1），已取消导入") << true;
    QTest::newRow("type 1.5 reads 0")
            << fileWith("{\"type\":1.5}") << int(RuleFileContent::Accepted) << QString() << true;
    QTest::newRow("type string reads 0")
            << fileWith("{\"type\":\"1\"}") << int(RuleFileContent::Accepted) << QString() << true;
    // For type 2 the source must be at most 0x3F and the message shows it after jsonUInt32, so -1
    // appears as 0xFFFFFFFF and 1e20 as 0x63100000, while 2^32 + 1 wraps to 1 and passes.
    QTest::newRow("LIN source 64")
            << fileWith("{\"type\":2,\"srcId\":64}") << int(RuleFileContent::RuleRejected)
            << QStringLiteral("第 1 条：LIN 源 ID 0x40 超出 0x3F，已取消导入") << true;
    QTest::newRow("LIN source -1")
            << fileWith("{\"type\":2,\"srcId\":-1}") << int(RuleFileContent::RuleRejected)
            << QStringLiteral("第 1 条：LIN 源 ID 0xFFFFFFFF 超出 0x3F，已取消导入") << true;
    QTest::newRow("LIN source 1e20")
            << fileWith("{\"type\":2,\"srcId\":1e20}") << int(RuleFileContent::RuleRejected)
            << QStringLiteral("第 1 条：LIN 源 ID 0x63100000 超出 0x3F，已取消导入") << true;
    QTest::newRow("LIN source 2^32+1") << fileWith("{\"type\":2,\"srcId\":4294967297}")
                                       << int(RuleFileContent::Accepted) << QString() << true;
    // For types 0 and 1 the destination is limited to 0x3F; for type 2 it is a CAN ID, so 64
    // passes.
    QTest::newRow("LIN destination 64")
            << fileWith("{\"type\":0,\"dstId\":64}") << int(RuleFileContent::RuleRejected)
            << QStringLiteral("第 1 条：目标 LIN ID 0x40 超出 0x3F，已取消导入") << true;
    QTest::newRow("read rule destination 64")
            << fileWith("{\"type\":1,\"dstId\":64}") << int(RuleFileContent::RuleRejected)
            << QStringLiteral("第 1 条：目标 LIN ID 0x40 超出 0x3F，已取消导入") << true;
    QTest::newRow("LIN→CAN destination 64 is CAN")
            << fileWith("{\"type\":2,\"dstId\":64}") << int(RuleFileContent::Accepted) << QString()
            << true;
    QTest::newRow("byteMap 7 values")
            << fileWith("{\"byteMap\":\"0,1,2,3,4,5,6\"}") << int(RuleFileContent::RuleRejected)
            << QStringLiteral("第 1 条规则 byteMap 非法，已取消导入") << true;
    // The message names the failing rule's position, here the third.
    QTest::newRow("byteMap 256") << fileWith("{},{},{\"byteMap\":\"0,1,2,3,4,5,6,100\"}")
                                 << int(RuleFileContent::RuleRejected)
                                 << QStringLiteral("第 3 条规则 byteMap 非法，已取消导入") << true;
    QTest::newRow("type checked before byteMap")
            << fileWith("{\"type\":9,\"byteMap\":\"x\"}") << int(RuleFileContent::RuleRejected)
            << QStringLiteral("第 1 条规则类型非法（9），已取消导入") << true;
    // Import skips the 29-bit check: 536870912 is 0x20000000, one past 29 bits, and still passes.
    QTest::newRow("29-bit limit not checked here")
            << fileWith("{\"srcId\":536870912}") << int(RuleFileContent::Accepted) << QString()
            << true;
    // Elements that are not objects are accepted, not refused.
    QTest::newRow("element not an object")
            << fileWith("7,\"x\",null") << int(RuleFileContent::Accepted) << QString() << true;
    QTest::newRow("no cfgId") << fileWith("{}", "") << int(RuleFileContent::Accepted) << QString()
                              << false;
}

void TestRuleJson::readOutcomes()
{
    QFETCH(QByteArray, text);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    QFETCH(bool, hasCfgId);
    const RuleFileContent content = readRuleFile(text);
    QCOMPARE(int(content.outcome), outcome);
    // NotJson messages end with the parser's detail, so only the prefix is fixed and more text
    // must follow.
    if (outcome == RuleFileContent::NotJson) {
        QVERIFY(content.message.startsWith(message));
        QVERIFY(content.message.size() > message.size());
    } else {
        QCOMPARE(content.message, message);
    }
    QCOMPARE(content.hasCfgId, hasCfgId);
    if (hasCfgId && text.contains("\"cfgId\":5"))
        QCOMPARE(content.cfgId, 5);
    // A refused import hands back no rules at all.
    if (outcome != RuleFileContent::Accepted)
        QVERIFY(content.rules.isEmpty());
}

// The expected values trace the conversions: 291.7 truncates to 291, -1 wraps to 0xFFFFFFFF, 1e20
// to 1661992960, and flags 4294967295 and 2147483648 come back as -1 and INT_MIN, the same 32 bits
// taken as signed. periodMs 70000 and timeoutMs -3 are kept as read.
void TestRuleJson::fieldsOfARule()
{
    const RuleFileContent content = readRuleFile(fileWith(
            "{\"type\":1,\"srcId\":291.7,\"srcMask\":-1,\"dstId\":33,\"respCanId\":1e20,"
            "\"flags\":4294967295,\"crcType\":1,\"len\":9,\"periodMs\":70000,\"timeoutMs\":-3,"
            "\"byteMap\":\"\"},{\"flags\":2147483648,\"byteMap\":\"7,6,5,4,3,2,1,ff\"}"));
    QCOMPARE(content.outcome, RuleFileContent::Accepted);
    QCOMPARE(content.rules.size(), 2);
    const RuleRecord &a = content.rules.at(0);
    QCOMPARE(a.type, 1);
    QCOMPARE(a.srcId, 291u);
    QCOMPARE(a.srcMask, 0xFFFFFFFFu);
    QCOMPARE(a.dstId, 33u);
    QCOMPARE(a.respCanId, 1661992960u);
    QCOMPARE(a.flags, -1);
    QCOMPARE(a.crcType, 1);
    QCOMPARE(a.len, 9); // the card clamps it
    QCOMPARE(a.periodMs, 70000);
    QCOMPARE(a.timeoutMs, -3);
    for (int k = 0; k < 8; ++k)
        QCOMPARE(int(a.byteMap[k]), k); // empty text: identity
    const RuleRecord &b = content.rules.at(1);
    QCOMPARE(b.flags, std::numeric_limits<qint32>::min());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(b.byteMap), 8),
             QByteArray::fromHex("07060504030201ff"));
}

// Ten thousand rules are refused by count; the elapsed time is only logged, never checked.
void TestRuleJson::tenThousandRulesRefusedAsTooMany()
{
    QByteArray list;
    for (int i = 0; i < 10000; ++i)
        list += i ? ",{\"type\":0}" : "{\"type\":0}";
    const QByteArray text = fileWith(list);
    QElapsedTimer clock;
    clock.start();
    const RuleFileContent content = readRuleFile(text);
    QCOMPARE(content.outcome, RuleFileContent::TooManyRules);
    QCOMPARE(content.message, QStringLiteral("规则 10000 条，超过上限"));
    QVERIFY(content.rules.isEmpty());
    qInfo("10,000 rules refused in %lld ms", clock.elapsed());
}

QTEST_APPLESS_MAIN(TestRuleJson)
#include "tst_rulejson.moc"
