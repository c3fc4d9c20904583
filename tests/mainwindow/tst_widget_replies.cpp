// Read replies filed under the read that was on the wire, end to end: the
// window offscreen, the converter simulator on a pty, two reads queued
// together, a reply lost on the line.

#include "tst_widget_support.h"

#include "sim/convertersim.h"
#include "sim/ptypair.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

#include <atomic>

namespace {

const int kConsoleTab = 0;
const int kRulesTab = 1;
const int kFirmwareTab = 3;

} // namespace

class TestWidgetReplies : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replyFiledUnderTheReadOnTheWire();
    void lostVersionReplyDoesNotTakeTheDipReply();

private:
    WindowOnPty f;
};

void TestWidgetReplies::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TestWidgetReplies::cleanup()
{
    f.tearDown();
}

// The rules page's DIP read and the firmware page's SKU read wait in the
// queue together; the SKU read is the one built last, but the DIP reply
// belongs to the DIP read that went out before it.
void TestWidgetReplies::replyFiledUnderTheReadOnTheWire()
{
    Widget &w = *f.window;
    auto *tabs = widgetNamed<QTabWidget>(&w, "tw_Config");
    f.sim->setRegisterBytes(0x41, "SKU-9");
    f.sim->setRegisterBytes(0x51, "SN-9");
    f.sim->setRegisters(0x5A, {0x0102, 0x0304});
    f.sim->setRegisters(0x64, {0x0000, 0x0201});

    clickConnect(w, f.pty->appPath(), 9600, 1);
    QTRY_COMPARE_WITH_TIMEOUT(badgeText(w), QStringLiteral("设备模式：主机"), 5000);
    const int reads = f.sim->receivedWith(0x03).size();

    // The switches are set to slave now: only the DIP reply filed as such shows it.
    f.sim->setRegisters(0x64, {0x0000, 0x0200});
    tabs->setCurrentIndex(kRulesTab);
    tabs->setCurrentIndex(kFirmwareTab);
    QTRY_COMPARE_WITH_TIMEOUT(widgetNamed<QLineEdit>(&w, "le_SoftVersion")->text(),
                              QStringLiteral("1.2.3"), 10000);
    QList<int> starts;
    for (const ConverterSim::Frame &read : f.sim->receivedWith(0x03).mid(reads))
        starts << readStart(read.bytes);
    QCOMPARE(starts, (QList<int>{0x64, 0x41, 0x51, 0x5A}));
    QCOMPARE(badgeText(w), QStringLiteral("设备模式：从机"));
    QCOMPARE(widgetNamed<QLineEdit>(&w, "le_SKU")->text(), QStringLiteral("SKU-9"));
    QCOMPARE(widgetNamed<QLineEdit>(&w, "le_SN")->text(), QStringLiteral("SN-9"));
    QVERIFY(f.workspace->logLines().contains(
            QStringLiteral("[INFO] 读到拨码状态：设备为从机（CAN 波特率拨码 2 档）")));
}

void TestWidgetReplies::lostVersionReplyDoesNotTakeTheDipReply()
{
    Widget &w = *f.window;
    auto *tabs = widgetNamed<QTabWidget>(&w, "tw_Config");
    auto *version = widgetNamed<QLineEdit>(&w, "le_SoftVersion");
    const QString dipLine =
            QStringLiteral("[INFO] 读到拨码状态：设备为主机（CAN 波特率拨码 2 档）");

    f.sim->setRegisterBytes(0x41, "SKU-9");
    f.sim->setRegisterBytes(0x51, "SN-9");
    f.sim->setRegisters(0x5A, {0x0102, 0x0304});
    f.sim->setRegisters(0x64, {0x0000, 0x0201});

    // The converter misses its answer to the first version read.
    // Set in the simulator's thread, read here.
    std::atomic<bool> versionLost{false};
    const ConverterSim::Handler answerRead = f.sim->handler(0x03);
    f.sim->setHandler(0x03, [&](const QByteArray &request) {
        if (readStart(request) == 0x5A && !versionLost) {
            versionLost = true;
            return;
        }
        answerRead(request);
    });

    clickConnect(w, f.pty->appPath(), 9600, 1);
    QTRY_COMPARE_WITH_TIMEOUT(badgeText(w), QStringLiteral("设备模式：主机"), 5000);

    tabs->setCurrentIndex(kFirmwareTab);
    QTRY_VERIFY_WITH_TIMEOUT(versionLost.load(), 5000);
    QCOMPARE(widgetNamed<QLineEdit>(&w, "le_SN")->text(), QStringLiteral("SN-9"));
    // Let a few polls pass behind the unanswered read.
    const int polls = f.sim->receivedWith(0x41).size();
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->receivedWith(0x41).size() >= polls + 2, 5000);

    disconnectIfOpen(w);
    const int dipReads = f.sim->receivedWith(0x03).size();
    clickConnect(w, f.pty->appPath(), 9600, 1);
    QCOMPARE(badgeText(w), QStringLiteral("设备模式：未知"));
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->receivedWith(0x03).size() > dipReads, 5000);
    QCOMPARE(readStart(f.sim->receivedWith(0x03).last().bytes), 0x64);

    QTRY_COMPARE_WITH_TIMEOUT(badgeText(w), QStringLiteral("设备模式：主机"), 5000);
    QCOMPARE(widgetNamed<QGroupBox>(&w, "groupBox_3")->title(),
             QStringLiteral("LIN配置（设备拨码：主机）"));
    QCOMPARE(f.workspace->logLines().count(dipLine), 2);
    QVERIFY(version->text() != QStringLiteral("0.0.2"));

    // The firmware page asked again now fills the version.
    tabs->setCurrentIndex(kConsoleTab);
    tabs->setCurrentIndex(kFirmwareTab);
    QTRY_COMPARE_WITH_TIMEOUT(version->text(), QStringLiteral("1.2.3"), 5000);
    QCOMPARE(badgeText(w), QStringLiteral("设备模式：主机"));
}

QTEST_MAIN(TestWidgetReplies)
#include "tst_widget_replies.moc"
