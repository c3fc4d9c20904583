// Fills the rules page, shown offscreen under the application style sheet,
// with 200 rule cards and empties it again. Prints the cost of cards 1-20
// against cards 181-200 (each card inserted and then shown by the event
// loop), the whole 200-card fill in one go as a read-back or an import does
// it, the removal of all cards, and the heap a card takes. The heap and the
// removal are set against a reference run in the same process: 200 plain
// cards of the same widgets (same kinds, texts and items, in nested boxes)
// without the page's style sheets, guards and connections, in a scroll area
// of the same size under the same application style sheet; their combo boxes
// hold back their popup lists as the page's do, so that both build the same
// objects (the object counts a card are printed). Exits 1 when a fill did not
// make every card.

#include "benchmeasure.h"

#include "app/stylesheet.h"
#include "rules/cardwidgets.h"
#include "rules/cfgtab.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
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

// A plain copy of a card's widget tree: the same kinds of widget with the
// same texts and items, boxes nested as in the card, nothing else.
void copyPlain(const QWidget *from, QWidget *to)
{
    auto *column = new QVBoxLayout(to);
    column->setContentsMargins(2, 2, 2, 2);
    for (QObject *child : from->children()) {
        auto *source = qobject_cast<QWidget *>(child);
        if (!source)
            continue;
        QWidget *copy = nullptr;
        if (auto *label = qobject_cast<QLabel *>(source)) {
            copy = new QLabel(label->text(), to);
        } else if (auto *combo = qobject_cast<QComboBox *>(source)) {
            auto *plain = new QComboBox(to);
            // As the page's: the popup list is built when the user reaches for it.
            deferPopupFont(plain);
            for (int i = 0; i < combo->count(); ++i)
                plain->addItem(combo->itemText(i), combo->itemData(i));
            copy = plain;
        } else if (auto *edit = qobject_cast<QLineEdit *>(source)) {
            copy = new QLineEdit(edit->text(), to);
        } else if (auto *spin = qobject_cast<QSpinBox *>(source)) {
            auto *plain = new QSpinBox(to);
            plain->setRange(spin->minimum(), spin->maximum());
            plain->setValue(spin->value());
            copy = plain;
        } else if (auto *check = qobject_cast<QCheckBox *>(source)) {
            copy = new QCheckBox(check->text(), to);
        } else if (auto *button = qobject_cast<QPushButton *>(source)) {
            copy = new QPushButton(button->text(), to);
        } else if (source->metaObject() == &QWidget::staticMetaObject
                   || source->metaObject() == &QFrame::staticMetaObject) {
            copy = source->inherits("QFrame") ? new QFrame(to) : new QWidget(to);
            copyPlain(source, copy);
        } else {
            continue;
        }
        column->addWidget(copy);
    }
}

// The reference: plain cards in a scroll area like the page's.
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
    void add(const QWidget *card)
    {
        auto *copy = new QFrame(host);
        copyPlain(card, copy);
        column->addWidget(copy);
    }
    int cards() const
    {
        return host->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly).size();
    }
    void removeAll()
    {
        for (QFrame *frame : host->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly))
            frame->deleteLater();
    }
};

int pageCards(const CfgTab *page)
{
    return page->findChildren<QFrame *>(QStringLiteral("ruleCard")).size();
}

// Objects below `root`, itself included.
int objectsIn(const QObject *root)
{
    return 1 + root->findChildren<QObject *>().size();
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

    // The plain pattern, copied once from a real card, which is removed again.
    page->insertRule(-1, ruleFor(1));
    settle();
    QFrame model;
    copyPlain(page->findChild<QFrame *>(QStringLiteral("ruleCard")), &model);
    page->removeAllRules();
    settle();
    PlainList plain;
    std::vector<double> plainBytes, plainRemoval;

    std::vector<double> first, last, whole, removal, perCardBytes;
    int pageObjects = 0;
    int plainObjects = 0;
    // A fill that made fewer cards than asked measured less work.
    const auto allMade = [&](int made, const char *what) {
        if (made == kCards)
            return true;
        std::printf("rule cards: %s made %d of %d cards; no figures\n", what, made, kCards);
        return false;
    };
    for (int round = 0; round < kRounds; ++round) {
        // the reference: plain cards one at a time, each shown, then all removed
        const size_t plainBefore = heapInUse();
        for (int i = 0; i < kCards; ++i) {
            plain.add(&model);
            settle();
        }
        plainBytes.push_back(double(heapInUse() - plainBefore) / kCards);
        if (!allMade(plain.cards(), "the plain reference"))
            return 1;
        plainObjects = objectsIn(plain.host->findChild<QFrame *>());
        const double p0 = nowMs();
        plain.removeAll();
        settle();
        plainRemoval.push_back(nowMs() - p0);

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
        if (!allMade(pageCards(page), "one card at a time"))
            return 1;
        pageObjects = objectsIn(page->findChild<QFrame *>(QStringLiteral("ruleCard")));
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
        if (!allMade(pageCards(page), "the whole fill"))
            return 1;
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
    std::printf("rule cards: removing all %d cards %.0f ms, plain cards %.0f ms, ratio %.2f\n",
                kCards, median(removal), median(plainRemoval),
                median(removal) / median(plainRemoval));
    std::printf("rule cards: %.1f KiB of heap a card, a plain card %.1f KiB, ratio %.2f\n",
                median(perCardBytes) / 1024, median(plainBytes) / 1024,
                median(perCardBytes) / median(plainBytes));
    std::printf("rule cards: %d objects a card, a plain card %d\n", pageObjects, plainObjects);
    return 0;
}
