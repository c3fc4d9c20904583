/*
 * Checks the LIN helpers against known values: the protected identifier, which puts two parity
 * bits above the 6-bit ID, and the classic and enhanced checksums. It also checks that Lin is a
 * QObject subclass with its own meta-object. Each data-driven slot pairs a *_data table with its
 * test. Two further slots check properties across all 64 identifiers and reading an exact byte
 * count.
 */
#include "console/lin.h"
#include "../support/testbytes.h"

#include <QtTest>

#include <set>

class TestLin : public QObject
{
    Q_OBJECT

private slots:
    void protectedId_data();
    void protectedId();
    void protectedIdKeepsIdentifierBits();
    void checksums_data();
    void checksums();
    void checksumReadsExactlyNBytes();
    void metaObjectNamesLinUnderQObject();
};

void TestLin::protectedId_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("pid");

    // For ID 0x00, parity bit 6 is the XOR of ID bits 0, 1, 2 and 4, which is 0. Bit 7 is the
    // inverted XOR of bits 1, 3, 4 and 5, which is 1. Together they give 0x80.
    QTest::newRow("0x00") << 0x00 << 0x80;
    QTest::newRow("0x01") << 0x01 << 0xC1;
    QTest::newRow("0x02") << 0x02 << 0x42;
    QTest::newRow("0x10") << 0x10 << 0x50;
    QTest::newRow("0x20") << 0x20 << 0x20;
    QTest::newRow("0x3C") << 0x3C << 0x3C;
    QTest::newRow("0x3D") << 0x3D << 0x7D;
    QTest::newRow("0x3E") << 0x3E << 0xFE;
    QTest::newRow("0x3F") << 0x3F << 0xBF;
    // Above 63 the argument's own bits 6 and 7 stay and are OR-ed with parity.
    QTest::newRow("0x40 keeps bit 6") << 0x40 << 0xC0;
    QTest::newRow("0xFF") << 0xFF << 0xFF;
}

void TestLin::protectedId()
{
    QFETCH(int, id);
    QFETCH(int, pid);
    QCOMPARE(Lin::protectedId(id), pid);
}

void TestLin::protectedIdKeepsIdentifierBits()
{
    // Counting distinct PIDs shows that no two of the 64 identifiers collide. pid & 0x3F
    // recovering the ID shows that parity touches only bits 6 and 7.
    std::set<int> pids;
    for (int id = 0; id < 64; ++id) {
        const int pid = Lin::protectedId(id);
        QVERIFY(pid >= 0 && pid <= 0xFF);
        QCOMPARE(pid & 0x3F, id);
        pids.insert(pid);
    }
    QCOMPARE(int(pids.size()), 64);
}

void TestLin::checksums_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("classic");
    QTest::addColumn<int>("enhanced");

    const QByteArray form = QByteArray::fromHex("1122334455667788");
    QTest::newRow("form data, id 0x00") << form << 0x00 << 0x99 << 0x19;
    QTest::newRow("form data, id 0x01") << form << 0x01 << 0x99 << 0xD7;
    QTest::newRow("form data, id 0x10") << form << 0x10 << 0x99 << 0x49;
    QTest::newRow("form data, diag 0x3C") << form << 0x3C << 0x99 << 0x5D;
    QTest::newRow("4A 55 93 E5, id 0x3F")
            << QByteArray::fromHex("4A5593E5") << 0x3F << 0xE6 << 0x27;
    // With no data the enhanced sum is PID 0x80 alone, which inverts to 0x7F.
    QTest::newRow("no data") << QByteArray() << 0x00 << 0xFF << 0x7F;
    QTest::newRow("no data, id 0x3F") << QByteArray() << 0x3F << 0xFF << 0x40;
    QTest::newRow("00") << QByteArray::fromHex("00") << 0x00 << 0xFF << 0x7F;
    QTest::newRow("FF FF carry") << QByteArray::fromHex("FFFF") << 0x00 << 0x00 << 0x7F;
    QTest::newRow("01 FF carry") << QByteArray::fromHex("01FF") << 0x00 << 0xFE << 0x7E;
    QTest::newRow("eight FF") << QByteArray(8, char(0xFF)) << 0x00 << 0x00 << 0x7F;
    // The enhanced sum uses the PID of the identifier's low byte, bits 6/7 kept.
    QTest::newRow("id 0x40 (PID 0xC0)") << QByteArray() << 0x40 << 0xFF << 0x3F;
    // 0x13F keeps only its low byte 0x3F, so both sums equal those of the row with ID 0x3F.
    QTest::newRow("id 0x13F low byte") << QByteArray::fromHex("4A5593E5") << 0x13F << 0xE6 << 0x27;
}

void TestLin::checksums()
{
    QFETCH(QByteArray, data);
    QFETCH(int, id);
    QFETCH(int, classic);
    QFETCH(int, enhanced);
    const auto *bytes = bytesOf(data);
    QCOMPARE(Lin::classicChecksum(bytes, data.size()), classic);
    QCOMPARE(Lin::enhancedChecksum(id, bytes, data.size()), enhanced);
}

void TestLin::checksumReadsExactlyNBytes()
{
    // Bytes beyond n must not take part; n = 0 reads nothing at all.
    const unsigned char data[] = {0x4A, 0x55, 0x93, 0xE5, 0x12, 0x34};
    QCOMPARE(Lin::classicChecksum(data, 4), 0xE6);
    QCOMPARE(Lin::enhancedChecksum(0x3F, data, 4), 0x27);
    // With n = 0 a null pointer is passed; the results are the inverted sums of nothing (0xFF) and
    // of PID 0x80 alone (0x7F).
    QCOMPARE(Lin::classicChecksum(nullptr, 0), 0xFF);
    QCOMPARE(Lin::enhancedChecksum(0x00, nullptr, 0), 0x7F);
}

void TestLin::metaObjectNamesLinUnderQObject()
{
    // className is "Lin" only when Lin itself declares Q_OBJECT; otherwise the class would report
    // QObject's meta-object.
    QCOMPARE(QByteArray(Lin::staticMetaObject.className()), QByteArray("Lin"));
    QCOMPARE(Lin::staticMetaObject.superClass(), &QObject::staticMetaObject);
}

QTEST_APPLESS_MAIN(TestLin)
#include "tst_lin.moc"
