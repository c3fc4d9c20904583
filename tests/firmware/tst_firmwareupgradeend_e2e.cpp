// How an upgrade ends, end to end through the window: closing the connection
// ends it at once and leaves none of its packets for the next connection, the
// restart of a finished one included; each step's reply timer runs its
// time-out plus the receive gap on a precise timer; a time-out while the
// awaited reply's chunk still comes in waits for that chunk; a late reply
// inside its time-out is taken and one past it is refused; a packet held in
// the queue times out from its queuing and again from its write; the bar
// starts again from 0 when the boot loader asks anew. A request whose chunk a
// close ends answers nothing; a line that never falls silent still ends the
// wait; the image pressed is the one sent whichever reply starts the transfer.

#include "upgrade_fixture.h"

class TestFirmwareUpgradeEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void closing_data();
    void closing();
    void closingAfterTheFinish_data();
    void closingAfterTheFinish();
    void replyTimer_data();
    void replyTimer();
    void timeoutDuringAChunk_data();
    void timeoutDuringAChunk();
    void timeouts_data();
    void timeouts();
    void imageRequestTakesTheWaitingPacketOut();
    void imageRequestAfterAFinishedUpgradeResetsTheBar();
    void imageRequestAroundAClose_data();
    void imageRequestAroundAClose();
    void busyLineEndsTheWait();
    void imageRequestAnswersTheEnterBoot_data();
    void imageRequestAnswersTheEnterBoot();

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
    QTest::addColumn<QString>("bars"); // what the bar has shown, in order
    QTest::addColumn<bool>("timedOut"); // the step's time-out waits for that chunk

    // Nothing was accepted: the bar stays at the 0 the press gave it.
    QTest::newRow("close during enter boot") << 0 << 600 << "" << false;
    // The close comes while the link gathers the third data reply: that reply
    // answers nothing, and the packet at offset 768 it would ask for must not
    // wait for the next connection.
    QTest::newRow("close inside a data packet's receive gap") << 3 << 1024 << "25 50" << false;
    // The close, not the time-out, ends it.
    QTest::newRow("close while the time-out waits for the chunk") << 3 << 1024 << "25 50" << true;
}

// The upgrade ends at once through the one failure path (the box and the
// ERROR line say the connection was closed, the image is let go, nothing is
// awaited), and after reconnecting only the report poll leaves.
void TestFirmwareUpgradeEnd::closing()
{
    QFETCH(int, closeAtDataReply);
    QFETCH(int, size);
    QFETCH(QString, bars);
    QFETCH(bool, timedOut);

    QVERIFY(f.connect(3));
    f.choose(f.writeImage(UpgradeFixture::randomImage(size)));
    // The press emptied the queue: the chunk begun after the bar's k-th value
    // holds the (k+1)-th data reply. The 1 ms watch falls due before the
    // receive gap, started later and longer, however late both fire (due
    // timers fire in the order they fall due): the close comes before that
    // chunk can end.
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (f.barValues.size() != closeAtDataReply - 1 || f.link().chunkAgeMs() < 0)
            return;
        if (timedOut) {
            // As when the single-shot timer fires: it is not running any more.
            f.replyTimer()->stop();
            WidgetTestAccess::firmwareReplyTimedOut(*f.window);
        }
        disconnectIfOpen(*f.window);
    });
    f.clickStart();
    if (closeAtDataReply > 0) {
        watch.start(1);
        QTRY_VERIFY_WITH_TIMEOUT(!isConnected(*f.window), 20000);
        watch.stop();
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
    // The shares accepted before the close, none after it.
    QCOMPARE(joined(f.barValues), bars);
    QCOMPARE(f.bar()->value(), f.barValues.isEmpty() ? 0 : f.barValues.last());
}

void TestFirmwareUpgradeEnd::closingAfterTheFinish_data()
{
    QTest::addColumn<bool>("restartHeld"); // the link paused from the finish packet's write on

    QTest::newRow("restart still queued") << true;
    QTest::newRow("restart sent") << false;
}

