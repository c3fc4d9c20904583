/*
 * Keeps a rule card and the rule list in step as the user edits. Each edit copies the card's input
 * into the list, marks the ID fields valid or not, and rewrites the summary line with its style
 * and tool tip. Captions, tool tips and the position badge's colour follow the rule type, and a
 * type change also redoes the flag, reply-zone and badge state and re-places the cards.
 */
#include "rules/cfgtab.h"

#include "common/pagestyles.h"
#include "common/wheelguard.h"
#include "rules/cardsummary.h"
#include "rules/cardwidgets.h"

#include <QLabel>
#include <QLineEdit>

namespace {

const char kSummaryErrorStyle[] = "color:#B71C1C;font-size:12px;";
const char kBadgeTail[] = "color:#FFFFFF;border-radius:11px;font-weight:bold;font-size:12px;";

// A mask field counts as valid when it is empty.
bool maskReads(const QLineEdit *edit)
{
    // Only whether parseHexId passes is used; no value is read back.
    return edit->text().trimmed().isEmpty() || parseHexId(edit->text(), nullptr);
}

// The position badge's colour and the ID fields' captions and tool tips by type.
void showTypeCaptions(RuleCard &card, int type)
{
    // LinToCan is the only type with a LIN source. The two CAN-to-LIN types each get their own
    // badge background, and any other type shares a third.
    const bool linSource = type == RuleLinToCan;
    const char *badge = type == RuleCanToLin ? "background:#1565C0;"
            : type == RuleCanToLinRead       ? "background:#7B1FA2;"
                                             : "background:#EF6C00;";
    restyle(card.indexBadge, QLatin1String(badge) + QLatin1String(kBadgeTail));
    card.srcCaption->setText(linSource ? QStringLiteral("LIN 从机 ID")
                                       : QStringLiteral("源 CAN ID"));
    card.srcIdEdit->setToolTip(
            linSource ? QStringLiteral("要监听的 LIN 从机 ID（0~63）")
                      : QStringLiteral(
                              "CAN 源 ID（十六进制）。掩码留 0 时只有这个 ID 完全一致才触发"));
    card.dstCaption->setText(linSource ? QStringLiteral("目标 CAN ID")
                                       : QStringLiteral("目标 LIN ID"));
    card.dstIdEdit->setToolTip(
            linSource ? QStringLiteral(
                    "LIN 报文转发到的 CAN ID；勾选「回传帧用 29 位扩展帧」则按扩展帧发送")
                      : QStringLiteral("LIN 从机 ID（0~63）"));
}

} // namespace

void CfgTab::onCardEdited()
{
    QObject *from = sender();
    // Nothing changes for an edit made while fillingCard is set, or for a signal from a widget
    // that cardOfEditor maps to no card.
    RuleCard *card = fillingCard ? nullptr : cardOfEditor(from);
    if (!card)
        return;
    // The list keeps the rule as typed; the card only shows it.
    rules[card->row] = cardInput(*card);
    highlightIdFields(*card);
    // Only a type change alters the flags, the reply zone and the badges, and with them the card's
    // height.
    if (from == card->typeCombo) {
        applyFlagApplicability(*card);
        updateReplyZone(*card);
        updateModeBadges(*card);
        // the reply zone changes the card's height
        placeCards();
    }
    updateCardSummary(*card);
}

void CfgTab::highlightIdFields(RuleCard &card)
{
    const auto styleFor = [](bool ok) {
        return QLatin1String(ok ? kIdEditStyle : kIdEditErrorStyle);
    };
    restyle(card.srcIdEdit, styleFor(parseHexId(card.srcIdEdit->text(), nullptr)));
    restyle(card.srcMaskEdit, styleFor(maskReads(card.srcMaskEdit)));
    restyle(card.dstIdEdit, styleFor(parseHexId(card.dstIdEdit->text(), nullptr)));
}

void CfgTab::updateCardSummary(RuleCard &card)
{
    const RuleInput input = cardInput(card);
    showTypeCaptions(card, input.type);
    const CardSummary summary = cardSummary(input);
    card.summary->setText(summary.text);
    restyle(card.summary, QLatin1String(summary.error ? kSummaryErrorStyle : kSummaryStyle));
    card.summary->setToolTip(summary.toolTip);
}
