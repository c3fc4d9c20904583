// Fills the rules page, shown offscreen under the application style sheet,
// with 200 rule cards and empties it again. Prints the cost of cards 1-20
// against cards 181-200 (each card inserted and then shown by the event
// loop), the whole 200-card fill in one go as a read-back or an import does
// it, the removal of all cards, and the heap a card takes.

#include "benchmeasure.h"

#include "app/stylesheet.h"
#include "rules/cfgtab.h"

#include <QApplication>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kCards = 200;
constexpr int kWindow = 20;
// BENCH_ROUNDS overrides the number of rounds for a quick look.
const int kRounds = qEnvironmentVariableIsSet("BENCH_ROUNDS")
        ? qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS"))
        : 3;

double nowMs()
{
    return clockMs(CLOCK_MONOTONIC);
}

// Until the page has shown and laid out what was inserted, and deleted what
// was removed.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

RuleRecord ruleFor(int i)
{
    RuleRecord r;
    r.type = i % 3;
    r.srcId = 0x100 + quint32(i);
    r.dstId = quint32(i % 64);
    r.respCanId = r.type == 1 ? 0x18FF0000u : 0;
    r.len = 8;
    r.periodMs = 100;
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setStyleSheet(appStyleSheet());

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *page = new CfgTab(nullptr, &window);
    column->addWidget(page);
    window.resize(1100, 800);
    window.show();
    settle();

    std::vector<double> first, last, whole, removal, perCardBytes;
    for (int round = 0; round < kRounds; ++round) {
        // one card at a time, each shown before the next
        std::vector<double> cost(kCards);
        const size_t heapBefore = heapInUse();
        for (int i = 0; i < kCards; ++i) {
            const double t0 = nowMs();
            page->insertRule(-1, ruleFor(i));
            settle();
            cost[i] = nowMs() - t0;
        }
        perCardBytes.push_back(double(heapInUse() - heapBefore) / kCards);
        first.push_back(median({cost.begin(), cost.begin() + kWindow}));
        last.push_back(median({cost.end() - kWindow, cost.end()}));
        page->removeAllRules();
        settle();

        // all cards in one go, then shown
        const double t0 = nowMs();
        for (int i = 0; i < kCards; ++i)
            page->insertRule(-1, ruleFor(i));
        settle();
        whole.push_back(nowMs() - t0);
        const double t1 = nowMs();
        page->removeAllRules();
        settle();
        removal.push_back(nowMs() - t1);
    }

    const double f = median(first);
    const double l = median(last);
    std::printf("rule cards: %.2f ms a card for cards 1-%d, %.2f ms for cards %d-%d, ratio %.2f "
                "(goal <= 1.5)\n",
                f, kWindow, l, kCards - kWindow + 1, kCards, l / f);
    std::printf("rule cards: whole %d-card fill %.0f ms (goal well under 1000 ms)\n", kCards,
                median(whole));
    std::printf("rule cards: removing all %d cards %.0f ms\n", kCards, median(removal));
    std::printf("rule cards: %.1f KiB of heap a card\n", median(perCardBytes) / 1024);
    return 0;
}
