// The device-information chain on the firmware page, end to end over a pty.

#include "tst_widget_support.h"

#include "sim/convertersim.h"
#include "sim/ptypair.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

const int kRulesTab = 1;
const int kFirmwareTab = 3;

// Start register and count of a 0x03 request.
QPair<int, int> readOf(const QByteArray &request)
{
    return {decodeBe16(request, 2), decodeBe16(request, 4)};
}

} // namespace

class TestWidgetDeviceInfo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chainReadsOneBlockAfterAnother();
    void decodesTheFields_data();
    void decodesTheFields();
    void chainSurvivesAnOverlappingDipRead();
    void closedPortReadsNothing();

private:
    void connectAndSettle(int station);
    QLineEdit *field(const char *name) { return widgetNamed<QLineEdit>(f.window.get(), name); }
    QTabWidget *tabs() { return widgetNamed<QTabWidget>(f.window.get(), "tw_Config"); }

    WindowOnPty f;
};

void TestWidgetDeviceInfo::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TestWidgetDeviceInfo::cleanup()
{
    f.tearDown();
}

// Connects and waits until the DIP read after connecting has been answered.
void TestWidgetDeviceInfo::connectAndSettle(int station)
{
    f.sim->setRegister(0x65, 0x0201);
    clickConnect(*f.window, f.pty->appPath(), 9600, station);
    QTRY_COMPARE_WITH_TIMEOUT(badgeText(*f.window), QStringLiteral("设备模式：主机"), 5000);
    f.sim->clearLog();
}

void TestWidgetDeviceInfo::chainReadsOneBlockAfterAnother()
{
    f.sim->setRegisterBytes(0x41, "ABC-123");
    f.sim->setRegisterBytes(0x51, "SN2026110900001234");
    f.sim->setRegisters(0x5A, {0x0102, 0x0304});
    connectAndSettle(7);

    tabs()->setCurrentIndex(kFirmwareTab);
    QTRY_COMPARE_WITH_TIMEOUT(field("le_SoftVersion")->text(), QStringLiteral("1.2.3"), 5000);
    QCOMPARE(field("le_SKU")->text(), QStringLiteral("ABC-123"));
    QCOMPARE(field("le_SN")->text(), QStringLiteral("SN2026110900001234"));

    const QList<ConverterSim::Frame> reads = f.sim->receivedWith(0x03);
    QCOMPARE(reads.size(), 3);
    QCOMPARE(reads.at(0).bytes.toHex(' '), withCrc("070300410010").toHex(' '));
    QCOMPARE(readOf(reads.at(1).bytes), qMakePair(0x51, 9));
    QCOMPARE(readOf(reads.at(2).bytes), qMakePair(0x5A, 2));
    QCOMPARE(int(quint8(reads.at(2).bytes.at(0))), 7);

    // Each read leaves only after the reply to the one before it.
    QList<qint64> replyTimes;
    for (const ConverterSim::Frame &f : f.sim->sent())
        if (f.bytes.size() > 2 && quint8(f.bytes.at(1)) == 0x03)
            replyTimes << f.atMs;
    QCOMPARE(replyTimes.size(), 3);
    QVERIFY(reads.at(1).atMs > replyTimes.at(0));
    QVERIFY(reads.at(2).atMs > replyTimes.at(1));

    // The fields keep their texts after disconnecting.
    disconnectIfOpen(*f.window);
    QCOMPARE(field("le_SKU")->text(), QStringLiteral("ABC-123"));
}

void TestWidgetDeviceInfo::decodesTheFields_data()
{
    QTest::addColumn<QByteArray>("skuBytes");
    QTest::addColumn<QByteArray>("snBytes");
    QTest::addColumn<quint32>("version");
    QTest::addColumn<QString>("sku");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("versionText");

    QTest::newRow("texts cut at zero")
            << QByteArray("ABC-123\0\0Q", 10) << QByteArray("SN-7\0XYZ", 8) << quint32(0x01020304)
            << QStringLiteral("ABC-123") << QStringLiteral("SN-7") << QStringLiteral("1.2.3");
    // 16 bytes in the SKU registers: the 16th is never shown.
    QTest::newRow("15 SKU bytes, 18 SN bytes")
            << QByteArray("ABCDEFGHIJKLMNOP") << QByteArray("0123456789ABCDEFGH")
            << quint32(0xFF00100A) << QStringLiteral("ABCDEFGHIJKLMNO")
            << QStringLiteral("0123456789ABCDEFGH") << QStringLiteral("255.0.16");
    QTest::newRow("0xE9: Latin-1 in SKU, invalid UTF-8 in SN")
            << QByteArray("caf\xE9") << QByteArray("caf\xE9") << quint32(0x0A000000)
            << QStringLiteral("caf\u00E9") << QStringLiteral("caf\uFFFD")
            << QStringLiteral("10.0.0");
    QTest::newRow("UTF-8 serial number")
            << QByteArray("X") << QByteArray("\xE8\xAE\xBE\xE5\xA4\x87-1") << quint32(0)
            << QStringLiteral("X") << QStringLiteral("设备-1") << QStringLiteral("0.0.0");
    QTest::newRow("first byte zero")
            << QByteArray("\0ABC", 4) << QByteArray("\0ABC", 4) << quint32(0x00010000) << QString()
            << QString() << QStringLiteral("0.1.0");
}

