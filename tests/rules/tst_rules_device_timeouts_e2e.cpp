// The rules page's device operations when replies do not come, end to end:
// every command's own reply time-out as the program ships it, with its label, a reply to another
// command, a reply split over two chunks, the port closed while a request
// waits. After each, the page recovers and a new operation succeeds.

#include "rules_device_fixture.h"

#include "link/deviceframe.h"

namespace {

// A verify of ten rules (360 bytes in four chunks) whose third read times
// out: its reply comes `lateMs` behind its time-out, or never (-1). The quiet
// time it leaves; -1 when the verify did not end.
int timeOutAVerify(RulesDeviceFixture &f, int lateMs = -1)
{
    const QVector<RuleRecord> rules = sampleRules(10);
    f.cfg->setTable(0, tableOf(rules, 5));
    setRules(*f.page(), rules);
    CfgTabProbe::setCfgId(*f.page(), 5);
    ConfigSim::Faults faults;
    faults.command = 5;
    faults.offset = 224;
    faults.silent = lateMs < 0;
    faults.delayMs = f.page()->timeouts().readChunkMs + lateMs;
    f.cfg->setFaults(faults);
    if (!f.run(Verify, 30000))
        return -1;
    f.cfg->resetFaults();
    return f.page()->timeouts().readChunkMs;
}

QByteArray lateTableReply()
{
    return makeDeviceFrame(1, 0x45, QByteArray::fromHex("0500") + QByteArray(112, '\x5A'));
}

} // namespace

class TestRulesDeviceTimeouts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void timeoutPerCommand_data();
    void timeoutPerCommand();
    void replyToAnotherCommandIsPassedOver();
    void replySplitOverTwoChunks_data();
    void replySplitOverTwoChunks();
    void portClosedDuringOperation();
    void lateReplyAfterTimeout_data();
    void lateReplyAfterTimeout();
    void lateFramesRestartTheQuietTime_data();
    void lateFramesRestartTheQuietTime();
    void lineThatKeepsAnswering();

private:
    RulesDeviceFixture f;
};

void TestRulesDeviceTimeouts::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
    // The time-outs themselves are checked here: those the window's page has.
    // The recovery after each (checkRecovered) runs at the lengthened ones.
    f.page()->setReplyTimeouts(f.shippedTimeouts);
    f.connectLink();
}

void TestRulesDeviceTimeouts::cleanup()
{
    f.tearDown();
}

void TestRulesDeviceTimeouts::timeoutPerCommand_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("timeoutMs");

    QTest::newRow("ReadInfo") << int(Read) << 1 << QStringLiteral("读取信息") << 800;
    QTest::newRow("Begin") << int(Download) << 2 << QStringLiteral("BEGIN") << 1000;
    QTest::newRow("Data") << int(Download) << 3 << QStringLiteral("数据 40/40") << 1200;
    QTest::newRow("End") << int(Download) << 4 << QStringLiteral("END（写Flash并生效）") << 3000;
    QTest::newRow("ReadChunk of a read")
            << int(Read) << 5 << QStringLiteral("读取配置 40/40") << 1000;
    QTest::newRow("ReadChunk of a verify")
            << int(Verify) << 5 << QStringLiteral("回读偏移 0") << 1000;
    QTest::newRow("ClearRules") << int(Clear) << 6 << QStringLiteral("清空设备规则") << 3000;
    QTest::newRow("Reload") << int(Reload) << 7 << QStringLiteral("重新加载配置") << 800;
}

void TestRulesDeviceTimeouts::timeoutPerCommand()
{
    QFETCH(int, operation);
    QFETCH(int, command);
    QFETCH(QString, label);
    QFETCH(int, timeoutMs);

    ConfigSim::Faults faults;
    faults.command = command;
    faults.silent = true;
    f.cfg->setFaults(faults);
    QElapsedTimer sinceClick;
    sinceClick.start();
    f.button(buttonText(operation))->click();
    // The timer the request on the wire started (before the simulator could
    // have taken it in) runs its command's shipped time-out: exactly, so a
    // value half as long again fails here, whatever the machine's load.
    QVERIFY(f.waitFor([&] {
        return !f.configRequests().isEmpty()
                && int(quint8(f.configRequests().last().at(2))) == command;
    }));
    QCOMPARE(CfgTabProbe::replyTimerInterval(*f.page()), timeoutMs);
    QVERIFY(f.waitIdle(timeoutMs + 10000));
    QCOMPARE(int(quint8(f.configRequests().last().at(2))), command);
    // And it ran out: not a shorter one (the timer is a coarse one, which may
    // fire up to 5 % early).
    QVERIFY2(sinceClick.elapsed() >= timeoutMs * 95 / 100,
             qPrintable(QString::number(sinceClick.elapsed())));
    const QString reason = QStringLiteral("等待应答超时（%1）").arg(label);
    QVERIFY2(f.pageLog().contains(QStringLiteral("操作中止：") + reason), qPrintable(f.logTail()));
    QVERIFY(f.workspace->logLines().contains(QStringLiteral("[WARN] 配置操作中止：") + reason));
    QVERIFY(!f.pageLog().contains(label + QStringLiteral(" 完成")));
    f.checkRecovered();
}

