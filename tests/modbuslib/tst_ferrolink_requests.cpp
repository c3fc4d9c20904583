// The raw exchange and the four Modbus requests against a libmodbus slave on
// the other end of a pty pair, including the slave's deliberate faults.

#include "ferrolink.h"
#include "modbus_test_slave.h"
#include "pty_pair.h"
#include "../support/testbytes.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using Fault = ModbusTestSlave::Fault;
// Registering Fault as a metatype lets it serve as a QTest data column.
Q_DECLARE_METATYPE(ModbusTestSlave::Fault)

namespace {

QByteArray bytes(const std::vector<unsigned char> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

// Several tests derive minimum waits from this value as 10 ms per reply byte plus the time-out.
constexpr int kTimeout = 100; // reply time-out of the test connection
// A sentinel placed in output buffers, so that the checks show which words a call wrote.
constexpr unsigned short kUntouched = 0xBEEF;

} // namespace

class TestFerrolinkRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void requestsGoOutAsModbusFrames_data();
    void requestsGoOutAsModbusFrames();
    void writeRegistersOf200CarriesAWrappedByteCount();

    void readRegisters_data();
    void readRegisters();
    void readRegistersGoesToTheSlaveAddress();
    void writeRequests_data();
    void writeRequests();
    void newConnectionWaitsOneSecond();

    void writeReadEndsAfterTheGap();
    void writeReadGivesNoReplyAfterItsTimeOut();
    void writeReadWithNegativeLengths();
    void entryWithoutPort();
    void unknownId();
    void doNothingExports();
    void readErrorWhenTheLineIsGone();

private:
    bool nothingWentBefore();

    // The pair, the slave and one connection live for the whole run; slots run in declaration
    // order, and the last one takes the line away.
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<ModbusTestSlave> m_slave;
    int m_id = 0;
};

void TestFerrolinkRequests::initTestCase()
{
    m_pty = std::make_unique<PtyPair>();
    std::string error;
    QVERIFY2(m_pty->start(&error), error.c_str());
    m_slave = std::make_unique<ModbusTestSlave>(m_pty->pathB());
    QVERIFY2(m_slave->start(&error), error.c_str());
    // A third argument of 1 opens the named port, unlike the port-less entry made with 2.
    m_id = Ferrolink_Open(m_pty->pathA().c_str(), 115200, 1);
    QVERIFY(m_id > 0);
}

void TestFerrolinkRequests::cleanupTestCase()
{
    QCOMPARE(Ferrolink_Close(m_id), 0);
    m_slave.reset();
    m_pty.reset();
}

void TestFerrolinkRequests::init()
{
    // Tests change the fault, the slave address and the time-out, so each test starts again from
    // fault None and slave 1 at kTimeout.
    m_slave->setFault(Fault::None);
    QCOMPARE(Ferrolink_Set_Slave(m_id, 1, kTimeout), 0);
}

// With the slave capturing: a frame written now through the test connection
// is all it has captured once it arrives, so nothing went out before it.
bool TestFerrolinkRequests::nothingWentBefore()
{
    const QByteArray marker = hexToBytes("01 03 00 07 00 01 35 CB");
    unsigned char reply[8] = {};
    int length = 8;
    // The capturing slave sends no reply, so this call only waits its 20 ms and its result does
    // not matter.
    Ferrolink_Write_Read(m_id, bytesOf(marker), marker.size(), reply, &length, 20);
    const bool arrived = QTest::qWaitFor(
            [this, &marker] { return int(m_slave->captured().size()) >= marker.size(); }, 5000);
    // The captured bytes equal the marker only if nothing reached the slave before it during the
    // test.
    return arrived && bytes(m_slave->captured()) == marker;
}

// The bytes on the wire, as the slave's end receives them.
void TestFerrolinkRequests::requestsGoOutAsModbusFrames_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("slave");
    QTest::addColumn<QByteArray>("wire");
    // The request column selects the call made in the switch below.
    QTest::newRow("read 2 from 0") << 0 << 1 << hexToBytes("01 03 00 00 00 02 C4 0B");
    QTest::newRow("read 4 from 10, slave 0x11")
            << 1 << 0x11 << hexToBytes("11 03 00 0A 00 04 66 9B");
    QTest::newRow("coil 0x13 on") << 2 << 0x11 << hexToBytes("11 05 00 13 FF 00 7F 6F");
    QTest::newRow("register 0x20 = 0x1234") << 3 << 0x11 << hexToBytes("11 06 00 20 12 34 87 E7");
    QTest::newRow("registers 0x30 = ABCD 0001")
            << 4 << 0x11 << hexToBytes("11 10 00 30 00 02 04 AB CD 00 01 D4 60");
}

