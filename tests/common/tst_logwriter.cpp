/*
 * Drives the LogWriter singleton through writeLog. Its folder points into a fresh temporary
 * directory and its clock is replaced by m_now, so file names and timestamps are fixed. The cases
 * cover file naming and ordering, the line format, which numbered file of the day takes a line,
 * when a new file starts, and how old logs are pruned to keep 30. They also cover how an unusable
 * folder or file is handled, and that lines from several threads stay whole. init and cleanup set
 * and reset the singleton's folder and clock around every slot, because its state outlives each
 * test.
 */
#include "common/logwriter.h"

#include <QtTest>

#include <thread>
#include <vector>

namespace {

const QDate kToday(2026, 11, 10);
const QDate kYesterday(2026, 11, 9);
// One byte above kMaxFileBytes: a file of this size counts as full, while one of kFull - 1 bytes
// still takes lines.
constexpr qint64 kFull = LogWriter::kMaxFileBytes + 1;

// A shorthand for the writer's own name builder, so expected names always follow its format.
QString name(const QDate &date, int seq)
{
    return LogWriter::fileName(date, seq);
}

} // namespace

class TestLogWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileNames();
    void firstLineCreatesFolderAndFile();
    void lineFormat_data();
    void lineFormat();
    void fileChoice_data();
    void fileChoice();
    void rollOverAfterCrossingLine();
    void pruneKeepsGreatestAcrossDays();
    void fullDayDoesNotLoseLines();
    void fourDigitSequenceOrdersByNumber();
    void pruneNeverRemovesWrittenFile();
    void unusableFolderOrFileDropsLine();
    void defaultFolderBelowProgram();
    void concurrentCallsKeepLinesWhole();

private:
    QString path(const QString &fileName) const { return m_dir.filePath(fileName); }
    void makeFile(const QString &fileName, qint64 size) const;
    QByteArray read(const QString &fileName) const;
    QStringList logFiles() const;

    // A new temporary directory for each slot, deleted in cleanup together with every log in it.
    QScopedPointer<QTemporaryDir> m_tmp;
    QDir m_dir;
    // The time the injected clock returns; slots move it forward to test new seconds and new days.
    QDateTime m_now;
};

void TestLogWriter::init()
{
    m_tmp.reset(new QTemporaryDir);
    QVERIFY(m_tmp->isValid());
    // The log subfolder does not exist yet, so the first line must create it.
    m_dir.setPath(m_tmp->filePath("log"));
    m_now = QDateTime(kToday, QTime(8, 5, 9));
    LogWriter::instance().setFolder(m_dir.path());
    // The lambda captures this; cleanup removes it before the fixture's state goes away.
    LogWriter::instance().setClock([this] { return m_now; });
}

void TestLogWriter::cleanup()
{
    // Both are reset so the singleton no longer points at this fixture or at its deleted
    // directory.
    LogWriter::instance().setClock(nullptr);
    LogWriter::instance().setFolder(QString());
    m_tmp.reset();
}

void TestLogWriter::makeFile(const QString &fileName, qint64 size) const
{
    QVERIFY(QDir().mkpath(m_dir.path()));
    QFile f(path(fileName));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Resizing sets the size without writing any data, and sizes are all the writer looks at.
    QVERIFY(f.resize(size)); // sparse; only the size matters
}

