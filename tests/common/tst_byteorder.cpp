/*
 * Checks the little- and big-endian helpers against fixed wire bytes for each data row. The
 * raw-buffer and byte-array writers must agree, the readers must give the value back, and the
 * 16-bit forms must deal only with the low half.
 */
#include "common/byteorder.h"

#include <QtTest>

class TestByteOrder : public QObject
{
    Q_OBJECT

private slots:
    void littleEndian_data();
    void littleEndian();
    void bigEndian_data();
    void bigEndian();
};

void TestByteOrder::littleEndian_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("distinct bytes") << quint32(0x12345678) << QByteArray::fromHex("78563412");
    QTest::newRow("high bits set") << quint32(0xFEDCBA98) << QByteArray::fromHex("98badcfe");
    QTest::newRow("flash base") << quint32(0x08005000) << QByteArray::fromHex("00500008");
}

// Writers into buffers and into byte arrays agree, and reading gives the value back.
void TestByteOrder::littleEndian()
{
    QFETCH(quint32, value);
    QFETCH(QByteArray, wire);

    // Zeroed first, so a helper that writes fewer than four bytes shows up as a mismatch.
    unsigned char raw[4] = {};
    putLe32(raw, value);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(raw), 4).toHex(), wire.toHex());
    // The leading "x" shows that appendLe32 adds after existing content instead of replacing it;
    // mid(1) skips it.
    QByteArray appended("x");
    appendLe32(appended, value);
    QCOMPARE(appended.mid(1).toHex(), wire.toHex());
    QCOMPARE(readLe32(raw), value);

    // The third byte is a marker: putLe16 must write only two bytes, so 0xEE survives, e.g.
    // 0x12345678 gives 78 56 EE.
    unsigned char half[3] = {0, 0, 0xEE};
    putLe16(half, value);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(half), 3).toHex(),
             (wire.left(2) + char(0xEE)).toHex());
    QCOMPARE(readLe16(half), quint16(value & 0xFFFF));
}

void TestByteOrder::bigEndian_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("distinct bytes") << quint32(0x12345678) << QByteArray::fromHex("12345678");
    QTest::newRow("high bits set") << quint32(0xFEDCBA98) << QByteArray::fromHex("fedcba98");
}

void TestByteOrder::bigEndian()
{
    QFETCH(quint32, value);
    QFETCH(QByteArray, wire);

    QByteArray bytes;
    appendBe32(bytes, value);
    QCOMPARE(bytes.toHex(), wire.toHex());
    QByteArray half;
    // The low 16 bits in big-endian order equal the last two wire bytes, e.g. 5678 for 0x12345678.
    appendBe16(half, quint16(value & 0xFFFF));
    QCOMPARE(half.toHex(), wire.mid(2).toHex());

    // Two 16-bit fields make the 32-bit value without losing the top bit.
    QCOMPARE(readBe16(bytes, 0) << 16 | readBe16(bytes, 2), value);
}

QTEST_APPLESS_MAIN(TestByteOrder)
#include "tst_byteorder.moc"
