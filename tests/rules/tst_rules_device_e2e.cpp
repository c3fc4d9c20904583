// The rules page's five device operations end to end: the window offscreen,
// the converter simulator with its configuration channel on a pty, the real
// serial port in between. Tables are built by the test itself, byte by byte.

#include "rules_device_checks.h"

#include <QLineEdit>

// Every test function, and each data row of it, gets a fresh fixture: init sets it up and cleanup
// tears it down, so no simulator table, card or log carries over from one test to the next.
class TestRulesDevice : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readConverter_data();
    void readConverter();
    void download_data();
    void download();
    void verify_data();
    void verify();
    void invalidCardsStartNothing();
    void clearRules();
    void reloadAtStation();

private:
    RulesDeviceFixture f;
};

void TestRulesDevice::init()
{
    QString error;
    // If setUp fails, its error text becomes the failure message and the test function stops
    // before using a half-built fixture.
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TestRulesDevice::cleanup()
{
    f.tearDown();
}

void TestRulesDevice::readConverter_data()
{
    QTest::addColumn<int>("rules");
    QTest::addColumn<int>("bank");
    QTest::addColumn<int>("cfgId");
    // Both the bank and the cfgId change per row, so a read that ignored either one would fail on
    // one of the two rows.
    QTest::newRow("0 rules") << 0 << 0 << 12;
    QTest::newRow("3 rules") << 3 << 1 << 4711;
}

void TestRulesDevice::readConverter()
{
    QFETCH(int, rules);
    QFETCH(int, bank);
    QFETCH(int, cfgId);
    f.connectLink();
    const QVector<RuleRecord> stored = sampleRules(rules);
    const QByteArray table = tableOf(stored, quint32(cfgId));
    f.cfg->setTable(bank, table);
    // A card of the page's own that the read replaces.
    setRules(*f.page(), sampleRules(2).mid(1));
    // Clearing the simulator log leaves only the traffic of the operation under test for the
    // checks to count.
    f.sim->clearLog();

    checkRead(f, rules, bank, cfgId, stored);
    if (QTest::currentTestFailed())
        return;
}

void TestRulesDevice::download_data()
{
    QTest::addColumn<int>("rules");
    QTest::newRow("0 rules") << 0;
    QTest::newRow("3 rules") << 3;
}

void TestRulesDevice::download()
{
    QFETCH(int, rules);
    f.connectLink();
    const QVector<RuleRecord> cards = sampleRules(rules);
    setRules(*f.page(), cards);
    CfgTabProbe::setCfgId(*f.page(), 321);
    f.sim->clearLog();

    checkDownload(f, cards, 321);
    if (QTest::currentTestFailed())
        return;

    // Reading it back shows the same cards.
    setRules(*f.page(), sampleRules(1));
    CfgTabProbe::setCfgId(*f.page(), 1);
    f.sim->clearLog();
    // The read expects bank 1, where checkDownload left the table, with the cfgId 321 written by
    // the download.
    checkRead(f, rules, 1, 321, cards);
}

void TestRulesDevice::verify_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("wholeBank");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("readBytes");
    QTest::addColumn<QString>("verdict");

    const QString same = QStringLiteral("回读与本地配置完全一致");
    const QString other = QStringLiteral("回读与本地配置不同（设备内是另一份配置）");
    // The page holds sampleRules(3) with cfgId 5: 136 bytes.
    QTest::newRow("equal") << tableOf(sampleRules(3), 5) << false << 2 << 136 << same;
    QTest::newRow("another cfgId") << tableOf(sampleRules(3), 6) << false << 2 << 136 << other;
    QTest::newRow("other rules") << tableOf(sampleRules(4).mid(1), 5) << false << 2 << 136 << other;
    QTest::newRow("fewer rules") << tableOf(sampleRules(2), 5) << false << 1 << 104 << other;
    // A converter that answers from its whole bank: the table its header
    // describes is compared, not the erased bank behind it.
    QTest::newRow("73 full chunks") << tableOf(sampleRules(3), 5) << true << 73 << 8176 << same;
    QByteArray oneBit = tableOf(sampleRules(3), 5);
    // Byte 100 lies past the 40-byte header, so the length and cfgId stay equal and only the rule
    // content differs.
    oneBit[100] = char(oneBit.at(100) ^ 0x04);
    QTest::newRow("73 full chunks, one bit differs in the table")
            << oneBit << true << 73 << 8176 << other;
    // With an empty table nothing is read back (readBytes 0), so the CRC summary check below is
    // skipped.
    QTest::newRow("empty") << QByteArray() << false << 1 << 0 << QStringLiteral("回读为空");
}

