// The parameters page through the window, end to end: the converter simulator
// with its parameter block on a pty, the real serial port in between.

#include "tst_widget_support.h"

#include "../rules/page_fixture.h"
#include "../support/paramtexts.h"

#include "params/paramvalues.h"
#include "params/paratab.h"
#include "sim/convertersim.h"
#include "sim/paramblock.h"
#include "sim/ptypair.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>

namespace {

// Drives the real window's parameters page against the converter simulator over a pty, with the
// real serial port in between. Each test gets a fresh WindowOnPty fixture from init, plus a
// ParamBlockSim built on its simulator with 1, and connectAt brings the link up before the page is
// used. The tests click the page's widgets, then compare what the page shows, its log view, the
// workspace log file, and the frames the simulator received and sent, sorted by function code:
// 0x03 reads, 0x10 writes and 0x41 polls.
const int kRulesTab = 1;
const int kParamsTab = 2;

// Used only as a QVERIFY2 message, so a frame sent to the wrong station prints the whole exchange:
// each frame as spaced hex, frames joined by " | ".
QString frameText(const QList<ConverterSim::Frame> &frames)
{
    QStringList out;
    for (const ConverterSim::Frame &f : frames)
        out << QString::fromLatin1(f.bytes.toHex(' '));
    return out.join(QStringLiteral(" | "));
}

} // namespace

class TestWidgetParams : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectingTellsThePage();
    void readShowsTheValues_data();
    void readShowsTheValues();
    void confirmation_data();
    void confirmation();
    void writeWithTheSameStation();
    void writeMovesToTheNewStation();
    void buttonsWithThePortClosed();

private:
    void connectAt(int station);
    // Looks the page up on every call; with no ParaTab in the window it returns null and every
    // part<T>() call would dereference it.
    ParaTab *page() { return f.window->findChild<ParaTab *>(); }
    template<typename T>
    T *part(const char *name)
    {
        return page()->findChild<T *>(QLatin1String(name));
    }
    QStringList pageLines();
    QStringList logLinesWith(const QString &text) const;

    // Rebuilt by init for each test; params is built on f.sim, and cleanup drops it only after
    // tearDown.
    WindowOnPty f;
    std::unique_ptr<ParamBlockSim> params;
};

void TestWidgetParams::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
    params.reset(new ParamBlockSim(f.sim.get(), 1));
    // The DIP read starts at 0x64 and covers two registers. This second one is what the replies
    // tests set to give the master badge, and connectAt waits for that badge.
    f.sim->setRegister(0x65, 0x0201);
    f.window->show();
}

void TestWidgetParams::cleanup()
{
    f.tearDown();
    params.reset();
}

// Connects and waits until the DIP read after connecting has been answered.
void TestWidgetParams::connectAt(int station)
{
    clickConnect(*f.window, f.pty->appPath(), 115200, station);
    // The badge reads master only once the DIP read after connecting is answered, so later
    // clearLog calls and frame counts never catch that read midway.
    QTRY_COMPARE_WITH_TIMEOUT(badgeText(*f.window), QStringLiteral("设备模式：主机"), 5000);
    widgetNamed<QTabWidget>(f.window.get(), "tw_Config")->setCurrentIndex(kParamsTab);
}

// The page's log lines below its hint, without their time stamps.
QStringList TestWidgetParams::pageLines()
{
    // A stamp such as "[10:02:03] " is 11 characters, hence mid(11); lines without one, like the
    // hint, are dropped.
    const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    QStringList out;
    for (const QString &line : part<QPlainTextEdit>("logView")->toPlainText().split('\n')) {
        if (stamp.match(line).hasMatch())
            out << line.mid(11);
    }
    return out;
}

QStringList TestWidgetParams::logLinesWith(const QString &text) const
{
    // A substring match, so "写入设备参数" also finds lines that carry more text after it.
    return f.workspace->logLines().filter(text);
}

