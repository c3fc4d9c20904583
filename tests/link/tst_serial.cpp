#include <QtTest>

#include "link/deviceframe.h"
#include "link/serial.h"
#include "sim/convertersim.h"
#include "sim/ptypair.h"
#include "../support/rawpty.h"
#include "../support/serial_test_access.h"
#include "../support/testbytes.h"

#include <algorithm>

namespace {

const QByteArray kPoll = hexToBytes("01 41 C0 10");
const QByteArray kA = hexToBytes("01 03 00 64 00 02 85 D4");
const QByteArray kB = makeDeviceFrame(1, 0x03, hexToBytes("00 41 00 10"));

void queue(Serial &s, const QByteArray &f, bool keep)
{
    s.sendQueue(f.constData(), f.size(), keep);
}

QList<QByteArray> queued(const Serial &s)
{
    QList<QByteArray> out;
    for (const SendItem &item : s.queuedItems())
        out.append(QByteArray(reinterpret_cast<const char *>(item.data), item.len)
                   + (item.keep ? "+keep" : ""));
    return out;
}

QList<QByteArray> frames(const QList<ConverterSim::Frame> &log)
{
    QList<QByteArray> out;
    for (const auto &f : log)
        out.append(f.bytes);
    return out;
}

// The link's 300 ms send tick, to wait for ticks that must have passed.
QTimer *sendTick(Serial &s)
{
    for (QTimer *t : s.findChildren<QTimer *>()) {
        if (t->interval() == Serial::kSendTickMs)
            return t;
    }
    return nullptr;
}

// The link's 100 ms receive gap (its one single-shot timer): running while it
// holds bytes of a chunk.
QTimer *recvGap(Serial &s)
{
    for (QTimer *t : s.findChildren<QTimer *>()) {
        if (t->isSingleShot())
            return t;
    }
    return nullptr;
}

QStringList debugLines;
void collectDebug(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtDebugMsg)
        debugLines << msg;
}

} // namespace

class TestSerial : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openAndCloseResults();
    void overLengthIsCut_data();
    void overLengthIsCut();
    void replaceKeepItem();
    void removeFrames();
    void chunkEndWhileClosedKeepsQueue();

    void silentConverterGetsOneFrameEveryTick();
    void answerBringsNextFrameAfterTheGap();
    void pauseStopsSendingButNotReceiving();
    void closedPortKeepsQueueForNextOpen();
    void chunkArrivesWholeAfterReopen();
    void chunkAgeCountsFromTheFirstByte();
    void closeHandsOnTheChunkAtOnce();
    void writtenFramesAreReported();

    void portErrors_data();
    void portErrors();
    void farEndClosedLosesThePort();
    void refusedWriteLosesThePort();
    void writeFailingWhileAwaitedIsReported();
    void hungUpLine_data();
    void hungUpLine();

private:
    PtyPair *pty = nullptr;
    ConverterSim *sim = nullptr;
};

void TestSerial::init()
{
    pty = new PtyPair;
    QVERIFY2(pty->start(), qPrintable(pty->errorString()));
    sim = new ConverterSim;
    QVERIFY2(sim->open(pty->simPath()), qPrintable(sim->errorString()));
}

void TestSerial::cleanup()
{
    delete sim;
    sim = nullptr;
    delete pty;
    pty = nullptr;
}

void TestSerial::openAndCloseResults()
{
    Serial s;
    QCOMPARE(s.closePort(), -1);
    QCOMPARE(s.openPort(pty->appPath() + "-missing", 9600), -2);
    QVERIFY(!s.isOpen());
    QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
    QVERIFY(s.isOpen());
    QCOMPARE(s.openPort(pty->appPath(), 115200), -1);
    QVERIFY(s.isOpen());
    QCOMPARE(s.closePort(), 0);
    QVERIFY(!s.isOpen());
    QCOMPARE(s.closePort(), -1);
}

void TestSerial::overLengthIsCut_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("queuedLength");
    QTest::addColumn<bool>("traced");
    QTest::newRow("512 whole") << 512 << 512 << false;
    QTest::newRow("513 cut") << 513 << 512 << true;
    QTest::newRow("600 cut") << 600 << 512 << true;
}

