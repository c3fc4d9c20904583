// Every configuration reply is read whole however the line delivers it, end
// to end through the window and the simulator on a pty: the report poll keeps
// running up to the press, so its answer is still on the way when the first
// request leaves and shares a received chunk with the reply, early or late;
// and a table read answered twice, behind a late reply, longer than asked or
// shorter than its header says.

#include "rules_device_checks.h"

Q_DECLARE_METATYPE(ConfigSim::Faults)

namespace {

// Seven rules whose last one has the source ID 0x10000.
QVector<RuleRecord> oddRules()
{
    QVector<RuleRecord> rules = sampleRules(7);
    rules[6].srcId = 0x10000;
    return rules;
}

} // namespace

class TestRulesDeviceDelivery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void verifyWhilePollAnswerOnTheWay_data();
    void verifyWhilePollAnswerOnTheWay();
    void readWithLatePollAnswer();
    void oddTableReplies_data();
    void oddTableReplies();

private:
    // Presses `operation` as the simulator takes in the poll after `polls`
    // more, while that poll's answer is still to come.
    void pressOnPoll(int operation, int polls);

    RulesDeviceFixture f;
};

void TestRulesDeviceDelivery::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
    f.connectLink();
}

void TestRulesDeviceDelivery::cleanup()
{
    f.tearDown();
}

void TestRulesDeviceDelivery::pressOnPoll(int operation, int polls)
{
    int seen = 0;
    QPushButton *button = f.button(buttonText(operation));
    // Queued to the page's thread: the click comes as the poll arrives, not
    // after its answer.
    const QMetaObject::Connection c = QObject::connect(
            f.sim.get(), &ConverterSim::frameReceived, f.page(),
            [&, button](const QByteArray &frame) {
                if (frame.size() == 4 && quint8(frame.at(1)) == 0x41 && ++seen == polls)
                    button->click();
            });
    const bool started = f.waitFor([&] { return CfgTabProbe::busy(*f.page()); });
    QObject::disconnect(c);
    QVERIFY2(started, qPrintable(f.logTail()));
}

void TestRulesDeviceDelivery::verifyWhilePollAnswerOnTheWay_data()
{
    QTest::addColumn<int>("pollDelayMs"); // the converter's answer to a poll
    QTest::newRow("answered at once") << 0;
    QTest::newRow("answered after 40 ms") << 40;
    QTest::newRow("answered after 90 ms") << 90;
    QTest::newRow("answered after 310 ms") << 310;
}

void TestRulesDeviceDelivery::verifyWhilePollAnswerOnTheWay()
{
    QFETCH(int, pollDelayMs);
    const QVector<RuleRecord> stored = sampleRules(3);
    f.cfg->setTable(0, tableOf(stored, kInnerRunCfgId));
    setRules(*f.page(), stored);
    CfgTabProbe::setCfgId(*f.page(), kInnerRunCfgId);
    f.sim->changeFaults([&](ConverterSim::Faults &x) {
        x.function = 0x41;
        x.delayMs = pollDelayMs;
    });

    for (int press = 0; press < 10; ++press) {
        pressOnPoll(Verify, 1 + press % 3);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(f.waitIdle(), qPrintable(f.logTail()));
        QVERIFY2(f.pageLog().last() == QStringLiteral("回读与本地配置完全一致"),
                 qPrintable(QStringLiteral("press %1:\n").arg(press + 1) + f.logTail()));
        QVERIFY(f.settled());
    }
    // The poll answers that met the dialogue were taken as poll answers: the
    // poll still circulates, and nothing was aborted.
    QVERIFY(f.pollFlowsAfterDialogue());
    QVERIFY(!f.dump().contains(QStringLiteral("操作中止")));
}

void TestRulesDeviceDelivery::readWithLatePollAnswer()
{
    const QVector<RuleRecord> stored = sampleRules(3);
    f.cfg->setTable(0, tableOf(stored, kInnerRunCfgId));
    f.sim->changeFaults([](ConverterSim::Faults &x) {
        x.function = 0x41;
        x.delayMs = 310;
    });
    for (int press = 0; press < 5; ++press) {
        setRules(*f.page(), sampleRules(2).mid(1));
        f.sim->clearLog();
        pressOnPoll(Read, 1 + press % 2);
        if (QTest::currentTestFailed())
            return;
        if (!f.waitIdle(30000) || f.dump().contains(QStringLiteral("操作中止")))
            QFAIL(qPrintable(QStringLiteral("read %1:\n").arg(press + 1) + f.failureReport()));
        QVector<RuleRecord> shown;
        QVERIFY2(CfgTabProbe::records(*f.page(), &shown), qPrintable(f.logTail()));
        QVERIFY2(shown == stored,
                 qPrintable(QStringLiteral("read %1:\n").arg(press + 1) + f.logTail()));
        QCOMPARE(CfgTabProbe::cfgId(*f.page()), kInnerRunCfgId);
    }
}

