/*
 * Runs socat as a child process to make two linked pseudo terminals, whose links sit in a
 * temporary folder, and stops socat again. start() returns once both links exist, or fails when
 * socat exits or the timeout runs out. stop() asks socat to terminate and kills it if it does not,
 * and the destructor calls stop().
 */
#include "ptypair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

PtyPair::PtyPair() = default;

PtyPair::~PtyPair()
{
    stop();
}

QString PtyPair::appPath() const
{
    return dir.filePath(QStringLiteral("A"));
}

QString PtyPair::simPath() const
{
    return dir.filePath(QStringLiteral("B"));
}

QString PtyPair::errorString() const
{
    return error;
}

bool PtyPair::isRunning() const
{
    return socat.state() == QProcess::Running;
}

bool PtyPair::start(int timeoutMs)
{
    if (isRunning())
        return true;
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary folder");
        return false;
    }
    const QStringList args{
            QStringLiteral("-d"),
            QStringLiteral("-d"),
            QStringLiteral("pty,raw,echo=0,link=%1").arg(appPath()),
            QStringLiteral("pty,raw,echo=0,link=%1").arg(simPath()),
    };
    // Merged channels put socat's -d -d diagnostics into readAll(), which the error message below
    // uses.
    socat.setProcessChannelMode(QProcess::MergedChannels);
    socat.start(QStringLiteral("socat"), args);
    if (!socat.waitForStarted(timeoutMs)) {
        error = QStringLiteral("socat did not start: %1").arg(socat.errorString());
        return false;
    }
    // socat makes the links some time after it has started, so the loop polls every few
    // milliseconds for both of them.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (QFileInfo::exists(appPath()) && QFileInfo::exists(simPath()))
            return true;
        if (socat.state() != QProcess::Running)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    error = QStringLiteral("pty links did not appear: %1")
                    .arg(QString::fromLocal8Bit(socat.readAll()));
    // A socat that started but made no links is not left running.
    stop();
    return false;
}

void PtyPair::stop()
{
    if (socat.state() == QProcess::NotRunning)
        return;
    socat.terminate();
    // Each wait lasts at most 3 s, first after terminate() and then after kill().
    if (!socat.waitForFinished(3000)) {
        socat.kill();
        socat.waitForFinished(3000);
    }
}
