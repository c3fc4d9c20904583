// The rules page's device operations when things go wrong, end to end: the
// window offscreen, the converter simulator with its configuration channel on
// a pty. After every failure the operation has ended through its abort line,
// the device buttons work, the link's send queue flows, and a new operation
// succeeds at once.

#include "rules_device_fixture.h"

namespace {

// The ReadInfo reply of 3 rules in bank A with cfgId 21506: its CRC ends in
// 0x00, so the bytes are CRC-valid one byte before their end as well.
const char kReadInfoZeroTail[] = "01 45 01 00 00 03 03 00 00 00 54 02 00 3B 00";

} // namespace

class TestRulesDeviceFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusEndsOperation_data();
    void statusEndsOperation();
    void garbageBeforeReply();
    void chunkHoldingTwoReplies();
    void portClosedBeforeOperation_data();
    void portClosedBeforeOperation();
    void busyGuard();
    void shortReplyIsNoReply_data();
    void shortReplyIsNoReply();
    void zeroTailReadInfoThroughLink();
    void zeroTailReadInfoInOneChunk_data();
    void zeroTailReadInfoInOneChunk();

private:
    RulesDeviceFixture f;
};

void TestRulesDeviceFaults::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
    f.connectLink();
}

void TestRulesDeviceFaults::cleanup()
{
    f.tearDown();
}

void TestRulesDeviceFaults::statusEndsOperation_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("requestsSent");
    QTest::addColumn<QByteArray>("errorPayload"); // behind the status

    // An empty card list downloads as Begin, one Data packet of 40 bytes, End.
    QTest::newRow("1 on Data") << int(Download) << 3 << 1
                               << QStringLiteral("数据 40/40 失败：长度非法") << 2 << QByteArray();
    QTest::newRow("2 on Data") << int(Download) << 3 << 2
                               << QStringLiteral("数据 40/40 失败：分片顺序错误") << 2
                               << QByteArray();
    QTest::newRow("3 on Begin") << int(Download) << 2 << 3
                                << QStringLiteral("BEGIN 失败：整块CRC不符") << 1 << QByteArray();
    QTest::newRow("4 on End") << int(Download) << 4 << 4
                              << QStringLiteral("END（写Flash并生效） 失败：配置结构非法") << 3
                              << QByteArray();
    QTest::newRow("5 on ClearRules")
            << int(Clear) << 6 << 5 << QStringLiteral("清空设备规则 失败：Flash写入失败") << 1
            << QByteArray();
    QTest::newRow("6 on End") << int(Download) << 4 << 6
                              << QStringLiteral("END（写Flash并生效） 失败：无下载会话") << 3
                              << QByteArray();
    QTest::newRow("7 on ReadInfo")
            << int(Read) << 1 << 7 << QStringLiteral("读取信息 失败：未知状态7") << 1
            << QByteArray();
    QTest::newRow("9 on Begin") << int(Download) << 2 << 9
                                << QStringLiteral("BEGIN 失败：未知状态9") << 1 << QByteArray();
    QTest::newRow("1 on ReadChunk")
            << int(Read) << 5 << 1 << QStringLiteral("读取配置 40/40 失败：长度非法") << 2
            << QByteArray();
    QTest::newRow("2 on ReadChunk of a verify")
            << int(Verify) << 5 << 2 << QStringLiteral("回读偏移 0 失败：分片顺序错误") << 1
            << QByteArray();
    QTest::newRow("3 on Reload") << int(Reload) << 7 << 3
                                 << QStringLiteral("重新加载配置 失败：整块CRC不符") << 1
                                 << QByteArray();
    QTest::newRow("1 with a payload byte on ReadChunk of a verify")
            << int(Verify) << 5 << 1 << QStringLiteral("回读偏移 0 失败：长度非法") << 1
            << QByteArray::fromHex("07");
    QTest::newRow("1 with two payload bytes on ReadChunk of a read")
            << int(Read) << 5 << 1 << QStringLiteral("读取配置 40/40 失败：长度非法") << 2
            << QByteArray::fromHex("07 33");
}

