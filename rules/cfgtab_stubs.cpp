/*
 * Gives CfgTab's card, list and image members bodies that change nothing: conversions and image
 * builds report failure, card builds and lookups return null, and list edits and handlers return
 * at once.
 */
#include "rules/cfgtab.h"

bool CfgTab::cardToRule(const RuleCard &, RuleRecord &, int, QString *) const
{
    return false;
}
QByteArray CfgTab::buildImage(bool *ok, QString *) const
{
    // With ok false, imageForOperation logs the check failure, so onDownload and onVerify stop
    // before any request is queued.
    if (ok)
        *ok = false;
    return {};
}
void CfgTab::parseImage(const QByteArray &) {}
RuleCard *CfgTab::buildCard()
{
    return nullptr;
}
void CfgTab::fillCard(RuleCard &, const RuleRecord &) {}
// Reads the card's legacyFlags as they are.
int CfgTab::cardFlags(const RuleCard &card) const
{
    return card.legacyFlags;
}
void CfgTab::applyFlagApplicability(RuleCard &) {}
void CfgTab::updateReplyZone(RuleCard &) {}
void CfgTab::updateModeBadges(RuleCard &) {}
RuleCard *CfgTab::cardOfEditor(QObject *) const
{
    return nullptr;
}
RuleCard *CfgTab::cardOfButton(QObject *) const
{
    return nullptr;
}
void CfgTab::updateCardSummary(RuleCard &) {}
void CfgTab::insertRule(int, const RuleRecord &) {}
void CfgTab::removeRule(int) {}
void CfgTab::removeAllRules() {}
void CfgTab::moveRule(int, int) {}
void CfgTab::refreshCardNumbers() {}
void CfgTab::onAddRule() {}
void CfgTab::onClearAll() {}
void CfgTab::onImportJson() {}
void CfgTab::onExportJson() {}
void CfgTab::onCardEdited() {}
void CfgTab::onCardCopy() {}
void CfgTab::onCardUp() {}
void CfgTab::onCardDown() {}
void CfgTab::onCardDel() {}
