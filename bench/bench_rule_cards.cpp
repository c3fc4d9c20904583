// The rules page, shown offscreen under the application style sheet, with a
// whole table of 200 rules arriving and going, set against a reference built
// in the same process: 200 plain frames of 25 widgets each (labels, line
// edits, combo boxes of 9 items, which hold back their popup lists as the
// page's do) in a scroll area of the same size, built and shown. Printed side by side, each as the
// time the window is held until the page is shown again and as its ratio to the reference's build
// (goal <= 0.5):
//   - the fill: a read-back of 200 rules into an empty page,
//   - the replacement: a 200-rule import over 200 cards,
//   - the removal of 200 cards (also against the reference's own removal),
// then the heap a full table takes (goal <= 20 MB) against the reference's,
// and the cost of cards 1-20 against cards 181-200 when cards are added one
// at a time. Exits 1 when a fill did not make every rule.

#include "benchmeasure.h"

#include "app/stylesheet.h"
#include "rules/cardwidgets.h"
#include "rules/cfgtab.h"
#include "rules/ruleimage.h"
#include "rules/rulejson.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRules = 200;
constexpr int kWindow = 20;
// BENCH_ROUNDS overrides the number of rounds for a quick look.
const int kRounds = qEnvironmentVariableIsSet("BENCH_ROUNDS")
        ? qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS"))
        : 3;

double nowMs()
{
    return clockMs(CLOCK_MONOTONIC);
}

// Until the window has shown and laid out what came, and deleted what went.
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
    // the LIN identifier is the source of a LIN→CAN rule, else the target
    const quint32 canId = 0x100 + quint32(i);
    const quint32 linId = quint32(i % 64);
    r.srcId = r.type == RuleLinToCan ? linId : canId;
    r.dstId = r.type == RuleLinToCan ? canId : linId;
    r.respCanId = r.type == 1 ? 0x18FF0000u : 0;
    r.len = 8;
    r.periodMs = 100;
    return r;
}

QVector<RuleRecord> tableOf(int count, int offset)
{
    QVector<RuleRecord> rules;
    for (int i = 0; i < count; ++i)
        rules << ruleFor(i + offset);
    return rules;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The reference: plain frames of 25 widgets in a scroll area like the page's.
struct PlainList
{
    QScrollArea area;
    QWidget *host = new QWidget;
    QVBoxLayout *column = new QVBoxLayout(host);

    PlainList()
    {
        area.setWidgetResizable(true);
        area.setWidget(host);
        area.resize(1100, 800);
        area.show();
    }
    void add()
    {
        auto *frame = new QFrame(host);
        auto *grid = new QGridLayout(frame);
        for (int i = 0; i < 9; ++i)
            grid->addWidget(new QLabel(QStringLiteral("第%1字节").arg(i + 1), frame), 0, i);
        for (int i = 0; i < 8; ++i)
            grid->addWidget(
                    new QLineEdit(QStringLiteral("0x%1").arg(i, 8, 16, QLatin1Char('0')), frame), 1,
                    i);
        for (int i = 0; i < 8; ++i) {
            auto *combo = new QComboBox(frame);
            // as the page's: the popup list is built when the user reaches for it
            deferPopupFont(combo);
            for (int source = 0; source < 8; ++source)
                combo->addItem(QStringLiteral("取源%1").arg(source + 1), source);
            combo->addItem(QStringLiteral("固定 0"), 0xFF);
            grid->addWidget(combo, 2, i);
        }
        column->addWidget(frame);
    }
    int frames() const
    {
        return host->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly).size();
    }
    void removeAll()
    {
        for (QFrame *frame : host->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly))
            delete frame;
    }
};

// The page in a window of the same size.
struct Page
{
    QWidget window;
    CfgTab *page = new CfgTab(nullptr, &window);