void TestRulesDevice::verify()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, wholeBank);
    QFETCH(int, requests);
    QFETCH(int, readBytes);
    QFETCH(QString, verdict);
    f.connectLink();
    setRules(*f.page(), sampleRules(3));
    CfgTabProbe::setCfgId(*f.page(), 5);
    const QByteArray local = tableOf(sampleRules(3), 5);
    f.cfg->setTable(0, stored);
    f.cfg->setReadWholeBank(wholeBank);
    f.sim->clearLog();

    QVERIFY(f.run(Verify, 30000));
    const QStringList log = f.pageLog();
    QVERIFY2(log.last() == verdict, qPrintable(f.logTail()));
    const QList<QByteArray> sent = f.configRequests();
    QCOMPARE(sent.size(), requests);
    for (int k = 0; k < sent.size(); ++k) {
        // Each request carries command 5 in byte 2, a big-endian offset 112*k in bytes 3–4 (for
        // example 112 when k is 1), and the chunk length 112 in byte 5.
        QCOMPARE(int(quint8(sent.at(k).at(2))), 5);
        QCOMPARE(int(decodeBe16(sent.at(k), 3)), 112 * k);
        QCOMPARE(int(quint8(sent.at(k).at(5))), 112);
    }
    if (readBytes > 0) {
        QByteArray read = stored;
        // A whole-bank reply continues past the table with 0xFF up to 8192 bytes, and the result
        // is then cut to the bytes actually read.
        if (wholeBank)
            read.append(QByteArray(8192 - read.size(), char(0xFF)));
        read = read.left(readBytes);
        const auto crcText = [](const QByteArray &b) {
            return QStringLiteral("%1").arg(ConfigSim::crc32(b), 8, 16, QLatin1Char('0'));
        };
        const QString readText = wholeBank ? QStringLiteral("回读 %1 字节，按表头比较其中 %2 字节")
                                                     .arg(readBytes)
                                                     .arg(stored.size())
                                           : QStringLiteral("回读 %1 字节").arg(readBytes);
        // The line before the verdict reports both CRCs. In the whole-bank case the device CRC is
        // taken over the stored table that the header describes, not over all 8176 bytes read.
        QCOMPARE(log.at(log.size() - 2),
                 QStringLiteral("%1，CRC32=0x%2；本地 %3 字节，CRC32=0x%4")
                         .arg(readText, crcText(wholeBank ? stored : read))
                         .arg(local.size())
                         .arg(crcText(local)));
    }
    // After the verify, the request/reply dialogue must not have interleaved, polling must run
    // again and the page must be idle.
    QVERIFY(f.configDialogueUncrossed());
    QVERIFY(f.pollFlowsAfterDialogue());
    QVERIFY(f.settled());
    // The cards are untouched by a verify.
    QVector<RuleRecord> shown;
    QVERIFY(CfgTabProbe::records(*f.page(), &shown));
    QVERIFY(shown == sampleRules(3));
}

void TestRulesDevice::invalidCardsStartNothing()
{
    f.connectLink();
    setRules(*f.page(), sampleRules(2));
    CfgTabProbe::card(*f.page(), 1)->srcIdEdit->setText(QStringLiteral("xyz"));
    f.sim->clearLog();
    // Both clicks fail the card check before anything is sent. The message numbers cards from 1,
    // so the card at index 1 is reported as number 2.
    f.button(buttonText(Download))->click();
    f.button(buttonText(Verify))->click();
    const QStringList log = f.pageLog();
    QCOMPARE(log.mid(log.size() - 2),
             QStringList({QStringLiteral("配置检查失败：第 2 条：源 ID 非法"),
                          QStringLiteral("本地配置检查失败：第 2 条：源 ID 非法")}));
    QVERIFY(f.settled());
    // Letting two polls pass gives any stray configuration request time to show up before checking
    // that none was sent.
    QVERIFY(f.passPolls(2));
    QVERIFY(f.configRequests().isEmpty());
}

void TestRulesDevice::clearRules()
{
    f.connectLink();
    f.cfg->setTable(0, tableOf(sampleRules(3), 9));
    f.sim->clearLog();
    QVERIFY(f.run(Clear));
    QCOMPARE(f.configRequests().size(), 1);
    // The request is station 01, 0x45, command 06, followed by a CRC appended by withCrc: 5 bytes
    // in all.
    QCOMPARE(f.configRequests().first().toHex(' '), withCrc("014506").toHex(' '));
    const QStringList log = f.pageLog();
    QVERIFY2(log.contains(QStringLiteral("清空设备规则 完成")), qPrintable(f.logTail()));
    QCOMPARE(log.last(), QStringLiteral("生效：规则 0 条，当前 Bank B"));
    // Clearing leaves bank 1 active and holding the empty table.
    QCOMPARE(f.cfg->activeBank(), 1);
    QCOMPARE(f.cfg->activeTable(), ConfigSim::emptyTable());
    QVERIFY(f.workspace->logLines().contains(QStringLiteral("[INFO] 配置操作完成：清空设备规则")));
    QVERIFY(f.pollFlowsAfterDialogue());
    QVERIFY(f.settled());

    // A read now finds the empty table.
    QVERIFY(f.run(Read));
    QVERIFY(f.pageLog().contains(QStringLiteral("设备：协议 v0.3，规则 0 条，Bank B，cfgId=0")));
    QCOMPARE(CfgTabProbe::cardCount(*f.page()), 0);
}

void TestRulesDevice::reloadAtStation()
{
    // The station argument 9 becomes the first byte of the request, as in 09 45 07.
    f.connectLink(9);
    f.sim->clearLog();
    QVERIFY(f.run(Reload));
    QCOMPARE(f.cfg->reloadCount(), 1);
    const QByteArray request = withCrc("094507");
    QCOMPARE(f.configRequests().size(), 1);
    QCOMPARE(f.configRequests().first().toHex(' '), request.toHex(' '));
    const QStringList log = f.pageLog();
    // The page logs the sent frame as uppercase hex with its length of 5 bytes (3 bytes plus 2 CRC
    // bytes), then the completion line.
    QCOMPARE(log.mid(log.size() - 2),
             QStringList({QStringLiteral("→ %1 （5 字节）")
                                  .arg(QString::fromLatin1(request.toHex(' ').toUpper())),
                          QStringLiteral("重新加载配置 完成")}));
    QVERIFY(f.workspace->logLines().contains(QStringLiteral("[INFO] 配置操作完成：重新加载配置")));
    QVERIFY(f.pollFlowsAfterDialogue());
    QVERIFY(f.settled());
}

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestRulesDevice)
#include "tst_rules_device_e2e.moc"