void TestWidgetParams::connectingTellsThePage()
{
    // With -1 set, connectAt(17) must still reach the master badge, so the DIP read sent to 17
    // gets its answer.
    f.sim->setStation(-1);
    connectAt(17);
    QCOMPARE(part<QLabel>("linkLabel")->text(), QStringLiteral("串口已连接"));
    QVERIFY(part<QPushButton>("btnRead")->isEnabled());
    QVERIFY(part<QPushButton>("btnWrite")->isEnabled());
    // The page's station follows the one the connection bar connected with.
    QCOMPARE(part<QSpinBox>("stationSpin")->value(), 17);

    disconnectIfOpen(*f.window);
    QCOMPARE(part<QLabel>("linkLabel")->text(), QStringLiteral("串口未连接"));
    QVERIFY(!part<QPushButton>("btnRead")->isEnabled());
    QVERIFY(!part<QPushButton>("btnWrite")->isEnabled());

    // A station the page cannot take leaves it with the one it had.
    clickConnect(*f.window, f.pty->appPath(), 115200, 250);
    // Checked without waiting: the label changes on connecting, not on the DIP reply.
    QCOMPARE(part<QLabel>("linkLabel")->text(), QStringLiteral("串口已连接"));
    QCOMPARE(part<QSpinBox>("stationSpin")->value(), 17);
}

void TestWidgetParams::readShowsTheValues_data()
{
    QTest::addColumn<quint32>("can");
    QTest::addColumn<quint32>("lin");
    QTest::addColumn<quint32>("devId");
    QTest::addColumn<QString>("canText");
    QTest::addColumn<QString>("linText");
    QTest::addColumn<int>("spin");
    QTest::addColumn<int>("canItems"); // after the reply, twice
    QTest::addColumn<int>("linItems");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("logged"); // "设备参数读取成功" in the log file

    // Only this row expects the success line in the log file. The bps rows expect a warning line
    // before the read line: 250000 bps shows as 250 kbps and 2000 as 2. Values not in a list (2,
    // 1500, 4800) add one item, which the second read must not add again.
    QTest::newRow("CAN 0, LIN 0")
            << 0u << 0u << 1u << QStringLiteral("0（由拨码开关决定）")
            << QStringLiteral("0（不设置，固件默认 9600）") << 1 << 9 << 7
            << QStringList{QStringLiteral("读取成功：站号 1，CAN 波特率 0 = 由拨码开关决定（拨码 "
                                          "ON 250 kbps / OFF 125 kbps），LIN 0 bps")}
            << true;
    QTest::newRow("CAN 250, station 17")
            << 250u << 19200u << 17u << QStringLiteral("250 kbps") << QStringLiteral("19200") << 17
            << 9 << 7 << QStringList{paramReadLine(17, 250, 19200)} << false;
    QTest::newRow("CAN 1000 without a warning")
            << 1000u << 115200u << 1u << QStringLiteral("1000 kbps") << QStringLiteral("115200")
            << 1 << 9 << 7 << QStringList{paramReadLine(1, 1000, 115200)} << false;
    QTest::newRow("CAN 250000 in bps")
            << 250000u << 9600u << 1u << QStringLiteral("250 kbps") << QStringLiteral("9600") << 1
            << 9 << 7 << QStringList{paramBpsWarningLine(250000, 250), paramReadLine(1, 250, 9600)}
            << false;
    QTest::newRow("CAN 2000 in bps adds 2")
            << 2000u << 19200u << 1u << QStringLiteral("2") << QStringLiteral("19200") << 1 << 10
            << 7 << QStringList{paramBpsWarningLine(2000, 2), paramReadLine(1, 2, 19200)} << false;
    QTest::newRow("CAN 1500 and LIN 4800 added")
            << 1500u << 4800u << 1u << QStringLiteral("1500") << QStringLiteral("4800") << 1 << 10
            << 8 << QStringList{paramReadLine(1, 1500, 4800)} << false;
    // Stations 0 and 248 are reported in the read line but leave the spin at 1, the value from
    // connecting.
    QTest::newRow("station 0 keeps the spin")
            << 500u << 19200u << 0u << QStringLiteral("500 kbps") << QStringLiteral("19200") << 1
            << 9 << 7 << QStringList{paramReadLine(0, 500, 19200)} << false;
    QTest::newRow("station 248 keeps the spin")
            << 500u << 19200u << 248u << QStringLiteral("500 kbps") << QStringLiteral("19200") << 1
            << 9 << 7 << QStringList{paramReadLine(248, 500, 19200)} << false;
}

