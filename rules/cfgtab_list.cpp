/*
 * Keeps the rule inputs in rules and a pool of reusable cards in step. Each card's row names the
 * rule it shows, and -1 marks it hidden and free. Every edit shifts card rows so cards follow
 * their rules, then listChanged updates the empty hint, card placement and numbering. listBatch
 * silences listChanged during removeAllRules and replaceRules, and each restores the outer value.
 * Only the outermost batch resets the view and refreshes. Button slots find their card through
 * cardOfButton(sender()).
 */
#include "rules/cfgtab.h"

#include "rules/cardwidgets.h"

#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

void CfgTab::insertRule(int index, const RuleRecord &rule)
{
    // A full list refuses the insert with a log line, so callers check the list afterwards.
    if (rules.size() >= kMaxRules) {
        appendLog(QStringLiteral("规则已达上限 %1 条").arg(kMaxRules));
        return;
    }
    // Any out-of-range index appends.
    if (index < 0 || index > rules.size())
        index = rules.size();
    rules.insert(index, ruleInputOf(rule));
    // Cards keep their rules: those below move one row down.
    for (RuleCard *card : qAsConst(cardPool)) {
        if (card->row >= index)
            ++card->row;
    }
    listChanged();
}

void CfgTab::removeRule(int index)
{
    if (index < 0 || index >= rules.size())
        return;
    rules.removeAt(index);
    // The card waits hidden to show another rule; the request may come from
    // one of its own buttons.
    for (RuleCard *card : qAsConst(cardPool)) {
        // A card on the removed row is hidden and freed.
        if (card->row == index) {
            card->row = -1;
            card->frame->hide();
        } else if (card->row > index) {
            --card->row;
        }
    }
    listChanged();
}

void CfgTab::removeAllRules()
{
    if (rules.isEmpty())
        return;
    const bool outer = listBatch;
    listBatch = true;
    // Removing from the end means no row above the removed one ever shifts.
    while (!rules.isEmpty())
        removeRule(rules.size() - 1);
    listBatch = outer;
    // Nested inside replaceRules, the scroll reset is left to the outer call.
    if (!outer)
        showFromFirstRule();
    listChanged();
}

// A whole table at once, as the read-back and the import bring it: shown
// once at the end.
void CfgTab::replaceRules(const QVector<RuleRecord> &records)
{
    const bool outer = listBatch;
    listBatch = true;
    // Runs with listBatch set, so it neither resets the view nor refreshes.
    removeAllRules();
    for (const RuleRecord &rule : records)
        insertRule(rules.size(), rule);
    listBatch = outer;
    if (!outer)
        showFromFirstRule();
    listChanged();
}

// Nothing of the old view stays: neither its place nor the row last scrolled to.
void CfgTab::showFromFirstRule()
{
    // Clears the pinned row as well as the scroll position.
    pinnedRow = -1;
    scrollArea->verticalScrollBar()->setValue(0);
}

void CfgTab::moveRule(int from, int to)
{
    const int count = rules.size();
    // Out-of-range or equal indices leave the list unchanged.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    rules.move(from, to);
    // For from=1, to=3, card row 1 goes to 3 and rows 2 and 3 go to 1 and 2. For from=3, to=1, row
    // 3 goes to 1 and rows 1 and 2 go to 2 and 3.
    for (RuleCard *card : qAsConst(cardPool)) {
        if (card->row == from)
            card->row = to;
        else if (from < to && card->row > from && card->row <= to)
            --card->row;
        else if (from > to && card->row >= to && card->row < from)
            ++card->row;
    }
    listChanged();
}

void CfgTab::listChanged()
{
    if (listBatch)
        return;
    emptyHint->setVisible(rules.isEmpty());
    placeCards();
    refreshCardNumbers();
}

void CfgTab::numberCards()
{
    const int count = rules.size();
    for (RuleCard *card : qAsConst(cardPool)) {
        if (card->row < 0)
            continue;
        card->indexBadge->setText(QString::number(card->row + 1));
        // Up is disabled on the first rule and down on the last.
        card->upButton->setEnabled(card->row > 0);
        card->downButton->setEnabled(card->row < count - 1);
    }
}

void CfgTab::refreshCardNumbers()
{
    numberCards();
    const int count = rules.size();
    // Card numbers are already updated even without a count label.
    if (!countLabel)
        return;
    // Reaching kMaxRules switches the label to the full style.
    const bool full = count >= kMaxRules;
    countLabel->setText(QStringLiteral("共 %1 / %2 条%3")
                                .arg(count)
                                .arg(kMaxRules)
                                .arg(full ? QStringLiteral("（已满）") : QString()));
    restyle(countLabel,
            full ? QStringLiteral("color:#C62828;font-size:12px;background:transparent;")
                 : QStringLiteral("color:#51687B;font-size:12px;background:transparent;"));
}

void CfgTab::onAddRule()
{
    insertRule(rules.size(), RuleRecord());
    // This still runs if the list was full and nothing was added, scrolling to the last rule.
    if (!rules.isEmpty())
        scrollToRowSoon(rules.size() - 1, true);
}

void CfgTab::onClearAll()
{
    // An empty list is only logged, and no dialog opens.
    if (rules.isEmpty()) {
        appendLog(QStringLiteral("当前已是空表，没有可清空的规则"));
        return;
    }
    // No is the default button, so Enter does not clear.
    const QMessageBox::StandardButton answer = QMessageBox::question(
            this, QStringLiteral("清空规则"),
            QStringLiteral("确定清空全部 %1 条规则？\n清空后需要重新配置并下载到控制器。")
                    .arg(rules.size()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    removeAllRules();
    appendLog(QStringLiteral("已清空全部规则（记得「下载到控制器」才会写入设备）"));
}

void CfgTab::onCardCopy()
{
    RuleCard *card = cardOfButton(sender());
    if (!card)
        return;
    const int p = card->row;
    RuleRecord rule;
    // No error text is asked for, so any invalid field gives one generic message. The copy goes
    // directly below the source.
    if (!cardToRule(*card, rule, p + 1, nullptr)) {
        appendLog(QStringLiteral("本条存在非法输入，无法复制"));
        return;
    }
    insertRule(p + 1, rule);
    // Keeps the scroll target within the list.
    if (p + 1 < rules.size())
        scrollToRowSoon(p + 1, false);
}

void CfgTab::onCardUp()
{
    RuleCard *card = cardOfButton(sender());
    if (!card)
        return;
    const int p = card->row;
    if (p > 0) {
        moveRule(p, p - 1);
        scrollToRowSoon(p - 1, false);
    }
}

void CfgTab::onCardDown()
{
    RuleCard *card = cardOfButton(sender());
    if (!card)
        return;
    const int p = card->row;
    if (p < rules.size() - 1) {
        moveRule(p, p + 1);
        scrollToRowSoon(p + 1, false);
    }
}

void CfgTab::onCardDel()
{
    RuleCard *card = cardOfButton(sender());
    // removeRule ignores a row outside the list, such as -1.
    if (card)
        removeRule(card->row);
}
