#pragma once

#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QString>

#include <functional>

// Appends one line "[yyyy-MM-dd hh:mm:ss] [level] message" (UTF-8, CR LF) to
// today's log file below the program's folder and keeps the folder bounded.
// `level` is Latin-1 text ("INFO", "WARN", "ERROR"). Never fails loudly: a
// folder or file that cannot be used drops the line.
void writeLog(const char *level, const QString &message);

// The process-wide writer behind writeLog. Tests point it at their own folder
// and clock; the program leaves both at their defaults.
class LogWriter
{
public:
    using Clock = std::function<QDateTime()>;

    // A file takes further lines while it holds at most this many bytes.
    static constexpr qint64 kMaxFileBytes = 0x7FFFF;
    // Files kept after each line.
    static constexpr int kMaxFiles = 30;

    static LogWriter &instance();

    // Empty: the program's folder followed by "/log".
    void setFolder(const QString &folder);
    QString folder() const;

    // Null: the current local time.
    void setClock(Clock clock);

    void write(const char *level, const QString &message);

    // "Tarnwick_yyyy-MM-dd_NNN.log", at least three digits.
    static QString fileName(const QDate &date, int seq);

    // Orders names with digit runs compared as numbers, so that dates and
    // sequence numbers sort by value (_999 before _1000).
    static bool nameLess(const QString &a, const QString &b);

private:
    LogWriter() = default;

    QString folderLocked() const;
    QDateTime nowLocked() const;

    mutable QMutex m_mutex;
    QString m_folder;
    Clock m_clock;
};
