/*
 * Writes log lines to date-stamped, numbered files under one mutex that is held for the whole
 * write. write reads the clock once, picks the lowest-numbered file of the day that still has
 * room, appends the line and then prunes the folder to the newest kMaxFiles names. File names are
 * ordered by a natural comparison in which digit runs compare by value, so date and sequence
 * decide which files are oldest. The folder and clock can be replaced through setters, which take
 * the same mutex.
 */
#include "common/logwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>

namespace {

const QString kFilePrefix = QStringLiteral("Tarnwick_");
const QString kFileSuffix = QStringLiteral(".log");

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int digitRunEnd(const QString &s, int from)
{
    while (from < s.size() && isAsciiDigit(s[from]))
        ++from;
    return from;
}

// Stops one digit before the run's end, so a run of zeros such as "000" still compares as the
// single digit "0".
int skipZeros(const QString &s, int from, int end)
{
    while (from < end - 1 && s[from] == QLatin1Char('0'))
        ++from;
    return from;
}

// Returns negative, zero or positive, like QString::compare, walking both names in step and
// treating each aligned pair of digit runs as one number.
int compareNatural(const QString &a, const QString &b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            const int ie = digitRunEnd(a, i);
            const int je = digitRunEnd(b, j);
            const int is = skipZeros(a, i, ie);
            const int js = skipZeros(b, j, je);
            // Without leading zeros, a longer digit run is the larger number: "1000" beats "999"
            // before any digit is compared.
            if (ie - is != je - js)
                return ie - is < je - js ? -1 : 1;
            // Runs of equal length compare digit by digit, which matches numeric order.
            const int c = a.midRef(is, ie - is).compare(b.midRef(js, je - js));
            if (c != 0)
                return c;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j] ? -1 : 1;
            ++i;
            ++j;
        }
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    // Reached only when both names end together with equal values, so "_01" and "_001" still get a
    // fixed order and are never reported as equal.
    return a.compare(b); // same values, different zero padding
}

// Smallest sequence number that today's files already use, 0 when none.
int firstSequence(const QDir &dir, const QDate &date)
{
    const QString prefix = kFilePrefix + date.toString(QStringLiteral("yyyy-MM-dd")) + '_';
    const QStringList names = dir.entryList({prefix + '*' + kFileSuffix}, QDir::Files);
    int first = 0;
    for (const QString &name : names) {
        bool ok = false;
        // The text between the day's prefix and ".log" must parse as a number.
        const int seq = name.mid(prefix.size(), name.size() - prefix.size() - kFileSuffix.size())
                                .toInt(&ok);
        // Only names that fileName would produce count, so "Tarnwick_<day>_0001.log" parses as 1
        // but is skipped because fileName gives "_001".
        if (!ok || seq <= 0 || name != LogWriter::fileName(date, seq))
            continue;
        if (first == 0 || seq < first)
            first = seq;
    }
    return first;
}

// Starts at the oldest number still present, so a day whose low numbers
// have been pruned never writes into a number that is removed at once.
QString chooseFile(const QDir &dir, const QDate &date)
{
    // With no file for the day yet, firstSequence gives 0 and numbering starts at 1.
    int seq = std::max(1, firstSequence(dir, date));
    for (;; ++seq) {
        QString name = LogWriter::fileName(date, seq);
        const QFileInfo info(dir.filePath(name));
        // A file keeps taking lines while it holds at most kMaxFileBytes, so the last line may
        // carry it past that size; the next write moves on to the next number.
        if (!info.exists() || info.size() <= LogWriter::kMaxFileBytes)
            return name;
    }
}

void prune(const QDir &dir, const QString &written)
{
    QStringList names = dir.entryList({kFilePrefix + '*' + kFileSuffix}, QDir::Files);
    if (names.size() <= LogWriter::kMaxFiles)
        return;
    // Sorts newest first with nameLess reversed; names past the first kMaxFiles are the oldest and
    // are removed.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return LogWriter::nameLess(b, a); });
    for (int i = LogWriter::kMaxFiles; i < names.size(); ++i) {
        // The file just written is kept even when it sorts among the oldest.
        if (names[i] != written)
            QFile::remove(dir.filePath(names[i]));
    }
}

} // namespace

void writeLog(const char *level, const QString &message)
{
    // Any exception from the writer is swallowed here, so logging never propagates a failure to
    // its caller.
    try {
        LogWriter::instance().write(level, message);
    } catch (...) {
        // A log line is never worth stopping the caller for.
    }
}

LogWriter &LogWriter::instance()
{
    // Never destroyed, so a line logged late in shutdown still finds its lock.
    static LogWriter *writer = new LogWriter;
    // The writer is created on first use; Qt's function-local static initialisation makes that
    // first call thread-safe.
    return *writer;
}

void LogWriter::setFolder(const QString &folder)
{
    QMutexLocker lock(&m_mutex);
    m_folder = folder;
}

QString LogWriter::folder() const
{
    QMutexLocker lock(&m_mutex);
    return folderLocked();
}

void LogWriter::setClock(Clock clock)
{
    QMutexLocker lock(&m_mutex);
    m_clock = std::move(clock);
}

QString LogWriter::fileName(const QDate &date, int seq)
{
    return QStringLiteral("Tarnwick_%1_%2.log")
            .arg(date.toString(QStringLiteral("yyyy-MM-dd")))
            .arg(seq, 3, 10, QLatin1Char('0'));
}

bool LogWriter::nameLess(const QString &a, const QString &b)
{
    return compareNatural(a, b) < 0;
}

QString LogWriter::folderLocked() const
{
    // A folder set through setFolder wins over the default below the application's directory.
    if (!m_folder.isEmpty())
        return m_folder;
    // Without an application object there is no program folder to log below.
    if (!QCoreApplication::instance())
        return QString();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/log");
}

QDateTime LogWriter::nowLocked() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void LogWriter::write(const char *level, const QString &message)
{
    QMutexLocker lock(&m_mutex);

    const QString dirPath = folderLocked();
    // No usable folder (no application object, or mkpath fails) drops the line silently.
    if (dirPath.isEmpty() || !QDir().mkpath(dirPath))
        return;
    const QDir dir(dirPath);

    // One reading of the clock, so the line's date always matches its file's.
    const QDateTime now = nowLocked();
    const QString name = chooseFile(dir, now.date());

    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // The same clock reading stamps the line and chose the file's date.
    QString line = QStringLiteral("[%1] [%2] %3")
                           .arg(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                QString::fromLatin1(level), message);
    // Line breaks inside the message become CR LF, so every line in the file ends the same way.
    line.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    line += QStringLiteral("\r\n");
    file.write(line.toUtf8());
    file.close();

    // Pruning runs after each line, still under the lock, so no other write can choose a file
    // while names are removed.
    prune(dir, name);
}