void TestWidgetDeviceInfo::decodesTheFields()
{
    QFETCH(QByteArray, skuBytes);
    QFETCH(QByteArray, snBytes);
    QFETCH(quint32, version);
    QFETCH(QString, sku);
    QFETCH(QString, sn);
    QFETCH(QString, versionText);

    // Fill the whole blocks so that nothing of an earlier read shows through.
    f.sim->setRegisterBytes(0x41, skuBytes + QByteArray(32 - skuBytes.size(), '\0'));
    f.sim->setRegisterBytes(0x51, snBytes + QByteArray(18 - snBytes.size(), '\0'));
    f.sim->setRegisterUInt32(0x5A, version);
    field("le_SoftVersion")->setText(QStringLiteral("old"));
    connectAndSettle(1);

    tabs()->setCurrentIndex(kFirmwareTab);
    QTRY_COMPARE_WITH_TIMEOUT(field("le_SoftVersion")->text(), versionText, 5000);
    QCOMPARE(field("le_SKU")->text(), sku);
    QCOMPARE(field("le_SN")->text(), sn);
}

// The rules tab asks for the DIP status and the firmware tab starts the chain
// at once: two reads are waiting at the same time. Each reply must still land
// where it belongs.
void TestWidgetDeviceInfo::chainSurvivesAnOverlappingDipRead()
{
    f.sim->setRegisterBytes(0x41, "SKU-OVERLAP");
    f.sim->setRegisterBytes(0x51, "SERIAL-42");
    f.sim->setRegisterUInt32(0x5A, 0x02050100);
    connectAndSettle(3);
    f.sim->setRegister(0x65, 0x0400); // the DIP switch now says slave, position 4

    tabs()->setCurrentIndex(kRulesTab);
    tabs()->setCurrentIndex(kFirmwareTab);

    QTRY_COMPARE_WITH_TIMEOUT(field("le_SoftVersion")->text(), QStringLiteral("2.5.1"), 8000);
    QCOMPARE(field("le_SKU")->text(), QStringLiteral("SKU-OVERLAP"));
    QCOMPARE(field("le_SN")->text(), QStringLiteral("SERIAL-42"));
    QCOMPARE(badgeText(*f.window), QStringLiteral("设备模式：从机"));
    QVERIFY(f.workspace->logLines().contains(
            QStringLiteral("[INFO] 读到拨码状态：设备为从机（CAN 波特率拨码 4 档）")));

    const QList<ConverterSim::Frame> reads = f.sim->receivedWith(0x03);
    QCOMPARE(reads.size(), 4);
    QCOMPARE(readOf(reads.at(0).bytes), qMakePair(0x64, 2));
    QCOMPARE(readOf(reads.at(1).bytes), qMakePair(0x41, 16));
}

void TestWidgetDeviceInfo::closedPortReadsNothing()
{
    f.sim->setRegisterBytes(0x41, "ABC");
    field("le_SKU")->setText(QStringLiteral("kept"));
    tabs()->setCurrentIndex(kRulesTab);
    tabs()->setCurrentIndex(kFirmwareTab);
    QCOMPARE(field("le_SKU")->text(), QStringLiteral("kept"));
    QVERIFY(!widgetNamed<QTextEdit>(f.window.get(), "te_OTADebug")
                     ->toPlainText()
                     .contains(QLatin1String("TX")));

    // Nor was a read kept for later: the next connection's DIP read, answered,
    // is the first read the converter sees.
    f.sim->setRegister(0x65, 0x0201);
    clickConnect(*f.window, f.pty->appPath(), 9600, 1);
    QTRY_COMPARE_WITH_TIMEOUT(badgeText(*f.window), QStringLiteral("设备模式：主机"), 5000);
    const QList<ConverterSim::Frame> reads = f.sim->receivedWith(0x03);
    QCOMPARE(reads.size(), 1);
    QCOMPARE(readOf(reads.first().bytes), qMakePair(0x64, 2));
    QCOMPARE(field("le_SKU")->text(), QStringLiteral("kept"));
}

QTEST_MAIN(TestWidgetDeviceInfo)
#include "tst_widget_deviceinfo.moc"
