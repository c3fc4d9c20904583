// The connection bar end to end: the window offscreen, the converter simulator
// on the other end of a pty pair, the real serial port in between.

#include "tst_widget_support.h"

#include "link/serial.h"
#include "sim/convertersim.h"
#include "sim/ptypair.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QTextEdit>
#include <QtTest>

class TestWidgetConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectPollsDisconnectAndReconnect();
    void deviceModeFromDipStatus_data();
    void deviceModeFromDipStatus();
    void disconnectStopsPeriodicCanSending();
    void failedOpenChangesNothing();
    void rawSerialLogLines();

private:
    // Waits until the simulator has received `polls` more report polls.
    bool pollsAnswered(int polls)
    {
        const QByteArray poll = withCrc("0141");
        const auto count = [this, &poll] {
            int n = 0;
            for (const ConverterSim::Frame &frame : f.sim->receivedWith(0x41))
                n += frame.bytes == poll ? 1 : 0;
            return n;
        };
        const int target = count() + polls;
        return QTest::qWaitFor([&] { return count() >= target; }, 10000);
    }

    WindowOnPty f;
};

void TestWidgetConnection::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TestWidgetConnection::cleanup()
{
    f.tearDown();
}

void TestWidgetConnection::connectPollsDisconnectAndReconnect()
{
    Widget &w = *f.window;
    f.sim->setRegister(0x64, 0x0000);
    f.sim->setRegister(0x65, 0x0201);

    const qint64 clickedAt = f.sim->elapsedMs();
    clickConnect(w, f.pty->appPath(), 9600, 7);

    // At once: log line, button, inputs, badge -1.
    QVERIFY(f.workspace->logLines().contains(
            QStringLiteral("[INFO] 打开串口成功：%1 波特率 9600 站号 7").arg(f.pty->appPath())));
    auto *button = widgetNamed<QPushButton>(&w, "pb_OpenConnect");
    QCOMPARE(button->text(), QStringLiteral("断开连接"));
    QVERIFY(button->styleSheet().contains(QLatin1String("background:#43A047;")));
    QVERIFY(!widgetNamed<QComboBox>(&w, "cb_ComList")->isEnabled());
    QVERIFY(!widgetNamed<QComboBox>(&w, "cb_ComBaud")->isEnabled());
    QVERIFY(!widgetNamed<QSpinBox>(&w, "sb_SlaveId")->isEnabled());
    QCOMPARE(badgeText(w), QStringLiteral("设备模式：未知"));
    QCOMPARE(widgetNamed<QLabel>(&w, "lb_DeviceMode")->toolTip(),
             QStringLiteral("已连接，但尚未读到拨码状态（寄存器 0x64）"));

    // The poll circulates; the DIP read follows about 250 ms after the click.
    const QByteArray poll7 = withCrc("0741");
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->receivedWith(0x41).size() >= 3, 5000);
    for (const ConverterSim::Frame &f : f.sim->receivedWith(0x41))
        QCOMPARE(f.bytes.toHex(' '), poll7.toHex(' '));
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedWith(0x03).size(), 1, 5000);
    const ConverterSim::Frame dipRead = f.sim->receivedWith(0x03).first();
    QCOMPARE(dipRead.bytes.toHex(' '), withCrc("070300640002").toHex(' '));
    QVERIFY2(dipRead.atMs - clickedAt >= 240,
             qPrintable(QString::number(dipRead.atMs - clickedAt)));

    QTRY_COMPARE_WITH_TIMEOUT(badgeText(w), QStringLiteral("设备模式：主机"), 5000);
    QVERIFY(f.workspace->logLines().contains(
            QStringLiteral("[INFO] 读到拨码状态：设备为主机（CAN 波特率拨码 2 档）")));

    // Disconnect: the badge and the inputs return, the queue is kept.
    button->click();
    QVERIFY(f.workspace->logLines().contains(
            QStringLiteral("[INFO] 断开串口 %1").arg(f.pty->appPath())));
    QCOMPARE(button->text(), QStringLiteral("打开连接"));
    QVERIFY(button->styleSheet().contains(QLatin1String("background:#E05656;")));
    QCOMPARE(badgeText(w), QStringLiteral("设备未连接"));
    QCOMPARE(widgetNamed<QLabel>(&w, "lb_DeviceMode")->toolTip(),
             QStringLiteral("连接设备后自动读取拨码开关显示主/从模式"));
    QCOMPARE(widgetNamed<QGroupBox>(&w, "groupBox_3")->title(), QStringLiteral("LIN配置"));
    QVERIFY(widgetNamed<QComboBox>(&w, "cb_ComList")->isEnabled());
    QVERIFY(widgetNamed<QComboBox>(&w, "cb_ComBaud")->isEnabled());
    QVERIFY(widgetNamed<QSpinBox>(&w, "sb_SlaveId")->isEnabled());

    // Nothing leaves while the port is closed: what was on the line before
    // has been read by the link's next ticks, and the ticks after that send nothing.
    QVERIFY(passTicks(Serial::kSendTickMs, 2));
    f.sim->clearLog();
    QVERIFY(passTicks(Serial::kSendTickMs, 3));
    QCOMPARE(f.sim->received().size(), 0);

    // Reconnect with another station: one poll, for the new station only.
    clickConnect(w, f.pty->appPath(), 9600, 9);
    QCOMPARE(badgeText(w), QStringLiteral("设备模式：未知"));
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->receivedWith(0x41).size() >= 4, 5000);
    const QByteArray poll9 = withCrc("0941");
    for (const ConverterSim::Frame &f : f.sim->receivedWith(0x41))
        QCOMPARE(f.bytes.toHex(' '), poll9.toHex(' '));
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedWith(0x03).size(), 1, 5000);
    QCOMPARE(f.sim->receivedWith(0x03).first().bytes.toHex(' '),
             withCrc("090300640002").toHex(' '));
    QTRY_COMPARE_WITH_TIMEOUT(badgeText(w), QStringLiteral("设备模式：主机"), 5000);
    // Same mode again after reconnecting: the first reply of a connection logs anew.
    QCOMPARE(f.workspace->logLines().count(
                     QStringLiteral("[INFO] 读到拨码状态：设备为主机（CAN 波特率拨码 2 档）")),
             2);
}

