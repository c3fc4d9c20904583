#include "rules/cfgtab.h"

#include "rules/rulecard.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The card host's margins and the space between cards.
constexpr int kListMargin = 8;
constexpr int kCardSpacing = 8;
constexpr int kScrollMargin = 50;

// Calls back when a watched widget changes its size.
class ResizeWatcher : public QObject
{
public:
    ResizeWatcher(QObject *parent, std::function<void()> onResize)
        : QObject(parent)
        , onResize(std::move(onResize))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            onResize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onResize;
};

// Lets the host, then the scroll area, take a changed list height now, so
// that a card has its place and the bar its range.
void settleListLayout()
{
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

void CfgTab::watchCardView()
{
    auto *watcher = new ResizeWatcher(this, [this] { placeCards(); });
    cardHost->installEventFilter(watcher);
    scrollArea->viewport()->installEventFilter(watcher);
    connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { placeCards(); });
}

// Cards differ in height only by the reply zone, and with it by the width
// its note wraps at: measured once per width on a card that shows no rule.
int CfgTab::cardHeight(int type)
{
    const int width = qMax(cardHost->width() - 2 * kListMargin, cardMinWidth);
    if (width != measuredWidth) {
        measuredWidth = width;
        measuredHeights[0] = measuredHeights[1] = -1;
    }
    const int zone = type == RuleCanToLinRead ? 1 : 0;
    if (measuredHeights[zone] >= 0)
        return measuredHeights[zone];
    // Filled (the badges have their padding only then) and polished, as a
    // shown card is: its style sheets give it its sizes. The page itself may
    // be hidden.
    RuleCard *card = idleCard();
    QFrame *frame = card->frame;
    RuleInput sample;
    sample.type = zone == 1 ? RuleCanToLinRead : RuleCanToLin;
    fillCard(*card, sample);
    frame->ensurePolished();
    cardMinWidth = qMax(cardMinWidth, frame->minimumSizeHint().width());
    measuredHeights[zone] =
            frame->hasHeightForWidth() ? frame->heightForWidth(width) : frame->sizeHint().height();
    return measuredHeights[zone];
}

RuleCard *CfgTab::cardShowing(int row) const
{
    for (RuleCard *card : cardPool) {
        if (card->row == row)
            return card;
    }
    return nullptr;
}

RuleCard *CfgTab::idleCard()
{
    for (RuleCard *card : qAsConst(cardPool)) {
        if (card->row < 0)
            return card;
    }
    RuleCard *card = buildCard();
    card->frame->hide();
    cardPool.append(card);
    return card;
}

void CfgTab::placeCards()
{
    const int count = rules.size();
    rowTops.resize(count + 1);
    int y = kListMargin;
    for (int i = 0; i < count; ++i) {
        rowTops[i] = y;
        y += cardHeight(rules.at(i).type) + kCardSpacing;
    }
    rowTops[count] = y;
    const int listHeight = count > 0 ? y - kCardSpacing - kListMargin : 0;
    if (listSpacer->sizeHint() != QSize(cardMinWidth, listHeight)) {
        listSpacer->changeSize(cardMinWidth, listHeight, QSizePolicy::Minimum, QSizePolicy::Fixed);
        cardLayout->invalidate();
    }

    // In view and one view's height above and below it.
    const int viewTop = scrollArea->verticalScrollBar()->value();
    const int viewHeight = qMax(scrollArea->viewport()->height(), 1);
    const int nearTop = viewTop - viewHeight;
    const int nearBottom = viewTop + 2 * viewHeight;
    const auto inReach = [&](int row) {
        return rowTops[row + 1] - kCardSpacing > nearTop && rowTops[row] < nearBottom;
    };
    // The card being typed in keeps its rule wherever the view goes.
    QWidget *focus = QApplication::focusWidget();
    const auto keeps = [&](const RuleCard *card) {
        return card->row == pinnedRow || (focus && card->frame->isAncestorOf(focus));
    };
    for (RuleCard *card : qAsConst(cardPool)) {
        if (card->row >= count || (card->row >= 0 && !inReach(card->row) && !keeps(card))) {
            card->row = -1;
            card->frame->hide();
        }
    }
    const auto first =
            std::upper_bound(rowTops.cbegin(), rowTops.cend() - 1, nearTop + kCardSpacing);
    int row = qMax(0, int(first - rowTops.cbegin()) - 1);
    QList<int> wanted;
    for (; row < count && rowTops[row] < nearBottom; ++row) {
        if (inReach(row))
            wanted << row;
    }
    if (pinnedRow >= 0 && pinnedRow < count && !wanted.contains(pinnedRow))
        wanted << pinnedRow;

    const int width = qMax(cardHost->width() - 2 * kListMargin, cardMinWidth);
    for (int r : qAsConst(wanted)) {
        RuleCard *card = cardShowing(r);
        if (!card) {
            card = idleCard();
            card->row = r;
            fillCard(*card, rules.at(r));
        }
    }
    for (RuleCard *card : qAsConst(cardPool)) {
        if (card->row < 0)
            continue;
        const int r = card->row;
        card->frame->setGeometry(kListMargin, rowTops[r], width,
                                 rowTops[r + 1] - rowTops[r] - kCardSpacing);
        card->frame->show();
    }
    numberCards();
}

RuleCard *CfgTab::cardForRow(int row)
{
    if (row < 0 || row >= rules.size())
        return nullptr;
    settleListLayout();
    // Kept until another row is scrolled to: a page not on screen does not
    // scroll, and its card must stay all the same.
    pinnedRow = row;
    placeCards();
    return cardShowing(row);
}

RuleCard *CfgTab::showRow(int row)
{
    RuleCard *card = cardForRow(row);
    if (card)
        scrollArea->ensureWidgetVisible(card->frame, kScrollMargin, kScrollMargin);
    return card;
}

// On the next turn of the event loop: a rule just inserted has its place
// only once the list is laid out.
void CfgTab::scrollToRowSoon(int row, bool focusSource)
{
    QTimer::singleShot(0, this, [this, row, focusSource] {
        RuleCard *card = showRow(row);
        if (card && focusSource)
            card->srcIdEdit->setFocus(Qt::OtherFocusReason);
    });
}