// An upgrade whose finish was accepted, closed before or after its restart
// packet left. One still queued is dropped with the rest of the channel's
// packets, and the user is told that the converter was not restarted; after
// reconnecting only the report poll leaves.
void TestFirmwareUpgradeEnd::closingAfterTheFinish()
{
    QFETCH(bool, restartHeld);

    QVERIFY(f.connect(3));
    f.choose(f.writeImage(UpgradeFixture::randomImage(300)));
    if (restartHeld)
        QObject::connect(
                &f.link(), &Serial::frameWritten, f.window.get(), [this](const QByteArray &frame) {
                    if (frame.size() > 2 && quint8(frame.at(1)) == 0xFE && frame.at(2) == 4)
                        f.link().setPaused(true);
                });
    f.clickStart();
    QTRY_COMPARE_WITH_TIMEOUT(f.bar()->value(), 100, 20000);
    if (restartHeld)
        QCOMPARE(f.queuedFirmwareFrames(), 1);
    else
        QTRY_COMPARE_WITH_TIMEOUT(f.boot->restarts(), 1, 20000);
    disconnectIfOpen(*f.window);
    QCOMPARE(f.queuedFirmwareFrames(), 0);

    const int firmwareBefore = f.sim->receivedWith(0xFE).size();
    QVERIFY(f.connect(3));
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.sim->receivedWith(0xFE).size(), firmwareBefore);
    QCOMPARE(f.boot->restarts(), restartHeld ? 0 : 1);
    const QString text =
            QStringLiteral("固件已下载，但连接已断开，重启命令未发出，设备可能仍停在Boot中");
    QCOMPARE(f.boxes->texts, restartHeld ? QStringList{text} : QStringList());
    QCOMPARE(f.workspace->logLines().contains(QStringLiteral("[ERROR] ") + text), restartHeld);
    QCOMPARE(f.bar()->value(), 100);
    // The restart's TX line is written as it leaves: a dropped one has none.
    const QString txLine = QStringLiteral("TX (重启进Boot) %1").arg(hexDump(restartPacket(3)));
    QCOMPARE(f.rawLogLines().count(txLine), restartHeld ? 0 : 1);
}

// Each step's reply timer, as its packet is on the wire: the step's shipped
// time-out plus the link's receive gap (within which a reply that reached the
// port in time is still handed on), on a precise timer (a coarse one may fire
// 5 % early). The boot loader does not answer that step.
void TestFirmwareUpgradeEnd::replyTimer_data()
{
    QTest::addColumn<int>("sub");
    QTest::addColumn<int>("timeoutMs");

    QTest::newRow("enter boot") << 1 << 10000;
    QTest::newRow("header") << 2 << 15000;
    QTest::newRow("data") << 3 << 5000;
    QTest::newRow("finish") << 4 << 5000;
}

void TestFirmwareUpgradeEnd::replyTimer()
{
    QFETCH(int, sub);
    QFETCH(int, timeoutMs);

    f.boot->setSilent(sub, 0);
    QVERIFY(f.connect(1));
    f.choose(f.writeImage(UpgradeFixture::randomImage(100)));
    f.clickStart();
    QTRY_VERIFY_WITH_TIMEOUT(f.firmwareSubs().endsWith(QString::number(sub)), 20000);
    QCOMPARE(f.transfer().awaitedSub(), sub);
    QTimer *timer = f.replyTimer();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), timeoutMs + Serial::kRecvGapMs);
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
}

namespace {

enum ChunkHolds { AwaitedReply, OtherReply };

} // namespace

