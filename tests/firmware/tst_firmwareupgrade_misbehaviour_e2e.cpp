// The upgrade's sound behaviour where boot loaders and files misbehave, end to
// end through the window: partial accepts, counts beyond the packet, short
// replies, an empty file, a refused finish, and the boot loader's own request.

#include "upgrade_fixture.h"

class TestFirmwareUpgradeMisbehaviour : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void acceptedCount_data();
    void acceptedCount();
    void shortReply_data();
    void shortReply();
    void emptyFileIsRefused();
    void refusedFinish();
    void imageRequestedByBootLoader();

private:
    UpgradeFixture f;
};

void TestFirmwareUpgradeMisbehaviour::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TestFirmwareUpgradeMisbehaviour::cleanup()
{
    f.tearDown();
}

// Whatever count the boot loader reports, the image ends up whole, nothing is
// read beyond it, and the bar stays below 100 until the finish is accepted.
void TestFirmwareUpgradeMisbehaviour::acceptedCount_data()
{
    QTest::addColumn<int>("acceptAtMost");
    QTest::addColumn<qint64>("reported");
    QTest::addColumn<QString>("packets");
    QTest::addColumn<QString>("bar"); // the share of the image accepted

    QTest::newRow("128 of 256 accepted")
            << 128 << qint64(-1) << "0+256 128+256 256+256 384+216 512+88"
            << "21 42 64 85 99 100";
    QTest::newRow("100 of 256 accepted")
            << 100 << qint64(-1) << "0+256 100+256 200+256 300+256 400+200 500+100"
            << "16 33 50 66 83 99 100";
    QTest::newRow("1000 reported") << -1 << qint64(1000) << "0+256 256+256 512+88"
                                   << "42 85 99 100";
}

void TestFirmwareUpgradeMisbehaviour::acceptedCount()
{
    QFETCH(int, acceptAtMost);
    QFETCH(qint64, reported);
    QFETCH(QString, packets);
    QFETCH(QString, bar);

    f.boot->setAcceptAtMost(acceptAtMost);
    f.boot->setReportAccepted(reported);
    const QByteArray image = UpgradeFixture::randomImage(600);
    QVERIFY(f.connect(1));
    f.choose(f.writeImage(image));
    f.clickStart();
    QTRY_COMPARE_WITH_TIMEOUT(f.boot->restarts(), 1, 20000);

    bool addressesOk = false;
    QCOMPARE(packetList(*f.boot, &addressesOk), packets);
    QVERIFY(addressesOk);
    QVERIFY(f.boot->complete());
    QCOMPARE(f.boot->image(), image);
    QCOMPARE(f.boot->finishStatuses(), QList<quint8>{0});
    QCOMPARE(f.boxes->texts, QStringList());
    QCOMPARE(joined(f.barValues), bar);
}

void TestFirmwareUpgradeMisbehaviour::shortReply_data()
{
    QTest::addColumn<int>("sub");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("subs");
    QTest::addColumn<QString>("text");

    QTest::newRow("header reply of 3 bytes") << 2 << withCrc("01FE02") << "1 2"
                                             << "固件升级失败，设备对固件头的应答过短";
    QTest::newRow("data reply of 3 bytes") << 3 << withCrc("01FE03") << "1 2 3"
                                           << "固件升级失败，设备对偏移 0 处数据包的应答过短";
    // The finish reply's status is read only when it has one.
    QTest::newRow("finish reply of 3 bytes") << 4 << withCrc("01FE04") << "1 2 3 4 6"
                                             << "";
}

