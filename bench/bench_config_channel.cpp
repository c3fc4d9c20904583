// Configuration channel: download 200 rules (Begin, 58 Data packets, End) and
// read them back (ReadInfo, 58 chunks) through the window, against the
// converter simulator answering at once over a pty. Prints the measured time
// of each over the design's floor: per request the link's 100 ms receive gap
// plus the request's and the reply's time on the wire at the baud rate.
//
// A pty does not pace bytes at the baud rate, so the measured times hold no
// wire time of their own; the floor does. The read-back's time excludes
// filling the 200 cards, measured apart and subtracted.

#include "common/logwriter.h"
#include "link/serial.h"
#include "mainwindow/widget.h"
#include "rules/cfgtab.h"
#include "rules/rulerecord.h"
#include "sim/configsim.h"
#include "sim/convertersim.h"
#include "sim/ptypair.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>

namespace {

constexpr int kBaud = 115200;
constexpr int kRules = 200;
constexpr double kGapMs = 100.0;

double wireMs(int bytes)
{
    return bytes * 10.0 * 1000.0 / kBaud; // 8N1: ten bits a byte
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

QPushButton *pageButton(CfgTab *page, const char *text)
{
    for (QPushButton *b : page->findChildren<QPushButton *>()) {
        if (b->text() == QString::fromUtf8(text))
            return b;
    }
    return nullptr;
}

// Presses the button and returns the milliseconds until the device buttons
// work again, or -1.
double runOperation(CfgTab *page, const char *text)
{
    QPushButton *button = pageButton(page, text);
    QElapsedTimer clock;
    clock.start();
    button->click();
    if (!waitFor([&] { return button->isEnabled(); }, 60000))
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::printf("no temporary folder; skipped\n");
        return 0;
    }
    QDir::setCurrent(dir.path());
    LogWriter::instance().setFolder(dir.path() + QStringLiteral("/log"));

    PtyPair pty;
    if (!pty.start()) {
        std::printf("no pty pair (%s); skipped\n", qPrintable(pty.errorString()));
        return 0;
    }
    ConverterSim sim;
    sim.gapMs = 1;
    if (!sim.open(pty.simPath(), kBaud)) {
        std::printf("simulator cannot open its pty; skipped\n");
        return 0;
    }
    ConfigSim cfg(&sim);

    Widget window;
    auto *ports = window.findChild<QComboBox *>(QStringLiteral("cb_ComList"));
    ports->addItem(pty.appPath());
    ports->setCurrentIndex(ports->count() - 1);
    window.findChild<QComboBox *>(QStringLiteral("cb_ComBaud"))
            ->setCurrentText(QString::number(kBaud));
    window.findChild<QSpinBox *>(QStringLiteral("sb_SlaveId"))->setValue(1);
    window.findChild<QPushButton *>(QStringLiteral("pb_OpenConnect"))->click();
    if (!waitFor([&] { return !sim.receivedWith(0x03).isEmpty(); }, 5000)) {
        std::printf("no connection to the simulator; skipped\n");
        return 0;
    }

    CfgTab *page = window.findChild<CfgTab *>();
    for (int i = 0; i < kRules; ++i) {
        RuleRecord r;
        r.type = i % 3;
        r.srcId = r.type == 2 ? quint32(i % 64) : 0x100u + quint32(i);
        r.dstId = r.type == 2 ? 0x200u + quint32(i) : quint32(i % 64);
        r.respCanId = r.type == 1 ? 0x700u + quint32(i) : 0;
        r.len = 8;
        page->insertRule(i, r);
    }
    settle();

    const int imageSize = 40 + 32 * kRules;
    double downloadFloor = kGapMs + wireMs(11) + wireMs(6); // Begin
    double readFloor = kGapMs + wireMs(5) + wireMs(15); // ReadInfo
    int packets = 0;
    for (int offset = 0; offset < imageSize; offset += 112, ++packets) {
        const int length = qMin(112, imageSize - offset);
        downloadFloor += kGapMs + wireMs(8 + length) + wireMs(6); // Data
        readFloor += kGapMs + wireMs(8) + wireMs(6 + length); // ReadChunk
    }
    downloadFloor += kGapMs + wireMs(5) + wireMs(8); // End

    const double download = runOperation(page, "下载到控制器");
    if (download < 0 || cfg.activeTable().size() != imageSize) {
        std::printf("download did not complete\n");
        return 0;
    }
    settle();
    const double read = runOperation(page, "读取设备配置");
    if (read < 0) {
        std::printf("read-back did not complete\n");
        return 0;
    }
    settle();
    // The same 200 cards filled again from the same table, without the link.
    QElapsedTimer fillClock;
    fillClock.start();
    page->parseImage(cfg.activeTable());
    const double fill = double(fillClock.nsecsElapsed()) / 1e6;
    const double readNet = read - fill;

    std::printf("config channel, %d rules (%d-byte image), %d baud, simulator on a pty\n", kRules,
                imageSize, kBaud);
    // "gaps only": the same floor without wire time, which the pty does not have.
    std::printf("%-10s %9s %14s %11s %7s %11s\n", "operation", "requests", "measured [s]",
                "floor [s]", "ratio", "gaps only");
    const int downloadRequests = packets + 2;
    const int readRequests = packets + 1;
    std::printf("%-10s %9d %14.3f %11.3f %7.3f %11.3f\n", "download", downloadRequests,
                download / 1000.0, downloadFloor / 1000.0, download / downloadFloor,
                download / (kGapMs * downloadRequests));
    std::printf("%-10s %9d %14.3f %11.3f %7.3f %11.3f   (card fill %.3f s excluded)\n", "read back",
                readRequests, readNet / 1000.0, readFloor / 1000.0, readNet / readFloor,
                readNet / (kGapMs * readRequests), fill / 1000.0);
    std::fflush(stdout);
    window.findChild<QPushButton *>(QStringLiteral("pb_OpenConnect"))->click();
    return 0;
}
