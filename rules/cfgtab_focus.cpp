#include "rules/cfgtab.h"

#include "common/wheelguard.h"
#include "rules/rulecard.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>

namespace {

// As the toolkit's own Tab chooses: a widget that takes Tab focus and can
// have it now.
bool takesTabFocus(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled()
            && w->isVisibleTo(w->window()) && !w->focusProxy();
}

} // namespace

QList<QWidget *> CfgTab::tabFields(const RuleCard &card) const
{
    QList<QWidget *> order{card.typeCombo, card.srcIdEdit, card.srcMaskEdit, card.dstIdEdit,
                           card.lenSpin,   card.crcCombo,  card.respIdEdit};
    for (WheelGuardCombo *combo : card.byteMapCombos)
        order << combo;
    order << card.periodSpin << card.timeoutSpin;
    for (QCheckBox *box : card.flagBoxes)
        order << box;
    QList<QWidget *> fields;
    for (QWidget *w : qAsConst(order)) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled()
            && w->isVisibleTo(card.frame))
            fields << w;
    }
    return fields;
}

RuleCard *CfgTab::listedCardHolding(const QWidget *widget) const
{
    for (RuleCard *card : cardPool) {
        if (card->row >= 0 && card->frame->isVisibleTo(cardHost)
            && card->frame->isAncestorOf(widget))
            return card;
    }
    return nullptr;
}

// The pooled cards stand anywhere in the window's focus chain, in the order
// they were made: the walk passes over them, and the scroll area's own place
// in the chain stands for the list.
QWidget *CfgTab::tabNeighbour(QWidget *from, bool next, bool *passesList) const
{
    *passesList = false;
    QWidget *w = from;
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return nullptr;
        if (w == scrollArea && from != scrollArea && !rules.isEmpty()) {
            *passesList = true;
            return nullptr;
        }
        if (scrollArea->isAncestorOf(w))
            continue;
        if (takesTabFocus(w))
            return w;
    }
}

void CfgTab::focusField(RuleCard *card, QWidget *field, bool next)
{
    field->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A card just filled lays out its fields now, so that the view finds them.
    card->frame->layout()->activate();
    scrollArea->ensureWidgetVisible(field);
}

bool CfgTab::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return QWidget::focusNextPrevChild(next);
    RuleCard *card = listedCardHolding(focus);
    // A card being hidden hands its focus on as the toolkit does.
    if (!card && cardHost->isAncestorOf(focus))
        return QWidget::focusNextPrevChild(next);

    int row = -1;
    if (card) {
        const QList<QWidget *> fields = tabFields(*card);
        int at = -1;
        for (int i = 0; i < fields.size() && at < 0; ++i) {
            if (fields.at(i) == focus || fields.at(i)->isAncestorOf(focus))
                at = i;
        }
        const int to = next ? at + 1 : at - 1;
        if (at >= 0 && to >= 0 && to < fields.size()) {
            focusField(card, fields.at(to), next);
            return true;
        }
        row = next ? card->row + 1 : card->row - 1;
    } else {
        bool passesList = false;
        QWidget *target = tabNeighbour(focus, next, &passesList);
        if (!passesList) {
            if (!target)
                return QWidget::focusNextPrevChild(next);
            target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        row = next ? 0 : rules.size() - 1;
    }

    // The neighbouring rule, or out of the list past its first or last rule.
    if (row >= 0 && row < rules.size()) {
        RuleCard *to = cardForRow(row);
        const QList<QWidget *> fields = to ? tabFields(*to) : QList<QWidget *>();
        if (to && !fields.isEmpty()) {
            focusField(to, next ? fields.first() : fields.last(), next);
            return true;
        }
    }
    bool passesList = false;
    QWidget *target = tabNeighbour(scrollArea, next, &passesList);
    if (!target)
        return QWidget::focusNextPrevChild(next);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
