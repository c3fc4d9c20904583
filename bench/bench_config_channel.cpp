// Configuration channel: download 200 rules (Begin, 58 Data packets, End) and
// read them back (ReadInfo, 58 chunks) through the window, against the
// converter simulator answering at once over a pty. The main figure is the
// measured time over what the pty line imposes: per request the link's 100 ms
// receive gap and the simulator's own idle gap before it answers, plus the
// page's one pause before it takes the link. A pty moves bytes without wire
// time, so the time a 115200-baud line would add is printed apart, as the
// floor of a real line, and not in the main ratio.
//
// The read-back starts from three other cards; its time excludes replacing
// them with the 200 read, measured apart and subtracted. The table downloaded
// must be the page's image byte for byte, the cards read back must give that
// image again, and the verify must find the two the same. A run that does not complete (no pty, no
// connection, an operation that does not finish, a table that differs) exits with 1.
//
// The stall figure: a probe timer in the window's thread notes each turn of
// its event loop on the simulator's clock; the longest time between two turns
// while a configuration request was out (from the simulator taking it until
// the page wrote the next one, or for the last one until its reply could have
// been handled) is set against the shortest reply time-out of the channel.

#include "benchmeasure.h"

#include "common/logwriter.h"
#include "link/serial.h"
#include "mainwindow/widget.h"
#include "rules/cfgtab.h"
#include "rules/rulerecord.h"
#include "sim/configsim.h"
#include "sim/convertersim.h"
#include "sim/ptypair.h"
#include "support/cfgtab_probe.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kBaud = 115200;
constexpr int kRules = 200;
constexpr double kGapMs = Serial::kRecvGapMs;
// The simulator's idle gap before it takes a request as whole.
constexpr int kSimGapMs = 1;
// The page pauses the link once per operation before its first request.
constexpr double kTakeLinkMs = 30.0;
// The shortest reply time-out of the configuration channel as shipped.
qint64 shortestReplyTimeoutMs()
{
    const ConfigTimeouts t;
    return std::min({t.readInfoMs, t.beginMs, t.dataMs, t.endMs, t.readChunkMs, t.clearRulesMs,
                     t.reloadMs});
}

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

// Turns of the window's event loop, on the simulator's clock.
struct LoopProbe
{
    explicit LoopProbe(const ConverterSim &sim)
        : sim(sim)
    {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            turns.push_back(this->sim.elapsedMs());
            cpu.push_back(clockMs(CLOCK_THREAD_CPUTIME_ID));
        });
        timer.start(1);
    }
    const ConverterSim &sim;
    QTimer timer;
    std::vector<qint64> turns;
    std::vector<double> cpu; // this thread's CPU time at each turn
    void clear()
    {
        turns.clear();
        cpu.clear();
    }
};

struct Stall
{
    qint64 ms = 0;
    double cpuMs = 0; // of the whole stretch: the thread's own work, the rest is the machine's
    int request = -1; // index among the operation's requests
};

// The longest time between two turns that fell while a request was out: after
// it reached the simulator and before its reply was handled.
Stall longestStall(const LoopProbe &probe, const QList<ConverterSim::Frame> &requests,
                   const QList<ConverterSim::Frame> &replies)
{
    Stall worst;
    const std::vector<qint64> &turns = probe.turns;
    for (int k = 0; k < requests.size(); ++k) {
        const qint64 out = requests.at(k).atMs;
        qint64 handled = 0;
        if (k + 1 < requests.size()) {
            handled = requests.at(k + 1).atMs;
        } else {
            for (const ConverterSim::Frame &reply : replies) {
                if (reply.atMs >= out) {
                    handled = reply.atMs + qint64(Serial::kRecvGapMs);
                    break;
                }
            }
        }
        // Only the part of a stretch after the request left and before its
        // reply was handled holds the reply back.
        for (size_t i = 1; i < turns.size(); ++i) {
            const qint64 held = qMin(turns[i], handled) - qMax(turns[i - 1], out);
            if (held > worst.ms)
                worst = {held, probe.cpu[i] - probe.cpu[i - 1], k};
        }
    }
    return worst;
}

// The 0x45 frames among `frames` from `from` on.
QList<ConverterSim::Frame> configFrames(const QList<ConverterSim::Frame> &frames, int from)
{
    QList<ConverterSim::Frame> out;
    for (const ConverterSim::Frame &f : frames.mid(from)) {
        if (f.bytes.size() > 1 && quint8(f.bytes.at(1)) == 0x45)
            out << f;
    }
    return out;
}