void TestSerial::overLengthIsCut()
{
    QFETCH(int, length);
    QFETCH(int, queuedLength);
    QFETCH(bool, traced);
    Serial s;
    QByteArray data(length, 'x');
    data[0] = 'a';
    debugLines.clear();
    const QtMessageHandler old = qInstallMessageHandler(collectDebug);
    QCOMPARE(s.sendQueue(data.constData(), data.size(), false), 0);
    qInstallMessageHandler(old);
    QCOMPARE(s.queuedItems().size(), 1);
    QCOMPARE(s.queuedItems().first().len, queuedLength);
    QCOMPARE(char(s.queuedItems().first().data[0]), 'a');
    QCOMPARE(debugLines.size(), traced ? 1 : 0);
    if (traced)
        QVERIFY(debugLines.first().endsWith(QLatin1String("serial send over length")));
}

void TestSerial::replaceKeepItem()
{
    Serial s;
    queue(s, kPoll, true);
    queue(s, kA, false);
    queue(s, kPoll, true);
    queue(s, kB, false);
    const QByteArray poll7 = makeDeviceFrame(7, 0x41);
    s.replaceKeepItem(poll7.constData(), poll7.size());
    QCOMPARE(queued(s), (QList<QByteArray>{kA, kB, poll7 + "+keep"}));
    s.replaceKeepItem(nullptr, 0);
    QCOMPARE(queued(s), (QList<QByteArray>{kA, kB}));
    s.clearQueue();
    QVERIFY(s.queuedItems().isEmpty());
}

// Only the frames of the one function code go, kept ones included; a frame
// that carries that value elsewhere, and one too short for a function code,
// stay in their order.
void TestSerial::removeFrames()
{
    Serial s;
    const QByteArray fwA = makeDeviceFrame(1, 0xFE, hexToBytes("01 5A A5 C3 3C"));
    const QByteArray fwB = makeDeviceFrame(1, 0xFE, hexToBytes("04 00 00 00 00 00 00 00 00"));
    const QByteArray feInData = makeDeviceFrame(0xFE, 0x03, hexToBytes("00 FE 00 01"));
    const QByteArray oneByte = hexToBytes("FE");
    queue(s, kPoll, true);
    queue(s, fwA, false);
    queue(s, kA, false);
    queue(s, fwB, true);
    queue(s, feInData, false);
    queue(s, oneByte, false);
    queue(s, fwA, false);
    QCOMPARE(s.removeFrames(0xFE), (QList<QByteArray>{fwA, fwB, fwA}));
    QCOMPARE(queued(s), (QList<QByteArray>{kPoll + "+keep", kA, feInData, oneByte}));
}

void TestSerial::chunkEndWhileClosedKeepsQueue()
{
    // The end of a chunk must not take a frame off the queue of a closed port.
    Serial s;
    queue(s, kA, false);
    queue(s, kPoll, true);
    s.setRecvDone();
    QCOMPARE(queued(s), (QList<QByteArray>{kA, kPoll + "+keep"}));
}

void TestSerial::silentConverterGetsOneFrameEveryTick()
{
    sim->changeFaults([](ConverterSim::Faults &f) { f.silent = true; });
    Serial s;
    // Connected after the link's own slot: during the k-th tick it still counts k - 1.
    QSignalSpy ticks(sendTick(s), &QTimer::timeout);
    QList<int> ticksBefore;
    connect(&s, &Serial::frameWritten, [&] { ticksBefore << ticks.count(); });
    queue(s, kPoll, true);
    queue(s, kA, false);
    queue(s, kB, false);
    QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
    QTRY_VERIFY_WITH_TIMEOUT(sim->received().size() >= 5, 5000);
    QCOMPARE(frames(sim->received()).mid(0, 5), (QList<QByteArray>{kPoll, kA, kB, kPoll, kPoll}));
    QCOMPARE(queued(s).size(), 1);
    // One frame a tick, every tick.
    QCOMPARE(ticksBefore.mid(0, 5), (QList<int>{0, 1, 2, 3, 4}));
}