void TestWidgetConnection::deviceModeFromDipStatus_data()
{
    QTest::addColumn<quint16>("reg65");
    QTest::addColumn<QByteArray>("garbage");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("badgeColour");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("linTitle");
    QTest::addColumn<QString>("sendTip");

    const QString masterTip = QStringLiteral("设备拨码为主机：主机发送/读取生效，从机应答无效");
    const QString slaveTip = QStringLiteral("设备拨码为从机：仅“从机应答”生效，主机发送/读取无效");
    QTest::newRow("master, position 2")
            << quint16(0x0201) << QByteArray() << QStringLiteral("设备模式：主机")
            << QStringLiteral("background:#2E7D32;")
            << QStringLiteral("[INFO] 读到拨码状态：设备为主机（CAN 波特率拨码 2 档）")
            << QStringLiteral("LIN配置（设备拨码：主机）") << masterTip;
    QTest::newRow("slave, position 0")
            << quint16(0x0000) << QByteArray() << QStringLiteral("设备模式：从机")
            << QStringLiteral("background:#EF6C00;")
            << QStringLiteral("[INFO] 读到拨码状态：设备为从机（CAN 波特率拨码 0 档）")
            << QStringLiteral("LIN配置（设备拨码：从机）") << slaveTip;
    QTest::newRow("mode byte 2 is unknown")
            << quint16(0x0002) << QByteArray() << QStringLiteral("设备模式：未知")
            << QStringLiteral("background:#ECEFF1;color:#607D8B;")
            << QStringLiteral("[INFO] 读到拨码状态：设备为从机（CAN 波特率拨码 0 档）")
            << QStringLiteral("LIN配置") << QString();
    // Noise in front of the reply is dropped by the frame splitter.
    QTest::newRow("noise before the reply")
            << quint16(0x0301) << QByteArray::fromHex("AA55") << QStringLiteral("设备模式：主机")
            << QStringLiteral("background:#2E7D32;")
            << QStringLiteral("[INFO] 读到拨码状态：设备为主机（CAN 波特率拨码 3 档）")
            << QStringLiteral("LIN配置（设备拨码：主机）") << masterTip;
}

void TestWidgetConnection::deviceModeFromDipStatus()
{
    QFETCH(quint16, reg65);
    QFETCH(QByteArray, garbage);
    QFETCH(QString, badge);
    QFETCH(QString, badgeColour);
    QFETCH(QString, logLine);
    QFETCH(QString, linTitle);
    QFETCH(QString, sendTip);

    Widget &w = *f.window;
    f.sim->setRegister(0x64, 0x1234); // not interpreted
    f.sim->setRegister(0x65, reg65);
    f.sim->changeFaults([&](ConverterSim::Faults &x) {
        x.garbage = garbage;
        x.function = 0x03;
    });

    clickConnect(w, f.pty->appPath(), 19200, 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedWith(0x03).size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(f.workspace->logLines().contains(logLine), 5000);
    QCOMPARE(badgeText(w), badge);
    QVERIFY2(widgetNamed<QLabel>(&w, "lb_DeviceMode")->styleSheet().startsWith(badgeColour),
             qPrintable(widgetNamed<QLabel>(&w, "lb_DeviceMode")->styleSheet()));
    QCOMPARE(widgetNamed<QGroupBox>(&w, "groupBox_3")->title(), linTitle);
    for (const char *name :
         {"pb_LinSend", "pb_LinSend_2", "pb_LinSend_3", "pb_LinSend_4", "pb_LinSend_5"}) {
        QCOMPARE(widgetNamed<QPushButton>(&w, name)->toolTip(), sendTip);
        QVERIFY(widgetNamed<QPushButton>(&w, name)->isEnabled());
    }
}

void TestWidgetConnection::disconnectStopsPeriodicCanSending()
{
    Widget &w = *f.window;
    ModalAnswerer answerer; // no box is expected; one would fail the test below
    widgetNamed<QLineEdit>(&w, "le_CanId")->setText(QStringLiteral("0x123"));
    widgetNamed<QLineEdit>(&w, "le_CanData")->setText(QStringLiteral("11 22"));
    clickConnect(w, f.pty->appPath(), 9600, 1);

    auto *period = widgetNamed<QComboBox>(&w, "cb_CanPeriod");
    // Slower than the queue's turns, so no backlog of CAN frames builds up.
    period->setCurrentIndex(period->findData(500));
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->canCommands().size() >= 2, 5000);

    widgetNamed<QPushButton>(&w, "pb_OpenConnect")->click();
    QCOMPARE(period->currentIndex(), 0);
    QCOMPARE(period->currentText(), QStringLiteral("关"));

    // Connected again, nothing is sent periodically any more (a frame still
    // queued at the disconnect leaves first, before the report polls).
    clickConnect(w, f.pty->appPath(), 9600, 1);
    QVERIFY(pollsAnswered(2));
    const int sent = f.sim->canCommands().size();
    // Three turns of the old period; a frame queued in them leaves before
    // the second report poll after them.
    QVERIFY(passTicks(500, 3));
    QVERIFY(pollsAnswered(2));
    QCOMPARE(f.sim->canCommands().size(), sent);
    QCOMPARE(answerer.texts, QStringList());
}

