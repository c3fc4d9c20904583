/*
 * Tests ConverterSim from the program's end. Each test gets a fresh socat pty pair, with the
 * simulator on one link and the link's Serial on the other. It sends request frames through Serial
 * and compares the chunks that Serial reports with frames built by makeDeviceFrame. The tests
 * cover register reads and writes, the record channel, command decoding, the fault switches and
 * the delay, and extension handlers together with the station filter. The last test reads the
 * simulator's log from another thread while the log grows.
 */
#include <QtTest>

#include "link/deviceframe.h"
#include "link/framefinder.h"
#include "link/serial.h"
#include "convertersim.h"
#include "ptypair.h"
#include "../support/testbytes.h"

#include <atomic>
#include <cstring>

namespace {

// Keeps only the frames the link's own frame finder accepts, so a test can count how many intact
// frames a fault left in a chunk.
QList<QByteArray> framesIn(const QByteArray &chunk)
{
    QList<QByteArray> out;
    findFrames(bytesOf(chunk), chunk.size(), [&out](const unsigned char *f, int len) {
        out.append(QByteArray(reinterpret_cast<const char *>(f), len));
    });
    return out;
}

} // namespace

// The simulator seen from the program's end: requests go out through the
// link's Serial, answers come back as chunks.
class TestConverterSim : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void answersRegisterReads_data();
    void answersRegisterReads();
    void writesChangeTheMap();
    void reportPollCarriesQueuedRecords();
    void decodesCommandRecords();
    void faults_data();
    void faults();
    void delayedAnswer();
    void handlerHookAndStationFilter();
    void logReadWhileTheSimulatorAppends();

private:
    void request(const QByteArray &frame);
    QList<QByteArray> chunks;
    PtyPair *pty = nullptr;
    ConverterSim *sim = nullptr;
    Serial *link = nullptr;
};

// The pty pair must be running before either end is opened: the simulator takes link B and Serial
// takes link A. chunks is emptied for each test, and the QTRY macros spin the event loop while
// they wait for it to grow.
void TestConverterSim::init()
{
    pty = new PtyPair;
    QVERIFY2(pty->start(), qPrintable(pty->errorString()));
    sim = new ConverterSim;
    QVERIFY2(sim->open(pty->simPath()), qPrintable(sim->errorString()));
    link = new Serial;
    chunks.clear();
    connect(link, &Serial::recved,
            [this](char *data, int len) { chunks.append(QByteArray(data, len)); });
    QCOMPARE(link->openPort(pty->appPath(), 9600), 0);
}

// Both ends are closed before socat is stopped.
void TestConverterSim::cleanup()
{
    delete link;
    delete sim;
    delete pty;
    link = nullptr;
    sim = nullptr;
    pty = nullptr;
}

void TestConverterSim::request(const QByteArray &frame)
{
    link->send(frame.constData(), frame.size());
}

void TestConverterSim::answersRegisterReads_data()
{
    QTest::addColumn<QByteArray>("req");
    QTest::addColumn<QByteArray>("answer");
    // This row writes out the raw request with its CRC, so the simulator is also checked against a
    // frame that makeDeviceFrame did not build. The answer is byte count 4 followed by registers
    // 0x0002 and 0x0001.
    QTest::newRow("DIP status") << hexToBytes("01 03 00 64 00 02 85 D4")
                                << makeDeviceFrame(1, 0x03, hexToBytes("04 00 02 00 01"));
    QTest::newRow("version, station 7") << makeDeviceFrame(7, 0x03, hexToBytes("00 5A 00 02"))
                                        << makeDeviceFrame(7, 0x03, hexToBytes("04 01 02 03 04"));
    // The two registers from 0x41 hold "SKU-", two characters per register with the first in the
    // high byte.
    QTest::newRow("SKU head") << makeDeviceFrame(1, 0x03, hexToBytes("00 41 00 02"))
                              << makeDeviceFrame(1, 0x03, hexToBytes("04 53 4B 55 2D"));
    // A count of 0 is refused with exception code 3 in function 0x83.
    QTest::newRow("count 0 is an exception") << makeDeviceFrame(1, 0x03, hexToBytes("00 41 00 00"))
                                             << makeDeviceFrame(1, 0x83, hexToBytes("03"));
}

void TestConverterSim::answersRegisterReads()
{
    QFETCH(QByteArray, req);
    QFETCH(QByteArray, answer);
    sim->setRegisterUInt32(0x64, 0x00020001);
    sim->setRegisterUInt32(0x5A, 0x01020304);
    sim->setRegisterBytes(0x41, "SKU-TW01");
    request(req);
    QTRY_COMPARE(chunks.size(), 1);
    QCOMPARE(chunks.first(), answer);
    QCOMPARE(sim->received().size(), 1);
    QCOMPARE(sim->received().first().bytes, req);
}

