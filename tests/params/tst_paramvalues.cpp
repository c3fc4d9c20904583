/*
 * Data-driven tests of the parameter page's pure helpers: the CAN and LIN baud lists, rate and
 * summary texts, the write confirmation text, how raw read replies are decoded and logged, and the
 * lines shown after a write. Each _data function builds rows that the slot of the same name
 * fetches with QFETCH and compares against the helper's output. Several expected lines come from
 * paramReadLine and paramBpsWarningLine instead of literals, so those rows check that the right
 * lines appear in the right order. No widget is made, so QTEST_APPLESS_MAIN runs without an
 * application object.
 */
#include <QtTest>

#include "params/paramvalues.h"
#include "../support/paramtexts.h"

class TestParamValues : public QObject
{
    Q_OBJECT
private slots:
    void lists();
    void rateTexts_data();
    void rateTexts();
    void confirmText_data();
    void confirmText();
    void readReply_data();
    void readReply();
    void writeLines_data();
    void writeLines();
};

// Collects each list's texts and values. The LIN start value must sit at index 3 of {0, 2400,
// 9600, 19200, ...}, that is 19200.
void TestParamValues::lists()
{
    QStringList can;
    QList<int> canValues;
    for (const BaudItem &item : canBaudItems()) {
        can << item.text;
        canValues << item.value;
    }
    QCOMPARE(can.first(), QStringLiteral("0（由拨码开关决定）"));
    QCOMPARE(can.at(1), QStringLiteral("20 kbps"));
    QCOMPARE(canValues, (QList<int>{0, 20, 50, 100, 125, 250, 500, 800, 1000}));

    QStringList lin;
    QList<int> linValues;
    for (const BaudItem &item : linBaudItems()) {
        lin << item.text;
        linValues << item.value;
    }
    QCOMPARE(lin.first(), QStringLiteral("0（不设置，固件默认 9600）"));
    QCOMPARE(lin.at(1), QStringLiteral("2400"));
    QCOMPARE(linValues, (QList<int>{0, 2400, 9600, 19200, 38400, 57600, 115200}));
    QCOMPARE(linValues.indexOf(kLinStartValue), 3);
}

void TestParamValues::rateTexts_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("can");
    QTest::addColumn<QString>("lin");
    // Only 0 has a text of its own; every other value, even -1, is printed as a number with a unit
    // and no range check.
    QTest::newRow("0") << 0 << QStringLiteral("由拨码开关决定")
                       << QStringLiteral("不设置（固件默认 9600）");
    QTest::newRow("500") << 500 << QStringLiteral("500 kbps") << QStringLiteral("500 bps");
    QTest::newRow("negative") << -1 << QStringLiteral("-1 kbps") << QStringLiteral("-1 bps");
}

void TestParamValues::rateTexts()
{
    QFETCH(int, value);
    QFETCH(QString, can);
    QFETCH(QString, lin);
    QCOMPARE(canRateText(value), can);
    QCOMPARE(linRateText(value), lin);
    // The same value goes to CAN and LIN, so the row's two texts drop straight into the summary
    // pattern for station 7.
    QCOMPARE(paraSummaryText(7, value, value),
             QStringLiteral("站号 7 · CAN %1 · LIN %2").arg(can, lin));
}

void TestParamValues::confirmText_data()
{
    QTest::addColumn<int>("can");
    QTest::addColumn<int>("lin");
    QTest::addColumn<QString>("text");
    const QString body = QStringLiteral(
            "将把下列参数写入设备并立即生效：\n\n\u3000站号：5\n\u3000CAN 波特率：%1\n\u3000LIN "
            "波特率：%2\n\n改站号后需要按新站号重新打开连接。确定写入？");
    // Only CAN 0 appends the note about handing control back to the DIP switch; LIN 0 changes its
    // text but adds nothing, as the next row shows.
    QTest::newRow("CAN 0 brings the DIP note")
            << 0 << 19200
            << body.arg(QStringLiteral("由拨码开关决定"), QStringLiteral("19200 bps"))
                    + QStringLiteral("\n\nCAN 波特率写 0 表示交回拨码开关控制，需要设备重启（掉电"
                                     "或复位）后按拨码生效。");
    QTest::newRow("CAN 500 ends at the question")
            << 500 << 0
            << body.arg(QStringLiteral("500 kbps"), QStringLiteral("不设置（固件默认 9600）"));
    // A value added from a reply must not be taken for a placeholder.
    QTest::newRow("plain numbers")
            << 1500 << 4800 << body.arg(QStringLiteral("1500 kbps"), QStringLiteral("4800 bps"));
}

void TestParamValues::confirmText()
{
    QFETCH(int, can);
    QFETCH(int, lin);
    QFETCH(QString, text);
    // Station 5 matches the "站号：5" line built into the body.
    QCOMPARE(writeConfirmText(can, lin, 5), text);
}

