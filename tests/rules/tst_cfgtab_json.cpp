/*
 * Drives JSON export and import of rule files through the rules page: each test builds a
 * PageFixture, fills or reads the page through CfgTabProbe, answers the file dialogs with
 * FileDialogAnswerer's queued paths and clicks the page's buttons. Exported bytes are compared
 * with writeRuleFile for the same rules and config ID. A refused import must leave the page's
 * records unchanged and write no import line to the workspace log. An accepted import with
 * out-of-range numbers must put values into the card widgets and report field problems as a final
 * log line.
 */
#include <QtTest>

#include "page_fixture.h"
#include "rules/rulejson.h"

// Export and import of JSON rule files through the page's buttons and the
// file dialogs.
class TestCfgTabJson : public QObject
{
    Q_OBJECT

private slots:
    void exportThenImport();
    void exportRefusedForInvalidCard();
    void exportCancelledAndUnwritable();
    void importRefusals_data();
    void importRefusals();
    void importKeepsFieldProblemsAndWarns();
    void importFitsOutOfRangeNumbersIntoFields();
};

namespace {

// One rule of each type 0, 1 and 2. Several values sit at the top of their ranges (dstId
// 0x1FFFFFFF is the largest 29-bit ID, timeoutMs 65535), so a round trip shows they come back
// unchanged.
QVector<RuleRecord> sampleRules()
{
    RuleRecord write;
    write.srcId = 0x123;
    write.srcMask = 0x7F0;
    write.dstId = 5;
    write.len = 8;
    write.byteMap[2] = 0xFF;
    RuleRecord read;
    read.type = 1;
    read.srcId = 0x18FF1000;
    read.dstId = 0x21;
    read.respCanId = 0x18FF0000;
    read.flags = 0x13; // a legacy bit travels too
    read.crcType = 1;
    read.periodMs = 100;
    RuleRecord report;
    report.type = 2;
    report.srcId = 0x3F;
    report.dstId = 0x1FFFFFFF;
    report.flags = 0x8E;
    report.timeoutMs = 65535;
    return {write, read, report};
}

// Returns an empty string if the file cannot be opened or is written short, so callers can check
// the path before using it.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Collects the page's records in card order, so a whole page can be compared with a QVector in a
// single QCOMPARE.
QVector<RuleRecord> records(CfgTabProbe &p)
{
    QVector<RuleRecord> out;
    for (int i = 0; i < p.count(); ++i)
        out << p.record(i);
    return out;
}

} // namespace

void TestCfgTabJson::exportThenImport()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    const QVector<RuleRecord> rules = sampleRules();
    for (const RuleRecord &r : rules)
        f.page->insertRule(-1, r);
    p.cfgIdSpin()->setValue(77);
    const QString path = f.workspace.path() + QStringLiteral("/rules.json");

    // The first path answers the export's save dialog and the second answers the import's open
    // dialog; captions, presets and filters are recorded per dialog in the order the dialogs open.
    FileDialogAnswerer dialogs({path, path});
    p.button(QStringLiteral("导出 JSON"))->click();
    QCOMPARE(dialogs.captions, QStringList({"导出配置"}));
    QCOMPARE(dialogs.presets, QStringList({"canlin_cfg.json"}));
    QCOMPARE(dialogs.filters.value(0), QStringList({"JSON (*.json)"}));
    QCOMPARE(p.lastLog(), QStringLiteral("已导出 ") + path);
    QVERIFY(f.workspace.logLines().contains(QStringLiteral("[INFO] 导出规则配置到文件 ") + path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), writeRuleFile(rules, 77));
    file.close();

    // The page is reset to one default rule and config ID 1, so the checks below only pass if the
    // import replaces the card and sets the ID back to 77.
    f.page->removeAllRules();
    f.page->insertRule(-1, RuleRecord());
    p.cfgIdSpin()->setValue(1);
    p.button(QStringLiteral("导入 JSON"))->click();
    QCOMPARE(dialogs.captions, QStringList({"导出配置", "导入配置"}));
    QCOMPARE(dialogs.filters.value(1), QStringList({"JSON (*.json)"}));
    QCOMPARE(records(p), rules);
    QCOMPARE(p.cfgIdSpin()->value(), 77);
    QCOMPARE(p.lastLog(), QStringLiteral("已导入 3 条规则（%1）").arg(path));
    QVERIFY(f.workspace.logLines().contains(
            QStringLiteral("[INFO] 导入规则配置：3 条（文件 %1）").arg(path)));
    // 200 is the limit the count label shows; importRefusals expects a file of 201 rules to be
    // refused.
    QCOMPARE(p.countLabel()->text(), QStringLiteral("共 3 / 200 条"));
}