void TestSerial::answerBringsNextFrameAfterTheGap()
{
    sim->changeFaults([](ConverterSim::Faults &f) { f.delayMs = 50; });
    Serial s;
    // Whether each written frame left at the end of a received chunk (in the
    // same turn of the event loop) rather than on a tick.
    bool chunkJustEnded = false;
    QList<bool> leftAtChunkEnd;
    connect(&s, &Serial::recved, [&chunkJustEnded](char *, int) {
        chunkJustEnded = true;
        QTimer::singleShot(0, [&chunkJustEnded] { chunkJustEnded = false; });
    });
    connect(&s, &Serial::frameWritten, [&] {
        leftAtChunkEnd << chunkJustEnded;
        chunkJustEnded = false;
    });
    queue(s, kPoll, true);
    QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
    QTRY_VERIFY_WITH_TIMEOUT(sim->received().size() >= 8, 8000);
    const auto rx = sim->received();
    const auto tx = sim->sent();
    // Each answer is followed by the next poll after the 100 ms receive gap,
    // never sooner.
    int n = 0;
    for (int i = 1; i < rx.size(); ++i) {
        qint64 answeredAt = -1;
        for (const auto &t : tx) {
            if (t.atMs >= rx.at(i - 1).atMs && t.atMs <= rx.at(i).atMs)
                answeredAt = t.atMs;
        }
        QVERIFY(answeredAt >= 0);
        const qint64 wait = rx.at(i).atMs - answeredAt;
        QVERIFY2(wait >= 95,
                 qPrintable(QStringLiteral("next frame %1 ms after the answer").arg(wait)));
        ++n;
    }
    if (n == 0)
        QFAIL("no answer was followed by a poll");
    // The answers, not the tick, bring the frames: the first leaves on the
    // tick, the others at the end of the answer's chunk (on a starved machine
    // a tick may still come first now and then).
    QVERIFY(!leftAtChunkEnd.first());
    const int atChunkEnd = int(std::count(leftAtChunkEnd.begin(), leftAtChunkEnd.end(), true));
    QVERIFY2(2 * atChunkEnd >= leftAtChunkEnd.size(),
             qPrintable(QStringLiteral("%1 of %2 frames left at a chunk's end")
                                .arg(atChunkEnd)
                                .arg(leftAtChunkEnd.size())));
}

void TestSerial::pauseStopsSendingButNotReceiving()
{
    sim->changeFaults([](ConverterSim::Faults &f) { f.silent = true; });
    Serial s;
    QByteArray got;
    connect(&s, &Serial::recved, [&got](char *data, int len) { got = QByteArray(data, len); });
    queue(s, kPoll, true);
    QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
    s.setPaused(true);
    QSignalSpy ticks(sendTick(s), &QTimer::timeout);
    sim->writeRaw(hexToBytes("01 41 C0 10"));
    QTRY_COMPARE_WITH_TIMEOUT(got, kPoll, 2000);
    // Two ticks pass without a send; a frame written directly afterwards is
    // then the first the simulator sees, as nothing went before it on the line.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 5000);
    QCOMPARE(s.send(kB.constData(), kB.size()), kB.size());
    QTRY_VERIFY_WITH_TIMEOUT(!sim->received().isEmpty(), 2000);
    QCOMPARE(frames(sim->received()), QList<QByteArray>{kB});
    s.setPaused(false);
    QTRY_VERIFY_WITH_TIMEOUT(sim->received().size() >= 2, 2000);
    QCOMPARE(sim->received().at(1).bytes, kPoll);

    // Opening lifts the pause as well.
    s.setPaused(true);
    s.closePort();
    QVERIFY(!s.isPaused());
    s.setPaused(true);
    QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
    QVERIFY(!s.isPaused());
}

