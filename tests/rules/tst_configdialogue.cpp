// The configuration channel without a window, through a fake link: every
// command's reply, a bad status, a time-out and the drain behind it, an
// ambiguous reply asked again once the line is quiet, and the link handed
// back at every ending.

#include "link/deviceframe.h"
#include "rules/configdialogue.h"
#include "rules/configlink.h"
#include "rules/ruleimage.h"
#include "../support/configdialogue_probe.h"
#include "../support/testbytes.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Stands in for the device link: each override only reads or records the fields below, so a test
// sets a field to steer the dialogue and reads one back to see what the dialogue did.
struct FakeLink : ConfigLink
{
    bool open = true;
    bool paused = false;
    // Reported by gathering(); true stands for a chunk still being collected, so the dialogue's
    // quiet wait must not yet count the line as quiet.
    bool bytesArriving = false;
    // When set, send() returns false and records nothing, so sent stays empty.
    bool failWrites = false;
    // Counts release() calls; linkHandedBackAtEveryEnd expects exactly one per operation, so a
    // missing or second hand-back shows here.
    int releases = 0;
    // Every frame send() accepted, in order; byte 2 of each is its command, as answerTo and
    // everyCommandAnswered read it.
    QList<QByteArray> sent;

    bool isOpen() const override { return open; }
    bool send(const QByteArray &frame) override
    {
        if (failWrites)
            return false;
        sent.append(frame);
        return true;
    }
    void pause() override { paused = true; }
    void release() override
    {
        paused = false;
        ++releases;
    }
    bool isPaused() const override { return paused; }
    bool gathering() const override { return bytesArriving; }
};

// The frame's payload starts with the command byte, then the status byte, then the command's own
// bytes; status 0 is the success every happy-path reply uses.
QByteArray replyOf(quint8 command, quint8 status, const QByteArray &payload)
{
    return makeDeviceFrame(1, 0x45, QByteArray(1, char(command)) + char(status) + payload);
}

// A stored table of `rules` rules, its bytes from `seed`.
QByteArray storedTable(int rules, int seed)
{
    // After the 10 header bytes, the table is padded to 40 + 32 × rules bytes, each byte being its
    // index times 7 plus seed, truncated to a char. For example, index 10 with seed 5 gives 75.
    // Seeds 5 and 9 therefore differ in every padded byte.
    QByteArray b = hexToBytes("54 51 52 42 03 00 28 00") + char(rules) + char(0);
    while (b.size() < 40 + 32 * rules)
        b += char(b.size() * 7 + seed);
    return b;
}

// The reply a converter gives to each request, by its command.
QByteArray answerTo(const QByteArray &request, const QByteArray &table)
{
    // Byte 2 of the request chooses the reply; any command not listed gets an empty success reply
    // echoing its own command.
    switch (quint8(request.at(2))) {
    case ConfigCommand::ReadInfo:
        return replyOf(1, 0, hexToBytes("00 03 02 01 00 00 00 2A 00"));
    case ConfigCommand::End:
    case ConfigCommand::ClearRules:
        return replyOf(quint8(request.at(2)), 0, hexToBytes("01 02"));
    case ConfigCommand::ReadChunk: {
        // Bytes 3 and 4 hold the offset, high byte first, and byte 5 the length. mid() returns
        // fewer bytes, or none, when the range passes the table's end, which is how the verify row
        // ends on one short chunk.
        const int offset = (quint8(request.at(3)) << 8) | quint8(request.at(4));
        return replyOf(5, 0, table.mid(offset, quint8(request.at(5))));
    }
    default:
        return replyOf(quint8(request.at(2)), 0, QByteArray());
    }
}

// Wires one dialogue to a fake link and records everything it emits: log lines, the command of
// each last reply taken, and each busy change.
struct Channel
{
    // Declared before dialogue so the link exists when dialogue is built with its address, and is
    // destroyed after it.
    FakeLink link;
    ConfigDialogue dialogue{&link};
    QStringList log;
    QList<int> lastReplies;
    QList<bool> busy;