void TestFerrolinkRequests::requestsGoOutAsModbusFrames()
{
    QFETCH(int, request);
    QFETCH(int, slave);
    QFETCH(QByteArray, wire);
    QCOMPARE(Ferrolink_Set_Slave(m_id, static_cast<unsigned char>(slave), kTimeout), 0);
    m_slave->setFault(Fault::Capture);
    unsigned short out[4];
    const unsigned short values[] = {0xABCD, 0x0001};
    int r = 0;
    switch (request) {
    case 0:
        r = Ferrolink_Read_Registers(m_id, 0, 2, out);
        break;
    // Only the low 16 bits of the fields count.
    case 1:
        // 0x7000A keeps 0x000A and 0x50004 keeps 0x0004, which gives the "read 4 from 10" frame.
        r = Ferrolink_Read_Registers(m_id, 0x7000A, 0x50004, out);
        break;
    case 2:
        r = Ferrolink_Write_Bit(m_id, 0x13, 0xFF00);
        break;
    case 3:
        // 0x10020 goes out as register 0x0020.
        r = Ferrolink_Write_Register(m_id, 0x10020, 0x1234);
        break;
    case 4:
        r = Ferrolink_Write_Registers(m_id, 0x30, 2, values);
        break;
    }
    QCOMPARE(r, -11); // the capturing slave does not answer
    // QTRY_COMPARE retries until the captured bytes match or its default wait runs out.
    QTRY_COMPARE(bytes(m_slave->captured()), wire);
}

void TestFerrolinkRequests::writeRegistersOf200CarriesAWrappedByteCount()
{
    // 200 registers take 400 data bytes, more than the single count byte can hold.
    std::vector<unsigned short> values(200);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<unsigned short>(0x0100 + i);
    m_slave->setFault(Fault::Capture);
    QCOMPARE(Ferrolink_Write_Registers(m_id, 5, 200, values.data()), -11);
    // 409 bytes = 7 header bytes + 400 data bytes + 2 CRC bytes.
    QTRY_COMPARE(int(m_slave->captured().size()), 409);
    const std::vector<unsigned char> wire = m_slave->captured();
    QCOMPARE(bytes(wire).left(7), hexToBytes("01 10 00 05 00 C8 90")); // 144 = 400 mod 256
    // The last value is 0x0100 + 199 = 0x01C7, sent high byte first: 0x01, then 0xC7 = 199.
    QCOMPARE(int(wire[7 + 2 * 199]), 0x01);
    QCOMPARE(int(wire[8 + 2 * 199]), 199);
    // The CRC covers the frame as sent, including the wrapped count.
    QVERIFY(modbusCrcValid(wire.data(), int(wire.size())));
}

void TestFerrolinkRequests::readRegisters_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("stored");
    QTest::newRow("values") << Fault::None << 0 << 4;
    // A reply carrying only 2 of the 4 registers still returns 0 and stores just those 2; an
    // exception returns 0 and stores none.
    QTest::newRow("short reply stores fewer") << Fault::ShortReply << 0 << 2;
    QTest::newRow("exception stores none") << Fault::Exception << 0 << 0;
    QTest::newRow("corrupted byte") << Fault::CorruptByte << -9 << 0;
    QTest::newRow("silence") << Fault::Silence << -11 << 0;
}

void TestFerrolinkRequests::readRegisters()
{
    QFETCH(Fault, fault);
    QFETCH(int, expected);
    QFETCH(int, stored);
    m_slave->setFault(fault);
    unsigned short out[6];
    // Six words are set but only four are asked for, so out[4] and out[5] must stay untouched in
    // every row.
    std::fill(std::begin(out), std::end(out), kUntouched);
    QCOMPARE(Ferrolink_Read_Registers(m_id, 20, 4, out), expected);
    for (int i = 0; i < 6; ++i) {
        const unsigned short want =
                i < stored ? ModbusTestSlave::initialHolding(20 + i) : kUntouched;
        QCOMPARE(out[i], want);
    }
}

