// A boot loader that falls silent or answers short ends the upgrade visibly,
// end to end through the window: every step left unanswered past its reply
// time-out, and replies too short for what their step reads.

#include "upgrade_fixture.h"

class TestFirmwareReplyFailures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failure_data();
    void failure();

private:
    UpgradeFixture f;
};

namespace {

// Short enough that no row waits long, long enough that a boot loader that
// answers is never taken for a silent one.
constexpr int kTestTimeoutMs = 2000;

} // namespace

void TestFirmwareReplyFailures::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
    f.transfer().setTimeouts({kTestTimeoutMs, kTestTimeoutMs, kTestTimeoutMs, kTestTimeoutMs});
}

void TestFirmwareReplyFailures::cleanup()
{
    f.tearDown();
}

void TestFirmwareReplyFailures::failure_data()
{
    QTest::addColumn<bool>("upgradeFirst"); // a successful upgrade before this one
    QTest::addColumn<int>("silentSub");
    QTest::addColumn<int>("silentAfter");
    QTest::addColumn<int>("shortSub");
    QTest::addColumn<int>("shortKeeps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("subs");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QByteArray>("late"); // the awaited reply, after the failure

    QTest::newRow("enter boot unanswered")
            << false << 1 << 0 << -1 << 0 << "固件升级失败，设备无应答（进入Boot命令）"
            << "1"
            << "" << withCrc("01FE0100");
    // The bar leaves the 100 of the last upgrade before anything is sent.
    QTest::newRow("enter boot unanswered after a successful upgrade")
            << true << 1 << 1 << -1 << 0 << "固件升级失败，设备无应答（进入Boot命令）"
            << "1 2 3 3 3 4 6 1"
            << "42 85 99 100 0" << withCrc("01FE0100");
    QTest::newRow("header unanswered")
            << false << 2 << 0 << -1 << 0 << "固件升级失败，设备无应答（固件头）"
            << "1 2"
            << "" << withCrc("01FE0200");
    QTest::newRow("silent after two data packets")
            << false << 3 << 2 << -1 << 0 << "固件升级失败，设备无应答（偏移 512）"
            << "1 2 3 3 3"
            << "42 85" << withCrc("01FE030058000000");
    QTest::newRow("finish unanswered")
            << false << 4 << 0 << -1 << 0 << "固件升级失败，设备无应答（升级结束命令）"
            << "1 2 3 3 3 4"
            << "42 85 99" << withCrc("01FE0400");
    QTest::newRow("header reply without its status")
            << false << -1 << 0 << 2 << 0 << "固件升级失败，设备对固件头的应答过短"
            << "1 2"
            << "" << withCrc("01FE0200");
    QTest::newRow("data reply without its accepted count")
            << false << -1 << 0 << 3 << 1 << "固件升级失败，设备对偏移 0 处数据包的应答过短"
            << "1 2 3"
            << "" << withCrc("01FE030000010000");
}

// The warning box and the ERROR line name the step, the bar stays below 100,
// the image is let go, the report poll circulates again, and the reply the
// step was waiting for, arriving after all, starts nothing.
void TestFirmwareReplyFailures::failure()
{
    QFETCH(bool, upgradeFirst);
    QFETCH(int, silentSub);
    QFETCH(int, silentAfter);
    QFETCH(int, shortSub);
    QFETCH(int, shortKeeps);
    QFETCH(QString, text);
    QFETCH(QString, subs);
    QFETCH(QString, bar);
    QFETCH(QByteArray, late);

    f.boot->setSilent(silentSub, silentAfter);
    f.boot->setShortReply(shortSub, shortKeeps);
    QVERIFY(f.connect(3));
    f.choose(f.writeImage(UpgradeFixture::randomImage(600)));
    if (upgradeFirst) {
        f.clickStart();
        QTRY_COMPARE_WITH_TIMEOUT(f.boot->restarts(), 1, 30000);
        QCOMPARE(f.bar()->value(), 100);
        QVERIFY(f.passPolls(1));
    }
    f.clickStart();

    QTRY_COMPARE_WITH_TIMEOUT(f.boxes->texts.size(), 1, 30000);
    QCOMPARE(f.boxes->titles, QStringList{QStringLiteral("固件升级")});
    QCOMPARE(f.boxes->texts.first(), text);
    QVERIFY2(f.workspace->logLines().contains(QStringLiteral("[ERROR] ") + text),
             qPrintable(f.workspace->logLines().join('\n')));
    QVERIFY(!f.transfer().holdsImage());

    // The polls that follow the failure (the first may have left before it).
    const int pollsAtBox = f.sim->receivedWith(0x41).size();
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->receivedWith(0x41).size() >= pollsAtBox + 3, 20000);
    const QByteArray poll = makeDeviceFrame(3, 0x41);
    const QList<ConverterSim::Frame> polls = f.sim->receivedWith(0x41);
    for (int i = pollsAtBox + 1; i < polls.size(); ++i)
        QCOMPARE(polls.at(i).bytes.toHex(' '), poll.toHex(' '));

    // The late reply is taken in; anything it started would leave before the
    // second poll after it.
    f.sim->writeRaw(late);
    QVERIFY(f.seenReceived(late));
    QVERIFY(f.passPolls(2));

    QCOMPARE(f.firmwareSubs(), subs);
    QCOMPARE(f.boot->restarts(), upgradeFirst ? 1 : 0);
    QCOMPARE(joined(f.barValues), bar);
    QVERIFY(f.bar()->value() < 100);
    QCOMPARE(f.boxes->texts.size(), 1);
    QVERIFY(!f.transfer().holdsImage());
}

QTEST_MAIN(TestFirmwareReplyFailures)
#include "tst_firmwarereplyfailures_e2e.moc"