bool pageLogHas(CfgTab *page, const QString &line)
{
    return page->findChild<QPlainTextEdit *>()->toPlainText().contains(line);
}

// Three cards and a cfgId that are not the stored table's: a read-back has to
// replace them.
void showOtherCards(CfgTab *page)
{
    page->removeAllRules();
    for (int i = 0; i < 3; ++i) {
        RuleRecord r;
        r.srcId = 0x7F0u + quint32(i);
        r.len = 1;
        page->insertRule(i, r);
    }
    CfgTabProbe::setCfgId(*page, 4321);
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
    sim.setGapMs(kSimGapMs);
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

    bool ok = false;
    QString error;
    const QByteArray pageImage = page->buildImage(&ok, &error);
    if (!ok || pageImage.size() != imageSize) {
        std::printf("the page builds no %d-byte image (%s)\n", imageSize, qPrintable(error));
        return 1;
    }

    LoopProbe probe(sim);
    // Each operation's requests and replies, for the stall figure.
    struct Measured
    {
        const char *name;
        Stall stall;
        int requests;
    };
    std::vector<Measured> stalls;
    const auto measure = [&](const char *name, const char *button) {
        const int rxFrom = sim.received().size();
        const int txFrom = sim.sent().size();
        probe.clear();
        const double ms = runOperation(page, button);
        const QList<ConverterSim::Frame> requests = configFrames(sim.received(), rxFrom);
        const QList<ConverterSim::Frame> replies = configFrames(sim.sent(), txFrom);
        stalls.push_back({name, longestStall(probe, requests, replies), int(requests.size())});
        return ms;
    };

    const double download = measure("download", "下载到控制器");
    if (download < 0) {
        std::printf("download did not complete\n");
        return 1;
    }
    if (cfg.activeTable() != pageImage) {
        std::printf("the downloaded table differs from the page's image\n");
        return 1;
    }
    showOtherCards(page);
    if (page->buildImage(&ok, &error) == cfg.activeTable()) {
        std::printf("the cards before the read-back already give the stored table\n");
        return 1;
    }
    settle();
    const double read = measure("read back", "读取设备配置");
    if (read < 0) {
        std::printf("read-back did not complete\n");
        return 1;
    }
    if (page->buildImage(&ok, &error) != cfg.activeTable() || !ok) {
        std::printf("the cards read back do not give the stored table again\n");
        return 1;
    }
    settle();
    const double verify = measure("verify", "回读校验");
    if (verify < 0 || !pageLogHas(page, QStringLiteral("回读与本地配置完全一致"))) {
        std::printf("verify did not find the table read back the same as the page's\n");
        return 1;
    }
    // The fill the read-back did, again without the link: the same three
    // cards replaced by the table's 200.
    showOtherCards(page);
    settle();
    QElapsedTimer fillClock;
    fillClock.start();
    page->parseImage(cfg.activeTable());
    const double fill = double(fillClock.nsecsElapsed()) / 1e6;
    if (page->buildImage(&ok, &error) != cfg.activeTable() || !ok) {
        std::printf("the timed card fill does not give the stored table\n");
        return 1;
    }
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
    std::printf("verify:    %.3f s for %d requests\n", verify / 1000.0, stalls.back().requests);
    Measured worst = stalls.front();
    for (const Measured &m : stalls) {
        std::printf("  stall, %-9s: the window's thread held at most %lld ms while a request "
                    "was out (request %d of %d; %.1f ms of that stretch on its CPU)\n",
                    m.name, static_cast<long long>(m.stall.ms), m.stall.request + 1, m.requests,
                    m.stall.cpuMs);
        if (m.stall.ms > worst.stall.ms)
            worst = m;
    }
    std::printf("stall: longest %lld ms (%s) against the shortest reply time-out %lld ms, "
                "ratio %.3f\n",
                static_cast<long long>(worst.stall.ms), worst.name,
                static_cast<long long>(shortestReplyTimeoutMs()),
                double(worst.stall.ms) / double(shortestReplyTimeoutMs()));
    std::fflush(stdout);
    window.findChild<QPushButton *>(QStringLiteral("pb_OpenConnect"))->click();
    return 0;
}