void TestFerrolinkRequests::readRegistersGoesToTheSlaveAddress()
{
    unsigned short out[2] = {kUntouched, kUntouched};
    QCOMPARE(Ferrolink_Set_Slave(m_id, 2, kTimeout), 0);
    QCOMPARE(Ferrolink_Read_Registers(m_id, 0, 2, out), -11); // libmodbus answers slave 1 only
    QCOMPARE(out[0], kUntouched);
    // On a shared bus slave 2 would answer now; libmodbus waits for that
    // answer and ignores it, so play it.
    unsigned char other[9] = {0x02, 0x03, 0x04, 0, 0, 0, 0};
    appendModbusCrc(other, 7);
    int length = 4;
    unsigned char reply[4];
    QCOMPARE(Ferrolink_Write_Read(m_id, other, 9, reply, &length, 20), -11);
    QCOMPARE(Ferrolink_Set_Slave(m_id, 1, kTimeout), 0);
    // Back at slave 1 the same read succeeds and stores the initial holding values.
    QCOMPARE(Ferrolink_Read_Registers(m_id, 0, 2, out), 0);
    QCOMPARE(out[1], ModbusTestSlave::initialHolding(1));
}

// Write_Bit, Write_Register and Write_Registers against each behaviour of
// the slave; `changed` says whether the slave's map took the write.
void TestFerrolinkRequests::writeRequests_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("changed");
    struct Req
    {
        int request;
        const char *name;
        int address;
        int value;
    };
    const Req reqs[] = {
            {0, "bit", 5, 0xFF00}, {1, "register", 40, 0x4321}, {2, "registers", 60, 0x5A5A}};
    for (const Req &q : reqs) {
        auto row = [&](const char *what) -> QTestData & {
            return QTest::newRow(QByteArray(q.name).append('/').append(what).constData());
        };
        row("written") << q.request << q.address << q.value << Fault::None << 0 << true;
        // An exception reply returns 0 but leaves the map unchanged.
        row("exception") << q.request << q.address + 3 << q.value << Fault::Exception << 0 << false;
        row("short reply") << q.request << q.address + 6 << q.value << Fault::ShortReply << 0
                           << true;
        // The slave takes the write, but the corrupted reply fails the CRC, giving -9.
        row("corrupted byte") << q.request << q.address + 9 << q.value << Fault::CorruptByte << -9
                              << true;
        row("silence") << q.request << q.address + 12 << q.value << Fault::Silence << -11 << false;
    }
    // The coil value goes out as given; libmodbus refuses anything but on/off.
    QTest::newRow("bit/value 1 refused by the slave") << 0 << 30 << 1 << Fault::None << 0 << false;
}

void TestFerrolinkRequests::writeRequests()
{
    QFETCH(int, request);
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(Fault, fault);
    QFETCH(int, expected);
    QFETCH(bool, changed);
    m_slave->setFault(fault);
    const unsigned short values[3] = {static_cast<unsigned short>(value), 0x0102, 0x0304};
    QElapsedTimer timer;
    timer.start();
    int r = 0;
    switch (request) {
    case 0:
        r = Ferrolink_Write_Bit(m_id, address, value);
        break;
    case 1:
        r = Ferrolink_Write_Register(m_id, address, value);
        break;
    case 2:
        r = Ferrolink_Write_Registers(m_id, address, 3, values);
        break;
    }
    QCOMPARE(r, expected);
    if (fault == Fault::Silence) {
        // The reply buffer is 8 bytes for single writes and 50 for Write_Registers; the minimum
        // wait is 10 ms per byte plus kTimeout, less 10 ms slack, so silence on Write_Registers
        // takes at least 10 * 50 + 100 - 10 = 590 ms.
        const int replyBuffer = request == 2 ? 50 : 8;
        QVERIFY(timer.elapsed() >= 10 * replyBuffer + kTimeout - 10);
    }
    if (request == 0) {
        QCOMPARE(m_slave->coil(address), changed);
    } else {
        QCOMPARE(m_slave->holding(address),
                 changed ? static_cast<unsigned short>(value)
                         : ModbusTestSlave::initialHolding(address));
        if (request == 2 && changed)
            QCOMPARE(m_slave->holding(address + 2), static_cast<unsigned short>(0x0304));
    }
}