// The first data packet's reply time-out runs out while the link still
// gathers a chunk (the reply timer is stopped as the packet leaves and its
// handler run the moment the chunk's first bytes are in). A chunk that began
// within the time-out is read first: the reply in it is taken; without it the
// step fails once the chunk has been read. A chunk that began after the
// time-out does not hold the reply.
void TestFirmwareUpgradeEnd::timeoutDuringAChunk_data()
{
    QTest::addColumn<int>("dataTimeoutMs");
    QTest::addColumn<int>("holds");
    QTest::addColumn<QString>("text"); // empty: the upgrade succeeds
    QTest::addColumn<QString>("subs");

    QTest::newRow("the reply began inside the time-out") << 5000 << int(AwaitedReply) << ""
                                                         << "1 2 3 3 3 4 6";
    QTest::newRow("a chunk without the reply")
            << 5000 << int(OtherReply) << "固件升级失败，设备无应答（偏移 0）"
            << "1 2 3";
    QTest::newRow("the reply began after the time-out")
            << 0 << int(AwaitedReply) << "固件升级失败，设备无应答（偏移 0）"
            << "1 2 3";
}

void TestFirmwareUpgradeEnd::timeoutDuringAChunk()
{
    QFETCH(int, dataTimeoutMs);
    QFETCH(int, holds);
    QFETCH(QString, text);
    QFETCH(QString, subs);

    f.transfer().setTimeouts({10000, 15000, dataTimeoutMs, 5000});
    if (holds == OtherReply)
        f.boot->setSilent(3, 0);
    const QByteArray image = UpgradeFixture::randomImage(600);
    QVERIFY(f.connect(1));
    f.choose(f.writeImage(image));

    // The data step's time-out is the watch's alone: the reply timer is
    // stopped as the packet leaves, so that it cannot run out before the
    // reply's chunk begins (a reply that the load holds back would find the
    // step over). The watch runs every 1 ms and falls due before the link's
    // receive gap, started later and longer, can end the chunk.
    bool ranOut = false;
    bool firstData = true;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (ranOut || f.transfer().awaitedSub() != 3 || f.replyTimer()->isActive()
            || f.link().chunkAgeMs() < 0)
            return;
        ranOut = true;
        WidgetTestAccess::firmwareReplyTimedOut(*f.window);
    });
    watch.start(1);
    f.clickStart();
    // Connected after the window's own slot, made at the press.
    QObject::connect(&f.link(), &Serial::frameWritten, &watch, [&](const QByteArray &frame) {
        if (firstData && frame.size() > 2 && quint8(frame.at(1)) == 0xFE && frame.at(2) == 3) {
            firstData = false;
            f.replyTimer()->stop();
        }
    });
    if (holds == OtherReply) {
        QTRY_COMPARE_WITH_TIMEOUT(f.boot->dataPackets().size(), 1, 20000);
        f.sim->writeRaw(withCrc("01FE0200"));
    }

    if (text.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(f.boot->restarts() == 1 || !f.boxes->texts.isEmpty(), 20000);
        QVERIFY(ranOut);
        QCOMPARE(f.boxes->texts, QStringList());
        QCOMPARE(f.boot->image(), image);
        QCOMPARE(f.firmwareSubs(), subs);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes->texts.size(), 1, 20000);
    QVERIFY(ranOut);
    QCOMPARE(f.boxes->texts.first(), text);
    QVERIFY(f.workspace->logLines().contains(QStringLiteral("[ERROR] ") + text));
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.firmwareSubs(), subs);
    QCOMPARE(f.boot->restarts(), 0);
}

