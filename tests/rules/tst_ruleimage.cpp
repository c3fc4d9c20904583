/*
 * Checks the rule-table image that buildRuleImage lays out: a 40-byte header carrying the magic,
 * format version, header length, rule count, configuration id and a CRC-32, followed by one
 * 32-byte little-endian record per rule. The CRC is compared with referenceCrc32 and covers only
 * the records, so header fields changed after building leave it valid. readRuleImage is driven the
 * other way: a built image must read back to its rules, and each malformed header must fail with
 * its own message and leave the output struct untouched. Narrow fields keep only their low bits,
 * both when written and when read.
 */
#include <QtTest>

#include "rules/ruleimage.h"
#include "../support/referencecrc32.h"
#include "../support/testbytes.h"

// The rule-table image byte by byte, its CRC-32 and the checks of a read-back.
class TestRuleImage : public QObject
{
    Q_OBJECT

private slots:
    void crcCheckValue();
    void emptyImage();
    void threeRules();
    void twoHundredRules();
    void narrowFieldsKeepTheirLowBits();
    void readChecks_data();
    void readChecks();
    void readAcceptsAndIgnoresTrailingBytes();
};

namespace {

// Builds a zeroed header with only the magic, version, header length and count set; the id and CRC
// stay zero, matching the CRC of no records.
QByteArray header(quint16 version, quint16 headerLength, quint16 count, quint32 magic = kImageMagic)
{
    QByteArray h(kImageHeaderLength, '\0');
    storeLe(h, kImageMagicAt, magic, 4);
    storeLe(h, kImageFormatVersionAt, version, 2);
    storeLe(h, kImageHeaderLengthAt, headerLength, 2);
    storeLe(h, kImageRuleCountAt, count, 2);
    return h;
}

// Varies every field with i so neighbouring records differ: type cycles 0 to 2, the mask and
// response id are set only on some, and one byte-map slot per rule is 0xFF.
RuleRecord sample(int i)
{
    RuleRecord r;
    r.type = i % 3;
    r.srcId = 0x100u + quint32(i);
    r.srcMask = i % 2 ? 0x7F0u : 0;
    r.dstId = quint32(i % 64);
    r.respCanId = r.type == 1 ? 0x18FF0000u + quint32(i) : 0;
    r.flags = i & 0xFF;
    r.crcType = i % 2;
    r.len = i % 9;
    r.periodMs = i * 300;
    r.timeoutMs = 65535 - i;
    r.byteMap[i % 8] = 0xFF;
    return r;
}

} // namespace

void TestRuleImage::crcCheckValue()
{
    // 0xCBF43926 is the standard CRC-32 check value for the nine ASCII digits; empty input must
    // give 0.
    QCOMPARE(crc32Image(QByteArray("123456789")), 0xCBF43926u);
    QCOMPARE(crc32Image(QByteArray()), 0u);
    QByteArray noise;
    // A thousand varied bytes are compared against the independent reference implementation.
    for (int i = 0; i < 1000; ++i)
        noise.append(char((i * 131) ^ (i >> 3)));
    QCOMPARE(crc32Image(noise), referenceCrc32(noise));
}

void TestRuleImage::emptyImage()
{
    // Id 123456 is 0x0001E240, stored low byte first as 40 e2 01 00; with no records, both the
    // count and the CRC field are 0.
    const QByteArray image = buildRuleImage({}, 123456);
    QCOMPARE(image.toHex(),
             QByteArray("54515242"
                        "0300"
                        "2800"
                        "0000"
                        "0000"
                        "00000000"
                        "00000000"
                        "40e20100"
                        "00000000"
                        "000000000000000000000000"));
}