void TestSerial::closedPortKeepsQueueForNextOpen()
{
    sim->changeFaults([](ConverterSim::Faults &f) { f.silent = true; });
    Serial s;
    QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
    QCOMPARE(s.closePort(), 0);
    queue(s, kA, false);
    queue(s, kB, false);
    QSignalSpy ticks(sendTick(s), &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 5000);
    QCOMPARE(queued(s), (QList<QByteArray>{kA, kB}));
    QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
    QTRY_VERIFY_WITH_TIMEOUT(sim->received().size() >= 2, 3000);
    QCOMPARE(frames(sim->received()), (QList<QByteArray>{kA, kB}));
    QVERIFY(s.queuedItems().isEmpty());
}

void TestSerial::chunkArrivesWholeAfterReopen()
{
    Serial s;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
        QCOMPARE(s.closePort(), 0);
    }
    QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
    QList<QByteArray> got;
    connect(&s, &Serial::recved,
            [&got](char *data, int len) { got.append(QByteArray(data, len)); });
    // The second half goes out once the link holds the first (its receive gap
    // running), so that the chunk is certain to be joined from two reads.
    QTimer *gap = recvGap(s);
    QVERIFY(gap);
    QVERIFY(!gap->isActive());
    sim->writeRaw(kA.left(3));
    QVERIFY(QTest::qWaitFor([gap] { return gap->isActive(); }, 5000));
    QVERIFY(got.isEmpty());
    sim->writeRaw(kA.mid(3));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 2000);
    // A second chunk of the same frame would come before this one.
    sim->writeRaw(kB);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 2000);
    QCOMPARE(got, (QList<QByteArray>{kA, kB}));
}

// A chunk read in several pieces is as old as its first byte: sampled every
// millisecond, the age never falls behind the time since the test first saw
// the chunk, not even after the later pieces are read.
void TestSerial::chunkAgeCountsFromTheFirstByte()
{
    sim->changeFaults([](ConverterSim::Faults &f) { f.silent = true; });
    Serial s;
    QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
    QCOMPARE(s.chunkAgeMs(), qint64(-1));
    QList<QByteArray> got;
    connect(&s, &Serial::recved,
            [&got](char *data, int len) { got.append(QByteArray(data, len)); });

    QElapsedTimer seen; // since the test first saw the chunk
    QList<QPair<qint64, qint64>> samples; // (time seen, age)
    int pieces = 1;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    connect(&watch, &QTimer::timeout, [&] {
        const qint64 seenMs = seen.isValid() ? seen.elapsed() : -1;
        const qint64 age = s.chunkAgeMs();
        if (age < 0 || !got.isEmpty())
            return;
        if (!seen.isValid()) {
            seen.start();
            return;
        }
        samples.append({seenMs, age});
        // Each later piece well inside the receive gap of the one before.
        if (pieces < 3 && seenMs >= qint64(40) * pieces) {
            sim->writeRaw(kA.mid(3 * pieces, 3));
            ++pieces;
        }
    });
    watch.start(1);
    sim->writeRaw(kA.left(3));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    watch.stop();
    QCOMPARE(got.first(), kA);
    QCOMPARE(s.chunkAgeMs(), qint64(-1));
    QVERIFY(!samples.isEmpty());
    QVERIFY2(samples.last().first >= 80, qPrintable(QString::number(samples.last().first)));
    for (const auto &sample : samples)
        QVERIFY2(sample.second >= sample.first,
                 qPrintable(QStringLiteral("age %1 ms, seen %2 ms ago")
                                    .arg(sample.second)
                                    .arg(sample.first)));
}

// Closing ends the chunk being gathered: it is handed on inside the close,
// with the link already closed, and nothing of it is left for the next
// connection.
void TestSerial::closeHandsOnTheChunkAtOnce()
{
    sim->changeFaults([](ConverterSim::Faults &f) { f.silent = true; });
    Serial s;
    QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
    QList<QByteArray> got;
    QList<bool> openAtHandOver;
    connect(&s, &Serial::recved, [&](char *data, int len) {
        got.append(QByteArray(data, len));
        openAtHandOver << s.isOpen();
    });
    QTimer *gap = recvGap(s);
    QVERIFY(gap);
    sim->writeRaw(kA);
    QVERIFY(QTest::qWaitFor([gap] { return gap->isActive(); }, 5000));
    QVERIFY(got.isEmpty());
    QCOMPARE(s.closePort(), 0);
    QCOMPARE(got, QList<QByteArray>{kA});
    QCOMPARE(openAtHandOver, QList<bool>{false});
    QVERIFY(!gap->isActive());
    QCOMPARE(s.chunkAgeMs(), qint64(-1));

    // The next connection's first chunk is its own.
    QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
    sim->writeRaw(kB);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 2000);
    QCOMPARE(got.last(), kB);
}