void TestWidgetParams::readShowsTheValues()
{
    QFETCH(quint32, can);
    QFETCH(quint32, lin);
    QFETCH(quint32, devId);
    QFETCH(QString, canText);
    QFETCH(QString, linText);
    QFETCH(int, spin);
    QFETCH(int, canItems);
    QFETCH(int, linItems);
    QFETCH(QStringList, lines);
    QFETCH(bool, logged);

    // Written straight into the registers: the simulator keeps answering station 1.
    f.sim->setRegisterUInt32(0x5E, can);
    f.sim->setRegisterUInt32(0x60, lin);
    f.sim->setRegisterUInt32(0x62, devId);
    connectAt(1);
    // Drops the frames of connecting, so receivedWith(0x03) below holds only the two button reads.
    f.sim->clearLog();

    const QStringList asked{QStringLiteral("读取设备参数（站号 / CAN 波特率 / LIN 波特率）...")};
    for (int round = 1; round <= 2; ++round) {
        part<QPushButton>("btnRead")->click();
        // Each round adds the asked line plus the data lines; with two data lines, round 2 waits
        // for 6.
        QTRY_COMPARE_WITH_TIMEOUT(pageLines().size(), round * (1 + lines.size()), 5000);
        // Only this round's lines are compared, so the first round's lines cannot pass for the
        // second's.
        QCOMPARE(pageLines().mid((round - 1) * (1 + lines.size())), asked + lines);
        QCOMPARE(part<QComboBox>("canBaudCombo")->currentText(), canText);
        QCOMPARE(part<QComboBox>("linBaudCombo")->currentText(), linText);
        QCOMPARE(part<QSpinBox>("stationSpin")->value(), spin);
        QCOMPARE(part<QComboBox>("canBaudCombo")->count(), canItems);
        QCOMPARE(part<QComboBox>("linBaudCombo")->count(), linItems);
        QCOMPARE(logLinesWith(QStringLiteral("[INFO] 读取设备参数")).size(), round);
        QCOMPARE(logLinesWith(QStringLiteral("设备参数读取成功")).size(), logged ? round : 0);
    }
    const QList<ConverterSim::Frame> reads = f.sim->receivedWith(0x03);
    // One read per click, none kept back or repeated.
    QCOMPARE(reads.size(), 2);
    QCOMPARE(reads.first().bytes.toHex(' '), withCrc("0103005E0008").toHex(' '));
    // The summary follows the reply.
    QVERIFY(part<QLabel>("summaryLabel")
                    ->text()
                    .startsWith(QStringLiteral("站号 %1 · CAN ").arg(spin)));
}

void TestWidgetParams::confirmation_data()
{
    QTest::addColumn<int>("canIndex");
    QTest::addColumn<bool>("note");
    QTest::newRow("CAN 0 with the DIP note") << 0 << true;
    // Index 6 is 500 kbps, as the write tests also use it.
    QTest::newRow("CAN 500 without it") << 6 << false;
}

