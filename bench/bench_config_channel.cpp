// Configuration channel: download 200 rules (Begin, 58 Data packets, End) and
// read them back (ReadInfo, 58 chunks) through the window, against the
// converter simulator answering at once over a pty. The main figure is the
// measured time over what the pty line imposes: per request the link's 100 ms
// receive gap and the simulator's own idle gap before it answers, plus the
// page's one pause before it takes the link. A pty moves bytes without wire
// time, so the time a 115200-baud line would add is printed apart, as the
// floor of a real line, and not in the main ratio.
//
// The read-back's time excludes filling the 200 cards, measured apart and
// subtracted. A run that does not complete (no pty, no connection, an
// operation that does not finish) exits with 1.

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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>

namespace {

constexpr int kBaud = 115200;
constexpr int kRules = 200;
constexpr double kGapMs = Serial::kRecvGapMs;
// The simulator's idle gap before it takes a request as whole.
constexpr int kSimGapMs = 1;
// The page pauses the link once per operation before its first request.
constexpr double kTakeLinkMs = 30.0;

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

int abortLines(CfgTab *page)
{
    return page->findChild<QPlainTextEdit *>()->toPlainText().count(QStringLiteral("操作中止："));
}

// Presses the button and returns the milliseconds until the device buttons
// work again, or -1 when they do not or the operation was aborted.
double runOperation(CfgTab *page, const char *text)
{
    QPushButton *button = pageButton(page, text);
    const int aborts = abortLines(page);
    QElapsedTimer clock;
    clock.start();
    button->click();
    if (!waitFor([&] { return button->isEnabled(); }, 60000))
        return -1;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return abortLines(page) == aborts ? ms : -1;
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
        std::printf("no temporary folder; not run\n");
        return 1;
    }
    QDir::setCurrent(dir.path());
    LogWriter::instance().setFolder(dir.path() + QStringLiteral("/log"));

    PtyPair pty;
    if (!pty.start()) {
        std::printf("no pty pair (%s); not run\n", qPrintable(pty.errorString()));
        return 1;
    }
    ConverterSim sim;
    sim.gapMs = kSimGapMs;
    if (!sim.open(pty.simPath(), kBaud)) {
        std::printf("simulator cannot open its pty; not run\n");
        return 1;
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
        std::printf("no connection to the simulator; not run\n");
        return 1;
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
        return 1;
    }
    settle();
    const double read = runOperation(page, "读取设备配置");
    if (read < 0) {
        std::printf("read-back did not complete\n");
        return 1;
    }
    settle();
    // The same 200 cards filled again from the same table, without the link.
    QElapsedTimer fillClock;
    fillClock.start();
    page->parseImage(cfg.activeTable());
    const double fill = double(fillClock.nsecsElapsed()) / 1e6;
    const double readNet = read - fill;

    const int downloadRequests = packets + 2;
    const int readRequests = packets + 1;
    // What the pty imposes: per request the two idle gaps, and the pause.
    const auto ptyFloor = [](int requests) {
        return kTakeLinkMs + requests * (kGapMs + kSimGapMs);
    };
    std::printf("config channel, %d rules (%d-byte image), simulator on a pty\n", kRules,
                imageSize);
    std::printf("%-10s %9s %14s %14s %7s %17s\n", "operation", "requests", "measured [s]",
                "pty floor [s]", "ratio", "115200-baud floor");
    std::printf("%-10s %9d %14.3f %14.3f %7.3f %15.3f s\n", "download", downloadRequests,
                download / 1000.0, ptyFloor(downloadRequests) / 1000.0,
                download / ptyFloor(downloadRequests), downloadFloor / 1000.0);
    std::printf("%-10s %9d %14.3f %14.3f %7.3f %15.3f s   (card fill %.3f s excluded)\n",
                "read back", readRequests, readNet / 1000.0, ptyFloor(readRequests) / 1000.0,
                readNet / ptyFloor(readRequests), readFloor / 1000.0, fill / 1000.0);
    std::printf("  pty floor: per request the link's %.0f ms receive gap and the simulator's "
                "%d ms, plus the page's %.0f ms pause; the 115200-baud floor adds the wire "
                "time a real line would take (not in the ratio)\n",
                kGapMs, kSimGapMs, kTakeLinkMs);
    std::fflush(stdout);
    window.findChild<QPushButton *>(QStringLiteral("pb_OpenConnect"))->click();
    return 0;
}
