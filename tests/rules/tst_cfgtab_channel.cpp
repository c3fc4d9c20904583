// The rules page's own handling of configuration replies: a page with a
// serial link on a pty (its requests leave, nobody answers), fed the received
// chunks as the receive path splits them for it, its reply time-out run out by
// hand. The hold of a first chunk that does not start as a table, a repeat of
// the previous reply, the drain after a time-out and its bound.

#include "../mainwindow/tst_widget_support.h"

#include "link/deviceframe.h"
#include "link/serial.h"
#include "rules/cfgtab.h"
#include "sim/ptypair.h"
#include "support/cfgtab_probe.h"
#include "support/serial_test_access.h"
#include "support/testbytes.h"

#include <QtTest>

namespace {

QByteArray replyOf(quint8 command, quint8 status, const QByteArray &payload)
{
    return makeDeviceFrame(1, 0x45, QByteArray(1, char(command)) + char(status) + payload);
}

QByteArray bytesFrom(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 7 + seed);
    return b;
}

// A stored table of seven rules (264 bytes: chunks of 112, 112 and 40).
QByteArray sevenRuleTable()
{
    return hexToBytes("54 51 52 42 03 00 28 00 07 00") + bytesFrom(254, 3);
}

// A stored table of one rule (72 bytes), another table's first chunk.
QByteArray oneRuleTable()
{
    return hexToBytes("54 51 52 42 03 00 28 00 01 00") + bytesFrom(62, 5);
}

// ReadInfo of a converter with seven rules in bank A.
QByteArray sevenRuleInfo()
{
    return replyOf(1, 0, hexToBytes("00 03 07 00 00 00 00 05 00"));
}

struct ChannelPage
{
    TempWorkspace workspace;
    PtyPair pty;
    Serial serial;
    QWidget window;
    CfgTab *page = nullptr;

    bool setUp()
    {
        if (!pty.start() || serial.openPort(pty.appPath(), 115200) != 0)
            return false;
        page = new CfgTab(&serial, &window);
        CfgTabProbe::holdLink(*page);
        return true;
    }
    // A chunk as the receive path hands it to the page.
    void feed(const QByteArray &chunk)
    {
        page->receiveChunk(reinterpret_cast<const unsigned char *>(chunk.constData()), chunk.size(),
                           FrameSink());
    }
    // An empty chunk stands for the reply time-out running out.
    void deliver(const QList<QByteArray> &chunks)
    {
        for (const QByteArray &chunk : chunks) {
            if (chunk.isEmpty())
                CfgTabProbe::timeOut(*page);
            else
                feed(chunk);
        }
    }
    void press(CfgTabProbe::Button b) { CfgTabProbe::button(*page, b)->click(); }
    // A verify whose first read times out, and verify pressed again at once:
    // held while the line drains for `quietMs`.
    void verifyAgainAfterATimeout(int quietMs)
    {
        ConfigTimeouts t;
        t.readChunkMs = quietMs;
        page->setReplyTimeouts(t);
        press(CfgTabProbe::Verify);
        CfgTabProbe::timeOut(*page);
        press(CfgTabProbe::Verify);
    }
    QStringList log() const { return CfgTabProbe::logLines(*page); }
    bool aborted() const { return log().join('\n').contains(QStringLiteral("操作中止：")); }
    bool buttonsEnabled() const
    {
        for (QPushButton *b : CfgTabProbe::deviceButtons(*page)) {
            if (!b->isEnabled())
                return false;
        }
        return true;
    }
};

} // namespace

class TestCfgTabChannel : public QObject
{
    Q_OBJECT

private slots:
    void readThroughThePage_data();
    void readThroughThePage();
    void heldFirstChunkWaitsForTheTimeout();
    void drainEndsWithinItsBound();
    void lateFrameRestartsTheQuietTime();
    void everyOperationWaitsForTheDrain_data();
    void everyOperationWaitsForTheDrain();
    void failedWriteEndsAtOnce();
    void ambiguousReplyAskedAgain_data();
    void ambiguousReplyAskedAgain();
};