void TestConverterSim::writesChangeTheMap()
{
    // Writes two registers from 0x5E with byte count 4 and value 0x000001F4, which reads back as
    // 500. The answer echoes the start and the count.
    request(makeDeviceFrame(1, 0x10, hexToBytes("00 5E 00 02 04 00 00 01 F4")));
    QTRY_COMPARE(chunks.size(), 1);
    QCOMPARE(chunks.first(), makeDeviceFrame(1, 0x10, hexToBytes("00 5E 00 02")));
    QCOMPARE(sim->regUInt32(0x5E), quint32(500));
    // A byte count that does not fit the count is refused.
    request(makeDeviceFrame(1, 0x10, hexToBytes("00 5E 00 02 02 00 00")));
    QTRY_COMPARE(chunks.size(), 2);
    QCOMPARE(chunks.last(), makeDeviceFrame(1, 0x90, hexToBytes("03")));
}

void TestConverterSim::reportPollCarriesQueuedRecords()
{
    // Goes out as 04 0C 02 04 3F 27 followed by eight data bytes, the unused ones zero. Queued
    // records go out in queue order within one answer.
    com_lin_rx_msg lin{};
    lin.type = RecordLinRx;
    lin.len = 12;
    lin.checksumType = 2;
    lin.dlc = 4;
    lin.id = 0x3F;
    lin.checksum = 0x27;
    const unsigned char data[] = {0x4A, 0x55, 0x93, 0xE5};
    std::memcpy(lin.data, data, sizeof data);
    sim->queueLinRx(lin);
    sim->queueRecord(hexToBytes("02 0F 00 01 03 23 01 00 00 AA BB CC 00 00 00 00 00"));

    // A report poll with its CRC. With nothing queued, the answer is these same four bytes.
    request(hexToBytes("01 41 C0 10"));
    QTRY_COMPARE(chunks.size(), 1);
    QCOMPARE(chunks.at(0),
             makeDeviceFrame(
                     1, 0x41,
                     hexToBytes("04 0C 02 04 3F 27 4A 55 93 E5 00 00 00 00")
                             + hexToBytes("02 0F 00 01 03 23 01 00 00 AA BB CC 00 00 00 00 00")));
    QCOMPARE(sim->queuedRecordCount(), 0);
    request(hexToBytes("01 41 C0 10"));
    QTRY_COMPARE(chunks.size(), 2);
    QCOMPARE(chunks.at(1), hexToBytes("01 41 C0 10")); // empty answer

    // At most one record an answer: two polls take two records.
    sim->setMaxRecordsPerAnswer(1);
    // With one record per answer, the first poll takes 09 01 and leaves 09 02 queued.
    sim->queueRecord(hexToBytes("09 01"));
    sim->queueRecord(hexToBytes("09 02"));
    request(hexToBytes("01 41 C0 10"));
    QTRY_COMPARE(chunks.size(), 3);
    QCOMPARE(chunks.at(2), makeDeviceFrame(1, 0x41, hexToBytes("09 01")));
    QCOMPARE(sim->queuedRecordCount(), 1);
}

void TestConverterSim::decodesCommandRecords()
{
    QList<QByteArray> hooked;
    sim->setRecordHook([&hooked](const QByteArray &r) { hooked.append(r); });
    // The id bytes FF FF FF 1F, read low byte first, give 0x1FFFFFFF. The LIN command carries id
    // 0x10 and mode 1. The record 09 01 is of an unknown type, so it lands in otherRecords() but
    // never reaches the hook.
    const QByteArray can = hexToBytes("01 0F 00 00 08 FF FF FF 1F 01 02 03 04 05 06 07 08");
    const QByteArray lin = hexToBytes("03 0C 01 00 10 01 00 00 00 00 00 00 00 00");
    request(makeDeviceFrame(1, 0x41, can + lin + hexToBytes("09 01")));
    QTRY_COMPARE(chunks.size(), 1);
    // A frame that carries command records is answered with the empty record frame, the same bytes
    // as a bare poll.
    QCOMPARE(chunks.first(), hexToBytes("01 41 C0 10"));
    QCOMPARE(sim->canCommands().size(), 1);
    QCOMPARE(quint32(sim->canCommands().first().id), quint32(0x1FFFFFFF));
    QCOMPARE(int(sim->canCommands().first().dlc), 8);
    QCOMPARE(sim->linCommands().size(), 1);
    QCOMPARE(int(sim->linCommands().first().id), 0x10);
    QCOMPARE(int(sim->linCommands().first().mode), 1);
    QCOMPARE(sim->otherRecords(), QList<QByteArray>{hexToBytes("09 01")});
    QCOMPARE(hooked, (QList<QByteArray>{can, lin}));

    // Left unanswered, the command is still decoded; the poll behind it is answered.
    sim->setAnswerRecordCommands(false);
    request(makeDeviceFrame(1, 0x41, lin));
    request(hexToBytes("01 41 C0 10"));
    // Both requests are logged, but only the poll is answered, so the second chunk is the empty
    // answer.
    QTRY_COMPARE(sim->received().size(), 3);
    QTRY_COMPARE(chunks.size(), 2);
    QCOMPARE(chunks.last(), hexToBytes("01 41 C0 10"));
    QCOMPARE(sim->linCommands().size(), 2);
}