QByteArray TestLogWriter::read(const QString &fileName) const
{
    QFile f(path(fileName));
    // A missing file reads as empty, so a comparison fails instead of the slot stopping.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList TestLogWriter::logFiles() const
{
    // Lists every plain file sorted by name, not only logs, so counts include notes.txt where it
    // is made; directories are left out.
    return m_dir.entryList({"*"}, QDir::Files, QDir::Name);
}

void TestLogWriter::fileNames()
{
    // Numbers are padded to three digits and simply grow wider from 1000 on, so plain string order
    // would put _1000 before _999.
    QCOMPARE(name(kToday, 1), QString("Tarnwick_2026-11-10_001.log"));
    QCOMPARE(name(kToday, 999), QString("Tarnwick_2026-11-10_999.log"));
    QCOMPARE(name(kToday, 1000), QString("Tarnwick_2026-11-10_1000.log"));
    // nameLess orders by date first and then by the numeric sequence, so 999 comes before 1000 and
    // any number of an earlier day comes before today's 1.
    QVERIFY(LogWriter::nameLess(name(kToday, 999), name(kToday, 1000)));
    QVERIFY(!LogWriter::nameLess(name(kToday, 1000), name(kToday, 999)));
    QVERIFY(LogWriter::nameLess(name(kYesterday, 1000), name(kToday, 1)));
    QVERIFY(LogWriter::nameLess(name(QDate(2026, 9, 30), 5), name(QDate(2026, 10, 1), 5)));
}

void TestLogWriter::firstLineCreatesFolderAndFile()
{
    const QString nested = m_tmp->filePath("deep/er/log");
    LogWriter::instance().setFolder(nested);
    // The folder is nested several levels deep, so every missing level must be created on the
    // first line.
    writeLog("INFO", QString::fromUtf8("软件退出"));
    m_dir.setPath(nested);
    QCOMPARE(logFiles(), QStringList{"Tarnwick_2026-11-10_001.log"});
    // The message is written as UTF-8 and each line ends in CR LF.
    const QByteArray line = QByteArray("[2026-11-10 08:05:09] [INFO] ") + "软件退出" + "\r\n";
    QCOMPARE(read("Tarnwick_2026-11-10_001.log"), line);

    m_now = m_now.addSecs(1);
    writeLog("ERROR", "x");
    QCOMPARE(read("Tarnwick_2026-11-10_001.log"), line + "[2026-11-10 08:05:10] [ERROR] x\r\n");
}

void TestLogWriter::lineFormat_data()
{
    QTest::addColumn<QByteArray>("level");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("written");

    // An empty message still leaves the blank after the level bracket.
    QTest::newRow("empty message") << QByteArray("INFO") << QString() << QByteArray("] \r\n");
    // Each LF inside the message becomes CR LF, so the file holds no bare LF.
    QTest::newRow("LF inside becomes CR LF")
            << QByteArray("WARN") << QString("a\nb\nc") << QByteArray("] a\r\nb\r\nc\r\n");
    // Percent signs pass through untouched, so the message is not used as a format string.
    QTest::newRow("placeholders stay literal")
            << QByteArray("INFO") << QString("%1 %2 100%") << QByteArray("] %1 %2 100%\r\n");
    QTest::newRow("UTF-8 message")
            << QByteArray("INFO")
            << QString::fromUtf8("打开串口成功：/dev/ttyUSB0 波特率 9600 站号 1")
            << QByteArray("] 打开串口成功：/dev/ttyUSB0 波特率 9600 站号 1\r\n");
    // The level is read as Latin-1, so the single byte 0xC4 becomes one character that UTF-8
    // writes as two bytes.
    QTest::newRow("Latin-1 level") << QByteArray("\xC4") << QString("m") << QByteArray("] m\r\n");
}

void TestLogWriter::lineFormat()
{
    QFETCH(QByteArray, level);
    QFETCH(QString, message);
    QFETCH(QByteArray, written);

    writeLog(level.constData(), message);
    const QByteArray expected =
            "[2026-11-10 08:05:09] [" + QString::fromLatin1(level).toUtf8() + written;
    QCOMPARE(read(name(kToday, 1)), expected);
}

// Each row lists files to create, mapped to their sizes, and the file the next line must land in.
// Together the rows show the rule: the writer starts at the lowest canonical number present for
// today, or at 001 if there is none, and picks the first number that is missing or not full. E.g.
// 004 full and 006 at 10 bytes gives 005, while 005 and 006 full with 007 at 10 bytes gives 007,
// not 001.
void TestLogWriter::fileChoice_data()
{
    QTest::addColumn<QVariantMap>("files");
    QTest::addColumn<QString>("expected");

    QTest::newRow("001 at 524287 bytes still takes lines")
            << QVariantMap{{name(kToday, 1), kFull - 1}} << name(kToday, 1);
    QTest::newRow("001 at 524288 bytes rolls over")
            << QVariantMap{{name(kToday, 1), kFull}} << name(kToday, 2);
    QTest::newRow("gap: 001 and 003 full, 002 missing")
            << QVariantMap{{name(kToday, 1), kFull}, {name(kToday, 3), kFull}} << name(kToday, 2);
    QTest::newRow("other day's full file is ignored")
            << QVariantMap{{name(kYesterday, 1), kFull}} << name(kToday, 1);
    QTest::newRow("pruned low numbers are not reused") << QVariantMap{{name(kToday, 5), kFull},
                                                                      {name(kToday, 6), kFull},
                                                                      {name(kToday, 7), 10}}
                                                       << name(kToday, 7);
    QTest::newRow("gap above the oldest present number")
            << QVariantMap{{name(kToday, 4), kFull}, {name(kToday, 6), 10}} << name(kToday, 5);
    QTest::newRow("oldest present number not full")
            << QVariantMap{{name(kToday, 4), 10}, {name(kToday, 5), 10}} << name(kToday, 4);
    // Names with other padding are not canonical, so today counts as having no files and 001 is
    // used.
    QTest::newRow("non-canonical names do not count")
            << QVariantMap{{"Tarnwick_2026-11-10_4.log", 10}, {"Tarnwick_2026-11-10_0002.log", 10}}
            << name(kToday, 1);
}

void TestLogWriter::fileChoice()
{
    QFETCH(QVariantMap, files);
    QFETCH(QString, expected);

    for (auto it = files.cbegin(); it != files.cend(); ++it)
        makeFile(it.key(), it.value().toLongLong());
    writeLog("INFO", "line");

    const QByteArray line = "[2026-11-10 08:05:09] [INFO] line\r\n";
    QVERIFY2(read(expected).endsWith(line), qPrintable(logFiles().join(", ")));
    // Every file other than the target keeps its size, so the line went nowhere else.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key() != expected)
            QCOMPARE(QFileInfo(path(it.key())).size(), it.value().toLongLong());
    }
}

