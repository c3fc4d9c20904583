// The rules page gives the right result whatever bytes a stored table holds,
// end to end through the window and the simulator on a pty: a chunk reply
// that is CRC-valid at a shorter length too, a 0x00 the line adds behind a
// reply, identifiers wider than a card shows, an export whose save dialog
// stays open while a read replaces the cards, and an export whose write fails
// halfway.

#include "rules_device_checks.h"

#include "link/crc16.h"
#include "rules/rulejson.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

Q_DECLARE_METATYPE(QVector<RuleRecord>)

namespace {

// Files of this process grow to `bytes` at most while it lives: a write past
// that fails (EFBIG; the signal that would end the process is ignored), as on
// a disk that fills up halfway through.
class FileSizeCap
{
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &previous) != 0)
            return;
        rlimit capped = previous;
        capped.rlim_cur = bytes;
        set = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeCap()
    {
        if (set)
            setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousSignal);
    }
    FileSizeCap(const FileSizeCap &) = delete;
    FileSizeCap &operator=(const FileSizeCap &) = delete;

    bool isSet() const { return set; }

private:
    rlimit previous{};
    void (*previousSignal)(int) = SIG_DFL;
    bool set = false;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool holdsShorterValidRun(const QByteArray &frame)
{
    const auto *b = reinterpret_cast<const unsigned char *>(frame.constData());
    for (int n = 6; n < frame.size(); ++n) {
        if (crc16Valid(b, n) && b[n] != 0x00)
            return true;
    }
    return false;
}

QString hexId(quint32 value)
{
    return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
}

// Source, destination and reply identifier of every card as it shows them.
QStringList shownIds(CfgTab &page)
{
    QStringList ids;
    for (int i = 0; i < CfgTabProbe::cardCount(page); ++i) {
        const RuleCard *c = CfgTabProbe::card(page, i);
        ids << c->srcIdEdit->text() + QLatin1Char(' ') + c->dstIdEdit->text() + QLatin1Char(' ')
                        + c->respIdEdit->text();
    }
    return ids;
}

// Answers the next file dialog with `path` once `ready` holds; a dialog still
// open after 20 s is cancelled so that the test fails instead of hanging.
class DialogHeldOpen : public QObject
{
public:
    DialogHeldOpen(QString path, std::function<bool()> ready)
        : path(std::move(path))
        , ready(std::move(ready))
    {
        QObject::connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start(20);
    }
    int dialogs = 0;
    std::function<void()> onOpen;

private:
    void poll()
    {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        if (dlg != seen) {
            seen = dlg;
            ++dialogs;
            clock.start();
            if (onOpen)
                onOpen();
        }
        auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (clock.elapsed() > 20000 || !edit) {
            timer.stop();
            QMetaObject::invokeMethod(dlg, "reject", Qt::QueuedConnection);
            return;
        }
        if (!ready())
            return;
        timer.stop();
        edit->setText(path);
        QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
    }
    QString path;
    std::function<bool()> ready;
    QTimer timer;
    QPointer<QFileDialog> seen;
    QElapsedTimer clock;
};

} // namespace

class TestRulesDeviceReadBack : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chunkReplyValidInside();
    void lineZeroBehindChunkReplies();
    void wideIdentifiersReported_data();
    void wideIdentifiersReported();
    void exportWhileReadReplacesCards_data();
    void exportWhileReadReplacesCards();
    void exportFailingHalfwayKeepsTheOldFile();

private:
    RulesDeviceFixture f;
};

void TestRulesDeviceReadBack::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
    f.connectLink();
}

void TestRulesDeviceReadBack::cleanup()
{
    f.tearDown();
}

