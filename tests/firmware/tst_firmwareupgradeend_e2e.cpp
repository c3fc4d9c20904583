// How an upgrade ends, end to end through the window: closing the connection
// ends it at once and leaves none of its packets for the next connection; a
// reply just inside its step's time-out is taken and one just past it is
// refused; a packet held in the queue times out from its queuing and again
// from its write; the bar starts again from 0 when the boot loader asks anew.

#include "upgrade_fixture.h"

class TestFirmwareUpgradeEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void closing_data();
    void closing();
    void timeouts_data();
    void timeouts();
    void imageRequestTakesTheWaitingPacketOut();
    void imageRequestAfterAFinishedUpgradeResetsTheBar();

private:
    UpgradeFixture f;
};

namespace {

const QString kClosedText = QStringLiteral("固件升级失败，连接已断开");

} // namespace

void TestFirmwareUpgradeEnd::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TestFirmwareUpgradeEnd::cleanup()
{
    f.tearDown();
}

void TestFirmwareUpgradeEnd::closing_data()
{
    QTest::addColumn<int>("closeAtDataReply"); // 0: with the enter-boot command still queued
    QTest::addColumn<int>("size");

    QTest::newRow("close during enter boot") << 0 << 600;
    // The third data reply is taken in once its receive gap has passed, with
    // the port closed: the packet at offset 768 it asks for must not wait for
    // the next connection.
    QTest::newRow("close inside a data packet's receive gap") << 3 << 1024;
}

// The upgrade ends at once through the one failure path (the box and the
// ERROR line say the connection was closed, the image is let go, nothing is
// awaited), and after reconnecting only the report poll leaves.
void TestFirmwareUpgradeEnd::closing()
{
    QFETCH(int, closeAtDataReply);
    QFETCH(int, size);

    QVERIFY(f.connect(3));
    f.choose(f.writeImage(UpgradeFixture::randomImage(size)));
    int dataReplies = 0;
    QObject::connect(f.sim.get(), &ConverterSim::bytesSent, f.window.get(),
                     [&dataReplies](const QByteArray &bytes) {
                         if (bytes.size() > 2 && quint8(bytes.at(1)) == 0xFE && bytes.at(2) == 3)
                             ++dataReplies;
                     });
    f.clickStart();
    if (closeAtDataReply > 0) {
        QTRY_VERIFY_WITH_TIMEOUT(dataReplies >= closeAtDataReply, 20000);
        // The window has read the reply and waits for the end of its chunk.
        QTRY_VERIFY_WITH_TIMEOUT(f.receiveGap()->isActive(), 20000);
    }
    disconnectIfOpen(*f.window);

    QTRY_COMPARE_WITH_TIMEOUT(f.boxes->texts.size(), 1, 20000);
    QCOMPARE(f.boxes->texts.first(), kClosedText);
    QVERIFY2(f.workspace->logLines().contains(QStringLiteral("[ERROR] ") + kClosedText),
             qPrintable(f.workspace->logLines().join('\n')));
    QVERIFY(!f.transfer().holdsImage());
    QCOMPARE(f.transfer().awaitedSub(), -1);
    QCOMPARE(f.queuedFirmwareFrames(), 0);

    const int firmwareBefore = f.sim->receivedWith(0xFE).size();
    const int pollsBefore = f.sim->receivedWith(0x41).size();
    QVERIFY(f.connect(3));
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.sim->receivedWith(0xFE).size(), firmwareBefore);
    const QList<ConverterSim::Frame> polls = f.sim->receivedWith(0x41);
    for (int i = pollsBefore; i < polls.size(); ++i)
        QCOMPARE(polls.at(i).bytes.toHex(' '), withCrc("0341").toHex(' '));
    QCOMPARE(f.boot->restarts(), 0);
    QCOMPARE(f.boxes->texts.size(), 1);
    QVERIFY(f.bar()->value() < 100);
}

// Margins. The link hands a reply on a receive gap (100 ms) after its last
// byte, and the simulator answers its own gap (20 ms) after the request. A
// reply "just inside" reaches the port 75 ms before the time-out: handled 25 ms
// after it, so it is refused when the gap is not allowed for, while a reply 75
// ms late (a busy machine) is still taken. A time-out of 1900 ms makes the
// timer's interval 2000 ms, which a coarse timer moves onto a 500 ms boundary
// by up to 100 ms, early on four runs in ten: over the six replies of an
// upgrade a coarse timer refuses one in nine runs out of ten. "Just past"
// reaches the port 60 ms after the time-out. A packet held in the queue is
// held for 1000 ms of its 1500 ms (plus at most one 300 ms send tick), and its
// reply comes 800 ms after its write: 500 ms past the time-out counted from
// the queuing, 700 ms inside the one counted from the write.
void TestFirmwareUpgradeEnd::timeouts_data()
{
    QTest::addColumn<int>("timeoutMs"); // every step's
    QTest::addColumn<int>("delayMs"); // the boot loader's, after its gap
    QTest::addColumn<int>("delaySub"); // -1: every reply
    QTest::addColumn<int>("holdMs"); // queue held from the start: -1 not, 0 until the failure
    QTest::addColumn<QString>("text"); // empty: the upgrade succeeds
    QTest::addColumn<QString>("subs");

    QTest::newRow("every reply just inside its time-out") << 1900 << 1900 - 95 << -1 << -1 << ""
                                                          << "1 2 3 3 3 4 6";
    QTest::newRow("header reply just past its time-out")
            << 1900 << 1900 + 40 << 2 << -1 << "固件升级失败，设备无应答（固件头）"
            << "1 2";
    QTest::newRow("enter boot held in the queue past its time-out")
            << 1500 << 0 << -1 << 0 << "固件升级失败，设备无应答（进入Boot命令）"
            << "";
    QTest::newRow("enter boot held, then answered within its time-out of the write")
            << 1500 << 800 << 1 << 1000 << ""
            << "1 2 3 3 3 4 6";
}

