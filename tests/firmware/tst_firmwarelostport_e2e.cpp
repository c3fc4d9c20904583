// The port lost in each step of an upgrade, end to end through the window:
// the pty pair goes away as a pulled-out adapter does. The user gets one box,
// saying that the upgrade failed because the port was lost, and the log file
// one ERROR line, for the loss.

#include "upgrade_fixture.h"

class TestFirmwareLostPort : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lostInEachStep_data();
    void lostInEachStep();

private:
    UpgradeFixture f;
};

void TestFirmwareLostPort::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TestFirmwareLostPort::cleanup()
{
    f.tearDown();
}

enum { RestartHeld = 6 };

void TestFirmwareLostPort::lostInEachStep_data()
{
    QTest::addColumn<int>("sub"); // the step's packet, unanswered when the port goes
    QTest::addColumn<int>("answered"); // its replies before it falls silent

    QTest::newRow("enter boot") << 1 << 0;
    QTest::newRow("header") << 2 << 0;
    QTest::newRow("third data packet") << 3 << 2;
    QTest::newRow("finish") << 4 << 0;
    QTest::newRow("restart still queued") << int(RestartHeld) << 0;
}

void TestFirmwareLostPort::lostInEachStep()
{
    QFETCH(int, sub);
    QFETCH(int, answered);

    QVERIFY(f.connect(3));
    const QString port = f.pty->appPath();
    f.choose(f.writeImage(UpgradeFixture::randomImage(1024)));
    if (sub == RestartHeld) {
        QObject::connect(
                &f.link(), &Serial::frameWritten, f.window.get(), [this](const QByteArray &frame) {
                    if (frame.size() > 2 && quint8(frame.at(1)) == 0xFE && frame.at(2) == 4)
                        f.link().setPaused(true);
                });
    } else {
        f.boot->setSilent(sub, answered);
    }
    f.clickStart();
    if (sub == RestartHeld) {
        QTRY_COMPARE_WITH_TIMEOUT(f.bar()->value(), 100, 20000);
        QCOMPARE(f.queuedFirmwareFrames(), 1);
    } else {
        const auto reached = [&] {
            int seen = 0;
            for (const ConverterSim::Frame &frame : f.sim->receivedWith(0xFE))
                seen += frame.bytes.size() > 2 && frame.bytes.at(2) == sub ? 1 : 0;
            return seen > answered;
        };
        QTRY_VERIFY_WITH_TIMEOUT(reached(), 20000);
        QVERIFY(f.transfer().running());
    }

    f.pty->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!isConnected(*f.window), 10000);
    QVERIFY(!f.transfer().running());
    QVERIFY(!f.transfer().holdsImage());
    QCOMPARE(f.queuedFirmwareFrames(), 0);

    const QString text = sub == RestartHeld
            ? QStringLiteral(
                      "固件已下载，但串口 %1 已断开（设备已移除或不可用），重启命令未发出，设备可能仍停在Boot中")
                      .arg(port)
            : QStringLiteral("固件升级失败：串口 %1 已断开（设备已移除或不可用），连接已关闭")
                      .arg(port);
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes->texts.size(), 1, 10000);
    // nothing more after the link's next ticks
    QVERIFY(passTicks(Serial::kSendTickMs, 3));
    QCOMPARE(f.boxes->texts, QStringList{text});
    const QStringList log = f.workspace->logLines();
    QCOMPARE(log.filter(QStringLiteral("[ERROR]")),
             QStringList{QStringLiteral("[ERROR] 串口已断开：%1（设备已移除或不可用）").arg(port)});
    QCOMPARE(log.count(QStringLiteral("[WARN] ") + text), 1);
}

QTEST_MAIN(TestFirmwareLostPort)
#include "tst_firmwarelostport_e2e.moc"