// Queued and direct frames are reported once each, after they went out; a
// write on a closed port reports nothing.
void TestSerial::writtenFramesAreReported()
{
    sim->changeFaults([](ConverterSim::Faults &f) { f.silent = true; });
    Serial s;
    QList<QByteArray> reported;
    connect(&s, &Serial::frameWritten, [&reported](const QByteArray &f) { reported << f; });
    QCOMPARE(s.openPort(pty->appPath(), 9600), 0);
    queue(s, kA, false);
    QCOMPARE(s.send(kB.constData(), kB.size()), kB.size());
    QCOMPARE(reported, QList<QByteArray>{kB});
    QTRY_COMPARE_WITH_TIMEOUT(reported.size(), 2, 3000);
    QCOMPARE(reported.last(), kA);
    // The simulator frames what it reads after its own idle gap.
    QTRY_COMPARE_WITH_TIMEOUT(frames(sim->received()), (QList<QByteArray>{kB, kA}), 3000);

    QCOMPARE(s.closePort(), 0);
    QCOMPARE(s.send(kA.constData(), kA.size()), -1);
    QCOMPARE(reported.size(), 2);
}

namespace {

// In a list of port errors: bytes arrive and are read; a frame is written.
constexpr int kFarEndWrites = -1;
constexpr int kNearEndWrites = -2;

// Waits for `frame` at the far end of `pty`, gathering what comes before it.
bool farEndReads(RawPty &pty, const QByteArray &frame, QByteArray *wire)
{
    return QTest::qWaitFor(
            [&] {
                wire->append(pty.readAll());
                return wire->contains(frame);
            },
            5000);
}

} // namespace

// A resource error is a lost port; a read or write error is one when it comes
// again before any byte has moved. A lost port reads closed at once, is
// reported once from a later turn, and the same path opens again.
void TestSerial::portErrors_data()
{
    QTest::addColumn<QList<int>>("events");
    QTest::addColumn<bool>("lost");

    using E = QSerialPort;
    QTest::newRow("resource error") << QList<int>{E::ResourceError} << true;
    // As a port whose device is gone reports within one turn: one loss.
    QTest::newRow("a burst in one turn") << QList<int>{E::ReadError, E::ResourceError, E::ReadError,
                                                       E::ResourceError, E::WriteError}
                                         << true;
    QTest::newRow("one read error") << QList<int>{E::ReadError} << false;
    QTest::newRow("one write error") << QList<int>{E::WriteError} << false;
    QTest::newRow("read error again, nothing moved between")
            << QList<int>{E::ReadError, E::ReadError} << true;
    QTest::newRow("write error after a read error, nothing moved between")
            << QList<int>{E::ReadError, E::WriteError} << true;
    // A written frame is a byte moved as well: the next error is a first one.
    QTest::newRow("read errors with a frame written between")
            << QList<int>{E::ReadError, kNearEndWrites, E::ReadError, kNearEndWrites, E::WriteError}
            << false;
    QTest::newRow("read errors with bytes read between")
            << QList<int>{E::ReadError, kFarEndWrites, E::ReadError, kFarEndWrites, E::WriteError}
            << false;
    QTest::newRow("time-outs of a wait") << QList<int>{E::TimeoutError, E::TimeoutError} << false;
}

