// Firmware upgrade: a 64 KiB image sent through the window into the simulator's
// boot loader, which answers at once, over a pty pair. The main figure is the
// total time over what the pty line imposes: the link's wait for its send tick
// before the first packet (measured at the simulator), and for every packet
// that waits for an answer the link's 100 ms receive gap and the simulator's
// own idle gap. A pty moves bytes without wire time; what a 115200-baud line
// would add is printed apart, as the floor of a real line.
// A run that does not complete (no pty, an upgrade that fails, an image not
// whole) exits with 1; a failed upgrade at once, with the text of its box.

#include "../tests/mainwindow/tst_widget_support.h"

#include "firmware/firmwarechannel.h"
#include "link/serial.h"
#include "sim/bootloadersim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QRandomGenerator>

#include <cstdio>

namespace {

constexpr int kImageSize = 64 * 1024;
constexpr int kBaud = 115200;
constexpr double kBitsPerByte = 10.0; // 8N1
// The simulator's idle gap before it takes a request as whole.
constexpr int kSimGapMs = 2;

double wireSeconds(int bytes)
{
    return bytes * kBitsPerByte / kBaud;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);

    TempWorkspace workspace;
    PtyPair pty;
    if (!workspace.isValid() || !pty.start()) {
        std::printf("firmware upgrade: no pty pair (%s); not run\n", qPrintable(pty.errorString()));
        return 1;
    }
    ConverterSim sim;
    sim.setGapMs(kSimGapMs);
    if (!sim.open(pty.simPath(), kBaud)) {
        std::printf("firmware upgrade: simulator did not open; not run\n");
        return 1;
    }
    BootloaderSim boot(&sim);

    QByteArray image(kImageSize, '\0');
    for (char &c : image)
        c = char(QRandomGenerator::global()->bounded(256));
    const QString path = workspace.path() + QStringLiteral("/bench.bin");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size()) {
        std::printf("firmware upgrade: image file not written; not run\n");
        return 1;
    }
    file.close();

    Widget window;
    window.show();
    clickConnect(window, pty.appPath(), kBaud, 1);
    widgetNamed<QLineEdit>(&window, "le_FirmwarePath")->setText(path);

    QElapsedTimer clock;
    clock.start();
    const qint64 clickedAt = sim.elapsedMs();
    widgetNamed<QPushButton>(&window, "pb_StartUpdate")->click();
    // A failed upgrade shows a box; it is closed and the run ends with its text.
    ModalAnswerer boxes;
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (boot.restarts() > 0 || !boxes.texts.isEmpty() || clock.elapsed() > 250000)
            loop.quit();
    });
    watch.start(20);
    loop.exec();
    const double total = double(clock.elapsed()) / 1000.0;
    if (!boxes.texts.isEmpty()) {
        std::printf("firmware upgrade, %d bytes: failed after %.1f s: %s\n", kImageSize, total,
                    boxes.texts.first().toUtf8().constData());
        disconnectIfOpen(window);
        return 1;
    }
    const bool whole = boot.restarts() == 1 && boot.image() == image;
    const QList<ConverterSim::Frame> firmware = sim.receivedWith(0xFE);
    if (!whole || firmware.isEmpty()) {
        std::printf("firmware upgrade, %d bytes: did not complete (%d restarts, %s) in %.1f s\n",
                    kImageSize, boot.restarts(),
                    boot.image() == image ? "image whole" : "image not whole", total);
        disconnectIfOpen(window);
        return 1;
    }

    // Every packet that waits for an answer: enter, header, data, finish.
    const int answered = boot.dataPackets().size() + 3;
    const double gap = Serial::kRecvGapMs / 1000.0;
    const double simGap = kSimGapMs / 1000.0;
    // The first packet leaves on the link's next send tick.
    const double tickWait = double(firmware.first().atMs - clickedAt) / 1000.0;
    // The restart packet needs no answer: only the simulator's gap to arrive.
    const double ptyFloor = tickWait + answered * (gap + simGap) + simGap;
    double wire = wireSeconds(kEnterBootPacketLen) + wireSeconds(kImageHeaderPacketLen);
    for (const BootloaderSim::DataPacket &p : boot.dataPackets())
        wire += wireSeconds(p.bytes.size() + 13);
    wire += wireSeconds(kFinishPacketLen);
    const double lineFloor = answered * gap + wire;

    std::printf("firmware upgrade, %d bytes, simulator on a pty: image whole\n", kImageSize);
    std::printf("  total %.3f s, pty floor %.3f s (%d answered packets, first tick %.0f ms), "
                "ratio %.3f\n",
                total, ptyFloor, answered, 1000.0 * tickWait, total / ptyFloor);
    std::printf("  per packet: %.1f ms, of which %.1f ms above the pty floor\n",
                1000.0 * total / answered, 1000.0 * (total - ptyFloor) / answered);
    std::printf("  a %d-baud line's floor (receive gaps and wire time): %.3f s, not in the "
                "ratio\n",
                kBaud, lineFloor);
    std::fflush(stdout);

    disconnectIfOpen(window);
    return 0;
}