void TestRulesDeviceReadBack::chunkReplyValidInside()
{
    // Report polls and register reads go unanswered: such an answer arriving
    // within the link's receive gap of a chunk reply would make one chunk of
    // both, which the frame splitter cuts at its shortest valid runs before
    // the page sees it.
    f.sim->setHandler(0x41, ConverterSim::Handler());
    f.sim->setHandler(0x03, ConverterSim::Handler());
    const QVector<RuleRecord> stored = sampleRules(3);
    f.cfg->setTable(0, tableOf(stored, kInnerRunCfgId));
    setRules(*f.page(), sampleRules(2).mid(1));
    f.sim->clearLog();

    checkRead(f, 3, 0, kInnerRunCfgId, stored);
    if (QTest::currentTestFailed())
        return;
    bool fixtureSent = false;
    for (const ConverterSim::Frame &sent : f.sim->sent())
        fixtureSent |= sent.bytes.size() == 118 && holdsShorterValidRun(sent.bytes);
    QVERIFY(fixtureSent);

    QVERIFY(f.run(Verify));
    QVERIFY2(f.pageLog().last() == QStringLiteral("回读与本地配置完全一致"),
             qPrintable(f.logTail()));

    // Downloaded back byte for byte into the other bank, and verified there.
    f.sim->clearLog();
    checkDownload(f, stored, kInnerRunCfgId);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(f.run(Verify));
    QVERIFY2(f.pageLog().last() == QStringLiteral("回读与本地配置完全一致"),
             qPrintable(f.logTail()));
}

void TestRulesDeviceReadBack::lineZeroBehindChunkReplies()
{
    // The chunk replies are written here, each with a 0x00 behind it in the
    // same write: the link hands every one on whole, 0x00 included.
    const QVector<RuleRecord> stored = sampleRules(3);
    const QByteArray table = tableOf(stored, 77);
    f.cfg->setTable(0, table);
    ConfigSim::Faults faults;
    faults.command = 5;
    faults.silent = true;
    f.cfg->setFaults(faults);
    f.sim->clearLog();
    f.button(buttonText(Read))->click();
    for (int k = 0; k < 2; ++k) {
        QVERIFY2(f.waitFor([&] { return f.configRequests().size() == 2 + k; }),
                 qPrintable(f.logTail()));
        const QByteArray reply =
                makeDeviceFrame(1, 0x45, QByteArray::fromHex("0500") + table.mid(112 * k, 112));
        f.sim->writeRaw(reply + QByteArray(1, '\0'));
    }
    QVERIFY(f.waitIdle());
    const QStringList log = f.pageLog();
    QVERIFY2(log.contains(QStringLiteral(
                     "界面已按设备刷新：3 条规则，136 字节，cfgId=77，协议 v0.3，Bank A")),
             qPrintable(f.logTail()));
    QVERIFY(!log.join(QLatin1Char('\n')).contains(QStringLiteral("校验不一致")));
    QVector<RuleRecord> shown;
    QVERIFY(CfgTabProbe::records(*f.page(), &shown));
    QVERIFY(shown == stored);
}