void TestCfgTabJson::exportRefusedForInvalidCard()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->insertRule(-1, RuleRecord());
    f.page->insertRule(-1, RuleRecord());
    p.card(1).typeCombo->setCurrentIndex(1); // a read rule without reply ID
    FileDialogAnswerer dialogs({f.workspace.path() + QStringLiteral("/x.json")});
    p.button(QStringLiteral("导出 JSON"))->click();
    QCOMPARE(p.lastLog(),
             QStringLiteral("配置检查失败：第 2 条：回传 CAN ID 不能为 0，且不超过 29 位"));
    // A dialog would have been opened, and answered, inside the click.
    QVERIFY(dialogs.captions.isEmpty());
    // The check failed before any dialog opened, so no path was chosen and no file was created.
    QVERIFY(!QFile::exists(f.workspace.path() + QStringLiteral("/x.json")));
}

void TestCfgTabJson::exportCancelledAndUnwritable()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    const int lines = p.logLines().size();
    const QDir workspace(f.workspace.path());
    const QStringList files = workspace.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QString bad = f.workspace.path() + QStringLiteral("/missing/folder/x.json");
    // An empty answer is a cancelled dialog, which must add no log line. The second path lies
    // under folders that do not exist.
    FileDialogAnswerer dialogs({QString(), bad});
    p.button(QStringLiteral("导出 JSON"))->click();
    QCOMPARE(dialogs.captions.size(), 1);
    QCOMPARE(p.logLines().size(), lines);
    p.button(QStringLiteral("导出 JSON"))->click();
    QCOMPARE(dialogs.captions.size(), 2);
    // The save dialog lets the path through; the export reports it and
    // leaves nothing behind (no folder made, no part of a file).
    QCOMPARE(p.logLines().size(), lines + 1);
    QCOMPARE(p.lastLog(), QStringLiteral("无法写入文件：") + bad);
    QCOMPARE(workspace.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
}

void TestCfgTabJson::importRefusals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("line"); // a prefix for the parser's own text
    QTest::addColumn<int>("cfgId"); // afterwards

    // 10,000 and 201 empty rule objects, both over the limit. head carries a valid format and
    // cfgId 5.
    QByteArray many;
    for (int i = 0; i < 10000; ++i)
        many += i ? ",{}" : "{}";
    QByteArray rules201;
    for (int i = 0; i < 201; ++i)
        rules201 += i ? ",{}" : "{}";
    const QByteArray head = "{\"format\":\"kelvaron-canlin-cfg\",\"cfgId\":5,\"rules\":[";

    // The cfgId column expects 1 where the whole file is refused (parse, format, count or size)
    // and 5 where a single rule is refused after the file's cfgId was read.
    QTest::newRow("not JSON") << QByteArray("hello") << "JSON 解析失败：" << 1;
    QTest::newRow("not an object") << QByteArray("[]") << "JSON 解析失败：" << 1;
    // The format differs from head's only in the case of its first letter, so a case-sensitive
    // match is expected to refuse it.
    QTest::newRow("other tool") << QByteArray("{\"format\":\"Kelvaron-canlin-cfg\",\"cfgId\":5}")
                                << "不是本工具导出的配置文件" << 1;
    QTest::newRow("201 rules") << head + rules201 + "]}"
                               << "规则 201 条，超过上限" << 1;
    QTest::newRow("10,000 rules") << head + many + "]}"
                                  << "规则 10000 条，超过上限" << 1;
    QTest::newRow("rule 2 type 3") << head + "{},{\"type\":3}]}"
                                   << "第 2 条规则类型非法（3），已取消导入" << 5;
    QTest::newRow("byteMap") << head + "{\"byteMap\":\"0,1,2,3,4,5,6,8\"}]}"
                             << "第 1 条规则 byteMap 非法，已取消导入" << 5;
    // Three MiB of leading spaces before a valid document: the JSON itself parses, so the refusal
    // can only come from the 1048576-byte limit, and the message shows the file's real size.
    const QByteArray big = QByteArray(3 * 1024 * 1024, ' ') + head + "]}";
    QTest::newRow("several MB") << big
                                << QStringLiteral(
                                           "JSON 解析失败：文件过大（%1 字节，上限 1048576 字节）")
                                           .arg(big.size())
                                << 1;
}