void TestSerial::portErrors()
{
    QFETCH(QList<int>, events);
    QFETCH(bool, lost);

    RawPty far;
    QVERIFY(far.isValid());
    Serial s;
    int losses = 0;
    connect(&s, &Serial::portLost, [&losses] { ++losses; });
    QList<QByteArray> chunks;
    connect(&s, &Serial::recved,
            [&chunks](char *data, int len) { chunks << QByteArray(data, len); });
    QCOMPARE(s.openPort(far.path(), 9600), 0);
    QSerialPort *port = SerialTestAccess::port(s);

    for (int event : events) {
        if (event == kFarEndWrites) {
            const int before = chunks.size();
            QVERIFY(far.write(kA));
            QTRY_COMPARE_WITH_TIMEOUT(chunks.size(), before + 1, 5000);
        } else if (event == kNearEndWrites) {
            QByteArray written;
            QCOMPARE(s.send(kB.constData(), kB.size()), kB.size());
            QVERIFY(farEndReads(far, kB, &written));
        } else {
            emit port->errorOccurred(QSerialPort::SerialPortError(event));
        }
    }
    QCOMPARE(s.isOpen(), !lost);
    // Never from inside the port's own signal.
    QCOMPARE(losses, 0);

    QByteArray wire;
    if (lost) {
        QTRY_COMPARE_WITH_TIMEOUT(losses, 1, 5000);
        QVERIFY(!port->isOpen());
        QCOMPARE(s.closePort(), -1);
        QCOMPARE(s.send(kB.constData(), kB.size()), -1);
        QCOMPARE(s.openPort(far.path(), 9600), 0);
    }
    // The link works on (or again): a frame goes out and bytes come in.
    QCOMPARE(s.send(kB.constData(), kB.size()), kB.size());
    QVERIFY(farEndReads(far, kB, &wire));
    const int before = chunks.size();
    QVERIFY(far.write(kA));
    QTRY_COMPARE_WITH_TIMEOUT(chunks.size(), before + 1, 5000);
    QCOMPARE(chunks.last(), kA);
    QCOMPARE(losses, lost ? 1 : 0);
    QVERIFY(s.isOpen());
    QCOMPARE(s.closePort(), 0);
}

// The far end closes, as a pulled-out adapter does: the link closes the port,
// keeps its queue and a chunk it gathered ends with the link already closed;
// nothing of that port reaches the link any more, and another port opens and
// gets the queued frames in their order.
void TestSerial::farEndClosedLosesThePort()
{
    RawPty far;
    QVERIFY(far.isValid());
    Serial s;
    int losses = 0;
    connect(&s, &Serial::portLost, [&losses] { ++losses; });
    QList<QByteArray> chunks;
    QList<bool> openAtHandOver;
    connect(&s, &Serial::recved, [&](char *data, int len) {
        chunks << QByteArray(data, len);
        openAtHandOver << s.isOpen();
    });
    QCOMPARE(s.openPort(far.path(), 9600), 0);
    s.setPaused(true);
    queue(s, kPoll, true);
    queue(s, kA, false);

    // Part of a chunk is held when the line goes.
    QTimer *gap = recvGap(s);
    QVERIFY(gap);
    QVERIFY(far.write(kB));
    QVERIFY(QTest::qWaitFor([gap] { return gap->isActive(); }, 5000));
    far.closeFar();
    QTRY_COMPARE_WITH_TIMEOUT(losses, 1, 5000);
    QVERIFY(!s.isOpen());
    QVERIFY(!s.isPaused());
    QCOMPARE(chunks, QList<QByteArray>{kB});
    QCOMPARE(openAtHandOver, QList<bool>{false});
    QCOMPARE(queued(s), (QList<QByteArray>{kPoll + "+keep", kA}));

    int portSignals = 0;
    QSerialPort *port = SerialTestAccess::port(s);
    connect(port, &QSerialPort::errorOccurred, [&portSignals] { ++portSignals; });
    connect(port, &QSerialPort::readyRead, [&portSignals] { ++portSignals; });
    QVERIFY(!port->isOpen());
    QTimer *tick = sendTick(s);
    QVERIFY(tick);
    int ticks = 0;
    connect(tick, &QTimer::timeout, [&ticks] { ++ticks; });
    QVERIFY(QTest::qWaitFor([&ticks] { return ticks >= 3; }, 10000));
    QCOMPARE(losses, 1);
    QCOMPARE(portSignals, 0);
    QCOMPARE(chunks.size(), 1);
    QCOMPARE(queued(s).size(), 2);

    RawPty next;
    QVERIFY(next.isValid());
    QCOMPARE(s.openPort(next.path(), 9600), 0);
    QByteArray wire;
    QVERIFY(farEndReads(next, kPoll + kA + kPoll, &wire));
    QCOMPARE(losses, 1);
    QCOMPARE(s.closePort(), 0);
}