void TestRulesDeviceReadBack::wideIdentifiersReported_data()
{
    QTest::addColumn<QVector<RuleRecord>>("stored");
    QTest::addColumn<QString>("problems"); // empty: no such line

    const QVector<RuleRecord> base = sampleRules(3); // CAN→LIN, CAN→LIN(读), LIN→CAN
    QVector<RuleRecord> r = base;
    r[0].srcId = 0x20000100;
    QTest::newRow("30-bit source CAN ID") << r << QStringLiteral("第 1 条：源 ID 超过 29 位");
    r = base;
    r[2].dstId = 0x38FF0002;
    QTest::newRow("30-bit destination CAN ID")
            << r << QStringLiteral("第 3 条：目标 ID 超过 29 位");
    r = base;
    r[1].respCanId = 0x20000701;
    QTest::newRow("30-bit reply CAN ID")
            << r << QStringLiteral("第 2 条：回传 CAN ID 不能为 0，且不超过 29 位");
    r = base;
    r[2].srcId = 0x40;
    QTest::newRow("LIN source ID above 0x3F")
            << r << QStringLiteral("第 3 条：LIN 源 ID 必须 0x00~0x3F（LIN ID 只有 6 位）");
    r = base;
    r[0].srcId = 0xFFFFFFFF;
    r[2].dstId = 0x38FF0002;
    QTest::newRow("two rules, one line")
            << r << QStringLiteral("第 1 条：源 ID 超过 29 位；第 3 条：目标 ID 超过 29 位");
    r = base;
    r[0].type = 3;
    r[0].len = 12;
    r[0].crcType = 2;
    r[0].byteMap[0] = 0x09;
    r[0].respCanId = 0x123;
    QTest::newRow("fields a card cannot show")
            << r
            << QStringLiteral(
                       "第 1 条：类型 设备内为 3，卡片为 0；第 1 条：数据长度 设备内为 12，卡片为 8；"
                       "第 1 条：校验类型 设备内为 2，卡片为 0；第 1 条：字节映射 1 设备内为 9，卡片为 取源1；"
                       "第 1 条：回传 CAN ID 设备内为 0x123，非读规则下载时写 0");
    r = base;
    r[0].byteMap[0] = 0x08; // the first value the card's list has no entry for
    QTest::newRow("byte-map value 8")
            << r << QStringLiteral("第 1 条：字节映射 1 设备内为 8，卡片为 取源1");
    // Every field a card can lose (the flags, period and time-out it keeps
    // whole), each byte-map entry on its own value; each is named, the
    // byte-map entries as the card numbers them.
    r = base;
    r[0].type = 3;
    r[0].len = 9;
    r[0].crcType = 5;
    r[0].respCanId = 0x456;
    QString lost = QStringLiteral(
            "第 1 条：类型 设备内为 3，卡片为 0；第 1 条：数据长度 设备内为 9，卡片为 8；"
            "第 1 条：校验类型 设备内为 5，卡片为 0；");
    for (int k = 0; k < 8; ++k) {
        r[0].byteMap[k] = quint8(0x10 + k);
        lost += QStringLiteral("第 1 条：字节映射 %1 设备内为 %2，卡片为 取源%3；")
                        .arg(k + 1)
                        .arg(0x10 + k)
                        .arg(k + 1);
    }
    lost += QStringLiteral("第 1 条：回传 CAN ID 设备内为 0x456，非读规则下载时写 0");
    QTest::newRow("every field a card can lose") << r << lost;
    QTest::newRow("none") << base << QString();
}

void TestRulesDeviceReadBack::wideIdentifiersReported()
{
    QFETCH(QVector<RuleRecord>, stored);
    QFETCH(QString, problems);
    f.cfg->setTable(0, tableOf(stored, 12));
    QVERIFY(f.run(Read));
    const QStringList log = f.pageLog();
    QVERIFY2(log.contains(QStringLiteral(
                     "界面已按设备刷新：3 条规则，136 字节，cfgId=12，协议 v0.3，Bank A")),
             qPrintable(f.logTail()));
    const QString prefix = QStringLiteral("设备配置已读取，但存在字段问题：");
    if (problems.isEmpty()) {
        QVERIFY2(!log.join(QLatin1Char('\n')).contains(prefix), qPrintable(f.logTail()));
    } else {
        QVERIFY2(log.last() == prefix + problems, qPrintable(log.last()));
        QCOMPARE(log.filter(prefix).size(), 1);
        // The log file has it too, next to its success line.
        QVERIFY(f.workspace->logLines().contains(QStringLiteral("[WARN] ") + prefix + problems));
    }

    // The cards show the identifiers within 29 bits, as before.
    QStringList expected;
    for (const RuleRecord &rule : stored)
        expected << hexId(rule.srcId & 0x1FFFFFFF) + QLatin1Char(' ')
                        + hexId(rule.dstId & 0x1FFFFFFF) + QLatin1Char(' ')
                        + hexId(rule.respCanId & 0x1FFFFFFF);
    QCOMPARE(shownIds(*f.page()), expected);
}

void TestRulesDeviceReadBack::exportWhileReadReplacesCards_data()
{
    QTest::addColumn<QVector<RuleRecord>>("stored");
    QTest::addColumn<QString>("line"); // empty: exported

    QVector<RuleRecord> invalid = sampleRules(3);
    invalid[1].respCanId = 0; // a read rule without reply ID
    QTest::newRow("an invalid card arrives")
            << invalid
            << QStringLiteral("配置检查失败：第 2 条：回传 CAN ID 不能为 0，且不超过 29 位");
    QTest::newRow("valid cards arrive") << sampleRules(5) << QString();
}