    Channel()
    {
        QObject::connect(&dialogue, &ConfigDialogue::logLine,
                         [this](const QString &line) { log << line; });
        QObject::connect(&dialogue, &ConfigDialogue::lastReplyTaken,
                         [this](int command) { lastReplies << command; });
        QObject::connect(&dialogue, &ConfigDialogue::busyChanged, [this](bool on) { busy << on; });
    }
    void feed(const QByteArray &chunk)
    {
        dialogue.receiveChunk(reinterpret_cast<const unsigned char *>(chunk.constData()),
                              chunk.size(), FrameSink());
    }
    // Answers every request as a converter holding `table` would.
    void answerAll(const QByteArray &table)
    {
        // sent grows as each answer makes the dialogue send its next request, so the bound is
        // reread every pass. The loop stops once the operation ends or every request sent has one
        // answer.
        for (int answered = 0; dialogue.busy() && answered < link.sent.size(); ++answered)
            feed(answerTo(link.sent.at(answered), table));
    }
    // True when the last log line starts with the prefix the dialogue logs on an early end, as the
    // time-out and bad-status checks show; success must leave it false.
    bool aborted() const { return !log.isEmpty() && log.last().startsWith("操作中止："); }
};

// Maps a data-row index to a plan: 0 read info, 1 download of a one-rule table, 2 verify, 3 clear
// rules, any other value reload.
QList<PlannedRequest> planOf(int operation, const ConfigTimeouts &t = ConfigTimeouts())
{
    switch (operation) {
    case 0:
        return readInfoPlan(t);
    case 1: {
        const QByteArray image = storedTable(1, 3);
        return downloadPlan(image, crc32Image(image), t);
    }
    case 2:
        return verifyPlan(t);
    case 3:
        return clearRulesPlan(t);
    default:
        return reloadPlan(t);
    }
}

} // namespace

class TestConfigDialogue : public QObject
{
    Q_OBJECT

private slots:
    void everyCommandAnswered_data();
    void everyCommandAnswered();
    void badStatusEnds();
    void timeOutDrainsTheLine();
    void ambiguousReplyAskedAgainWhenQuiet();
    void quietWaitsWhileBytesArrive_data();
    void quietWaitsWhileBytesArrive();
    void linkHandedBackAtEveryEnd_data();
    void linkHandedBackAtEveryEnd();
};

void TestConfigDialogue::everyCommandAnswered_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("commands"); // of the requests sent, in order
    // The command the single lastReplyTaken signal reports, the plan's final request.
    QTest::addColumn<int>("lastReply");
    QTest::newRow("read info") << 0 << hexToBytes("01") << 1;
    QTest::newRow("download: begin, data, end") << 1 << hexToBytes("02 03 04") << 4;
    QTest::newRow("verify: a short chunk ends the table") << 2 << hexToBytes("05") << 5;
    QTest::newRow("clear rules") << 3 << hexToBytes("06") << 6;
    QTest::newRow("reload") << 4 << hexToBytes("07") << 7;
}

