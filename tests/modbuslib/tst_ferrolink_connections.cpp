// Open, Close and Set_Slave through the shared library: the id counter, the
// kinds, and failed opens that must leave neither an entry nor an open port.

#include "ferrolink.h"
#include "pty_pair.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

// QtTest runs private slots in declaration order, and each test expects the ids left by the ones
// before it through m_lastId.
class TestFerrolinkConnections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // First, while the counter still stands at 1.
    void idsCountUpAndAreNotReused();
    void failedOpensUseNoId_data();
    void failedOpensUseNoId();
    void aFailedOpenLeavesThePortClosed();
    void onlyTheLowByteOfKindCounts();
    void entryWithoutPortOpensAndCloses();
    void unknownIdsAreRefused();
    void setSlaveTakesAnyValue_data();
    void setSlaveTakesAnyValue();

private:
    bool opensWithNextId(const char *name, int kind);

    PtyPair m_pty;
    // The id handed out last; each open that succeeds must return m_lastId + 1.
    int m_lastId = 0;
};

void TestFerrolinkConnections::initTestCase()
{
    std::string error;
    QVERIFY2(m_pty.start(&error), error.c_str());
}

void TestFerrolinkConnections::cleanupTestCase()
{
    m_pty.stop();
}

// Opens `name`, checks it got the next id and closes it again.
bool TestFerrolinkConnections::opensWithNextId(const char *name, int kind)
{
    const int id = Ferrolink_Open(name, 115200, kind);
    if (id <= 0)
        return false;
    const bool next = id == m_lastId + 1;
    m_lastId = id;
    // The entry is closed even when the id was wrong, so the port is free for the next test.
    return Ferrolink_Close(id) == 0 && next;
}

void TestFerrolinkConnections::idsCountUpAndAreNotReused()
{
    const int first = Ferrolink_Open(m_pty.pathA().c_str(), 115200, 1);
    const int second = Ferrolink_Open(m_pty.pathB().c_str(), 9600, 1);
    QCOMPARE(first, 1);
    QCOMPARE(second, 2);
    QCOMPARE(Ferrolink_Close(1), 0);
    const int third = Ferrolink_Open(m_pty.pathA().c_str(), 115200, 1);
    QCOMPARE(third, 3);
    // Id 1 was closed and the third open got 3, not 1: ids are not handed out twice, and closing 1
    // again gives -1.
    QCOMPARE(Ferrolink_Close(1), -1);
    QCOMPARE(Ferrolink_Close(2), 0);
    QCOMPARE(Ferrolink_Close(3), 0);
    m_lastId = 3;
}

void TestFerrolinkConnections::failedOpensUseNoId_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("expected");
    const QByteArray pty = QByteArray::fromStdString(m_pty.pathA());
    const QByteArray folder = QByteArray::fromStdString(m_pty.folder());
    // Kinds 0, 3 and 255 are refused with 0; a port that cannot be opened gives -1, a device that
    // is no tty -2, and a refused rate -3.
    QTest::newRow("kind 0") << pty << 115200 << 0 << 0;
    QTest::newRow("kind 3") << pty << 115200 << 3 << 0;
    QTest::newRow("kind 255") << pty << 115200 << 255 << 0;
    QTest::newRow("missing port") << folder + "/missing" << 115200 << 1 << -1;
    QTest::newRow("COM12 is no Linux path") << QByteArray("COM12") << 115200 << 1 << -1;
    QTest::newRow("not a tty") << QByteArray("/dev/null") << 115200 << 1 << -2;
    QTest::newRow("rate refused") << pty << 0 << 1 << -3;
}

void TestFerrolinkConnections::failedOpensUseNoId()
{
    QFETCH(QByteArray, name);
    QFETCH(int, baud);
    QFETCH(int, kind);
    QFETCH(int, expected);
    QCOMPARE(Ferrolink_Open(name.constData(), baud, kind), expected);
    // The next successful open still gets the next id.
    QVERIFY(opensWithNextId(m_pty.pathA().c_str(), 1));
}

