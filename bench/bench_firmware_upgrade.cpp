// Firmware upgrade: a 64 KiB image sent through the window into the simulator's
// boot loader, which answers at once, over a pty pair. Prints the total time
// against the floor of the link's design: for every packet that waits for an
// answer, its wire time at the baud rate plus the 100 ms receive gap.
// A pty moves bytes faster than the baud rate, so a ratio below 1 is possible.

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
        std::printf("firmware upgrade: no pty pair (%s)\n", qPrintable(pty.errorString()));
        return 0;
    }
    ConverterSim sim;
    sim.gapMs = 2;
    if (!sim.open(pty.simPath(), kBaud)) {
        std::printf("firmware upgrade: simulator did not open\n");
        return 0;
    }
    BootloaderSim boot(&sim);

    QByteArray image(kImageSize, '\0');
    for (char &c : image)
        c = char(QRandomGenerator::global()->bounded(256));
    const QString path = workspace.path() + QStringLiteral("/bench.bin");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size()) {
        std::printf("firmware upgrade: image file not written\n");
        return 0;
    }
    file.close();

    Widget window;
    window.show();
    clickConnect(window, pty.appPath(), kBaud, 1);
    widgetNamed<QLineEdit>(&window, "le_FirmwarePath")->setText(path);

    QElapsedTimer clock;
    clock.start();
    widgetNamed<QPushButton>(&window, "pb_StartUpdate")->click();
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (boot.restarts() > 0 || clock.elapsed() > 250000)
            loop.quit();
    });
    watch.start(20);
    loop.exec();
    const double total = double(clock.elapsed()) / 1000.0;
    const bool whole = boot.restarts() == 1 && boot.image() == image;

    // Every packet that waits for an answer: enter, header, data, finish.
    const double gap = Serial::kRecvGapMs / 1000.0;
    double floor = wireSeconds(kEnterBootPacketLen) + gap;
    floor += wireSeconds(kImageHeaderPacketLen) + gap;
    for (const BootloaderSim::DataPacket &p : boot.dataPackets())
        floor += wireSeconds(p.bytes.size() + 13) + gap;
    floor += wireSeconds(kFinishPacketLen) + gap;
    const int answered = boot.dataPackets().size() + 3;

    std::printf("firmware upgrade, %d bytes at %d baud: %s\n", kImageSize, kBaud,
                whole ? "image whole" : "IMAGE NOT WHOLE");
    std::printf("  total %.3f s, floor %.3f s (%d answered packets), ratio %.3f\n", total, floor,
                answered, total / floor);
    std::printf("  per packet: %.1f ms, of which %.1f ms above the receive gap\n",
                1000.0 * total / answered, 1000.0 * (total / answered - gap));
    std::fflush(stdout);

    disconnectIfOpen(window);
    return 0;
}