void TestCfgTabChannel::readThroughThePage_data()
{
    QTest::addColumn<bool>("verify"); // else a refresh of seven rules, ReadInfo first
    QTest::addColumn<QList<QByteArray>>("chunks"); // an empty one: the time-out
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<bool>("aborted");

    const QByteArray table = sevenRuleTable();
    const QByteArray r0 = replyOf(5, 0, table.mid(0, 112));
    const QByteArray r1 = replyOf(5, 0, table.mid(112, 112));
    const QByteArray r2 = replyOf(5, 0, table.mid(224, 40));
    const QByteArray poll = hexToBytes("01 41 C0 10");
    using Chunks = QList<QByteArray>;
    QTest::newRow("one reply a chunk") << false << Chunks{r0, r1, r2} << table << false;
    QTest::newRow("a reply twice in one chunk")
            << false << Chunks{r0 + r0, r1, r2} << table << false;
    QTest::newRow("a reply twice, a poll answer between")
            << false << Chunks{r0 + poll + r0, r1, r2} << table << false;
    QTest::newRow("a reply twice, the copy across two chunks")
            << false << Chunks{r0 + r0.left(60), r0.mid(60) + r1, r2} << table << false;
    QTest::newRow("the next command's reply behind a reply")
            << false << Chunks{r0 + r1, r1, r2} << table << false;
    QTest::newRow("a late last chunk in front of the verify's first")
            << true << Chunks{r2 + r0, r1, r2} << table << false;
    QTest::newRow("a late middle chunk in its own chunk before the verify's first")
            << true << Chunks{r1, r0, r1, r2} << table << false;
    QTest::newRow("a late middle chunk in front of the verify's first, same chunk")
            << true << Chunks{r1 + r0, r1, r2} << table << false;
    QTest::newRow("the previous reply in front of each")
            << false << Chunks{r0, r0 + r1, r1 + r2} << table << false;
    QTest::newRow("the previous reply behind each")
            << false << Chunks{r0, r1 + r0, r2 + r1} << table << false;
    QTest::newRow("the previous reply behind each, a verify")
            << true << Chunks{r0, r1 + r0, r2 + r1} << table << false;
    // A bank of erased bytes: every chunk the same.
    QByteArray erased = table.left(112) + table.left(112) + table.mid(224, 40);
    const QByteArray e0 = replyOf(5, 0, erased.mid(0, 112));
    QTest::newRow("an equal chunk alone still answers")
            << false << Chunks{e0, e0, replyOf(5, 0, erased.mid(224))} << erased << false;
    QTest::newRow("an equal chunk twice still answers")
            << false << Chunks{e0, e0 + e0, replyOf(5, 0, erased.mid(224))} << erased << false;
    QByteArray noTable = table;
    noTable[3] = 'C';
    QTest::newRow("no table at all: the held chunk answers at the time-out")
            << true
            << Chunks{replyOf(5, 0, noTable.mid(0, 112)), QByteArray(),
                      replyOf(5, 0, noTable.mid(112, 112)), replyOf(5, 0, noTable.mid(224, 40))}
            << noTable << false;
    QTest::newRow("a lone reply 4 bytes longer than asked")
            << false << Chunks{replyOf(5, 0, table.mid(0, 112) + hexToBytes("01 02 03 04")), r1, r2}
            << table << false;
    QTest::newRow("a lone second chunk 4 bytes short of its header")
            << false << Chunks{r0, replyOf(5, 0, table.mid(112, 108)), r2} << table.left(220)
            << false;
    QTest::newRow("an error with a payload byte, alone")
            << true << Chunks{r0, hexToBytes("01 45 05 01 07 5C 9F")} << table.left(112) << true;
    QTest::newRow("an error with two payload bytes")
            << true << Chunks{r0, hexToBytes("01 45 05 01 07 33 DF 2C")} << table.left(112) << true;
}

void TestCfgTabChannel::readThroughThePage()
{
    QFETCH(bool, verify);
    QFETCH(QList<QByteArray>, chunks);
    ChannelPage f;
    QVERIFY(f.setUp());
    if (verify) {
        f.press(CfgTabProbe::Verify);
    } else {
        f.press(CfgTabProbe::Read);
        f.feed(sevenRuleInfo());
        QCOMPARE(CfgTabProbe::pendingCmd(*f.page), 5);
    }
    f.deliver(chunks);
    QFETCH(QByteArray, read);
    QCOMPARE(CfgTabProbe::readBuffer(*f.page).toHex(' '), read.toHex(' '));
    QTEST(f.aborted(), "aborted");
    QVERIFY2(!CfgTabProbe::busy(*f.page), qPrintable(f.log().join('\n')));
}