void TestConfigDialogue::everyCommandAnswered()
{
    QFETCH(int, operation);
    QFETCH(QByteArray, commands);
    Channel c;
    const QByteArray table = storedTable(1, 5);
    c.dialogue.start(planOf(operation), 1);
    c.answerAll(table);
    QVERIFY2(!c.dialogue.busy(), qPrintable(c.log.join('\n')));
    QVERIFY(!c.aborted());
    QByteArray sent;
    // Collects byte 2, the command, of every request sent.
    for (const QByteArray &request : c.link.sent)
        sent += request.at(2);
    QCOMPARE(sent.toHex(' '), commands.toHex(' '));
    QTEST(c.lastReplies.value(0), "lastReply");
    QCOMPARE(c.lastReplies.size(), 1);
    // busy must switch on once at start and off once at the end, with nothing in between.
    QCOMPARE(c.busy, (QList<bool>{true, false}));
    const ConverterValues &v = c.dialogue.converter();
    // The read-info reply in answerTo yields 2 rules, bank 1 and id 0x2A; the End and ClearRules
    // replies yield bank 1 and 2 rules.
    if (operation == 0) {
        QCOMPARE(v.ruleCount, 2);
        QCOMPARE(v.bank, 1);
        QCOMPARE(v.cfgId, quint32(0x2A));
    } else if (operation == 1 || operation == 3) {
        QCOMPARE(v.bank, 1);
        QCOMPARE(v.ruleCount, 2);
    }
    // Only verify keeps the bytes it read back, here the whole 72-byte table; every other
    // operation leaves it empty.
    QCOMPARE(c.dialogue.tableRead(), operation == 2 ? table : QByteArray());
    // After a normal end nothing is outstanding on the wire and the reply timer is stopped.
    QCOMPARE(ConfigDialogueProbe::onWire(c.dialogue), 0);
    QVERIFY(!ConfigDialogueProbe::replyTimerActive(c.dialogue));
}

void TestConfigDialogue::badStatusEnds()
{
    Channel c;
    c.dialogue.start(reloadPlan(), 1);
    // A non-zero status in the reply to the one reload request ends the operation at once.
    c.feed(replyOf(7, ConfigStatus::FlashWrite, QByteArray()));
    QVERIFY(!c.dialogue.busy());
    QVERIFY(c.log.last().startsWith(QStringLiteral("操作中止：重新加载配置 失败：")));
    // A failed reply does not count as the last reply taken.
    QVERIFY(c.lastReplies.isEmpty());
}

void TestConfigDialogue::timeOutDrainsTheLine()
{
    // The time-out ends the operation and the line drains for the timed-out
    // request's own time-out; the next operation waits for it, then goes.
    Channel c;
    ConfigTimeouts t;
    t.reloadMs = 250;
    c.dialogue.start(reloadPlan(t), 1);
    // The reply timer uses the plan's per-command time-out, here reloadMs.
    QCOMPARE(ConfigDialogueProbe::replyTimerInterval(c.dialogue), 250);
    ConfigDialogueProbe::timeOut(c.dialogue);
    QCOMPARE(c.log.last(), QStringLiteral("操作中止：等待应答超时（重新加载配置）"));
    QVERIFY(ConfigDialogueProbe::draining(c.dialogue));
    // The quiet wait equals the timed-out request's own 250 ms, and the drain's outer bound is
    // three times that, 750 ms; the next test's 300 ms gives 900 ms the same way.
    QCOMPARE(ConfigDialogueProbe::quietTimerInterval(c.dialogue), 250);
    QCOMPARE(ConfigDialogueProbe::drainBoundInterval(c.dialogue), 750);
    // A new operation during the drain sends nothing yet; only the first reload request is on the
    // link.
    c.dialogue.start(clearRulesPlan(), 1);
    QCOMPARE(c.link.sent.size(), 1);
    QCOMPARE(c.log.last(), QStringLiteral("上一请求超时，等线路安静 250 ms 后发送"));
    // A late reply answers nothing and starts the quiet time again.
    c.feed(replyOf(7, 0, QByteArray()));
    QCOMPARE(c.log.last(), QStringLiteral("丢弃超时请求的迟到应答 1 帧"));
    QCOMPARE(ConfigDialogueProbe::onWire(c.dialogue), 0);
    // When quiet ends, the waiting ClearRules request goes out and the drain bound is dropped.
    ConfigDialogueProbe::quietEnds(c.dialogue);
    QCOMPARE(c.link.sent.size(), 2);
    QCOMPARE(ConfigDialogueProbe::onWire(c.dialogue), int(ConfigCommand::ClearRules));
    QVERIFY(!ConfigDialogueProbe::drainBounded(c.dialogue));
}

