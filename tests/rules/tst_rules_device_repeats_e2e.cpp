// A converter that writes an earlier reply again beside each new one, end to
// end through the window and the simulator on a pty: where the bytes cannot
// tell which of two table starts answers, the page asks again once and gives
// no verdict from a guess; a second ambiguous answer stops the operation.

#include "rules_device_checks.h"

Q_DECLARE_METATYPE(ConfigSim::Faults)

namespace {

const QString kSame = QStringLiteral("回读与本地配置完全一致");
const QString kDiffers = QStringLiteral("回读与本地配置不同（设备内是另一份配置）");

QByteArray tableReply(const QByteArray &payload)
{
    return makeDeviceFrame(1, 0x45, QByteArray::fromHex("0500") + payload);
}

} // namespace

class TestRulesDeviceRepeats : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void repeatAcrossOperations_data();
    void repeatAcrossOperations();
    void twoTableStarts_data();
    void twoTableStarts();

private:
    // Runs `operation` and returns the lines it added to the page log.
    QStringList runLines(int operation);
    // Whether the operation's lines asked a request again.
    static bool askedAgain(const QStringList &lines);

    RulesDeviceFixture f;
};

void TestRulesDeviceRepeats::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
    f.connectLink();
}

void TestRulesDeviceRepeats::cleanup()
{
    f.tearDown();
}

QStringList TestRulesDeviceRepeats::runLines(int operation)
{
    const int before = f.pageLog().size();
    if (!f.run(operation, 60000))
        return {QStringLiteral("the operation did not end")};
    return f.pageLog().mid(before);
}

bool TestRulesDeviceRepeats::askedAgain(const QStringList &lines)
{
    return !lines.filter(QStringLiteral("收到两份不同的应答")).isEmpty();
}

void TestRulesDeviceRepeats::repeatAcrossOperations_data()
{
    QTest::addColumn<ConfigSim::Faults>("faults");
    // Only the table reads repeat, as a converter whose table-read buffer
    // keeps the previous reply.
    ConfigSim::Faults behind;
    behind.command = 5;
    behind.repeatPreviousBehind = true;
    behind.repeatSameCommand = true;
    QTest::newRow("the previous table read behind each reply") << behind;
    ConfigSim::Faults front;
    front.command = 5;
    front.repeatPrevious = true;
    front.repeatSameCommand = true;
    QTest::newRow("the previous table read in front of each reply") << front;
}

// Tables that fit one reply, and one converter answering from its whole bank:
// after every change of the stored table a verify does not say "一致" and a
// read shows the new table; once the cards hold it, a verify says "一致".
void TestRulesDeviceRepeats::repeatAcrossOperations()
{
    QFETCH(ConfigSim::Faults, faults);
    const QVector<RuleRecord> two = sampleRules(2);
    f.cfg->setTable(0, tableOf(two, 11));
    setRules(*f.page(), two);
    CfgTabProbe::setCfgId(*f.page(), 11);
    f.cfg->setFaults(faults);

    QStringList lines = runLines(Verify);
    QVERIFY2(!lines.isEmpty() && lines.last() == kSame, qPrintable(f.logTail()));

    // Cleared by the page: the verify's chunk holds the empty table and the
    // earlier table read's reply.
    lines = runLines(Clear);
    QVERIFY2(lines.contains(QStringLiteral("生效：规则 0 条，当前 Bank B")),
             qPrintable(f.logTail()));
    lines = runLines(Verify);
    QVERIFY2(askedAgain(lines), qPrintable(f.logTail()));
    QVERIFY2(lines.last() == kDiffers, qPrintable(f.logTail()));

    // Another table loaded: the read shows it.
    const QVector<RuleRecord> one = sampleRules(1);
    f.cfg->setTable(0, tableOf(one, 22));
    lines = runLines(Read);
    QVERIFY2(askedAgain(lines), qPrintable(f.logTail()));
    QVERIFY2(lines.filter(QStringLiteral("操作中止")).isEmpty(), qPrintable(f.logTail()));
    QVector<RuleRecord> shown;
    QVERIFY(CfgTabProbe::records(*f.page(), &shown));
    QVERIFY(shown == one);
    QCOMPARE(CfgTabProbe::cfgId(*f.page()), 22);
    lines = runLines(Verify);
    QVERIFY2(lines.last() == kSame, qPrintable(f.logTail()));

    // A converter answering from its whole bank: every chunk is 112 bytes.
    f.cfg->setReadWholeBank(true);
    f.cfg->setTable(0, tableOf(two, 33));
    lines = runLines(Verify);
    QVERIFY2(askedAgain(lines), qPrintable(f.logTail()));
    QVERIFY2(lines.last() == kDiffers, qPrintable(f.logTail()));
    lines = runLines(Read);
    QVERIFY2(lines.filter(QStringLiteral("操作中止")).isEmpty(), qPrintable(f.logTail()));
    QVERIFY(CfgTabProbe::records(*f.page(), &shown));
    QVERIFY(shown == two);
    QCOMPARE(CfgTabProbe::cfgId(*f.page()), 33);
    lines = runLines(Verify);
    QVERIFY2(lines.last() == kSame, qPrintable(f.logTail()));
    QVERIFY(f.settled());
}