// A reply too short for what its step reads is a refusal: the upgrade ends
// with the step named, nothing further goes to the boot loader, and the
// report poll circulates again. A finish reply without a status ends in
// success (no text): the restart goes, and the bar reaches 100.
void TestFirmwareUpgradeMisbehaviour::shortReply()
{
    QFETCH(int, sub);
    QFETCH(QByteArray, reply);
    QFETCH(QString, subs);
    QFETCH(QString, text);

    f.boot->setShortReply(sub, 0);
    QVERIFY(f.connect(1));
    f.choose(f.writeImage(UpgradeFixture::randomImage(100)));
    f.clickStart();
    const bool success = text.isEmpty();
    if (success) {
        QTRY_VERIFY_WITH_TIMEOUT(f.boot->restarts() == 1 || !f.boxes->texts.isEmpty(), 20000);
        QCOMPARE(f.boxes->texts, QStringList());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(f.boxes->texts.size(), 1, 20000);
        QCOMPARE(f.boxes->texts.first(), text);
        QVERIFY(f.workspace->logLines().contains(QStringLiteral("[ERROR] ") + text));
    }
    QVERIFY(f.settleAfter(reply));
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.firmwareSubs(), subs);
    QCOMPARE(f.boot->restarts(), success ? 1 : 0);
    QCOMPARE(f.boxes->texts.size(), success ? 0 : 1);
    if (success)
        QCOMPARE(f.bar()->value(), 100);
    else
        QVERIFY(f.barValues.isEmpty() || f.barValues.last() <= 99);
    QCOMPARE(f.sim->receivedWith(0x41).last().bytes.toHex(' '), withCrc("0141").toHex(' '));
}

// Found before the enter-boot command: the converter stays in its firmware.
void TestFirmwareUpgradeMisbehaviour::emptyFileIsRefused()
{
    const QString path = f.writeImage(QByteArray(), QStringLiteral("empty.bin"));
    QVERIFY(f.connect(1));
    f.choose(path);
    f.clickStart();
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes->texts.size(), 1, 20000);
    QVERIFY2(f.boxes->texts.first().contains(path), qPrintable(f.boxes->texts.first()));
    QVERIFY(f.workspace->logLines().contains(
            QStringLiteral("[ERROR] 固件文件为空，未开始升级：%1").arg(path)));
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.firmwareSubs(), QString());
    QVERIFY(!f.boot->inBoot());
    QVERIFY(f.barValues.isEmpty());
}

void TestFirmwareUpgradeMisbehaviour::refusedFinish()
{
    f.boot->setFinishStatus(7);
    QVERIFY(f.connect(5));
    f.choose(f.writeImage(UpgradeFixture::randomImage(300)));
    f.clickStart();
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes->texts.size(), 1, 20000);
    QVERIFY2(f.boxes->texts.first().contains(QLatin1String("7")),
             qPrintable(f.boxes->texts.first()));
    QVERIFY(f.workspace->logLines().contains(
            QStringLiteral("[ERROR] 固件升级失败，设备返回状态 7")));

    // No restart, no 100 %, and the poll circulates again.
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.firmwareSubs(), QStringLiteral("1 2 3 3 4"));
    QCOMPARE(f.boot->restarts(), 0);
    QCOMPARE(joined(f.barValues), QStringLiteral("85 99"));
    QCOMPARE(f.sim->receivedWith(0x41).last().bytes.toHex(' '), withCrc("0541").toHex(' '));
}

// The boot loader asks on its own while the poll of station 7 circulates: the
// upgrade runs with station 1, the connection bar keeps 7, and afterwards only
// the poll of station 1 circulates.
void TestFirmwareUpgradeMisbehaviour::imageRequestedByBootLoader()
{
    const QByteArray image = UpgradeFixture::randomImage(600);
    QVERIFY(f.connect(7));
    f.choose(f.writeImage(image));
    f.boot->requestImage(1);
    QTRY_COMPARE_WITH_TIMEOUT(f.boot->restarts(), 1, 30000);

    QCOMPARE(f.firmwareSubs(), QStringLiteral("2 3 3 3 4 6"));
    for (const ConverterSim::Frame &frame : f.sim->receivedWith(0xFE))
        QCOMPARE(int(quint8(frame.bytes.at(0))), 1);
    QCOMPARE(f.boot->image(), image);
    QCOMPARE(f.w<QSpinBox>("sb_SlaveId")->value(), 7);

    const int before = f.sim->receivedWith(0x41).size();
    QVERIFY(f.passPolls(6));
    const QList<ConverterSim::Frame> polls = f.sim->receivedWith(0x41);
    for (int i = before + 1; i < polls.size(); ++i)
        QCOMPARE(polls.at(i).bytes.toHex(' '), withCrc("0141").toHex(' '));
}

QTEST_MAIN(TestFirmwareUpgradeMisbehaviour)
#include "tst_firmwareupgrade_misbehaviour_e2e.moc"