void TestFerrolinkRequests::newConnectionWaitsOneSecond()
{
    const int id = Ferrolink_Open(m_pty->pathA().c_str(), 115200, 1);
    QCOMPARE(id, -1); // the port is held by the fixture's connection
    QCOMPARE(Ferrolink_Close(m_id), 0);
    // The new id replaces m_id, so later tests and cleanupTestCase use it; no Set_Slave has run on
    // it yet, so its time-out is the default.
    m_id = Ferrolink_Open(m_pty->pathA().c_str(), 115200, 1);
    QVERIFY(m_id > 0);
    m_slave->setFault(Fault::Silence);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(Ferrolink_Write_Register(m_id, 1, 2), -11);
    QVERIFY(timer.elapsed() >= 1000 + 80 - 10); // 10 ms per reply byte plus the default 1000 ms
}

void TestFerrolinkRequests::writeReadEndsAfterTheGap()
{
    const QByteArray request = hexToBytes("01 06 00 01 00 03 98 0B");
    unsigned char reply[10];
    std::fill(std::begin(reply), std::end(reply), 0xEE);
    int length = 10;
    QElapsedTimer timer;
    timer.start();
    // The reply buffer has room for 10 bytes but the echo is 8, so the read can end only at the
    // gap after the last byte or at the 1000 ms total.
    QCOMPARE(Ferrolink_Write_Read(m_id, bytesOf(request), request.size(), reply, &length, 1000), 0);
    const qint64 ms = timer.elapsed();
    QCOMPARE(length, 8);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(reply), 8),
             request); // the echo of a register write
    // Bytes past the reported length keep their fill value, so nothing past the count is written.
    QCOMPARE(int(reply[8]), 0xEE);
    QVERIFY2(ms >= 45, QByteArray::number(ms).constData()); // waited for the gap...
    QVERIFY2(ms < 1000, QByteArray::number(ms).constData()); // ...not for the total time-out
    // The frame 01 06 00 01 00 03 sets register 1 to 3.
    QCOMPARE(m_slave->holding(1), static_cast<unsigned short>(3));
}

void TestFerrolinkRequests::writeReadGivesNoReplyAfterItsTimeOut()
{
    m_slave->setFault(Fault::Silence);
    const QByteArray request = hexToBytes("01 03 00 00 00 01 84 0A");
    unsigned char reply[12] = {};
    int length = 12;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(Ferrolink_Write_Read(m_id, bytesOf(request), request.size(), reply, &length, 200),
             -11);
    const qint64 ms = timer.elapsed();
    // Without a reply the length stays at the buffer size (12) instead of becoming 0.
    QCOMPARE(length, 12);
    // 12 reply bytes at 10 ms each plus the 200 ms time-out, less 10 ms slack: at least 310 ms.
    QVERIFY2(ms >= 12 * 10 + 200 - 10, QByteArray::number(ms).constData());
}

// A negative length would turn into a huge byte count: nothing is sent and
// nothing read.
void TestFerrolinkRequests::writeReadWithNegativeLengths()
{
    m_slave->setFault(Fault::Capture);
    const QByteArray request = hexToBytes("01 03 00 00 00 01 84 0A");
    unsigned char reply[4] = {};
    int length = 4;
    // The length must stay unchanged, and nothingWentBefore shows that the request never reached
    // the wire.
    QCOMPARE(Ferrolink_Write_Read(m_id, bytesOf(request), -1, reply, &length, 20), -11);
    QCOMPARE(length, 4);
    QVERIFY(nothingWentBefore());

    m_slave->setFault(Fault::None);
    length = -1;
    // Here the request does go out but nothing is read, so -11 comes back with length and buffer
    // unchanged.
    QCOMPARE(Ferrolink_Write_Read(m_id, bytesOf(request), request.size(), reply, &length, 20), -11);
    QCOMPARE(length, -1);
    QCOMPARE(int(reply[0]), 0);
    // The answer that was not read is still waiting and is taken next.
    length = 4;
    // A zero-length request sends nothing and only reads; 01 03 02 begins the one-register reply
    // that was left waiting.
    QCOMPARE(Ferrolink_Write_Read(m_id, reply, 0, reply, &length, 500), 0);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(reply), 3), hexToBytes("01 03 02"));
    unsigned char rest[8];
    int restLength = 8;
    // This drains whatever remains of that reply, so the next test starts on a quiet line; the
    // result is not checked.
    Ferrolink_Write_Read(m_id, rest, 0, rest, &restLength, 100);
}