// The question, its default No, and No sending nothing.
void TestWidgetParams::confirmation()
{
    QFETCH(int, canIndex);
    QFETCH(bool, note);
    connectAt(1);
    part<QComboBox>("canBaudCombo")->setCurrentIndex(canIndex);
    part<QSpinBox>("stationSpin")->setValue(5);
    f.sim->clearLog();

    // Answers each box with No and records its title, text and default button.
    ModalAnswerer answerer({QMessageBox::No});
    part<QPushButton>("btnWrite")->click();
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("写入设备参数")});
    const QString text = answerer.texts.value(0);
    QVERIFY2(text.startsWith(QStringLiteral("将把下列参数写入设备并立即生效：\n\n\u3000站号：5\n")),
             qPrintable(text));
    const QString question = QStringLiteral("确定写入？");
    const QString dipNote = QStringLiteral(
            "\n\nCAN 波特率写 0 表示交回拨码开关控制，需要设备重启（掉电或复位）后按拨码生效。");
    // Both checks together tell the two cases apart, since text that ends with the DIP note does
    // not end with the bare question.
    QCOMPARE(text.endsWith(question + dipNote), note);
    QCOMPARE(text.endsWith(question), !note);
    QCOMPARE(answerer.defaults, QList<QMessageBox::StandardButton>{QMessageBox::No});

    // No: nothing leaves, nothing is logged, the station stays.
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->receivedWith(0x41).size() >= 3, 5000);
    QVERIFY(f.sim->receivedWith(0x10).isEmpty());
    QVERIFY(pageLines().isEmpty());
    QVERIFY(logLinesWith(QStringLiteral("写入设备参数")).isEmpty());
    // The connection bar keeps 1 although the page's spin was set to 5.
    QCOMPARE(widgetNamed<QSpinBox>(f.window.get(), "sb_SlaveId")->value(), 1);
}

void TestWidgetParams::writeWithTheSameStation()
{
    connectAt(1);
    part<QComboBox>("canBaudCombo")->setCurrentIndex(6); // 500 kbps
    part<QComboBox>("linBaudCombo")->setCurrentIndex(2); // 9600
    f.sim->clearLog();

    ModalAnswerer answerer({QMessageBox::Yes});
    part<QPushButton>("btnWrite")->click();
    QCOMPARE(answerer.texts.size(), 1);
    QCOMPARE(pageLines(),
             QStringList{QStringLiteral("已下发写入指令：站号 1，CAN 500 kbps，LIN 9600 bps")});
    QCOMPARE(logLinesWith(QStringLiteral("写入设备参数")),
             QStringList{QStringLiteral("[INFO] 写入设备参数：站号 1，CAN 500，LIN 9600")});

    // Waits until the parameter block has taken the write, not just until the frame has left.
    QTRY_COMPARE_WITH_TIMEOUT(params->writes(), 1, 5000);
    const QList<ConverterSim::Frame> writes = f.sim->receivedWith(0x10);
    QCOMPARE(writes.size(), 1);
    // 12 data bytes after 0C: 000001F4 is 500, 00002580 is 9600, 00000001 is station 1.
    QCOMPARE(writes.first().bytes.toHex(' '),
             withCrc("0110005E00060C000001F40000258000000001").toHex(' '));
    QCOMPARE(params->canKbps(), 500u);
    QCOMPARE(params->linBps(), 9600u);

    // The poll stays the one of station 1; nothing else changed.
    const int polls = f.sim->receivedWith(0x41).size();
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->receivedWith(0x41).size() >= polls + 3, 5000);
    // Byte 0 of every received frame, polls included, is the station, and all of them stay 1.
    for (const ConverterSim::Frame &frame : f.sim->received())
        QCOMPARE(int(quint8(frame.bytes.at(0))), 1);
    QCOMPARE(widgetNamed<QSpinBox>(f.window.get(), "sb_SlaveId")->value(), 1);
    QCOMPARE(CfgTabProbe(*f.window->findChild<CfgTab *>()).stationId(), 1);
    QVERIFY(logLinesWith(QStringLiteral("站号变更为")).isEmpty());
    QCOMPARE(pageLines().size(), 1);
}