void TestRuleImage::threeRules()
{
    RuleRecord a; // the default rule
    RuleRecord b;
    b.type = 1;
    b.srcId = 0x18FF1000;
    b.srcMask = 0xFFFFFFFF;
    b.dstId = 0x21;
    b.respCanId = 0x18FF0000;
    b.flags = 0x83;
    b.crcType = 1;
    b.len = 8;
    b.periodMs = 1000;
    b.timeoutMs = 65535;
    RuleRecord c;
    c.type = 2;
    c.srcId = 0x12;
    c.dstId = 0x300;
    c.flags = 0x15;
    c.len = 2;
    const quint8 map[8] = {7, 0xFF, 5, 4, 3, 2, 1, 0};
    std::copy(map, map + 8, c.byteMap);

    // Each record holds four 32-bit ids, then type, flags, crc type and length as single bytes,
    // the eight-byte map, and period and time-out as 16-bit values: 32 bytes in all. The default
    // rule's map is 0 to 7, and b's period 1000 is 0x03E8, stored e8 03.
    const QByteArray records = QByteArray::fromHex("00000000"
                                                   "00000000"
                                                   "00000000"
                                                   "00000000"
                                                   "00"
                                                   "00"
                                                   "00"
                                                   "00"
                                                   "0001020304050607"
                                                   "0000"
                                                   "0000"
                                                   // b
                                                   "0010ff18"
                                                   "ffffffff"
                                                   "21000000"
                                                   "0000ff18"
                                                   "01"
                                                   "83"
                                                   "01"
                                                   "08"
                                                   "0001020304050607"
                                                   "e803"
                                                   "ffff"
                                                   // c
                                                   "12000000"
                                                   "00000000"
                                                   "00030000"
                                                   "00000000"
                                                   "02"
                                                   "15"
                                                   "00"
                                                   "02"
                                                   "07ff050403020100"
                                                   "0000"
                                                   "0000");
    QCOMPARE(records.size(), 96);
    QByteArray expected = header(3, 40, 3);
    storeLe(expected, kImageCfgIdAt, 7, 4);
    // The header's CRC covers only the 96 record bytes.
    storeLe(expected, kImageCrcAt, referenceCrc32(records), 4);
    expected += records;

    const QByteArray image = buildRuleImage({a, b, c}, 7);
    QCOMPARE(image.toHex(), expected.toHex());
}

void TestRuleImage::twoHundredRules()
{
    QVector<RuleRecord> rules;
    for (int i = 0; i < 200; ++i)
        rules << sample(i);
    const QByteArray image = buildRuleImage(rules, 999999);
    // 40 + 200 × 32 = 6440 bytes.
    QCOMPARE(image.size(), 6440);
    QCOMPARE(decodeLe16(image, kImageRuleCountAt), quint16(200));
    QCOMPARE(decodeLe32(image, kImageCfgIdAt), 999999u);
    QCOMPARE(decodeLe32(image, kImageCrcAt), referenceCrc32(image.mid(40)));

    RuleTableImage read;
    QString failure;
    QVERIFY(readRuleImage(image, &read, &failure));
    QCOMPARE(read.rules.size(), 200);
    for (int i = 0; i < 200; ++i) {
        RuleRecord want = rules.at(i);
        want.periodMs &= 0xFFFF;
        QVERIFY2(read.rules.at(i) == want, qPrintable(QString::number(i)));
    }
    // imageRecordsCrc recomputes the CRC over the records the read covered, and it must match the
    // stored one.
    QCOMPARE(imageRecordsCrc(image, read), read.imageCrc);
}

void TestRuleImage::narrowFieldsKeepTheirLowBits()
{
    RuleRecord r;
    // Type 0x102 must keep 0x02, flags -1 must keep 0xFF, and period 0x12345 must keep only
    // 0x2345; they sit at offsets 16, 17 and 28 of the first record, which starts at byte 40.
    r.type = 0x102;
    r.flags = -1;
    r.periodMs = 0x12345;
    const QByteArray image = buildRuleImage({r}, 0);
    QCOMPARE(quint8(image[40 + 16]), quint8(0x02));
    QCOMPARE(quint8(image[40 + 17]), quint8(0xFF));
    QCOMPARE(decodeLe16(image, 40 + 28), quint16(0x2345));
    const RuleRecord back =
            ruleFromImageRecord(reinterpret_cast<const unsigned char *>(image.constData()) + 40);
    QCOMPARE(back.flags, 0xFF); // widened without sign
    QCOMPARE(back.periodMs, 0x2345);
}