void TestLogWriter::rollOverAfterCrossingLine()
{
    // The limit is checked before a line: the crossing line still lands in 001.
    makeFile(name(kToday, 1), kFull - 1);
    writeLog("INFO", "crossing");
    QVERIFY(read(name(kToday, 1)).endsWith("crossing\r\n"));
    QVERIFY(!QFile::exists(path(name(kToday, 2))));

    // 001 is now over the limit, so this line opens 002.
    writeLog("INFO", "next");
    QCOMPARE(read(name(kToday, 2)), QByteArray("[2026-11-10 08:05:09] [INFO] next\r\n"));

    // A new day starts again at 001.
    m_now = QDateTime(kToday.addDays(1), QTime(0, 0, 1));
    // The new date starts again at sequence 001, although 001 and 002 of the previous day exist.
    writeLog("INFO", "tomorrow");
    QCOMPARE(read("Tarnwick_2026-11-11_001.log"),
             QByteArray("[2026-11-11 00:00:01] [INFO] tomorrow\r\n"));
}

void TestLogWriter::pruneKeepsGreatestAcrossDays()
{
    // 29 files from yesterday plus today's full 001 make 30 logs before the write.
    for (int seq = 1; seq <= 29; ++seq)
        makeFile(name(kYesterday, seq), 10);
    makeFile(name(kToday, 1), kFull);
    makeFile("notes.txt", 10);

    writeLog("INFO", "a"); // creates today's 002, the 31st log file
    QCOMPARE(logFiles().size(), 31); // 30 logs + notes.txt
    // The writer pruned back to 30 logs by removing the least file by nameLess, yesterday's 001;
    // the file it wrote and the non-log file stay.
    QVERIFY(!QFile::exists(path(name(kYesterday, 1))));
    QVERIFY(QFile::exists(path(name(kYesterday, 2))));
    QVERIFY(QFile::exists(path(name(kToday, 2))));
    QVERIFY(QFile::exists(path("notes.txt")));
}

void TestLogWriter::fullDayDoesNotLoseLines()
{
    // Thirty full files of today, so the next line opens 031 and takes the total to 31.
    for (int seq = 1; seq <= 30; ++seq)
        makeFile(name(kToday, seq), kFull);

    writeLog("INFO", "first");
    // Pruning removed 001, the least of today's files.
    QVERIFY(!QFile::exists(path(name(kToday, 1))));
    QCOMPARE(read(name(kToday, 31)), QByteArray("[2026-11-10 08:05:09] [INFO] first\r\n"));

    // 001 is gone now; the next line must not recreate it (and lose it at once).
    writeLog("INFO", "second");
    QVERIFY(!QFile::exists(path(name(kToday, 1))));
    // The lowest number present is now 002, and 002 to 030 are full, so the choice goes on to 031
    // instead of recreating 001.
    QVERIFY(read(name(kToday, 31)).endsWith("[INFO] second\r\n"));
    QCOMPARE(logFiles().size(), 30);
    QCOMPARE(logFiles().first(), name(kToday, 2)); // plain order holds below 1000
}

void TestLogWriter::fourDigitSequenceOrdersByNumber()
{
    // Thirty full files of today, numbered 970 to 999.
    for (int seq = 970; seq <= 999; ++seq)
        makeFile(name(kToday, seq), kFull);

    writeLog("INFO", "thousandth");
    QCOMPARE(read("Tarnwick_2026-11-10_1000.log"),
             QByteArray("[2026-11-10 08:05:09] [INFO] thousandth\r\n"));
    // In numeric order the new _1000 sorts last, so 970 is the least and is the one removed.
    QVERIFY(!QFile::exists(path(name(kToday, 970))));
    QVERIFY(QFile::exists(path(name(kToday, 971))));
    QVERIFY(QFile::exists(path(name(kToday, 999))));

    writeLog("INFO", "again");
    QVERIFY(read(name(kToday, 1000)).endsWith("[INFO] again\r\n"));
    // The second line goes into 1000, which is not full, so no file is added or removed.
    QCOMPARE(logFiles().size(), 30);

    // Across days: yesterday's _1000.._1004 are newer than its _975.
    m_tmp.reset(new QTemporaryDir);
    m_dir.setPath(m_tmp->filePath("log"));
    LogWriter::instance().setFolder(m_dir.path());
    for (int seq = 975; seq <= 1004; ++seq)
        makeFile(name(kYesterday, seq), 10);
    writeLog("INFO", "today");
    // Yesterday's 975 to 1004 sort by number, so 975 is the least and is removed, while 1000 and
    // today's new 001 stay.
    QVERIFY(!QFile::exists(path(name(kYesterday, 975))));
    QVERIFY(QFile::exists(path(name(kYesterday, 1000))));
    QVERIFY(QFile::exists(path(name(kToday, 1))));
    QCOMPARE(logFiles().size(), 30);
}

