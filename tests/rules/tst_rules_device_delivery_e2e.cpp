// Every configuration reply is read whole however the line delivers it, end
// to end through the window and the simulator on a pty: the report poll keeps
// running up to the press, so its answer is still on the way when the first
// request leaves and shares a received chunk with the reply, early or late.

#include "rules_device_checks.h"

class TestRulesDeviceDelivery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void verifyWhilePollAnswerOnTheWay_data();
    void verifyWhilePollAnswerOnTheWay();
    void readWithLatePollAnswer();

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
    QVERIFY2(started, qPrintable(f.dump()));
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
    f.sim->faults.function = 0x41;
    f.sim->faults.delayMs = pollDelayMs;

    for (int press = 0; press < 10; ++press) {
        pressOnPoll(Verify, 1 + press % 3);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(f.waitIdle(), qPrintable(f.dump()));
        QVERIFY2(f.pageLog().last() == QStringLiteral("回读与本地配置完全一致"),
                 qPrintable(QStringLiteral("press %1:\n").arg(press + 1) + f.dump()));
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
    f.sim->faults.function = 0x41;
    f.sim->faults.delayMs = 310;
    for (int press = 0; press < 5; ++press) {
        setRules(*f.page(), sampleRules(2).mid(1));
        f.sim->clearLog();
        pressOnPoll(Read, 1 + press % 2);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(f.waitIdle(30000), qPrintable(f.dump()));
        QVERIFY2(!f.dump().contains(QStringLiteral("操作中止")), qPrintable(f.dump()));
        QVector<RuleRecord> shown;
        QVERIFY2(CfgTabProbe::records(*f.page(), &shown), qPrintable(f.dump()));
        QVERIFY2(shown == stored,
                 qPrintable(QStringLiteral("read %1:\n").arg(press + 1) + f.dump()));
        QCOMPARE(CfgTabProbe::cfgId(*f.page()), kInnerRunCfgId);
    }
}

QTEST_MAIN(TestRulesDeviceDelivery)
#include "tst_rules_device_delivery_e2e.moc"