// A frame the port refuses while the link reads open: the port is gone.
void TestSerial::refusedWriteLosesThePort()
{
    RawPty far;
    QVERIFY(far.isValid());
    Serial s;
    int losses = 0;
    connect(&s, &Serial::portLost, [&losses] { ++losses; });
    QCOMPARE(s.openPort(far.path(), 9600), 0);
    SerialTestAccess::failWrites(s);
    QCOMPARE(s.send(kA.constData(), kA.size()), -1);
    QVERIFY(!s.isOpen());
    QCOMPARE(losses, 0);
    QTRY_COMPARE_WITH_TIMEOUT(losses, 1, 5000);
    QCOMPARE(s.openPort(far.path(), 9600), 0);
    QCOMPARE(s.send(kA.constData(), kA.size()), kA.size());
    QByteArray wire;
    QVERIFY(farEndReads(far, kA, &wire));
}

// The far end goes before the port has written a frame it took: the write
// fails inside the wait for it, and the send says so.
void TestSerial::writeFailingWhileAwaitedIsReported()
{
    RawPty far;
    QVERIFY(far.isValid());
    Serial s;
    int losses = 0;
    connect(&s, &Serial::portLost, [&losses] { ++losses; });
    QList<QByteArray> reported;
    connect(&s, &Serial::frameWritten, [&reported](const QByteArray &f) { reported << f; });
    QCOMPARE(s.openPort(far.path(), 9600), 0);
    far.closeFar();
    QCOMPARE(s.send(kA.constData(), kA.size()), -1);
    QVERIFY(!s.isOpen());
    QVERIFY(reported.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(losses, 1, 5000);
}

// What the hang-up poll takes for a line gone: a hang-up (a pipe whose
// writer has closed reports nothing else), an error, a closed descriptor.
void TestSerial::hungUpLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("hungUp");
    QTest::newRow("pipe, writer open") << "pipe" << false;
    QTest::newRow("pipe, bytes waiting") << "pipe with bytes" << false;
    QTest::newRow("pipe, writer closed") << "pipe closed" << true;
    QTest::newRow("pty, far end open") << "pty" << false;
    QTest::newRow("pty, far end closed") << "pty closed" << true;
    QTest::newRow("descriptor closed") << "closed" << true;
}

void TestSerial::hungUpLine()
{
    QFETCH(QString, line);
    QFETCH(bool, hungUp);

    int fd = -1;
    int pipeEnds[2] = {-1, -1};
    RawPty far;
    if (line.startsWith(QLatin1String("pipe")) || line == QLatin1String("closed")) {
        QCOMPARE(::pipe(pipeEnds), 0);
        fd = pipeEnds[0];
        if (line == QLatin1String("pipe with bytes"))
            QCOMPARE(::write(pipeEnds[1], "x", 1), ssize_t(1));
        if (line == QLatin1String("pipe closed") || line == QLatin1String("closed")) {
            ::close(pipeEnds[1]);
            pipeEnds[1] = -1;
        }
        if (line == QLatin1String("closed")) {
            ::close(fd);
            pipeEnds[0] = -1;
        }
    } else {
        QVERIFY(far.isValid());
        fd = ::open(far.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        if (line == QLatin1String("pty closed"))
            far.closeFar();
    }
    QCOMPARE(lineHungUp(fd), hungUp);
    for (int end : pipeEnds) {
        if (end >= 0)
            ::close(end);
    }
    if (line.startsWith(QLatin1String("pty")))
        ::close(fd);
}

QTEST_MAIN(TestSerial)
#include "tst_serial.moc"