void TestConverterSim::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("chunkCount");
    QTest::addColumn<int>("validFrames");
    QTest::addColumn<QByteArray>("firstChunk");
    const QByteArray answer = makeDeviceFrame(1, 0x03, hexToBytes("04 00 02 00 01"));
    // chunkCount is how many chunks the faulted answer reaches the program as, and validFrames is
    // how many CRC-valid frames those chunks hold.
    QTest::newRow("silent") << "silent" << 0 << 0 << QByteArray();
    QTest::newRow("garbage in front") << "garbage" << 1 << 1 << hexToBytes("FF 00 55") + answer;
    // The answer is cut after 4 bytes, giving two chunks; the first holds those 4 bytes, and
    // neither chunk is a whole frame.
    QTest::newRow("cut by a pause") << "cut" << 2 << 0 << answer.left(4);
    // Flipping byte 4 breaks the CRC, so the one chunk holds no valid frame.
    QTest::newRow("corrupted byte") << "corrupt" << 1 << 0 << QByteArray();
    QTest::newRow("exception") << "exception" << 1 << 1
                               << makeDeviceFrame(1, 0x83, hexToBytes("02"));
    // Silence limited to 0x41 leaves this 0x03 answer untouched.
    QTest::newRow("other function only") << "otherFunction" << 1 << 1 << answer;
}

void TestConverterSim::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, chunkCount);
    QFETCH(int, validFrames);
    QFETCH(QByteArray, firstChunk);
    sim->setRegisterUInt32(0x64, 0x00020001);
    ConverterSim::Faults set;
    if (fault == "silent")
        set.silent = true;
    else if (fault == "garbage")
        set.garbage = hexToBytes("FF 00 55");
    else if (fault == "cut")
        set.cutAt = 4;
    else if (fault == "corrupt")
        set.corruptAt = 4;
    else if (fault == "exception")
        set.exceptionCode = 0x02;
    else if (fault == "otherFunction") {
        set.silent = true;
        set.function = 0x41;
    }
    // Well above the link's 100 ms gap, so that a busy machine still sees two chunks.
    set.cutPauseMs = 400;
    sim->setFaults(set);
    request(hexToBytes("01 03 00 64 00 02 85 D4"));
    // The simulator's writes of this answer: none when silent, two when cut.
    const int writes = fault == "silent" ? 0 : fault == "cut" ? 2 : 1;
    QTRY_COMPARE(sim->received().size(), 1);
    QTRY_COMPARE(sim->sent().size(), writes);
    QTRY_COMPARE(chunks.size(), chunkCount);
    // A plain answer to a later request comes after anything the fault still
    // had on the line, as a chunk of its own.
    sim->resetFaults();
    // Reads one register at 0x64, which is answered with byte count 2 and 0x0002.
    const QByteArray later = makeDeviceFrame(1, 0x03, hexToBytes("00 64 00 01"));
    request(later);
    QTRY_COMPARE(chunks.size(), chunkCount + 1);
    QCOMPARE(chunks.last(), makeDeviceFrame(1, 0x03, hexToBytes("02 00 02")));
    QCOMPARE(sim->sent().size(), writes + 1);
    int valid = 0;
    // Only the chunks of the faulted answer are counted, not the later answer.
    for (const QByteArray &c : chunks.mid(0, chunkCount))
        valid += framesIn(c).size();
    QCOMPARE(valid, validFrames);
    if (!firstChunk.isEmpty())
        QCOMPARE(chunks.first(), firstChunk);
    // Both requests are logged, whatever the fault did to the answer.
    QCOMPARE(sim->received().size(), 2);
}

void TestConverterSim::delayedAnswer()
{
    sim->changeFaults([](ConverterSim::Faults &f) { f.delayMs = 300; });
    request(hexToBytes("01 41 C0 10"));
    // elapsedMs() and the log's atMs come from the same simulator clock, so their difference can
    // be compared with delayMs.
    const qint64 asked = sim->elapsedMs();
    QTRY_COMPARE(sim->sent().size(), 1);
    QVERIFY(sim->sent().first().atMs - asked >= 300);
    QTRY_COMPARE(chunks.size(), 1);
}