void TestCfgTabJson::importRefusals()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, line);
    QFETCH(int, cfgId);
    PageFixture f;
    CfgTabProbe p = f.probe();
    const QVector<RuleRecord> rules = sampleRules();
    for (const RuleRecord &r : rules)
        f.page->insertRule(-1, r);
    const QString path = writeFile(f.workspace.path() + QStringLiteral("/in.json"), text);
    QVERIFY(!path.isEmpty());
    FileDialogAnswerer dialogs({path});
    // The elapsed time is only logged and is never compared.
    QElapsedTimer clock;
    clock.start();
    p.button(QStringLiteral("导入 JSON"))->click();
    qInfo("refused in %lld ms (dialog included)", clock.elapsed());
    QVERIFY2(p.lastLog().startsWith(line), qPrintable(p.lastLog()));
    QCOMPARE(records(p), rules);
    QCOMPARE(p.cfgIdSpin()->value(), cfgId);
    QVERIFY(!f.workspace.logLines().join('\n').contains(QStringLiteral("导入规则配置")));
}

void TestCfgTabJson::importKeepsFieldProblemsAndWarns()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    const QString path =
            writeFile(f.workspace.path() + QStringLiteral("/in.json"),
                      "{\"format\":\"kelvaron-canlin-cfg\",\"rules\":[{\"srcId\":536870912}]}");
    FileDialogAnswerer dialogs({path});
    p.button(QStringLiteral("导入 JSON"))->click();
    QCOMPARE(p.count(), 1);
    QCOMPARE(p.cfgIdSpin()->value(), 1); // no cfgId in the file
    // the card shows the identifier within 29 bits, the warning the file's value
    QCOMPARE(p.card(0).srcIdEdit->text(), QStringLiteral("0x00000000"));
    const QStringList log = p.logLines();
    QCOMPARE(log.mid(log.size() - 2),
             QStringList({QStringLiteral("已导入 1 条规则（%1）").arg(path),
                          QStringLiteral("导入完成，但存在字段问题：第 1 条：源 ID 超过 29 位")}));
}

void TestCfgTabJson::importFitsOutOfRangeNumbersIntoFields()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    const QString path =
            writeFile(f.workspace.path() + QStringLiteral("/in.json"),
                      "{\"format\":\"kelvaron-canlin-cfg\",\"cfgId\":1e20,\"rules\":["
                      "{\"type\":2,\"srcId\":4294967297,\"srcMask\":1e20,\"dstId\":-1,\"flags\":-1,"
                      "\"len\":1e20,\"periodMs\":-5,\"timeoutMs\":4294967296.5}]}");
    FileDialogAnswerer dialogs({path});
    p.button(QStringLiteral("导入 JSON"))->click();
    QCOMPARE(p.count(), 1);
    // 1e20 is far above the spin box's maximum, so the value shown is 999999.
    QCOMPARE(p.cfgIdSpin()->value(), 999999);
    RuleCard &c = p.card(0);
    // 4294967297 is 2^32 + 1; the edit shows 1, its low 32 bits.
    QCOMPARE(c.srcIdEdit->text(), QStringLiteral("0x00000001"));
    // 1e20 is 0x56BC75E2D63100000, whose low 32 bits are 0x63100000.
    QCOMPARE(c.srcMaskEdit->text(), QStringLiteral("0x63100000"));
    // -1 as 32 bits is 0xFFFFFFFF; the card shows its low 29 bits, while the warning below refers
    // to the file's value.
    QCOMPARE(c.dstIdEdit->text(), QStringLiteral("0x1fffffff"));
    // flags -1 comes out as 0xFF, all eight flag bits set.
    QCOMPARE(f.page->cardFlags(c), 0xFF);
    QCOMPARE(c.lenSpin->value(), 0); // 1e20 is no 32-bit integer
    QCOMPARE(c.periodSpin->value(), 0);
    // A negative periodMs and a timeoutMs that is neither whole nor within 32 bits both end as 0.
    QCOMPARE(c.timeoutSpin->value(), 0);
    // Only the target ID is warned about: srcId shows as 1, which fits in 29 bits.
    const QStringList log = p.logLines();
    QCOMPARE(
            log.mid(log.size() - 2),
            QStringList({QStringLiteral("已导入 1 条规则（%1）").arg(path),
                         QStringLiteral("导入完成，但存在字段问题：第 1 条：目标 ID 超过 29 位")}));
}

QTEST_MAIN(TestCfgTabJson)
#include "tst_cfgtab_json.moc"