    Page()
    {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(page);
        window.resize(1100, 800);
        window.show();
        settle();
    }
    // The rules as validation reads them; the count when every rule is there.
    int rules() const
    {
        bool ok = false;
        const QByteArray image = page->buildImage(&ok, nullptr);
        return ok ? (image.size() - kImageHeaderLength) / kImageRecordLength : -1;
    }
};

bool allMade(int made, const char *what)
{
    if (made == kRules)
        return true;
    std::printf("rule cards: %s made %d of %d rules; no figures\n", what, made, kRules);
    return false;
}

void printRow(const char *what, double ms, double reference)
{
    std::printf("rule cards: %-34s %6.0f ms, %.2f of the reference (goal <= 0.50)\n", what, ms,
                ms / reference);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setStyleSheet(appStyleSheet());

    const QByteArray readBack = buildRuleImage(tableOf(kRules, 0), 7);
    const QByteArray file = writeRuleFile(tableOf(kRules, 1), 8);

    std::vector<double> plainBuild, plainRemoval, plainHeap;
    std::vector<double> fill, replace, removal, pageHeap, first, last;
    for (int round = 0; round < kRounds; ++round) {
        {
            PlainList plain;
            settle();
            const size_t before = heapInUse();
            const double t0 = nowMs();
            for (int i = 0; i < kRules; ++i)
                plain.add();
            settle();
            plainBuild.push_back(nowMs() - t0);
            plainHeap.push_back(double(heapInUse() - before));
            if (!allMade(plain.frames(), "the reference"))
                return 1;
            const double t1 = nowMs();
            plain.removeAll();
            settle();
            plainRemoval.push_back(nowMs() - t1);
        }
        {
            Page p;
            const size_t before = heapInUse();
            double t0 = nowMs();
            p.page->parseImage(readBack);
            settle();
            fill.push_back(nowMs() - t0);
            pageHeap.push_back(double(heapInUse() - before));
            if (!allMade(p.rules(), "the read-back fill"))
                return 1;

            t0 = nowMs();
            p.page->importRuleFile(file, QStringLiteral("bench.json"));
            settle();
            replace.push_back(nowMs() - t0);
            if (!allMade(p.rules(), "the import"))
                return 1;

            t0 = nowMs();
            p.page->removeAllRules();
            settle();
            removal.push_back(nowMs() - t0);

            // one rule at a time, each shown before the next
            std::vector<double> cost(kRules);
            for (int i = 0; i < kRules; ++i) {
                const double t = nowMs();
                p.page->insertRule(-1, ruleFor(i));
                settle();
                cost[i] = nowMs() - t;
            }
            if (!allMade(p.rules(), "one rule at a time"))
                return 1;
            first.push_back(median({cost.begin(), cost.begin() + kWindow}));
            last.push_back(median({cost.end() - kWindow, cost.end()}));
        }
        settle();
    }

    const double reference = median(plainBuild);
    std::printf("rule cards: reference, %d plain frames of 25 widgets built and shown %.0f ms, "
                "removed %.0f ms\n",
                kRules, reference, median(plainRemoval));
    printRow("read-back fill of 200 rules", median(fill), reference);
    printRow("import of 200 rules over 200", median(replace), reference);
    printRow("removal of 200 rules", median(removal), reference);
    std::printf("rule cards: removal of 200 rules against the reference's removal: %.2f\n",
                median(removal) / median(plainRemoval));
    std::printf("rule cards: heap of a full table %.1f MB (goal <= 20 MB), the reference's "
                "%.1f MB, ratio %.2f\n",
                median(pageHeap) / 1e6, median(plainHeap) / 1e6,
                median(pageHeap) / median(plainHeap));
    const double f = median(first);
    const double l = median(last);
    std::printf("rule cards: one at a time, %.2f ms a rule for rules 1-%d, %.2f ms for rules "
                "%d-%d, ratio %.2f (goal <= 1.5)\n",
                f, kWindow, l, kRules - kWindow + 1, kRules, l / f);
    return 0;
}