void TestRulesDeviceFaults::statusEndsOperation()
{
    QFETCH(int, operation);
    QFETCH(int, command);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(int, requestsSent);
    QFETCH(QByteArray, errorPayload);

    ConfigSim::Faults faults;
    faults.command = command;
    faults.status = status;
    faults.extraPayload = errorPayload;
    f.cfg->setFaults(faults);
    QVERIFY(f.run(operation));
    QVERIFY2(f.pageLog().contains(QStringLiteral("操作中止：") + reason), qPrintable(f.logTail()));
    QVERIFY(f.workspace->logLines().contains(QStringLiteral("[WARN] 配置操作中止：") + reason));
    // Nothing more leaves after the failing request: the polls that flow
    // again would come after it.
    QVERIFY(f.passPolls(2));
    QCOMPARE(f.configRequests().size(), requestsSent);
    QCOMPARE(int(quint8(f.configRequests().last().at(2))), command);
    f.checkRecovered();
}

void TestRulesDeviceFaults::garbageBeforeReply()
{
    ConfigSim::Faults faults;
    faults.garbage = QByteArray::fromHex("FF 00 13 45 45 01");
    f.cfg->setFaults(faults);
    f.cfg->setTable(1, tableOf(sampleRules(3), 77));
    QVERIFY(f.run(Read));
    QVERIFY2(f.pageLog().contains(QStringLiteral("设备：协议 v0.3，规则 3 条，Bank B，cfgId=77")),
             qPrintable(f.logTail()));
    QVERIFY(f.pageLog().contains(QStringLiteral("读取配置 112/136 完成")));
    QVERIFY(!f.pageLog().join(QLatin1Char('\n')).contains(QStringLiteral("操作中止")));
    QVERIFY(f.settled());
}

void TestRulesDeviceFaults::chunkHoldingTwoReplies()
{
    // Begin stays unanswered by the simulator; then one chunk brings the
    // replies to Begin and to Data. Begin is taken and Data sent; the second
    // reply came before Data was written and answers nothing: the simulator's
    // own reply to Data does.
    ConfigSim::Faults faults;
    faults.command = 2;
    faults.silent = true;
    f.cfg->setFaults(faults);
    f.button(buttonText(Download))->click();
    QVERIFY(f.waitFor([&] { return f.cfg->sessionOpen(); }));
    f.sim->writeRaw(withCrc("01450200") + withCrc("01450300"));
    QVERIFY(f.waitIdle());
    const QStringList log = f.pageLog();
    QVERIFY2(log.contains(QStringLiteral("BEGIN 完成")), qPrintable(f.logTail()));
    QVERIFY(log.contains(QStringLiteral("数据 40/40 完成")));
    QVERIFY(log.contains(QStringLiteral("END（写Flash并生效） 完成")));
    QVERIFY(log.contains(QStringLiteral("生效：规则 0 条，当前 Bank B")));
    QCOMPARE(log.filter(QStringLiteral("数据 40/40 完成")).size(), 1);
    QCOMPARE(f.configRequests().size(), 3);
    QVERIFY(f.settled());
}

void TestRulesDeviceFaults::portClosedBeforeOperation_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("firstRequest");
    QTest::newRow("read") << int(Read) << QStringLiteral("→ 01 45 01 D3 50 （5 字节）");
    QTest::newRow("reload") << int(Reload) << QStringLiteral("→ 01 45 07 53 52 （5 字节）");
}

void TestRulesDeviceFaults::portClosedBeforeOperation()
{
    QFETCH(int, operation);
    QFETCH(QString, firstRequest);
    disconnectIfOpen(*f.window);
    f.sim->clearLog();
    QSignalSpy infoRequests(f.page(), &CfgTab::deviceInfoRequested);
    f.button(buttonText(operation))->click();
    // Ends at once, inside the click, after the line of its first frame.
    QVERIFY(f.settled());
    const QStringList log = f.pageLog();
    QCOMPARE(log.mid(log.size() - 2),
             QStringList({firstRequest, QStringLiteral("操作中止：串口未连接")}));
    QVERIFY(f.workspace->logLines().contains(QStringLiteral("[WARN] 配置操作中止：串口未连接")));
    QCOMPARE(infoRequests.size(), operation == Read ? 1 : 0);

    f.connectLink();
    QVERIFY(f.pollFlowsAfterDialogue());
    f.checkRecovered();
}