void TestCfgTabChannel::heldFirstChunkWaitsForTheTimeout()
{
    // A first chunk that does not start as a table answers nothing yet: the
    // request stays on the wire, its time-out running; a later one that does
    // start as a table answers, and the held one is gone.
    const QByteArray table = sevenRuleTable();
    ChannelPage f;
    QVERIFY(f.setUp());
    f.press(CfgTabProbe::Verify);
    f.feed(replyOf(5, 0, bytesFrom(112, 9)));
    QCOMPARE(CfgTabProbe::queued(*f.page), 73);
    QVERIFY(CfgTabProbe::readBuffer(*f.page).isEmpty());
    QVERIFY(CfgTabProbe::replyTimerActive(*f.page));
    f.feed(replyOf(5, 0, table.left(112)));
    QCOMPARE(CfgTabProbe::queued(*f.page), 72);
    QCOMPARE(CfgTabProbe::readBuffer(*f.page), table.left(112));
    CfgTabProbe::timeOut(*f.page);
    QVERIFY(f.log().last().startsWith(QStringLiteral("操作中止：等待应答超时（回读偏移 112）")));
}

void TestCfgTabChannel::drainEndsWithinItsBound()
{
    // A converter that keeps writing late table replies: the drain ends at
    // three quiet times, the held verify stops with its line and the buttons
    // come back.
    ChannelPage f;
    QVERIFY(f.setUp());
    f.verifyAgainAfterATimeout(1000);
    QVERIFY(CfgTabProbe::draining(*f.page));
    QCOMPARE(CfgTabProbe::quietTimerInterval(*f.page), 1000);
    QVERIFY(CfgTabProbe::drainBounded(*f.page));
    QCOMPARE(CfgTabProbe::drainBoundInterval(*f.page), 3000);
    QVERIFY(CfgTabProbe::busy(*f.page));
    QVERIFY(!f.buttonsEnabled());
    const QByteArray late = replyOf(5, 0, bytesFrom(112, 1));
    QTimer babble;
    QObject::connect(&babble, &QTimer::timeout, [&] { f.feed(late); });
    babble.start(100);
    QTRY_VERIFY_WITH_TIMEOUT(!CfgTabProbe::busy(*f.page), 30000);
    babble.stop();
    const QStringList log = f.log();
    QVERIFY(log.contains(QStringLiteral("丢弃超时请求的迟到应答 1 帧")));
    QCOMPARE(log.last(),
             QStringLiteral("操作中止：超时后线路 3000 ms 内仍不断有应答，未能安静下来"));
    QVERIFY(f.buttonsEnabled());
    QVERIFY(!CfgTabProbe::draining(*f.page));
    // The next press sends at once.
    const int before = f.log().size();
    f.press(CfgTabProbe::Verify);
    QVERIFY(f.log().at(before).startsWith(QStringLiteral("→ 01 45 05 00 00 70")));
}

void TestCfgTabChannel::lateFrameRestartsTheQuietTime()
{
    // Each late frame starts the quiet time again; the bound stays where the
    // time-out set it.
    ChannelPage f;
    QVERIFY(f.setUp());
    f.verifyAgainAfterATimeout(5000);
    const int boundLeft = CfgTabProbe::drainBoundRemaining(*f.page);
    QTRY_VERIFY(CfgTabProbe::quietRemaining(*f.page) < 4000);
    f.feed(replyOf(5, 0, bytesFrom(112, 1)));
    QVERIFY(CfgTabProbe::quietRemaining(*f.page) > 4500);
    QVERIFY(CfgTabProbe::drainBoundRemaining(*f.page) <= boundLeft);
    QVERIFY(CfgTabProbe::busy(*f.page));
    QCOMPARE(CfgTabProbe::pendingCmd(*f.page), 0);
}

void TestCfgTabChannel::everyOperationWaitsForTheDrain_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("firstRequest");
    QTest::newRow("read") << 0 << QStringLiteral("→ 01 45 01");
    QTest::newRow("download") << 1 << QStringLiteral("→ 01 45 02");
    QTest::newRow("verify") << 2 << QStringLiteral("→ 01 45 05");
    QTest::newRow("clear") << 3 << QStringLiteral("→ 01 45 06");
    QTest::newRow("reload") << 4 << QStringLiteral("→ 01 45 07");
}