// End to end with the boot loader's own delays (the reply timer's interval is
// checked exactly in replyTimer). The simulator answers its own gap (20 ms)
// after the request. A reply that must be taken comes seconds inside its
// time-out, so that no load makes it late; one that must be refused comes
// past it, and load only makes it later. "Late" replies come 1.4 s after
// their request, far later than a prompt answer, 3.6 s inside a 5 s time-out;
// "just past" reaches the port 60 ms after a 1.9 s time-out. A packet held in
// the queue is held for 2 s of its 3 s, then written at once, and its reply
// comes 1.3 s after its write: 300 ms past the time-out counted from the
// queuing, 1.7 s inside the one counted from the write.
void TestFirmwareUpgradeEnd::timeouts_data()
{
    QTest::addColumn<int>("timeoutMs"); // every step's
    QTest::addColumn<int>("delayMs"); // the boot loader's, after its gap
    QTest::addColumn<int>("delaySub"); // -1: every reply
    QTest::addColumn<int>("holdMs"); // queue held from the start: -1 not, 0 until the failure
    QTest::addColumn<QString>("text"); // empty: the upgrade succeeds
    QTest::addColumn<QString>("subs");

    QTest::newRow("every reply late, inside its time-out") << 5000 << 1400 << -1 << -1 << ""
                                                           << "1 2 3 3 3 4 6";
    QTest::newRow("header reply just past its time-out")
            << 1900 << 1900 + 40 << 2 << -1 << "固件升级失败，设备无应答（固件头）"
            << "1 2";
    QTest::newRow("enter boot held in the queue past its time-out")
            << 1500 << 0 << -1 << 0 << "固件升级失败，设备无应答（进入Boot命令）"
            << "";
    QTest::newRow("enter boot held, then answered within its time-out of the write")
            << 3000 << 1300 << 1 << 2000 << ""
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
    // Released by a timer started after the reply timer, and shorter: it falls
    // due first however late both fire. The link's send turn then comes at
    // once, not on a tick that load may push past the queuing's time-out.
    if (holdMs > 0)
        QTimer::singleShot(holdMs, Qt::PreciseTimer, f.window.get(), [this] {
            f.link().setPaused(false);
            f.link().slot_of_timer_send();
        });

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

void TestFirmwareUpgradeEnd::imageRequestAroundAClose_data()
{
    QTest::addColumn<bool>("closes");

    QTest::newRow("read 30 ms before a close, then a reopen") << true;
    QTest::newRow("while connected") << false;
}

// The boot loader's image request reaches the port: while connected it
// starts an upgrade; read 30 ms before a close (its chunk not ended yet) it
// is shown in the raw log, answers nothing, and the next connection sends
// only report polls.
void TestFirmwareUpgradeEnd::imageRequestAroundAClose()
{
    QFETCH(bool, closes);

    const QByteArray request = withCrc("01FE0500");
    QVERIFY(f.connect(3));
    f.choose(f.writeImage(UpgradeFixture::randomImage(600)));
    if (!closes) {
        f.boot->requestImage(1);
        QTRY_COMPARE_WITH_TIMEOUT(f.boot->headerPackets().size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(f.boot->restarts(), 1, 20000);
        return;
    }
    // Only the request makes a chunk. The watch falls due before the receive
    // gap can end it, as in closing().
    f.sim->changeFaults([](ConverterSim::Faults &faults) { faults.silent = true; });
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (f.link().chunkAgeMs() >= 30)
            disconnectIfOpen(*f.window);
    });
    watch.start(1);
    f.sim->writeRaw(request);
    QTRY_VERIFY_WITH_TIMEOUT(!isConnected(*f.window), 20000);
    watch.stop();
    QVERIFY(f.seenReceived(request));
    QVERIFY(!f.transfer().holdsImage());
    QCOMPARE(f.queuedFirmwareFrames(), 0);

    QVERIFY(f.connect(3));
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.firmwareSubs(), QString());
    QCOMPARE(f.boxes->texts, QStringList());
}