void TestRulesDeviceReadBack::exportWhileReadReplacesCards()
{
    QFETCH(QVector<RuleRecord>, stored);
    QFETCH(QString, line);
    f.cfg->setTable(0, tableOf(stored, 42));
    setRules(*f.page(), sampleRules(2));
    CfgTabProbe::setCfgId(*f.page(), 7);
    const QString path = f.workspace->path() + QStringLiteral("/rules.json");

    // The read is under way when "导出 JSON" is pressed; its end comes while
    // the save dialog is open, and the dialog is answered only after it.
    bool busyWhenOpened = false;
    DialogHeldOpen dialog(path, [&] { return !CfgTabProbe::busy(*f.page()); });
    dialog.onOpen = [&] { busyWhenOpened = CfgTabProbe::busy(*f.page()); };
    f.button(buttonText(Read))->click();
    f.button("导出 JSON")->click();
    QCOMPARE(dialog.dialogs, 1);
    QVERIFY(busyWhenOpened);
    const QStringList log = f.pageLog();
    QVERIFY2(log.contains(
                     QStringLiteral(
                             "界面已按设备刷新：%1 条规则，%2 字节，cfgId=42，协议 v0.3，Bank A")
                             .arg(stored.size())
                             .arg(40 + 32 * stored.size())),
             qPrintable(f.logTail()));

    const bool exported = QFile::exists(path);
    const bool fileLine = f.workspace->logLines().contains(
            QStringLiteral("[INFO] 导出规则配置到文件 %1").arg(path));
    if (!line.isEmpty()) {
        QCOMPARE(log.last(), line);
        QVERIFY(!exported);
        QVERIFY(!fileLine);
        QVERIFY(log.filter(QStringLiteral("已导出")).isEmpty());
        return;
    }
    // What the cards hold after the dialog, with their cfgId.
    QCOMPARE(log.last(), QStringLiteral("已导出 ") + path);
    QVERIFY(fileLine);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), writeRuleFile(stored, 42));
}

// The write of the export fails after half its bytes: the file chosen keeps
// what it held, nothing is left beside it, and the page says it failed.
void TestRulesDeviceReadBack::exportFailingHalfwayKeepsTheOldFile()
{
    const QVector<RuleRecord> rules = sampleRules(5);
    setRules(*f.page(), rules);
    CfgTabProbe::setCfgId(*f.page(), 7);
    const QByteArray whole = writeRuleFile(rules, 7);
    const QString folder = f.workspace->path() + QStringLiteral("/export");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/rules.json");
    const QByteArray before("{\"old\": true}\n");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QCOMPARE(old.write(before), qint64(before.size()));
    }
    const QString plainPath = f.workspace->path() + QStringLiteral("/plain.json");
    const qint64 cap = whole.size() / 2;
    QVERIFY(cap > before.size());
    {
        const FileSizeCap limit{rlim_t(cap)};
        QVERIFY(limit.isSet());
        // The cap does what a full disk does to a plain file: half of it is written.
        QFile plain(plainPath);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write(whole);
        plain.close();
        QCOMPARE(QFileInfo(plainPath).size(), cap);

        FileDialogAnswerer answer({path});
        ModalAnswerer replace({QMessageBox::Yes}); // the dialog asks before it replaces a file
        f.button("导出 JSON")->click();
        QCOMPARE(answer.dialogs(), 1);
        QCOMPARE(replace.titles.size(), 1);
    }
    QCOMPARE(f.pageLog().last(), QStringLiteral("无法写入文件：") + path);
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"rules.json"});
    QVERIFY(!f.workspace->logLines().contains(
            QStringLiteral("[INFO] 导出规则配置到文件 %1").arg(path)));
}

QTEST_MAIN(TestRulesDeviceReadBack)
#include "tst_rules_device_readback_e2e.moc"