void TestWidgetParams::writeMovesToTheNewStation()
{
    Widget &w = *f.window;
    connectAt(1);
    part<QComboBox>("canBaudCombo")->setCurrentIndex(6); // 500 kbps
    part<QSpinBox>("stationSpin")->setValue(5);
    f.sim->clearLog();

    ModalAnswerer answerer({QMessageBox::Yes});
    part<QPushButton>("btnWrite")->click();
    QCOMPARE(answerer.texts.size(), 1);

    // At once, before any reply.
    QCOMPARE(pageLines(),
             (QStringList{QStringLiteral("已下发写入指令：站号 5，CAN 500 kbps，LIN 19200 bps"),
                          QStringLiteral("站号已改为 5，通信地址同步更新，建议重新打开连接确认")}));
    // The station moves at once in the connection bar, which stays disabled while connected, and
    // in the rules page.
    QCOMPARE(widgetNamed<QSpinBox>(&w, "sb_SlaveId")->value(), 5);
    QVERIFY(!widgetNamed<QSpinBox>(&w, "sb_SlaveId")->isEnabled());
    QCOMPARE(CfgTabProbe(*w.findChild<CfgTab *>()).stationId(), 5);
    const QStringList logged = f.workspace->logLines();
    const int writeLine =
            logged.indexOf(QStringLiteral("[INFO] 写入设备参数：站号 5，CAN 500，LIN 19200"));
    QVERIFY(writeLine >= 0);
    // The station change is logged on the line right after the write.
    QCOMPARE(logged.value(writeLine + 1),
             QStringLiteral("[INFO] 站号变更为 5，已刷新收发数据上报通道"));

    // The write leaves to station 1, then everything goes to station 5.
    QTRY_COMPARE_WITH_TIMEOUT(params->writes(), 1, 5000);
    QCOMPARE(params->address(), 5);
    QCOMPARE(f.sim->receivedWith(0x10).first().bytes.toHex(' '),
             withCrc("0110005E00060C000001F400004B0000000005").toHex(' '));

    widgetNamed<QTabWidget>(&w, "tw_Config")->setCurrentIndex(kRulesTab);
    widgetNamed<QLineEdit>(&w, "le_CanId")->setText(QStringLiteral("0x123"));
    widgetNamed<QLineEdit>(&w, "le_CanData")->setText(QStringLiteral("11 22"));
    widgetNamed<QPushButton>(&w, "pb_CanSend")->click();

    // The simulator answers at 5: the DIP read, the CAN command and the polls.
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->canCommands().size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.sim->receivedWith(0x03).isEmpty(), 5000);
    const int polls = f.sim->receivedWith(0x41).size();
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->receivedWith(0x41).size() >= polls + 4, 8000);

    // Polls of station 1 may leave while the question is open; none after the write.
    const QList<ConverterSim::Frame> frames = f.sim->received();
    int write = 0;
    // Finds the first frame whose function byte, byte 1, is 0x10.
    while (write < frames.size() && quint8(frames.at(write).bytes.at(1)) != 0x10)
        ++write;
    QVERIFY2(write < frames.size(), qPrintable(frameText(frames)));
    for (int i = 0; i < frames.size(); ++i)
        QVERIFY2(quint8(frames.at(i).bytes.at(0)) == (i <= write ? 1 : 5),
                 qPrintable(frameText(frames)));
    const QList<ConverterSim::Frame> reads = f.sim->receivedWith(0x03);
    QCOMPARE(reads.size(), 1);
    QCOMPARE(readStart(reads.first().bytes), 0x64);
    // The converter answered the DIP read at 5 and the write at 1.
    bool dipAnswered = false;
    for (const ConverterSim::Frame &sent : f.sim->sent())
        dipAnswered = dipAnswered || sent.bytes.startsWith(QByteArray::fromHex("050304"));
    QVERIFY(dipAnswered);
    bool writeAnswered = false;
    for (const ConverterSim::Frame &sent : f.sim->sent())
        writeAnswered = writeAnswered || sent.bytes.startsWith(QByteArray::fromHex("0110005E0006"));
    QVERIFY(writeAnswered);

    // A read from the page now reaches the converter at its new station.
    widgetNamed<QTabWidget>(&w, "tw_Config")->setCurrentIndex(kParamsTab);
    // The spin's 9 is not used for the read: it goes to 5, and the reply sets the spin back to 5.
    part<QSpinBox>("stationSpin")->setValue(9);
    part<QPushButton>("btnRead")->click();
    // Two lines from the write, then the asked line and the result.
    QTRY_COMPARE_WITH_TIMEOUT(pageLines().size(), 4, 5000);
    QCOMPARE(pageLines().last(),
             QStringLiteral("读取成功：站号 5，CAN 500 kbps（软件设置生效），LIN 19200 bps"));
    QCOMPARE(part<QSpinBox>("stationSpin")->value(), 5);

    // The next connection takes the new station from the connection bar.
    disconnectIfOpen(w);
    f.sim->clearLog();
    // Plain click rather than clickConnect, so the station comes from sb_SlaveId, now 5.
    widgetNamed<QPushButton>(&w, "pb_OpenConnect")->click();
    QTRY_COMPARE_WITH_TIMEOUT(badgeText(w), QStringLiteral("设备模式：主机"), 5000);
    for (const ConverterSim::Frame &frame : f.sim->received())
        QCOMPARE(int(quint8(frame.bytes.at(0))), 5);
}