// The data step's reply never comes while the simulator's own thread writes a
// frame onto the line every 10 ms from the moment the data packet left.
// Whether the window reads that as one chunk is the scheduler's: the
// simulator's thread, the pty relay and the window's loop may each pause for
// more than the receive gap. So both ends a user can meet are taken: the chunk
// never ends, the time-out waits for it once (one more data time-out) and the
// step fails on a line that never fell silent; or a gap ends the chunk and the
// step fails unanswered, at the time-out or at that chunk's end. Either way one
// box, within the data wait plus one more time-out (the reply timer's
// intervals), nothing awaited after it, and a new connection polls.
void TestFirmwareUpgradeEnd::busyLineEndsTheWait()
{
    f.transfer().setTimeouts({10000, 15000, 1000, 5000});
    f.boot->setSilent(3, 0);
    QVERIFY(f.connect(1));
    f.choose(f.writeImage(UpgradeFixture::randomImage(600)));
    f.clickStart();

    int waitAtWrite = 0; // the reply timer's interval as the data packet left
    QList<int> afterFiring; // what each firing left running, -1: nothing
    QObject guard; // goes first, with the connections to the locals
    // Connected after the window's own slots, made at the press.
    QObject::connect(&f.link(), &Serial::frameWritten, &guard, [&](const QByteArray &frame) {
        if (waitAtWrite != 0 || frame.size() < 3 || quint8(frame.at(1)) != 0xFE || frame.at(2) != 3)
            return;
        waitAtWrite = f.replyTimer()->isActive() ? f.replyTimer()->interval() : -1;
        // A coil write's reply: changes nothing where it is taken.
        f.sim->startStream(withCrc("01050000FF00"), 10);
    });
    QObject::connect(f.replyTimer(), &QTimer::timeout, &guard, [&] {
        afterFiring << (f.replyTimer()->isActive() ? f.replyTimer()->interval() : -1);
    });

    QTRY_COMPARE_WITH_TIMEOUT(f.boxes->texts.size(), 1, 20000);
    f.sim->stopStream();
    QCOMPARE(waitAtWrite, 1000 + Serial::kRecvGapMs);
    const QString unanswered = QStringLiteral("固件升级失败，设备无应答（偏移 0）");
    const QString text = f.boxes->texts.first();
    if (text == unanswered + QStringLiteral("，线路一直未静默")) {
        QCOMPARE(afterFiring, (QList<int>{1000, -1}));
    } else {
        QCOMPARE(text, unanswered);
        // Found no chunk, or the chunk it waited for ended without the reply.
        QVERIFY2(afterFiring == QList<int>{-1} || afterFiring == QList<int>{1000},
                 qPrintable(joined(afterFiring)));
    }
    QVERIFY(f.workspace->logLines().contains(QStringLiteral("[ERROR] ") + text));
    QVERIFY(!f.transfer().running());
    QVERIFY(!f.replyTimer()->isActive());
    QCOMPARE(f.queuedFirmwareFrames(), 0);
    const QList<int> firings = afterFiring;

    disconnectIfOpen(*f.window);
    QVERIFY(f.connect(1));
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.firmwareSubs(), QStringLiteral("1 2 3"));
    QCOMPARE(f.boxes->texts.size(), 1);
    QCOMPARE(joined(afterFiring), joined(firings));
}

namespace {

enum FileAfterPress { Replaced, Deleted, Emptied };

} // namespace

void TestFirmwareUpgradeEnd::imageRequestAnswersTheEnterBoot_data()
{
    QTest::addColumn<int>("file");

    QTest::newRow("file replaced") << int(Replaced);
    QTest::newRow("file deleted") << int(Deleted);
    QTest::newRow("file emptied") << int(Emptied);
}

// The boot loader answers the enter-boot command with an image request of its
// own, after the file has changed: the image pressed is the image sent.
void TestFirmwareUpgradeEnd::imageRequestAnswersTheEnterBoot()
{
    QFETCH(int, file);

    const QByteArray image = UpgradeFixture::randomImage(600);
    f.boot->setSilent(1, 0);
    QVERIFY(f.connect(1));
    const QString path = f.writeImage(image);
    f.choose(path);
    f.clickStart();
    QTRY_COMPARE_WITH_TIMEOUT(f.boot->enterCommands().size(), 1, 20000);
    if (file == Replaced)
        QVERIFY(!f.writeImage(UpgradeFixture::randomImage(700)).isEmpty());
    else if (file == Deleted)
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(!f.writeImage(QByteArray()).isEmpty());
    f.boot->requestImage(1);

    QTRY_VERIFY_WITH_TIMEOUT(f.boot->restarts() == 1 || !f.boxes->texts.isEmpty(), 30000);
    QCOMPARE(f.boxes->texts, QStringList());
    QCOMPARE(f.boot->headerSize(), quint32(image.size()));
    QCOMPARE(f.boot->image(), image);
    QCOMPARE(f.firmwareSubs(), QStringLiteral("1 2 3 3 3 4 6"));
}

QTEST_MAIN(TestFirmwareUpgradeEnd)
#include "tst_firmwareupgradeend_e2e.moc"
