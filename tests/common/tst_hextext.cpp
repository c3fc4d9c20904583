/*
 * Checks the hex text helpers. hexByte and hexByte0x render one byte as two upper-case digits,
 * without or with a 0x prefix, and hexDump joins such pairs with single blanks. The data rows fix
 * what happens to values outside 0..255 and to empty or zero-filled input.
 */
#include "common/hextext.h"

#include <QtTest>

class TestHexText : public QObject
{
    Q_OBJECT

private slots:
    void byteTexts_data();
    void byteTexts();
    void dump_data();
    void dump();
    void dumpAllByteValues();
};

void TestHexText::byteTexts_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("prefixed");

    QTest::newRow("zero") << 0 << "00"
                          << "0x00";
    QTest::newRow("one digit padded") << 10 << "0A"
                                      << "0x0A";
    QTest::newRow("upper-case letters") << 0xAB << "AB"
                                        << "0xAB";
    QTest::newRow("max byte") << 0xFF << "FF"
                              << "0xFF";
    // Only the low eight bits count: 256 gives 00, 0x123 gives 23, and wider identifiers keep just
    // their last byte.
    QTest::newRow("256 cut to 00") << 256 << "00"
                                   << "0x00";
    QTest::newRow("0x123 cut to 23") << 0x123 << "23"
                                     << "0x23";
    QTest::newRow("11-bit id") << 0x7FF << "FF"
                               << "0xFF";
    QTest::newRow("29-bit id") << 0x1ABCDEF0 << "F0"
                               << "0xF0";
    // Negative ints follow two's complement, so -1 keeps its low byte FF and -0x100 keeps 00.
    QTest::newRow("negative") << -1 << "FF"
                              << "0xFF";
    QTest::newRow("negative wide") << -0x100 << "00"
                                   << "0x00";
}

void TestHexText::byteTexts()
{
    QFETCH(int, value);
    QFETCH(QString, plain);
    QFETCH(QString, prefixed);
    QCOMPARE(hexByte(value), plain);
    QCOMPARE(hexByte0x(value), prefixed);
}

void TestHexText::dump_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // An empty array gives an empty string with no blank.
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("single byte, no blank") << QByteArray::fromHex("0F") << "0F";
    QTest::newRow("zero byte kept") << QByteArray::fromHex("11AB00") << "11 AB 00";
    QTest::newRow("leading zero byte") << QByteArray::fromHex("0001") << "00 01";
    QTest::newRow("form default data")
            << QByteArray::fromHex("1122334455667788") << "11 22 33 44 55 66 77 88";
    // QByteArray::fromHex skips characters that are not hex digits, so the blank inside the
    // literal still leaves eight bytes.
    QTest::newRow("modbus read") << QByteArray::fromHex("010300640002 85D4")
                                 << "01 03 00 64 00 02 85 D4";
}

void TestHexText::dump()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(hexDump(bytes), text);
}

void TestHexText::dumpAllByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    QStringList expected;
    for (int i = 0; i < 256; ++i)
        expected << hexByte(i);
    QCOMPARE(hexDump(bytes), expected.join(' '));
}

QTEST_APPLESS_MAIN(TestHexText)
#include "tst_hextext.moc"