void TestWidgetParams::buttonsWithThePortClosed()
{
    widgetNamed<QTabWidget>(f.window.get(), "tw_Config")->setCurrentIndex(kParamsTab);
    QVERIFY(!part<QPushButton>("btnRead")->isEnabled());
    QVERIFY(!part<QPushButton>("btnWrite")->isEnabled());
    ModalAnswerer answerer({QMessageBox::Yes});
    // QAbstractButton::click does nothing on a disabled button, so neither a line nor a box
    // appears.
    part<QPushButton>("btnRead")->click();
    part<QPushButton>("btnWrite")->click();
    QVERIFY(pageLines().isEmpty());

    // Asked all the same (the buttons are only disabled): one line each, nothing sent.
    connectAt(1);
    disconnectIfOpen(*f.window);
    f.sim->clearLog();
    const int logged = f.workspace->logLines().size();
    // Called by name to get past the disabled buttons; both must be invokable slots or
    // Q_INVOKABLE, or the QVERIFY fails.
    QVERIFY(QMetaObject::invokeMethod(page(), "readRequested"));
    QVERIFY(QMetaObject::invokeMethod(page(), "writeRequested"));
    QCOMPARE(pageLines(),
             (QStringList{QStringLiteral("串口未连接，无法读取设备参数"),
                          QStringLiteral("串口未连接，无法写入设备参数")}));
    // The refusals reach only the page's log view, not the log file.
    QCOMPARE(f.workspace->logLines().size(), logged);
    // Nor is a request kept for later: connected again, the DIP read (queued
    // a moment after connecting) is answered, and nothing went before it.
    clickConnect(*f.window, f.pty->appPath(), 115200, 1);
    QTRY_COMPARE_WITH_TIMEOUT(badgeText(*f.window), QStringLiteral("设备模式：主机"), 5000);
    QVERIFY(f.sim->receivedWith(0x10).isEmpty());
    for (const ConverterSim::Frame &read : f.sim->receivedWith(0x03))
        QVERIFY(readStart(read.bytes) != 0x5E);
    // No confirmation box came up, not even for the write request.
    QVERIFY(answerer.texts.isEmpty());
    QCOMPARE(widgetNamed<QSpinBox>(f.window.get(), "sb_SlaveId")->value(), 1);
}

QTEST_MAIN(TestWidgetParams)
#include "tst_widget_params.moc"