void TestRulesDeviceTimeouts::replyToAnotherCommandIsPassedOver()
{
    // Reload is answered as if it were ClearRules: neither completes nor aborts.
    ConfigSim::Faults faults;
    faults.command = 7;
    faults.answerAs = 6;
    f.cfg->setFaults(faults);
    f.button(buttonText(Reload))->click();
    QVERIFY(f.waitFor([&] { return f.cfg->reloadCount() == 1; }));
    // The wrong answer has been taken in by the window.
    QVERIFY(f.waitFor([&] { return !f.sim->sent().isEmpty(); }));
    QVERIFY(f.chunkShown(f.sim->sent().last().bytes));
    QVERIFY(CfgTabProbe::busy(*f.page()));
    QVERIFY(!f.pageLog().contains(QStringLiteral("重新加载配置 完成")));
    QVERIFY(f.waitIdle());
    QVERIFY2(f.pageLog().contains(QStringLiteral("操作中止：等待应答超时（重新加载配置）")),
             qPrintable(f.logTail()));
    f.checkRecovered();
}

void TestRulesDeviceTimeouts::replySplitOverTwoChunks_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("splitAt");
    QTest::addColumn<QString>("label");
    QTest::newRow("reload") << 7 << int(Reload) << 4 << QStringLiteral("重新加载配置");
    // Neither part of a table chunk is taken as a short, last chunk.
    QTest::newRow("verify's first chunk") << 5 << int(Verify) << 60 << QStringLiteral("回读偏移 0");
}

void TestRulesDeviceTimeouts::replySplitOverTwoChunks()
{
    QFETCH(int, command);
    QFETCH(int, operation);
    QFETCH(int, splitAt);
    QFETCH(QString, label);
    // The halves arrive as two chunks, the second written once the window has
    // taken in the first; neither is a reply, so the request times out.
    const QByteArray table = tableOf(sampleRules(3), 5);
    f.cfg->setTable(0, table);
    setRules(*f.page(), sampleRules(3));
    ConfigSim::Faults faults;
    faults.command = command;
    faults.silent = true;
    f.cfg->setFaults(faults);
    const int requestsBefore = f.configRequests().size();
    f.button(buttonText(operation))->click();
    QVERIFY(f.waitFor([&] { return f.configRequests().size() == requestsBefore + 1; }));
    const QByteArray body = command == 5 ? table.left(112) : QByteArray();
    const QByteArray reply =
            makeDeviceFrame(1, 0x45, QByteArray(1, char(command)) + QByteArray(1, '\0') + body);
    f.sim->writeRaw(reply.left(splitAt));
    QVERIFY(f.chunkShown(reply.left(splitAt)));
    f.sim->writeRaw(reply.mid(splitAt));
    QVERIFY(f.waitIdle());
    QVERIFY2(f.pageLog().contains(QStringLiteral("操作中止：等待应答超时（%1）").arg(label)),
             qPrintable(f.logTail()));
    QVERIFY(!f.dump().contains(QStringLiteral("回读与本地配置")));
    f.checkRecovered();
}

void TestRulesDeviceTimeouts::portClosedDuringOperation()
{
    // The port closes while ClearRules waits for its reply: the request ends
    // by its time-out; the queue is free again for the next connection.
    ConfigSim::Faults faults;
    faults.command = 6;
    faults.silent = true;
    f.cfg->setFaults(faults);
    f.button(buttonText(Clear))->click();
    QVERIFY(f.waitFor([&] { return f.configRequests().size() == 1; }));
    disconnectIfOpen(*f.window);
    QVERIFY(f.waitIdle(10000));
    QVERIFY2(f.pageLog().contains(QStringLiteral("操作中止：等待应答超时（清空设备规则）")),
             qPrintable(f.logTail()));
    QVERIFY(f.settled());
    f.connectLink();
    f.checkRecovered();
}

void TestRulesDeviceTimeouts::lateReplyAfterTimeout_data()
{
    QTest::addColumn<int>("lateMs"); // behind the request's time-out
    QTest::newRow("0.3 s late") << 300;
    QTest::newRow("0.7 s late") << 700;
}