// shownCan is the CAN value after decoding; stationValid holds only for ids 1 to 247, as the rows
// for 0 and 248 show.
void TestParamValues::readReply_data()
{
    QTest::addColumn<quint32>("can");
    QTest::addColumn<quint32>("lin");
    QTest::addColumn<quint32>("devId");
    QTest::addColumn<bool>("stationValid");
    QTest::addColumn<quint32>("shownCan");
    QTest::addColumn<bool>("canShown");
    QTest::addColumn<bool>("linShown");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("CAN 0") << 0u << 19200u << 1u << true << 0u << true << true
                           << QStringList{QStringLiteral(
                                      "读取成功：站号 1，CAN 波特率 0 = 由拨码开关决定（拨码 ON "
                                      "250 kbps / OFF 125 kbps），LIN 19200 bps")};
    QTest::newRow("CAN 1000 is kbps") << 1000u << 9600u << 247u << true << 1000u << true << true
                                      << QStringList{paramReadLine(247, 1000, 9600)};
    // A CAN value above 1000 that is a multiple of 1000 is taken as bps: 250000 shows as 250 with
    // a warning line first, and 2000 as 2. 1000 itself stays kbps, and 1500, not a multiple, is
    // kept as read.
    QTest::newRow("CAN 250000 stored in bps")
            << 250000u << 19200u << 3u << true << 250u << true << true
            << QStringList{paramBpsWarningLine(250000, 250), paramReadLine(3, 250, 19200)};
    QTest::newRow("CAN 2000 stored in bps")
            << 2000u << 0u << 3u << true << 2u << true << true
            << QStringList{paramBpsWarningLine(2000, 2), paramReadLine(3, 2, 0)};
    QTest::newRow("CAN 1500 not a multiple") << 1500u << 4800u << 3u << true << 1500u << true
                                             << true << QStringList{paramReadLine(3, 1500, 4800)};
    QTest::newRow("station 0") << 250u << 19200u << 0u << false << 250u << true << true
                               << QStringList{paramReadLine(0, 250, 19200)};
    QTest::newRow("station 248") << 250u << 19200u << 248u << false << 250u << true << true
                                 << QStringList{paramReadLine(248, 250, 19200)};
    // Beyond an int: logged as read, never put into a list as a negative value.
    QTest::newRow("values beyond an int")
            << 0xFFFFFFFFu << 0x80000000u << 0xFFFFFFFFu << false << 0xFFFFFFFFu << false << false
            << QStringList{paramReadLine(4294967295u, 4294967295u, 2147483648u)};
    // 3000000000 is above the int limit of 2147483647, yet divided by 1000 it is 3000000, which
    // fits, so it is shown; in the row above, 0xFFFFFFFF is no multiple and stays hidden.
    QTest::newRow("bps value whose kbps fits")
            << 3000000000u << 19200u << 1u << true << 3000000u << true << true
            << QStringList{paramBpsWarningLine(3000000000u, 3000000),
                           paramReadLine(1, 3000000, 19200)};
}

void TestParamValues::readReply()
{
    QFETCH(quint32, can);
    QFETCH(quint32, lin);
    QFETCH(quint32, devId);
    QFETCH(bool, stationValid);
    QFETCH(quint32, shownCan);
    QFETCH(bool, canShown);
    QFETCH(bool, linShown);
    QFETCH(QStringList, lines);
    // The decoded fields and the log lines are both checked from the same raw inputs.
    const ParaReading r = decodeParaReading(can, lin, devId);
    QCOMPARE(r.stationValid, stationValid);
    QCOMPARE(r.shownCan, shownCan);
    QCOMPARE(r.canShown, canShown);
    QCOMPARE(r.linShown, linShown);
    QCOMPARE(readReplyLines(can, lin, devId), lines);
}

void TestParamValues::writeLines_data()
{
    QTest::addColumn<int>("can");
    QTest::addColumn<int>("lin");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("log");
    // Zeros get an explanation on the page line; the log line keeps bare numbers and units appear
    // only on the page line.
    QTest::newRow("zeros") << 0 << 0
                           << QStringLiteral(
                                      "已下发写入指令：站号 5，CAN 0（由拨码开关决定，重启后生"
                                      "效），LIN 0（不设置，固件默认 9600）")
                           << QStringLiteral("写入设备参数：站号 5，CAN 0，LIN 0");
    QTest::newRow("values") << 500 << 19200
                            << QStringLiteral("已下发写入指令：站号 5，CAN 500 kbps，LIN 19200 bps")
                            << QStringLiteral("写入设备参数：站号 5，CAN 500，LIN 19200");
}

void TestParamValues::writeLines()
{
    QFETCH(int, can);
    QFETCH(int, lin);
    QFETCH(QString, page);
    QFETCH(QString, log);
    QCOMPARE(writeSentPageLine(5, can, lin), page);
    QCOMPARE(writeSentLogLine(5, can, lin), log);
}

QTEST_APPLESS_MAIN(TestParamValues)
#include "tst_paramvalues.moc"