void TestFerrolinkRequests::entryWithoutPort()
{
    const int id = Ferrolink_Open("", 0, 2);
    QVERIFY(id > 0);
    m_slave->setFault(Fault::Capture);
    unsigned char reply[10];
    std::fill(std::begin(reply), std::end(reply), 0x77);
    int length = 10;
    // The port-less entry returns 0 for the raw exchange with the length unchanged and the reply
    // bytes untouched.
    QCOMPARE(Ferrolink_Write_Read(id, reply, 10, reply, &length, 100), 0);
    QCOMPARE(length, 10);
    QCOMPARE(int(reply[0]), 0x77);
    // The zero-filled reply buffers fail the CRC check.
    unsigned short out[2] = {kUntouched, kUntouched};
    const unsigned short values[1] = {1};
    QCOMPARE(Ferrolink_Read_Registers(id, 0, 2, out), -9);
    QCOMPARE(out[0], kUntouched);
    QCOMPARE(Ferrolink_Write_Bit(id, 1, 0xFF00), -9);
    QCOMPARE(Ferrolink_Write_Register(id, 1, 1), -9);
    QCOMPARE(Ferrolink_Write_Registers(id, 1, 1, values), -9);
    QCOMPARE(Ferrolink_Close(id), 0);
    // The capturing slave saw nothing from the port-less entry before the marker.
    QVERIFY(nothingWentBefore());
}

void TestFerrolinkRequests::unknownId()
{
    // An id that was never handed out gives -1 from every call, and no output is written.
    const int id = 1000000;
    unsigned char buf[8] = {};
    int length = 8;
    unsigned short out[2] = {kUntouched, kUntouched};
    QCOMPARE(Ferrolink_Write_Read(id, buf, 8, buf, &length, 10), -1);
    QCOMPARE(Ferrolink_Read_Registers(id, 0, 2, out), -1);
    QCOMPARE(out[0], kUntouched);
    QCOMPARE(Ferrolink_Write_Bit(id, 0, 0), -1);
    QCOMPARE(Ferrolink_Write_Register(id, 0, 0), -1);
    QCOMPARE(Ferrolink_Write_Registers(id, 0, 1, out), -1);
}

void TestFerrolinkRequests::doNothingExports()
{
    m_slave->setFault(Fault::Capture);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the do-nothing exports never touch it
    void *bogus = reinterpret_cast<void *>(uintptr_t(1));
    // The do-nothing exports return 0 for a live id, for 0 and for a negative id alike, and
    // nothingWentBefore shows that nothing reached the line.
    for (int id : {m_id, 0, -7}) {
        QCOMPARE(Ferrolink_Read_Bits(id, 1, 2, bogus), 0);
        QCOMPARE(Ferrolink_Read_Input_Bits(id, -1, 1 << 30, nullptr), 0);
        QCOMPARE(Ferrolink_Read_Input_Registers(id, 0, 0, bogus), 0);
        QCOMPARE(Ferrolink_Write_Bits(id, 65535, 65535, nullptr), 0);
    }
    QVERIFY(nothingWentBefore());
}

// Last: the fixture's port goes away.
void TestFerrolinkRequests::readErrorWhenTheLineIsGone()
{
    // With slave and pair gone, both the raw exchange and a request report the read error -6
    // rather than a time-out; cleanupTestCase still expects Close to return 0.
    m_slave->stop();
    m_pty->stop();
    unsigned char buf[8] = {};
    int length = 8;
    QCOMPARE(Ferrolink_Write_Read(m_id, buf, 8, buf, &length, 100), -6);
    unsigned short out[2] = {kUntouched, kUntouched};
    QCOMPARE(Ferrolink_Read_Registers(m_id, 0, 2, out), -6);
    QCOMPARE(out[0], kUntouched);
}

QTEST_GUILESS_MAIN(TestFerrolinkRequests)
#include "tst_ferrolink_requests.moc"