void TestFirmwareUpgradeEnd::timeouts()
{
    QFETCH(int, timeoutMs);
    QFETCH(int, delayMs);
    QFETCH(int, delaySub);
    QFETCH(int, holdMs);
    QFETCH(QString, text);
    QFETCH(QString, subs);

    f.transfer().setTimeouts({timeoutMs, timeoutMs, timeoutMs, timeoutMs});
    f.boot->setReplyDelay(delayMs, delaySub);
    const QByteArray image = UpgradeFixture::randomImage(600);
    QVERIFY(f.connect(3));
    f.choose(f.writeImage(image));
    f.clickStart();
    // The enter-boot command is queued and has not left yet.
    if (holdMs >= 0)
        f.link().setPaused(true);
    if (holdMs > 0)
        QTimer::singleShot(holdMs, Qt::PreciseTimer, f.window.get(),
                           [this] { f.link().setPaused(false); });

    if (text.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(f.boot->restarts() == 1 || !f.boxes->texts.isEmpty(), 60000);
        QCOMPARE(f.boxes->texts, QStringList());
        QCOMPARE(f.boot->image(), image);
        QCOMPARE(f.bar()->value(), 100);
        QCOMPARE(f.firmwareSubs(), subs);
        return;
    }

    QTRY_COMPARE_WITH_TIMEOUT(f.boxes->texts.size(), 1, 30000);
    QCOMPARE(f.boxes->texts.first(), text);
    QVERIFY(f.workspace->logLines().contains(QStringLiteral("[ERROR] ") + text));
    QVERIFY(!f.transfer().holdsImage());
    QCOMPARE(f.queuedFirmwareFrames(), 0);
    f.link().setPaused(false);
    // A delayed reply arrives after all, and starts nothing.
    if (delayMs > 0)
        QVERIFY(f.seenReceived(withCrc("03FE0200")));
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.firmwareSubs(), subs);
    QCOMPARE(f.boxes->texts.size(), 1);
    QCOMPARE(f.boot->restarts(), 0);
}

// The boot loader asks for an image while the start's enter-boot command still
// waits in the held queue: the new transfer's header goes out alone.
void TestFirmwareUpgradeEnd::imageRequestTakesTheWaitingPacketOut()
{
    const QByteArray image = UpgradeFixture::randomImage(600);
    QVERIFY(f.connect(1));
    f.choose(f.writeImage(image));
    f.clickStart();
    f.link().setPaused(true);
    f.boot->requestImage(1);
    QVERIFY(f.seenReceived(withCrc("01FE0500")));
    QCOMPARE(f.queuedFirmwareFrames(), 1);
    f.link().setPaused(false);
    QTRY_COMPARE_WITH_TIMEOUT(f.boot->restarts(), 1, 20000);
    QCOMPARE(f.firmwareSubs(), QStringLiteral("2 3 3 3 4 6"));
    QCOMPARE(f.boot->image(), image);
}

// The boot loader asks for an image after an upgrade that ended at 100: the
// bar shows 0 while the new header waits for its reply.
void TestFirmwareUpgradeEnd::imageRequestAfterAFinishedUpgradeResetsTheBar()
{
    f.transfer().setTimeouts({2000, 2000, 2000, 2000});
    QVERIFY(f.connect(1));
    f.choose(f.writeImage(UpgradeFixture::randomImage(300)));
    f.clickStart();
    QTRY_COMPARE_WITH_TIMEOUT(f.boot->restarts(), 1, 20000);
    QCOMPARE(f.bar()->value(), 100);

    f.boot->setSilent(2, 0);
    f.boot->requestImage(1);
    QTRY_COMPARE_WITH_TIMEOUT(f.boot->headerPackets().size(), 2, 20000);
    QCOMPARE(f.bar()->value(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes->texts.size(), 1, 20000);
    QCOMPARE(f.boxes->texts.first(), QStringLiteral("固件升级失败，设备无应答（固件头）"));
    QCOMPARE(joined(f.barValues), QStringLiteral("85 99 100 0"));
}

QTEST_MAIN(TestFirmwareUpgradeEnd)
#include "tst_firmwareupgradeend_e2e.moc"
