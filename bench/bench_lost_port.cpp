// A port lost while open: the process's CPU time in the 2 s after the other
// end of the link's pty closes (what the driver reports when a USB serial
// adapter is pulled out), against 2 s of the same link open and idle, with the
// report poll circulating in both. A link that goes on hearing the dead port
// spends a whole core there; one that closes it spends what idle does.
//
// A run that does not complete (no pty, no opening) exits with 1.

#include "benchmeasure.h"

#include "link/deviceframe.h"
#include "link/serial.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <pty.h>
#include <unistd.h>

#include <cstdio>

namespace {

// CPU milliseconds of the whole process while its event loop runs `ms`.
double cpuMsOver(int ms)
{
    const double start = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return clockMs(CLOCK_PROCESS_CPUTIME_ID) - start;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kSpanMs = 2000;

    int far = -1;
    int near = -1;
    char path[256] = {};
    if (openpty(&far, &near, path, nullptr, nullptr) != 0) {
        std::puts("no pty");
        return 1;
    }
    ::close(near);

    Serial serial;
    int lost = 0;
    QObject::connect(&serial, &Serial::portLost, [&lost] { ++lost; });
    if (serial.openPort(QString::fromLocal8Bit(path), 9600) != 0) {
        std::puts("the link does not open the pty");
        return 1;
    }
    const QByteArray poll = makeDeviceFrame(1, 0x41);
    serial.replaceKeepItem(poll.constData(), poll.size());

    // The far end takes what the link writes, as a silent converter does.
    auto *drain = new QSocketNotifier(far, QSocketNotifier::Read);
    QObject::connect(drain, &QSocketNotifier::activated, [far] {
        char sink[256];
        (void)::read(far, sink, sizeof sink);
    });

    const double idleMs = cpuMsOver(kSpanMs);
    delete drain;
    ::close(far);
    const double lostMs = cpuMsOver(kSpanMs);

    std::printf("CPU time over %d ms, link open and idle: %.1f ms (%.3f of a core)\n", kSpanMs,
                idleMs, idleMs / kSpanMs);
    std::printf("CPU time over %d ms after the far end closed: %.1f ms (%.3f of a core)\n", kSpanMs,
                lostMs, lostMs / kSpanMs);
    std::printf("after the loss / idle: %.2f\n", lostMs / (idleMs > 0.1 ? idleMs : 0.1));
    std::printf("link reads open afterwards: %s; losses reported: %d\n",
                serial.isOpen() ? "yes" : "no", lost);
    return 0;
}
