// The port lost while connected, end to end: the window offscreen on a pty
// the test makes itself and whose far end it closes, as the driver reports a
// USB serial adapter pulled out. The window closes as a disconnect does, says
// so once, stops what waits for a reply, and connects again to another port.

#include "tst_widget_support.h"

#include "link/serial.h"
#include "rules/cfgtab.h"
#include "../support/cfgtab_probe.h"
#include "../support/rawpty.h"
#include "../support/serial_test_access.h"
#include "../support/widget_test_access.h"

#include <QLineEdit>
#include <QSerialPort>
#include <QtTest>

namespace {

enum Running { Nothing, RulesVerify, Upgrade };

QString upgradeLostText(const QString &path)
{
    return QStringLiteral("固件升级失败：串口 %1 已断开（设备已移除或不可用），连接已关闭")
            .arg(path);
}

QString lostLogLine(const QString &path)
{
    return QStringLiteral("[ERROR] 串口已断开：%1（设备已移除或不可用）").arg(path);
}

QString lostBoxText(const QString &path)
{
    return QStringLiteral("串口 %1 已断开（设备已移除或不可用），连接已关闭").arg(path);
}

// Waits until the far end of `pty` has read `frame`, gathering what it reads
// into `wire`.
bool farEndReads(RawPty &pty, const QByteArray &frame, QByteArray *wire)
{
    return QTest::qWaitFor(
            [&] {
                wire->append(pty.readAll());
                return wire->contains(frame);
            },
            10000);
}

// The parameters page's link label shows `text`.
bool paramsLinkShows(Widget &w, const QString &text)
{
    for (QLabel *label : w.findChildren<QLabel *>()) {
        if (label->text() == text)
            return true;
    }
    return false;
}

} // namespace

class TestWidgetLostPort : public QObject
{
    Q_OBJECT

private slots:
    void portLostWhileConnected_data();
    void portLostWhileConnected();
};

void TestWidgetLostPort::portLostWhileConnected_data()
{
    QTest::addColumn<int>("running");
    QTest::newRow("idle") << int(Nothing);
    QTest::newRow("a rules verify waits for its reply") << int(RulesVerify);
    QTest::newRow("an upgrade waits for the boot loader") << int(Upgrade);
}

