/*
 * Checks crc16 against known values, its -1 for empty input, and that a frame with its CRC
 * appended checks to zero.
 */
#include <QtTest>

#include "link/crc16.h"
#include "../support/testbytes.h"

class TestCrc16 : public QObject
{
    Q_OBJECT
private slots:
    void checkValues_data();
    void checkValues();
    void emptyInputGivesMinusOne();
    void wholeFrameChecksToZero();
};

void TestCrc16::checkValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected");
    // Each expected value's two bytes end the frames used elsewhere: 0x85D4 ends the read 01 03 00
    // 64 00 02 85 D4, and 0xC010 ends 01 41 C0 10.
    QTest::newRow("ascii 123456789") << QByteArray("123456789") << 0x374B;
    QTest::newRow("DIP read station 1") << QByteArray::fromHex("010300640002") << 0x85D4;
    QTest::newRow("report poll station 1") << QByteArray::fromHex("0141") << 0xC010;
}

void TestCrc16::checkValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    QCOMPARE(crc16(bytesOf(bytes), bytes.size()), expected);
}

void TestCrc16::emptyInputGivesMinusOne()
{
    const unsigned char b = 0;
    // -1 lies outside 0..0xFFFF, so it can never be taken for a CRC. A null pointer with length 0
    // gives the same.
    QCOMPARE(crc16(&b, 0), -1);
    QCOMPARE(crc16(nullptr, 0), -1);
}

void TestCrc16::wholeFrameChecksToZero()
{
    const QByteArray frame = QByteArray::fromHex("01030064000285D4");
    // The mask is needed because crc16 returns an int. Run over a frame together with its own CRC,
    // the low 16 bits come out 0, and crc16Valid agrees on the same bytes.
    QCOMPARE(crc16(bytesOf(frame), frame.size()) & 0xFFFF, 0);
    QVERIFY(crc16Valid(bytesOf(frame), frame.size()));
}

QTEST_APPLESS_MAIN(TestCrc16)
#include "tst_crc16.moc"