void TestCfgTabChannel::everyOperationWaitsForTheDrain()
{
    QFETCH(int, button);
    QFETCH(QString, firstRequest);
    ChannelPage f;
    QVERIFY(f.setUp());
    ConfigTimeouts t;
    t.reloadMs = 100;
    f.page->setReplyTimeouts(t);
    CfgTabProbe::deviceButtons(*f.page).at(4)->click();
    CfgTabProbe::timeOut(*f.page);
    // The held operation's request, once sent, waits long.
    f.page->setReplyTimeouts(ConfigTimeouts().scaled(100));
    const int before = f.log().size();
    CfgTabProbe::deviceButtons(*f.page).at(button)->click();
    QVERIFY(CfgTabProbe::busy(*f.page));
    QCOMPARE(f.log().last(), QStringLiteral("上一请求超时，等线路安静 100 ms 后发送"));
    QTRY_VERIFY_WITH_TIMEOUT(f.log().last().startsWith(firstRequest), 30000);
    QCOMPARE(f.log().size(), before + (button == 1 ? 3 : 2)); // a download logs its start
    QVERIFY(!CfgTabProbe::drainBounded(*f.page));
}

void TestCfgTabChannel::failedWriteEndsAtOnce()
{
    // A request the port does not take ends the operation there and then,
    // not by its reply time-out.
    ChannelPage f;
    QVERIFY(f.setUp());
    SerialTestAccess::failWrites(f.serial);
    f.press(CfgTabProbe::Reload);
    QCOMPARE(f.log().last(), QStringLiteral("操作中止：串口写入失败（重新加载配置）"));
    QVERIFY(!CfgTabProbe::busy(*f.page));
    QVERIFY(!CfgTabProbe::replyTimerActive(*f.page));
    QVERIFY(f.buttonsEnabled());
}

void TestCfgTabChannel::ambiguousReplyAskedAgain_data()
{
    QTest::addColumn<QByteArray>("again"); // the answer to the request asked again
    QTest::addColumn<QString>("line"); // in the page log at the end

    const QByteArray table = sevenRuleTable();
    QTest::newRow("answered once")
            << replyOf(5, 0, table.left(112)) << QStringLiteral("回读偏移 0 完成");
    QTest::newRow("ambiguous again")
            << replyOf(5, 0, table.left(112)) + replyOf(5, 0, oneRuleTable())
            << QStringLiteral(
                       "操作中止：回读偏移 0 两次收到相互矛盾的应答，无法判断哪一份是设备的回复");
    QTest::newRow("the line never falls quiet")
            << QByteArray()
            << QStringLiteral("操作中止：超时后线路 600 ms 内仍不断有应答，未能安静下来");
}

void TestCfgTabChannel::ambiguousReplyAskedAgain()
{
    // Two different first chunks that both start as a table: no reply is
    // taken; the request goes again once the line has been quiet for its
    // time-out, within the drain's bound.
    QFETCH(QByteArray, again);
    const QByteArray table = sevenRuleTable();
    ChannelPage f;
    QVERIFY(f.setUp());
    ConfigTimeouts t;
    t.readChunkMs = 200;
    f.page->setReplyTimeouts(t);
    f.press(CfgTabProbe::Verify);
    const QString request = f.log().last();
    f.feed(replyOf(5, 0, oneRuleTable()) + replyOf(5, 0, table.left(112)));
    QCOMPARE(f.log().last(),
             QStringLiteral("回读偏移 0 收到两份不同的应答，等线路安静 200 ms 后重发一次"));
    QVERIFY(CfgTabProbe::readBuffer(*f.page).isEmpty());
    QCOMPARE(CfgTabProbe::queued(*f.page), 73);
    QCOMPARE(CfgTabProbe::pendingCmd(*f.page), 0);
    QVERIFY(!CfgTabProbe::replyTimerActive(*f.page));
    QCOMPARE(CfgTabProbe::quietTimerInterval(*f.page), 200);
    QCOMPARE(CfgTabProbe::drainBoundInterval(*f.page), 600);
    if (again.isEmpty()) {
        QTimer babble;
        QObject::connect(&babble, &QTimer::timeout,
                         [&] { f.feed(replyOf(5, 0, bytesFrom(112, 1))); });
        babble.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(!CfgTabProbe::busy(*f.page), 30000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(CfgTabProbe::pendingCmd(*f.page) == 5, 30000);
        QCOMPARE(f.log().last(), request);
        f.feed(again);
    }
    QFETCH(QString, line);
    QVERIFY2(f.log().contains(line), qPrintable(f.log().join('\n')));
    QCOMPARE(f.log().filter(request).size(), again.isEmpty() ? 1 : 2);
    const bool answered = CfgTabProbe::busy(*f.page);
    QCOMPARE(CfgTabProbe::readBuffer(*f.page), answered ? table.left(112) : QByteArray());
}

QTEST_MAIN(TestCfgTabChannel)
#include "tst_cfgtab_channel.moc"