void TestRulesDeviceFaults::busyGuard()
{
    ConfigSim::Faults faults;
    faults.command = 7;
    faults.delayMs = 500;
    f.cfg->setFaults(faults);
    f.button(buttonText(Reload))->click();
    QVERIFY(CfgTabProbe::busy(*f.page()));
    for (QPushButton *b : f.deviceButtons())
        QVERIFY(!b->isEnabled());
    QVERIFY(f.button("添加规则")->isEnabled());
    const int before = f.pageLog().size();
    for (const char *slot : {"onReadInfo", "onDownload", "onVerify", "onDevDefault", "onApply"})
        QVERIFY(QMetaObject::invokeMethod(f.page(), slot));
    const QString busyLine = QStringLiteral("当前有操作进行中");
    QCOMPARE(f.pageLog().mid(before),
             QStringList({busyLine, busyLine, busyLine, busyLine, busyLine}));
    QVERIFY(f.waitIdle());
    QVERIFY(f.pageLog().contains(QStringLiteral("重新加载配置 完成")));
    QCOMPARE(f.configRequests().size(), 1);
    QVERIFY(f.settled());
}

void TestRulesDeviceFaults::shortReplyIsNoReply_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("readInfoLength");
    QTest::addColumn<int>("splitAt"); // of the reply to `command`; -1 whole
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("valuesLine"); // what a taken reply would show

    QTest::newRow("ReadInfo of 8 bytes")
            << int(Read) << 8 << -1 << 1
            << QStringLiteral("等待应答超时（读取信息），收到的应答过短：载荷 8 字节，应为 9 字节")
            << QStringLiteral("设备：");
    // 3 rules in bank A with cfgId 21506: the reply's CRC ends in 0x00, which
    // comes as a chunk of its own.
    QTest::newRow("ReadInfo cut before its 0x00 CRC byte")
            << int(Read) << 9 << 14 << 1
            << QStringLiteral("等待应答超时（读取信息），收到的应答过短：载荷 8 字节，应为 9 字节")
            << QStringLiteral("设备：");
    // 77 rules into bank A: End's reply 01 45 04 00 00 4D 0D 00.
    QTest::newRow("End cut before its 0x00 CRC byte")
            << int(Download) << 9 << 7 << 4
            << QStringLiteral("等待应答超时（END（写Flash并生效）），收到的应答过短：载荷 1 字节，"
                              "应为 2 字节")
            << QStringLiteral("生效：");
}