void TestConverterSim::handlerHookAndStationFilter()
{
    // An extension answers a channel the simulator does not know.
    sim->setHandler(0x45, [this](const QByteArray &req) {
        // Echoes the payload: mid(2, size - 4) drops the station and function bytes in front and
        // the two CRC bytes behind.
        sim->replyFrame(quint8(req.at(0)), 0x45, req.mid(2, req.size() - 4));
    });
    request(makeDeviceFrame(1, 0x45, hexToBytes("01 00")));
    QTRY_COMPARE(chunks.size(), 1);
    QCOMPARE(chunks.first(), makeDeviceFrame(1, 0x45, hexToBytes("01 00")));

    // Wrapping the built-in handler.
    int reads = 0;
    const ConverterSim::Handler builtIn = sim->handler(0x03);
    // reads is only read after the answer this handler produced has arrived, so the test sees the
    // increment.
    sim->setHandler(0x03, [&reads, builtIn](const QByteArray &req) {
        ++reads;
        builtIn(req);
    });
    // With only station 2 answered, the station-1 read is logged but reaches no handler, which
    // reads == 1 confirms. The answer carries station byte 2.
    sim->setStation(2);
    request(hexToBytes("01 03 00 64 00 02 85 D4"));
    request(makeDeviceFrame(2, 0x03, hexToBytes("00 64 00 02")));
    QTRY_COMPARE(chunks.size(), 2);
    QCOMPARE(quint8(chunks.last().at(0)), quint8(2));
    QCOMPARE(reads, 1);
    QCOMPARE(sim->receivedWith(0x03).size(), 2); // both logged, one answered
    QVERIFY(sim->received().first().atMs <= sim->received().last().atMs);

    // An empty handler leaves 0x45 unanswered, but the request is still logged.
    sim->setHandler(0x45, ConverterSim::Handler());
    request(makeDeviceFrame(1, 0x45, hexToBytes("01 00")));
    QTRY_COMPARE(sim->receivedWith(0x45).size(), 2);
    // Unanswered: the answer to the next request is the next chunk.
    request(makeDeviceFrame(2, 0x03, hexToBytes("00 64 00 02")));
    QTRY_COMPARE(chunks.size(), 3);
    // The register map has not changed, so this answer equals the previous station-2 answer.
    QCOMPARE(chunks.at(2), chunks.at(1));
}

// A test thread reads the log while the simulator's thread appends a burst of
// frames to it and clears it between bursts. The copies must be whole, and
// stay as they were while the simulator goes on; under the sanitizer build a
// copy taken without the lock reads the list's freed storage.
void TestConverterSim::logReadWhileTheSimulatorAppends()
{
    sim->setStation(2); // logged, never answered
    const int kBursts = 6;
    const int kFrames = 1500;
    QByteArray burst;
    // Frame k reads count k from 0x64, so its count field at byte 4 equals its index in a log that
    // was cleared before the burst.
    for (int k = 0; k < kFrames; ++k)
        burst += makeDeviceFrame(1, 0x03, QByteArray::fromHex("0064") + encodeBe16(quint16(k)));

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    // Mostly bare copies, so that one is often being taken while the
    // simulator's thread grows or drops the list; every 64th is checked.
    QThread *reader = QThread::create([&] {
        while (!stop.load()) {
            const QList<ConverterSim::Frame> log = sim->received();
            if (++reads % 64)
                continue;
            const int before = log.size();
            for (int k = 0; k < log.size(); ++k) {
                const QByteArray &b = log.at(k).bytes;
                // A frame of the wrong size, or one out of place, means the copy mixed two states
                // of the list.
                if (b.size() != 8 || decodeBe16(b, 4) != k)
                    ++torn;
            }
            if (log.size() != before)
                ++torn;
        }
    });
    reader->start();
    for (int round = 0; round < kBursts; ++round) {
        // Clearing before each burst makes the indices restart at 0, matching the counts in the
        // frames.
        sim->clearLog();
        link->send(burst.constData(), burst.size());
        // The whole burst goes out in one write, and the simulator cuts it into 1500 frames by
        // CRC.
        QTRY_COMPARE_WITH_TIMEOUT(sim->received().size(), kFrames, 20000);
    }
    stop = true;
    reader->wait();
    delete reader;
    // Shows that the reader took copies at all, so a torn count of zero means something.
    QVERIFY(reads.load() > 0);
    QCOMPARE(torn.load(), 0);
    // No frame was addressed to the answered station, so nothing came back to the program.
    QVERIFY(chunks.isEmpty());
}

QTEST_MAIN(TestConverterSim)
#include "tst_convertersim.moc"