void TestRulesDeviceTimeouts::lateReplyAfterTimeout()
{
    QFETCH(int, lateMs);
    // Ten rules: 360 bytes in four chunks. The converter answers the third
    // one late; the user presses verify again at once. The late reply comes
    // while the line drains and answers nothing; the new verify's first
    // request leaves once the line has been quiet for the timed-out request's
    // time-out.
    f.page()->setReplyTimeouts(f.shippedTimeouts.scaled(RulesDeviceFixture::kReplyTimeoutStretch));
    const int timeoutMs = timeOutAVerify(f, lateMs);
    QVERIFY2(timeoutMs > 0, qPrintable(f.logTail()));
    const QString reason = QStringLiteral("操作中止：等待应答超时（回读偏移 224）");
    QVERIFY2(f.pageLog().contains(reason), qPrintable(f.logTail()));
    QVERIFY(CfgTabProbe::draining(*f.page()));
    QCOMPARE(CfgTabProbe::quietTimerInterval(*f.page()), timeoutMs);
    const int requestsBefore = f.configRequests().size();
    const int linesBefore = f.pageLog().size();
    f.button(buttonText(Verify))->click();
    QVERIFY(CfgTabProbe::busy(*f.page()));
    QCOMPARE(f.pageLog().mid(linesBefore),
             QStringList({QStringLiteral("上一请求超时，等线路安静 %1 ms 后发送").arg(timeoutMs)}));
    QVERIFY(f.waitIdle(30000));
    // The late reply reached the window, and was dropped, before the new
    // verify's first request left the page.
    const QStringList all = f.pageLog();
    const QStringList log = all.mid(all.lastIndexOf(reason));
    const int dropped = log.indexOf(QStringLiteral("丢弃超时请求的迟到应答 1 帧"));
    const int firstRequest = log.indexOf(QStringLiteral("→ 01 45 05 00 00 70 CD 2D （8 字节）"));
    QVERIFY2(dropped >= 0 && dropped < firstRequest, qPrintable(f.logTail()));
    QVERIFY2(log.last() == QStringLiteral("回读与本地配置完全一致"), qPrintable(f.logTail()));
    QCOMPARE(f.configRequests().size(), requestsBefore + 4);
    QVERIFY(f.settled());
}

void TestRulesDeviceTimeouts::lateFramesRestartTheQuietTime_data()
{
    QTest::addColumn<QList<int>>("lateMs"); // behind the new press
    QTest::newRow("one near the end of the quiet time") << QList<int>{600};
    QTest::newRow("two") << QList<int>{200, 500};
}

void TestRulesDeviceTimeouts::lateFramesRestartTheQuietTime()
{
    // The new verify's first request waits a whole quiet time behind the
    // last late frame, not behind the time-out. The simulator's thread writes
    // the late frames, timed from the press on its own clock, so that the
    // test's event loop cannot hold one back past the quiet time; the gap is
    // read on the simulator's clock too, from the last frame's write to the
    // request's arrival, which load can only lengthen.
    QFETCH(QList<int>, lateMs);
    const int quietMs = timeOutAVerify(f);
    QVERIFY2(quietMs > 0, qPrintable(f.logTail()));
    f.sim->clearLog();
    f.button(buttonText(Verify))->click();
    for (const int ms : lateMs)
        f.sim->runLater(ms, [this] { f.sim->writeRaw(lateTableReply()); });
    QVERIFY(f.waitFor([&] { return !f.sim->receivedWith(0x45).isEmpty(); }, 30000));
    QList<qint64> lateAt; // the poll's answers are written too
    for (const ConverterSim::Frame &frame : f.sim->sent())
        if (frame.bytes == lateTableReply())
            lateAt << frame.atMs;
    QCOMPARE(lateAt.size(), lateMs.size());
    const qint64 gapMs = f.sim->receivedWith(0x45).first().atMs - lateAt.last();
    QVERIFY2(gapMs >= quietMs * 95 / 100, qPrintable(QString::number(gapMs)));
    QCOMPARE(f.pageLog().filter(QStringLiteral("丢弃超时请求的迟到应答 1 帧")).size(),
             lateMs.size());
    QVERIFY(f.waitIdle(30000));
    QVERIFY2(f.pageLog().last() == QStringLiteral("回读与本地配置完全一致"),
             qPrintable(f.logTail()));
}

void TestRulesDeviceTimeouts::lineThatKeepsAnswering()
{
    // After a time-out the converter writes a stray table reply every 300 ms;
    // verify is pressed again at once. The drain ends at its bound: the
    // verify stops with its line, nothing was sent, the buttons come back.
    const int quietMs = timeOutAVerify(f);
    QVERIFY2(quietMs > 0, qPrintable(f.logTail()));
    QCOMPARE(CfgTabProbe::drainBoundInterval(*f.page()), 3 * quietMs);
    // From the simulator's thread: the test's event loop does not space them.
    f.sim->startStream(lateTableReply(), 300);
    const int requestsBefore = f.configRequests().size();
    f.button(buttonText(Verify))->click();
    QVERIFY(!f.deviceButtonsEnabled());
    QVERIFY(f.waitIdle(30000));
    const QString stop = QStringLiteral("操作中止：超时后线路 %1 ms 内仍不断有应答，未能安静下来")
                                 .arg(3 * quietMs);
    QVERIFY2(f.pageLog().last() == stop, qPrintable(f.logTail()));
    QVERIFY(f.deviceButtonsEnabled());
    QCOMPARE(f.configRequests().size(), requestsBefore);
    f.sim->stopStream();
    QVERIFY(f.chunkShown(lateTableReply()));
    f.checkRecovered();
}

QTEST_MAIN(TestRulesDeviceTimeouts)
#include "tst_rules_device_timeouts_e2e.moc"