void TestWidgetLostPort::portLostWhileConnected()
{
    QFETCH(int, running);

    TempWorkspace workspace;
    QVERIFY(workspace.isValid());
    RawPty pty;
    QVERIFY(pty.isValid());
    ModalAnswerer boxes;
    Widget w;
    CfgTab &page = *WidgetTestAccess::cfgTab(w);
    // Any reply time-out would end it far later than the loss does.
    page.setReplyTimeouts(ConfigTimeouts().scaled(100));

    clickConnect(w, pty.path(), 9600, 1);
    QVERIFY(isConnected(w));
    QByteArray wire;
    QVERIFY(farEndReads(pty, withCrc("0141"), &wire));
    QVERIFY(paramsLinkShows(w, QStringLiteral("串口已连接")));
    widgetNamed<QLineEdit>(&w, "le_CanId")->setText(QStringLiteral("123"));
    widgetNamed<QLineEdit>(&w, "le_CanData")->setText(QStringLiteral("01 02"));
    auto *canPeriod = widgetNamed<QComboBox>(&w, "cb_CanPeriod");
    canPeriod->setCurrentIndex(1);

    if (running == RulesVerify) {
        CfgTabProbe::button(page, CfgTabProbe::Verify)->click();
        QVERIFY(CfgTabProbe::busy(page));
        QVERIFY(QTest::qWaitFor(
                [&] {
                    wire.append(pty.readAll());
                    return wire.contains(QByteArray::fromHex("0145"));
                },
                10000));
    } else if (running == Upgrade) {
        const QString image = workspace.path() + QStringLiteral("/app.bin");
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(600, '\x5A')), qint64(600));
        file.close();
        widgetNamed<QLineEdit>(&w, "le_FirmwarePath")->setText(image);
        widgetNamed<QPushButton>(&w, "pb_StartUpdate")->click();
        QVERIFY(QTest::qWaitFor(
                [&] {
                    wire.append(pty.readAll());
                    return wire.contains(QByteArray::fromHex("01fe01"));
                },
                10000));
        QVERIFY(WidgetTestAccess::firmware(w).running());
    }

    pty.closeFar();
    QTRY_VERIFY_WITH_TIMEOUT(!isConnected(w), 10000);

    // Exactly as a disconnect leaves it.
    auto *button = widgetNamed<QPushButton>(&w, "pb_OpenConnect");
    QCOMPARE(button->text(), QStringLiteral("打开连接"));
    QVERIFY(button->styleSheet().contains(QLatin1String("background:#E05656;")));
    QCOMPARE(badgeText(w), QStringLiteral("设备未连接"));
    QVERIFY(widgetNamed<QComboBox>(&w, "cb_ComList")->isEnabled());
    QVERIFY(widgetNamed<QComboBox>(&w, "cb_ComBaud")->isEnabled());
    QVERIFY(widgetNamed<QSpinBox>(&w, "sb_SlaveId")->isEnabled());
    QCOMPARE(canPeriod->currentIndex(), 0);
    QVERIFY(paramsLinkShows(w, QStringLiteral("串口未连接")));
    QVERIFY(!paramsLinkShows(w, QStringLiteral("串口已连接")));
    Serial &link = *WidgetTestAccess::serial(w);
    QVERIFY(!link.isOpen());

    // What waited for a reply ends now, with its close text.
    if (running == RulesVerify) {
        QVERIFY(!CfgTabProbe::busy(page));
        QVERIFY(!CfgTabProbe::replyTimerActive(page));
        QCOMPARE(CfgTabProbe::logLines(page).last(), QStringLiteral("操作中止：串口已断开"));
    }
    // One box for the loss; an upgrade it ended says so in that box.
    QStringList expectedBoxes{running == Upgrade ? upgradeLostText(pty.path())
                                                 : lostBoxText(pty.path())};
    if (running == Upgrade) {
        QVERIFY(!WidgetTestAccess::firmware(w).running());
        QVERIFY(!WidgetTestAccess::holdsFirmwareImage(w));
    }
    const auto shown = [&boxes] { return boxes.texts; };
    QTRY_COMPARE_WITH_TIMEOUT(shown(), expectedBoxes, 10000);

    // Nothing of the dead port fires again: the ticks pass, nothing more is
    // logged or shown.
    int portSignals = 0;
    QSerialPort *port = SerialTestAccess::port(link);
    connect(port, &QSerialPort::errorOccurred, [&portSignals] { ++portSignals; });
    connect(port, &QSerialPort::readyRead, [&portSignals] { ++portSignals; });
    QVERIFY(passTicks(Serial::kSendTickMs, 3));
    QCOMPARE(portSignals, 0);
    QCOMPARE(shown(), expectedBoxes);
    const QStringList log = workspace.logLines();
    QCOMPARE(log.count(lostLogLine(pty.path())), 1);
    QCOMPARE(log.filter(QStringLiteral("[ERROR]")).size(), 1);
    QVERIFY(!log.contains(QStringLiteral("[INFO] 断开串口 %1").arg(pty.path())));

    // Another port connects, and the poll goes out on it.
    RawPty next;
    QVERIFY(next.isValid());
    clickConnect(w, next.path(), 9600, 1);
    QVERIFY(isConnected(w));
    QByteArray nextWire;
    QVERIFY(farEndReads(next, withCrc("0141"), &nextWire));
    QCOMPARE(shown(), expectedBoxes);
    disconnectIfOpen(w);
}

QTEST_MAIN(TestWidgetLostPort)
#include "tst_widget_lostport.moc"