void TestLogWriter::pruneNeverRemovesWrittenFile()
{
    // Files dated later than the clock (the clock was set back) outrank today's.
    const QDate later(2026, 11, 20);
    // Thirty logs dated after the clock's day sort above today's 001, which makes 001 the least of
    // 31.
    for (int seq = 1; seq <= 30; ++seq)
        makeFile(name(later, seq), 10);

    writeLog("INFO", "kept");
    QCOMPARE(read(name(kToday, 1)), QByteArray("[2026-11-10 08:05:09] [INFO] kept\r\n"));
    // The count stays at 31: the file just written is not pruned although it is the least, and no
    // later-dated file is removed in its place.
    QCOMPARE(logFiles().size(), 31);
}

void TestLogWriter::unusableFolderOrFileDropsLine()
{
    // The log folder's place is taken by a plain file: the folder cannot be made.
    QFile blocker(m_tmp->filePath("blocker"));
    // A plain file called blocker stops any folder blocker/log from being made.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogWriter::instance().setFolder(m_tmp->filePath("blocker/log"));
    writeLog("INFO", "lost");
    // The dropped line must not end up in the blocker, which stays empty.
    QCOMPARE(QFileInfo(blocker.fileName()).size(), 0);
    QVERIFY(!QFileInfo::exists(m_tmp->filePath("blocker/log")));

    // Today's file cannot be opened (a folder stands in its place).
    LogWriter::instance().setFolder(m_dir.path());
    // A directory with the name of today's 001 file stops that file from being opened.
    QVERIFY(QDir().mkpath(path(name(kToday, 1))));
    writeLog("INFO", "lost too");
    // logFiles lists files only, so an empty list means nothing was written anywhere in the
    // folder.
    QVERIFY(logFiles().isEmpty());

    // The writer goes on once the obstacle is gone.
    QVERIFY(QDir().rmdir(path(name(kToday, 1))));
    // No error state sticks: once the directory is gone, the next line is written to 001 as usual.
    writeLog("INFO", "back");
    QCOMPARE(read(name(kToday, 1)), QByteArray("[2026-11-10 08:05:09] [INFO] back\r\n"));
}

void TestLogWriter::defaultFolderBelowProgram()
{
    // An empty folder falls back to a log folder next to the executable.
    LogWriter::instance().setFolder(QString());
    QCOMPARE(LogWriter::instance().folder(), QCoreApplication::applicationDirPath() + "/log");
    LogWriter::instance().setFolder(m_dir.path());
    QCOMPARE(LogWriter::instance().folder(), m_dir.path());
}

void TestLogWriter::concurrentCallsKeepLinesWhole()
{
    constexpr int kThreads = 4;
    constexpr int kLines = 100;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes 100 lines of the same shape, and the fixed clock gives them all the
        // same timestamp.
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                writeLog("INFO", QString("thread %1 line %2 ").arg(t).arg(i) + QString(200, 'x'));
        });
    }
    for (auto &th : threads)
        th.join();

    // Splitting at LF leaves the CR on each line and an empty piece after the final line end,
    // hence one more piece than lines written.
    const QList<QByteArray> lines = read(name(kToday, 1)).split('\n');
    QCOMPARE(lines.size(), kThreads * kLines + 1);
    QVERIFY(lines.last().isEmpty());
    const QRegularExpression whole(
            "^\\[2026-11-10 08:05:09\\] \\[INFO\\] thread \\d line \\d+ x{200}\r$");
    for (int i = 0; i < lines.size() - 1; ++i)
        QVERIFY2(whole.match(QString::fromUtf8(lines[i])).hasMatch(), lines[i].constData());
}

// Creates a QCoreApplication without widgets, which folder() needs for applicationDirPath.
QTEST_GUILESS_MAIN(TestLogWriter)
#include "tst_logwriter.moc"