void TestRulesDeviceFaults::shortReplyIsNoReply()
{
    QFETCH(int, operation);
    QFETCH(int, readInfoLength);
    QFETCH(int, splitAt);
    QFETCH(int, command);
    QFETCH(QString, reason);
    QFETCH(QString, valuesLine);

    // Values from an earlier read: one rule, bank B.
    f.cfg->setTable(1, tableOf(sampleRules(1), 9));
    QVERIFY(f.run(Read));
    QVERIFY2(f.pageLog().contains(QStringLiteral("设备：协议 v0.3，规则 1 条，Bank B，cfgId=9")),
             qPrintable(f.logTail()));

    // A reply too short for its values is not the reply: the request times
    // out, the line names what came, and nothing goes on with the old values.
    if (operation == Read) {
        f.cfg->setTable(0, tableOf(sampleRules(3), 21506));
    } else {
        setRules(*f.page(), sampleRules(77));
        ConfigTimeouts timeouts = f.page()->timeouts();
        timeouts.endMs = f.shippedTimeouts.endMs;
        f.page()->setReplyTimeouts(timeouts);
    }
    f.cfg->setReadInfoLength(readInfoLength);
    ConfigSim::Faults faults;
    faults.command = command;
    faults.splitAt = splitAt;
    faults.splitOnCue = true;
    f.cfg->setFaults(faults);
    const int before = f.pageLog().size();
    const int requestsBefore = f.configRequests().size();
    QVERIFY(f.run(operation, 40000));
    const QStringList log = f.pageLog().mid(before);
    QVERIFY2(log.contains(QStringLiteral("操作中止：") + reason), qPrintable(f.logTail()));
    // The reply's last byte came as a chunk of its own.
    if (splitAt > 0)
        QVERIFY(f.rawLogLines().contains(QStringLiteral("RX 00")));
    QVERIFY(log.filter(valuesLine).isEmpty());
    QVERIFY(log.filter(QStringLiteral("开始回读设备配置")).isEmpty());
    QCOMPARE(int(quint8(f.configRequests().last().at(2))), command);
    if (operation == Read) {
        QCOMPARE(f.configRequests().size(), requestsBefore + 1);
        QCOMPARE(CfgTabProbe::cardCount(*f.page()), 1);
    }
    f.checkRecovered();
}

void TestRulesDeviceFaults::zeroTailReadInfoThroughLink()
{
    // The simulator's own reply for this table is the fixture byte for byte.
    f.cfg->setTable(0, tableOf(sampleRules(3), 21506));
    QVERIFY(f.run(Read));
    bool sentFixture = false;
    for (const ConverterSim::Frame &sent : f.sim->sent())
        sentFixture |= sent.bytes == QByteArray::fromHex(kReadInfoZeroTail);
    QVERIFY(sentFixture);
    const QStringList log = f.pageLog();
    QVERIFY2(log.contains(QStringLiteral("设备：协议 v0.3，规则 3 条，Bank A，cfgId=21506")),
             qPrintable(f.logTail()));
    QVERIFY(log.contains(QStringLiteral("开始回读设备配置：136 字节")));
    QCOMPARE(f.configRequests().size(), 3);
}

void TestRulesDeviceFaults::zeroTailReadInfoInOneChunk_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::newRow("alone") << QByteArray::fromHex(kReadInfoZeroTail);
    // A reply to another command first, in the same chunk: passed over.
    QTest::newRow("behind another reply")
            << withCrc("014504000003") + QByteArray::fromHex(kReadInfoZeroTail);
}

void TestRulesDeviceFaults::zeroTailReadInfoInOneChunk()
{
    QFETCH(QByteArray, chunk);
    // ReadInfo stays unanswered by the simulator; the chunk comes over the
    // line in one write and takes the window's receive path.
    f.cfg->setTable(0, tableOf(sampleRules(3), 21506));
    ConfigSim::Faults faults;
    faults.command = 1;
    faults.silent = true;
    f.cfg->setFaults(faults);
    f.button(buttonText(Read))->click();
    QVERIFY(f.waitFor([&] { return f.configRequests().size() == 1; }));
    f.sim->writeRaw(chunk);
    QVERIFY2(f.waitFor([&] { return CfgTabProbe::devRuleCount(*f.page()) == 3; }),
             qPrintable(f.logTail()));
    QCOMPARE(CfgTabProbe::devCfgId(*f.page()), quint32(21506));
    QCOMPARE(CfgTabProbe::devBank(*f.page()), 0);
    QVERIFY(f.pageLog().contains(QStringLiteral("读取信息 完成")));
    QVERIFY(f.waitIdle());
    const QStringList log = f.pageLog();
    QVERIFY2(log.contains(QStringLiteral("开始回读设备配置：136 字节")), qPrintable(f.logTail()));
    QVERIFY(log.contains(QStringLiteral("读取配置 112/136 完成")));
    QCOMPARE(f.configRequests().size(), 3);
    QVERIFY(f.settled());
}

QTEST_MAIN(TestRulesDeviceFaults)
#include "tst_rules_device_faults_e2e.moc"
