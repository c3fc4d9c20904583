#pragma once

// A pair of connected pseudo terminals made by socat, for tests that talk to
// the converter simulator through the real QSerialPort:
//
//     PtyPair pty;
//     QVERIFY2(pty.start(), qPrintable(pty.errorString()));
//     sim.open(pty.simPath());            // the converter's end
//     serial.openPort(pty.appPath(), 9600); // the program's end
//
// socat runs as `socat -d -d pty,raw,echo=0,link=<dir>/A pty,raw,echo=0,link=<dir>/B`
// with both links in a temporary folder; start() returns once both links exist.
// Either end may be closed and opened again while the pair runs. The
// destructor stops socat.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool start(int timeoutMs = 5000);
    void stop();
    bool isRunning() const;

    QString appPath() const; // link A: the end the program under test opens
    QString simPath() const; // link B: the end the simulator opens
    QString errorString() const;

private:
    QTemporaryDir dir;
    QProcess socat;
    QString error;
};
