#include "rules/cfgtab.h"

#include "rules/cardwidgets.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kScrollMargin = 50;

// Scrolls the card into view on the next turn of the event loop: a card just
// inserted is shown only then, and has its place only once laid out.
void scrollIntoViewSoon(QScrollArea *area, QFrame *frame, QLineEdit *focus = nullptr)
{
    QPointer<QFrame> target(frame);
    QPointer<QLineEdit> edit(focus);
    QTimer::singleShot(0, area, [area, target, edit] {
        // Lay the list out now (host, then scroll area) so the card has its
        // final place and the bar its final range.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (target)
            area->ensureWidgetVisible(target, kScrollMargin, kScrollMargin);
        if (edit)
            edit->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace

void CfgTab::insertRule(int index, const RuleRecord &rule)
{
    if (cards.size() >= kMaxRules) {
        appendLog(QStringLiteral("规则已达上限 %1 条").arg(kMaxRules));
        return;
    }
    if (index < 0 || index > cards.size())
        index = cards.size();
    RuleCard *card = buildCard();
    fillCard(*card, rule);
    cards.insert(index, card);
    cardLayout->insertWidget(index, card->frame);
    emptyHint->setVisible(cards.isEmpty());
    refreshCardNumbers();
    updateCardSummary(*card);
}

void CfgTab::removeRule(int index)
{
    if (index < 0 || index >= cards.size())
        return;
    RuleCard *card = cards.takeAt(index);
    cardLayout->removeWidget(card->frame);
    card->frame->hide();
    // The request may come from one of the frame's own buttons.
    card->frame->deleteLater();
    delete card;
    emptyHint->setVisible(cards.isEmpty());
    refreshCardNumbers();
}

void CfgTab::removeAllRules()
{
    while (!cards.isEmpty())
        removeRule(cards.size() - 1);
}

void CfgTab::moveRule(int from, int to)
{
    const int count = cards.size();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    RuleCard *card = cards.takeAt(from);
    cards.insert(to, card);
    cardLayout->removeWidget(card->frame);
    cardLayout->insertWidget(to, card->frame);
    refreshCardNumbers();
}

void CfgTab::refreshCardNumbers()
{
    const int count = cards.size();
    for (int i = 0; i < count; ++i) {
        RuleCard *card = cards.at(i);
        card->indexBadge->setText(QString::number(i + 1));
        card->upButton->setEnabled(i > 0);
        card->downButton->setEnabled(i < count - 1);
    }
    if (!countLabel)
        return;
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
    insertRule(cards.size(), RuleRecord());
    if (cards.isEmpty())
        return;
    RuleCard *last = cards.last();
    scrollIntoViewSoon(scrollArea, last->frame, last->srcIdEdit);
}

void CfgTab::onClearAll()
{
    if (cards.isEmpty()) {
        appendLog(QStringLiteral("当前已是空表，没有可清空的规则"));
        return;
    }
    const QMessageBox::StandardButton answer = QMessageBox::question(
            this, QStringLiteral("清空规则"),
            QStringLiteral("确定清空全部 %1 条规则？\n清空后需要重新配置并下载到控制器。")
                    .arg(cards.size()),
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
    const int p = cards.indexOf(card);
    RuleRecord rule;
    if (!cardToRule(*card, rule, p + 1, nullptr)) {
        appendLog(QStringLiteral("本条存在非法输入，无法复制"));
        return;
    }
    insertRule(p + 1, rule);
    if (p + 1 < cards.size())
        scrollIntoViewSoon(scrollArea, cards.at(p + 1)->frame);
}

void CfgTab::onCardUp()
{
    RuleCard *card = cardOfButton(sender());
    if (!card)
        return;
    const int p = cards.indexOf(card);
    if (p > 0) {
        moveRule(p, p - 1);
        scrollIntoViewSoon(scrollArea, card->frame);
    }
}

void CfgTab::onCardDown()
{
    RuleCard *card = cardOfButton(sender());
    if (!card)
        return;
    const int p = cards.indexOf(card);
    if (p < cards.size() - 1) {
        moveRule(p, p + 1);
        scrollIntoViewSoon(scrollArea, card->frame);
    }
}

void CfgTab::onCardDel()
{
    RuleCard *card = cardOfButton(sender());
    if (card)
        removeRule(cards.indexOf(card));
}