void TestRulesDeviceRepeats::twoTableStarts_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("againAmbiguous"); // the request asked again is answered alike

    QTest::newRow("read, answered again once") << int(Read) << false;
    QTest::newRow("read, answered twice alike") << int(Read) << true;
    QTest::newRow("verify, answered again once") << int(Verify) << false;
    QTest::newRow("verify, answered twice alike") << int(Verify) << true;
}

// The first chunk's reply comes behind another table's first chunk in one
// write: no reply is taken from it; the request goes again once the line is
// quiet, and a second such answer stops the operation with its line.
void TestRulesDeviceRepeats::twoTableStarts()
{
    QFETCH(int, operation);
    QFETCH(bool, againAmbiguous);
    const QVector<RuleRecord> stored = sampleRules(3);
    f.cfg->setTable(0, tableOf(stored, 5));
    const QVector<RuleRecord> cards = sampleRules(2);
    setRules(*f.page(), operation == Verify ? stored : cards);
    CfgTabProbe::setCfgId(*f.page(), 5);
    ConfigSim::Faults faults;
    faults.command = 5;
    faults.offset = 0;
    faults.garbage = tableReply(tableOf(sampleRules(1), 9));
    f.cfg->setFaults(faults);

    const QString label =
            operation == Read ? QStringLiteral("读取配置 112/136") : QStringLiteral("回读偏移 0");
    const int before = f.pageLog().size();
    QVERIFY(settleWindow(*f.page()));
    f.button(buttonText(operation))->click();
    QVERIFY2(f.waitFor([&] { return askedAgain(f.pageLog().mid(before)); }),
             qPrintable(f.logTail()));
    if (!againAmbiguous)
        f.cfg->resetFaults();
    QVERIFY2(f.waitIdle(60000), qPrintable(f.logTail()));
    const QStringList lines = f.pageLog().mid(before);
    QCOMPARE(lines.filter(QStringLiteral("收到两份不同的应答")).size(), 1);
    QCOMPARE(f.configRequests()
                     .mid(operation == Read ? 1 : 0)
                     .count(f.configRequests().at(operation == Read ? 1 : 0)),
             2);
    QVector<RuleRecord> shown;
    QVERIFY(CfgTabProbe::records(*f.page(), &shown));
    if (againAmbiguous) {
        QVERIFY2(lines.last() == abortLine(contradictoryRepliesReason(label)),
                 qPrintable(f.logTail()));
        QVERIFY(!lines.contains(kSame));
        QVERIFY(shown == (operation == Verify ? stored : cards));
        f.checkRecovered();
        return;
    }
    QVERIFY2(lines.filter(QStringLiteral("操作中止")).isEmpty(), qPrintable(f.logTail()));
    QVERIFY(shown == stored);
    if (operation == Verify)
        QVERIFY2(lines.last() == kSame, qPrintable(f.logTail()));
    QVERIFY(f.settled());
}

QTEST_MAIN(TestRulesDeviceRepeats)
#include "tst_rules_device_repeats_e2e.moc"