// The port is opened exclusively, so a second open shows whether a failed
// open left its handle behind.
void TestFerrolinkConnections::aFailedOpenLeavesThePortClosed()
{
    // The rate fails only after the port has been opened, so this is the path that must give the
    // handle back.
    QCOMPARE(Ferrolink_Open(m_pty.pathA().c_str(), 0, 1), -3);
    const int id = Ferrolink_Open(m_pty.pathA().c_str(), 115200, 1);
    QCOMPARE(id, m_lastId + 1);
    m_lastId = id;
    // The port is still held by id, so this open fails; had the failed open at the start kept its
    // handle, the open just before would have failed this way.
    QCOMPARE(Ferrolink_Open(m_pty.pathA().c_str(), 115200, 1), -1); // in use
    QCOMPARE(Ferrolink_Close(id), 0);
    QVERIFY(opensWithNextId(m_pty.pathA().c_str(), 1));
}

void TestFerrolinkConnections::onlyTheLowByteOfKindCounts()
{
    // 0x101 has low byte 1 and opens the pty like kind 1.
    QVERIFY(opensWithNextId(m_pty.pathA().c_str(), 0x101));
    // Low byte 2 gives an entry without a port, so the name and a rate of 0 are accepted.
    const int id = Ferrolink_Open("ignored", 0, 0x7F02);
    QCOMPARE(id, m_lastId + 1);
    m_lastId = id;
    unsigned char reply[4] = {};
    int length = 4;
    // A zero-length request on such an entry returns 0.
    QCOMPARE(Ferrolink_Write_Read(id, reply, 0, reply, &length, 10), 0); // an entry without a port
    QCOMPARE(Ferrolink_Close(id), 0);
    // Low byte 0 is refused with 0 like kind 0, and no id is used.
    QCOMPARE(Ferrolink_Open(m_pty.pathA().c_str(), 115200, 0x100), 0);
}

void TestFerrolinkConnections::entryWithoutPortOpensAndCloses()
{
    // The name is not looked at, so the port stays free.
    const int id = Ferrolink_Open(m_pty.pathA().c_str(), 115200, 2);
    QCOMPARE(id, m_lastId + 1);
    m_lastId = id;
    // Opening the pty with kind 1 while the kind-2 entry is still open shows that the entry holds
    // no port.
    QVERIFY(opensWithNextId(m_pty.pathA().c_str(), 1));
    QCOMPARE(Ferrolink_Set_Slave(id, 7, 250), 0);
    QCOMPARE(Ferrolink_Close(id), 0);
    // An id that was closed is refused like any unknown id.
    QCOMPARE(Ferrolink_Close(id), -1);
}

void TestFerrolinkConnections::unknownIdsAreRefused()
{
    // Zero, a negative id, the next id not yet handed out, and one far beyond any count.
    for (int id : {0, -1, m_lastId + 1, 1000000}) {
        QCOMPARE(Ferrolink_Close(id), -1);
        QCOMPARE(Ferrolink_Set_Slave(id, 1, 100), -1);
    }
    QCOMPARE(Ferrolink_Set_Slave(1, 1, 100), -1); // closed long ago
}

void TestFerrolinkConnections::setSlaveTakesAnyValue_data()
{
    QTest::addColumn<int>("slave");
    QTest::addColumn<int>("timeout");
    QTest::newRow("0") << 0 << 1000;
    QTest::newRow("255") << 255 << 1000;
    QTest::newRow("zero time-out") << 17 << 0;
    QTest::newRow("negative time-out") << 17 << -5;
}

void TestFerrolinkConnections::setSlaveTakesAnyValue()
{
    QFETCH(int, slave);
    QFETCH(int, timeout);
    const int id = Ferrolink_Open(m_pty.pathA().c_str(), 115200, 1);
    QCOMPARE(id, m_lastId + 1);
    m_lastId = id;
    // 0 and 255 are the ends of the unsigned char range; zero and negative time-outs are taken as
    // well.
    QCOMPARE(Ferrolink_Set_Slave(id, static_cast<unsigned char>(slave), timeout), 0);
    QCOMPARE(Ferrolink_Close(id), 0);
}

QTEST_GUILESS_MAIN(TestFerrolinkConnections)
#include "tst_ferrolink_connections.moc"