void TestWidgetConnection::failedOpenChangesNothing()
{
    Widget &w = *f.window;
    const QString missing = f.workspace->path() + QStringLiteral("/no-such-port");
    ModalAnswerer answerer;
    clickConnect(w, missing, 9600, 5);

    QCOMPARE(answerer.texts, QStringList{QStringLiteral("打开串口失败，检查是否被占用")});
    QCOMPARE(answerer.titles.value(0), QString());
    QVERIFY(f.workspace->logLines().contains(
            QStringLiteral("[ERROR] 打开串口失败：%1").arg(missing)));
    QVERIFY(!f.workspace->logLines().join('\n').contains(QStringLiteral("打开串口成功")));
    QCOMPARE(widgetNamed<QPushButton>(&w, "pb_OpenConnect")->text(), QStringLiteral("打开连接"));
    QVERIFY(widgetNamed<QPushButton>(&w, "pb_OpenConnect")
                    ->styleSheet()
                    .contains(QLatin1String("#E05656")));
    QVERIFY(widgetNamed<QComboBox>(&w, "cb_ComList")->isEnabled());
    QVERIFY(widgetNamed<QSpinBox>(&w, "sb_SlaveId")->isEnabled());
    QCOMPARE(badgeText(w), QStringLiteral("设备未连接"));

    // No poll was queued by the failed attempt: the next connection has one poll.
    clickConnect(w, f.pty->appPath(), 9600, 3);
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->receivedWith(0x41).size() >= 3, 5000);
    for (const ConverterSim::Frame &f : f.sim->receivedWith(0x41))
        QCOMPARE(f.bytes.toHex(' '), withCrc("0341").toHex(' '));
}

void TestWidgetConnection::rawSerialLogLines()
{
    Widget &w = *f.window;
    f.sim->setRegister(0x65, 0x0201);
    auto *log = widgetNamed<QTextEdit>(&w, "te_OTADebug");

    clickConnect(w, f.pty->appPath(), 9600, 1);
    QTRY_COMPARE_WITH_TIMEOUT(badgeText(w), QStringLiteral("设备模式：主机"), 5000);

    const QString text = log->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("TX 01 03 00 64 00 02 85 D4")), qPrintable(text));
    const QString dipReply = QStringLiteral("RX ")
            + QString::fromLatin1(withCrc("0103040000"
                                          "0201")
                                          .toHex(' ')
                                          .toUpper());
    QVERIFY2(text.contains(dipReply), qPrintable(text));
    // The poll's answer is logged; the poll itself (a record frame) is not.
    QVERIFY(text.contains(QStringLiteral("RX 01 41 C0 10")));
    QVERIFY(!text.contains(QStringLiteral("TX 01 41")));

    const QString html = log->toHtml().toLower();
    QVERIFY(html.contains(QLatin1String("color:#1565c0;\">tx 01 03 00 64 00 02 85 d4")));
    QVERIFY(html.contains(QLatin1String("color:#2e7d32;\">rx 01 41 c0 10")));

    // A stray chunk too short to be a frame is still logged, on a quiet line:
    // once the simulator stops answering, the second request it gets left on
    // the tick, after a quiet 300 ms in which every earlier chunk ended.
    f.sim->changeFaults([](ConverterSim::Faults &x) { x.silent = true; });
    const int heard = f.sim->received().size();
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->received().size() >= heard + 2, 5000);
    f.sim->writeRaw(QByteArray::fromHex("0102"));
    QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().endsWith(QStringLiteral("\nRX 01 02")), 5000);
    QCOMPARE(badgeText(w), QStringLiteral("设备模式：主机"));
}

QTEST_MAIN(TestWidgetConnection)
#include "tst_widget_connection.moc"