void TestConfigDialogue::ambiguousReplyAskedAgainWhenQuiet()
{
    Channel c;
    ConfigTimeouts t;
    t.readChunkMs = 300;
    c.dialogue.start(verifyPlan(t), 1);
    const QByteArray table = storedTable(1, 5);
    // Two ReadChunk replies with different bytes (seeds 9 and 5) arrive in one chunk, so neither
    // can be taken as the answer.
    c.feed(replyOf(5, 0, storedTable(1, 9)) + replyOf(5, 0, table));
    QCOMPARE(c.log.last(),
             QStringLiteral("回读偏移 0 收到两份不同的应答，等线路安静 300 ms 后重发一次"));
    QCOMPARE(ConfigDialogueProbe::onWire(c.dialogue), 0);
    QCOMPARE(ConfigDialogueProbe::queued(c.dialogue), kVerifyChunks);
    // The quiet wait is the read's own 300 ms, and its bound is three times that, 900 ms.
    QCOMPARE(ConfigDialogueProbe::quietTimerInterval(c.dialogue), 300);
    QCOMPARE(ConfigDialogueProbe::drainBoundInterval(c.dialogue), 900);
    ConfigDialogueProbe::quietEnds(c.dialogue);
    QCOMPARE(c.link.sent.size(), 2);
    // The request asked again is byte for byte the first one.
    QCOMPARE(c.link.sent.at(1), c.link.sent.at(0));
    // A single reply now settles the read; its short chunk ends the verify.
    c.feed(replyOf(5, 0, table));
    QCOMPARE(c.dialogue.tableRead(), table);
    QVERIFY(!c.dialogue.busy());
}

void TestConfigDialogue::quietWaitsWhileBytesArrive_data()
{
    QTest::addColumn<QByteArray>("gathered"); // the chunk handed on; empty: none
    QTest::addColumn<bool>("lateReply");
    // A reply frame to the earlier read counts as late and restarts the quiet time; a frame of
    // another kind does not; an empty row means no chunk ever completes.
    QTest::newRow("a stale reply") << replyOf(5, 0, storedTable(1, 9)) << true;
    QTest::newRow("a poll answer") << hexToBytes("01 41 C0 10") << false;
    QTest::newRow("the line never quiet") << QByteArray() << false;
}

void TestConfigDialogue::quietWaitsWhileBytesArrive()
{
    // The quiet time runs out while the link is still gathering a chunk: the
    // line is not quiet yet and the request asked again waits for that chunk;
    // a late reply in it starts the quiet time again, another frame does not,
    // and the drain's bound still ends a line that never falls quiet.
    QFETCH(QByteArray, gathered);
    QFETCH(bool, lateReply);
    Channel c;
    ConfigTimeouts t;
    t.readChunkMs = 300;
    c.dialogue.start(verifyPlan(t), 1);
    c.feed(replyOf(5, 0, storedTable(1, 9)) + replyOf(5, 0, storedTable(1, 5)));
    // gathering() now reports true, so when the quiet time runs out the dialogue keeps waiting
    // instead of sending.
    c.link.bytesArriving = true;
    ConfigDialogueProbe::quietEnds(c.dialogue);
    QCOMPARE(c.link.sent.size(), 1);
    QVERIFY(ConfigDialogueProbe::draining(c.dialogue));
    QVERIFY(ConfigDialogueProbe::drainBounded(c.dialogue));
    if (gathered.isEmpty()) {
        // With the line never quiet, the drain bound of 900 ms ends the operation without asking
        // again.
        ConfigDialogueProbe::drainBoundEnds(c.dialogue);
        QCOMPARE(c.log.last(),
                 QStringLiteral("操作中止：超时后线路 900 ms 内仍不断有应答，未能安静下来"));
        QCOMPARE(c.link.sent.size(), 1);
        return;
    }
    // Cleared before feeding, so the chunk counts as complete.
    c.link.bytesArriving = false;
    c.feed(gathered);
    // The gathered chunk is not taken as the read's answer.
    QVERIFY(c.dialogue.tableRead().isEmpty());
    if (lateReply) {
        QCOMPARE(c.log.last(), QStringLiteral("丢弃超时请求的迟到应答 1 帧"));
        QCOMPARE(c.link.sent.size(), 1);
        QCOMPARE(ConfigDialogueProbe::quietTimerInterval(c.dialogue), 300);
        ConfigDialogueProbe::quietEnds(c.dialogue);
    }
    // In the poll-answer row, feeding the chunk alone sends the request again; in the stale-reply
    // row, it goes out only after the restarted quiet time.
    QCOMPARE(c.link.sent.size(), 2);
    c.feed(replyOf(5, 0, storedTable(1, 5)));
    QCOMPARE(c.dialogue.tableRead(), storedTable(1, 5));
}