void TestRulesDeviceDelivery::oddTableReplies_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<ConfigSim::Faults>("faults"); // on the table reads
    QTest::addColumn<QString>("line"); // the read's last line; empty: the cards are the table's

    // Seven rules, 264 bytes in chunks of 112, 112 and 40. The last rule's
    // source ID starts with two 0x00 bytes, so the last chunk read as a table
    // header says "no rules".
    const QByteArray table = tableOf(oddRules(), 5);
    ConfigSim::Faults twice;
    twice.command = 5;
    twice.twice = true;
    QTest::newRow("a reply twice in one chunk") << int(Read) << twice << QString();
    ConfigSim::Faults late;
    late.command = 5;
    late.offset = 0;
    late.garbage = makeDeviceFrame(1, 0x45, QByteArray::fromHex("0500") + table.mid(224));
    QTest::newRow("a late last chunk in front of the verify's first")
            << int(Verify) << late << QStringLiteral("回读与本地配置完全一致");
    // Each reply comes behind the converter's previous one, in the same write.
    ConfigSim::Faults previous;
    previous.repeatPrevious = true;
    QTest::newRow("the previous reply in front of each, read")
            << int(Read) << previous << QString();
    QTest::newRow("the previous reply in front of each, verify")
            << int(Verify) << previous << QStringLiteral("回读与本地配置完全一致");
    ConfigSim::Faults behind;
    behind.repeatPreviousBehind = true;
    QTest::newRow("the previous reply behind each, read") << int(Read) << behind << QString();
    QTest::newRow("the previous reply behind each, verify")
            << int(Verify) << behind << QStringLiteral("回读与本地配置完全一致");
    ConfigSim::Faults longer;
    longer.command = 5;
    longer.extraPayload = QByteArray::fromHex("01020304");
    QTest::newRow("a reply 4 bytes longer than asked") << int(Read) << longer << QString();
    ConfigSim::Faults shorter;
    shorter.command = 5;
    shorter.offset = 112;
    shorter.cutPayload = 4;
    QTest::newRow("a second chunk 4 bytes short of its header")
            << int(Read) << shorter
            << QStringLiteral(
                       "设备配置结构不合法（magic=0x42525154，规则数=7，长度=220），未刷新界面");
}

void TestRulesDeviceDelivery::oddTableReplies()
{
    QFETCH(int, operation);
    QFETCH(ConfigSim::Faults, faults);
    QFETCH(QString, line);
    const QVector<RuleRecord> stored = oddRules();
    f.cfg->setTable(0, tableOf(stored, 5));
    if (operation == Verify) {
        setRules(*f.page(), stored);
        CfgTabProbe::setCfgId(*f.page(), 5);
    } else {
        setRules(*f.page(), sampleRules(2));
    }
    f.cfg->setFaults(faults);
    QVERIFY(f.run(operation, 30000));
    const QStringList log = f.pageLog();
    QVERIFY2(!f.dump().contains(QStringLiteral("操作中止")), qPrintable(f.logTail()));
    if (!line.isEmpty()) {
        QVERIFY2(log.last() == line, qPrintable(f.logTail()));
        return;
    }
    QVERIFY2(log.contains(QStringLiteral(
                     "界面已按设备刷新：7 条规则，264 字节，cfgId=5，协议 v0.3，Bank A")),
             qPrintable(f.logTail()));
    QVERIFY2(log.filter(QStringLiteral("注意")).isEmpty(), qPrintable(f.logTail()));
    QVERIFY(log.filter(QStringLiteral("存在字段问题")).isEmpty());
    QVector<RuleRecord> shown;
    QVERIFY(CfgTabProbe::records(*f.page(), &shown));
    QVERIFY(shown == stored);
    QVERIFY(f.settled());
}

QTEST_MAIN(TestRulesDeviceDelivery)
#include "tst_rules_device_delivery_e2e.moc"