void TestRuleImage::readChecks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("failure");
    const QString structure =
            QStringLiteral("设备配置结构不合法（magic=0x%1，规则数=%2，长度=%3），未刷新界面");

    QTest::newRow("39 bytes") << header(3, 40, 0).left(39)
                              << QStringLiteral("读取到的配置长度不足，未刷新界面");
    // Version 0x0103 prints as v1.3: the high byte is the major part and the low byte the minor.
    QTest::newRow("version 0x0103")
            << header(0x0103, 40, 0)
            << QStringLiteral(
                       "设备配置协议版本 v1.3，本工具为 v0.3，结构不兼容。请先把固件升级到对应版本，再读取配置。");
    // Magic 0, header length 41 and 300 rules are all wrong too, yet the version is reported, so
    // the version check runs first.
    QTest::newRow("version before structure")
            << header(2, 41, 300, 0)
            << QStringLiteral(
                       "设备配置协议版本 v0.2，本工具为 v0.3，结构不兼容。请先把固件升级到对应版本，再读取配置。");
    // A structure failure reports the magic in hex and the length of the bytes given, here 40.
    QTest::newRow("header length 41")
            << header(3, 41, 0) << structure.arg("42525154").arg(0).arg(40);
    // 201 rules fail even when all 6472 bytes are present.
    QTest::newRow("201 rules") << header(3, 40, 201) + QByteArray(32 * 201, '\0')
                               << structure.arg("42525154").arg(201).arg(40 + 32 * 201);
    // The magic prints without leading zeros.
    QTest::newRow("magic") << header(3, 40, 0, 0x00ABCDEF)
                           << structure.arg("ABCDEF").arg(0).arg(40);
    // Three rules need 40 + 96 = 136 bytes; only 135 are given.
    QTest::newRow("one byte short")
            << header(3, 40, 3) + QByteArray(95, '\0') << structure.arg("42525154").arg(3).arg(135);
}

void TestRuleImage::readChecks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, failure);
    RuleTableImage image;
    // A marker value that a failed read must not overwrite.
    image.cfgId = 77;
    QString got;
    QVERIFY(!readRuleImage(bytes, &image, &got));
    QCOMPARE(got, failure);
    QCOMPARE(image.cfgId, 77u); // untouched
}

void TestRuleImage::readAcceptsAndIgnoresTrailingBytes()
{
    QByteArray bytes = buildRuleImage({sample(1), sample(2)}, 1000000);
    // These header fields are set after building; the CRC stays valid because it covers only the
    // records.
    storeLe(bytes, kImageCanBaudAt, 0x10, 4);
    storeLe(bytes, kImageApplyFlagsAt, 0x01, 2);
    // 100 trailing bytes past the last record must be ignored.
    bytes += QByteArray(100, '\x5A');
    RuleTableImage image;
    QString failure;
    QVERIFY(readRuleImage(bytes, &image, &failure));
    QCOMPARE(image.ruleCount, quint16(2));
    QCOMPARE(image.cfgId, 1000000u);
    QCOMPARE(image.canBaud, 0x10u);
    QCOMPARE(image.applyFlags, quint16(1));
    QCOMPARE(imageRecordsCrc(bytes, image), image.imageCrc);

    RuleTableImage empty;
    // A bare 40-byte header with zero rules reads as an empty table.
    QVERIFY(readRuleImage(header(3, 40, 0), &empty, &failure));
    QCOMPARE(empty.rules.size(), 0);
}

QTEST_APPLESS_MAIN(TestRuleImage)
#include "tst_ruleimage.moc"