void TestConfigDialogue::linkHandedBackAtEveryEnd_data()
{
    QTest::addColumn<int>("ending");
    QTest::newRow("success") << 0;
    QTest::newRow("a bad status") << 1;
    QTest::newRow("a time-out") << 2;
    QTest::newRow("no link") << 3;
    QTest::newRow("a write that fails") << 4;
    QTest::newRow("stopped by the page") << 5;
    QTest::newRow("the link lost") << 6;
    QTest::newRow("asked again, ambiguous again") << 7;
    QTest::newRow("the line never quiet after ask-again") << 8;
}

void TestConfigDialogue::linkHandedBackAtEveryEnd()
{
    // Every operation holds the link's queue from its first request to its
    // end, however it ends.
    QFETCH(int, ending);
    Channel c;
    // Ending 3 starts with the link closed and ending 4 with writes failing, so neither gets a
    // request onto the link.
    c.link.open = ending != 3;
    c.link.failWrites = ending == 4;
    // Endings 7 and 8 need a chunk read that can be answered ambiguously, so they run verify; the
    // rest run reload.
    c.dialogue.start(ending >= 7 ? verifyPlan() : reloadPlan(), 1);
    // Starting pauses the link's queue; only the two endings that never send are excused.
    QVERIFY(c.link.paused || ending == 3 || ending == 4);
    const QByteArray ambiguous =
            replyOf(5, 0, storedTable(1, 9)) + replyOf(5, 0, storedTable(1, 5));
    switch (ending) {
    case 0:
        // The reload reply from answerTo carries no table bytes, so an empty table serves.
        c.answerAll(QByteArray());
        break;
    case 1:
        c.feed(replyOf(7, ConfigStatus::NoSession, QByteArray()));
        break;
    case 2:
        ConfigDialogueProbe::timeOut(c.dialogue);
        break;
    case 5:
        c.dialogue.abort(QStringLiteral("stop"));
        break;
    case 6:
        c.dialogue.stopOnLostLink();
        break;
    case 7:
        // Ambiguous, asked again after the quiet time, then ambiguous a second time, which ends
        // the operation.
        c.feed(ambiguous);
        ConfigDialogueProbe::quietEnds(c.dialogue);
        c.feed(ambiguous);
        break;
    case 8:
        c.feed(ambiguous);
        ConfigDialogueProbe::drainBoundEnds(c.dialogue);
        break;
    default:
        break;
    }
    QVERIFY2(!c.dialogue.busy(), qPrintable(c.log.join('\n')));
    // Every ending but success leaves the abort line last.
    QCOMPARE(c.aborted(), ending != 0);
    QVERIFY(!c.link.paused);
    // Exactly one release whatever the ending, so no path hands the link back twice or not at all.
    QCOMPARE(c.link.releases, 1);
}

QTEST_MAIN(TestConfigDialogue)
#include "tst_configdialogue.moc"
