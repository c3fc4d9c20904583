#pragma once

// The one test access to the rules page (CfgTab's friend) for the tests, the
// fuzzers and the benchmarks: its members, its buttons and its log lines.
// Static members take the page; an instance wraps one page for the tests of
// its widgets, with the same names.

#include "common/wheelguard.h"
#include "link/serial.h"
#include "rules/cfgtab.h"
#include "rules/serialconfiglink.h"
#include "configdialogue_probe.h"
#include "rules/rulerecord.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTimer>
#include <QVector>

struct CfgTabProbe
{
    explicit CfgTabProbe(CfgTab &page)
        : page(page)
    {}
    CfgTab &page;

    // ---- The operation state ----------------------------------------------

    static bool busy(const CfgTab &p) { return p.dialogue->busy(); }
    // The channel holds the link's queue; the link's own pause is the one state.
    static bool linkPaused(const CfgTab &p) { return p.link && p.link->isPaused(); }
    static bool serialPaused(const CfgTab &p) { return linkPaused(p); }
    static int pendingCmd(const CfgTab &p) { return ConfigDialogueProbe::onWire(*p.dialogue); }
    static int queued(const CfgTab &p) { return ConfigDialogueProbe::queued(*p.dialogue); }
    static int readPurpose(const CfgTab &p) { return int(p.readPurpose); }
    static int devRuleCount(const CfgTab &p) { return p.dialogue->converter().ruleCount; }
    static int devBank(const CfgTab &p) { return p.dialogue->converter().bank; }
    static quint32 devCfgId(const CfgTab &p) { return p.dialogue->converter().cfgId; }
    static int replyTimerInterval(const CfgTab &p)
    {
        return ConfigDialogueProbe::replyTimerInterval(*p.dialogue);
    }
    static bool draining(const CfgTab &p) { return ConfigDialogueProbe::draining(*p.dialogue); }
    static int quietTimerInterval(const CfgTab &p)
    {
        return ConfigDialogueProbe::quietTimerInterval(*p.dialogue);
    }
    static bool drainBounded(const CfgTab &p)
    {
        return ConfigDialogueProbe::drainBounded(*p.dialogue);
    }
    static int drainBoundInterval(const CfgTab &p)
    {
        return ConfigDialogueProbe::drainBoundInterval(*p.dialogue);
    }
    static int drainBoundRemaining(const CfgTab &p)
    {
        return ConfigDialogueProbe::drainBoundRemaining(*p.dialogue);
    }
    static int quietRemaining(const CfgTab &p)
    {
        return ConfigDialogueProbe::quietRemaining(*p.dialogue);
    }
    static bool replyTimerActive(const CfgTab &p)
    {
        return ConfigDialogueProbe::replyTimerActive(*p.dialogue);
    }
    static QByteArray readBuffer(const CfgTab &p) { return p.dialogue->tableRead(); }
    // The reply time-out running out now, as its timer would.
    static void timeOut(CfgTab &p) { ConfigDialogueProbe::timeOut(*p.dialogue); }
    // The quiet time of a drain running out now, as its timer would.
    static void quietEnds(CfgTab &p) { ConfigDialogueProbe::quietEnds(*p.dialogue); }
    // The state the first request of an operation leaves behind: the link's
    // queue held. Set up beforehand, the operation skips the 30 ms it waits
    // for a frame still being written.
    static void holdLink(CfgTab &p)
    {
        if (p.link)
            p.link->serial()->setPaused(true);
    }
    static void releaseLink(CfgTab &p)
    {
        if (p.link)
            p.link->release();
    }

    // ---- Cards and widgets --------------------------------------------------

    // The rules are the page's list; a card shows one of them while it is in
    // view or near it. card() makes sure the rule has a card, scrolling it
    // into view when it has none; shownCard() only looks. A card kept hidden
    // for the edits it can undo shows none.
    static int cardCount(const CfgTab &p) { return p.rules.size(); }
    static RuleCard *card(CfgTab &p, int index)
    {
        if (RuleCard *shown = shownCard(p, index))
            return shown;
        return p.showRow(index);
    }
    static RuleCard *shownCard(const CfgTab &p, int index)
    {
        RuleCard *card = p.cardShowing(index);
        return card && card->frame->isVisibleTo(p.cardHost) ? card : nullptr;
    }
    // The frames built, in view or waiting hidden to show another rule.
    static int builtCards(const CfgTab &p) { return p.cardPool.size(); }
    // The cards that show a rule, each with the position of its rule.
    static QList<RuleCard *> cardsShowingRules(const CfgTab &p)
    {
        QList<RuleCard *> out;
        for (RuleCard *c : p.cardPool) {
            if (c->row >= 0 && c->frame->isVisibleTo(p.cardHost))
                out << c;
        }
        return out;
    }
    // The page's configuration id, checked against the spin box that shows it.
    static int cfgId(const CfgTab &p) { return p.cfgId == p.cfgIdSpin->value() ? p.cfgId : -1; }
    static void setCfgId(CfgTab &p, int value) { p.cfgIdSpin->setValue(value); }
    // The records of the rules as validation sees them; false at an invalid one.
    static bool records(const CfgTab &p, QVector<RuleRecord> *out)
    {
        out->clear();
        for (int i = 0; i < p.rules.size(); ++i) {
            RuleRecord r;
            if (!ruleFromInput(p.rules.at(i), r, i + 1, nullptr))
                return false;
            out->append(r);
        }
        return true;
    }
    // The page's buttons: the five device buttons in the order they stand,
    // and any button by its text. Every test finds them through these.
    static QList<QPushButton *> deviceButtons(const CfgTab &p)
    {
        return {p.btnRead, p.btnDownload, p.btnVerify, p.btnDevDefault, p.btnApply};
    }
    static QPushButton *button(const CfgTab &p, const QString &text)
    {
        for (QPushButton *b : p.findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    enum Button { Read, Download, Verify, Clear, Reload }; // the device buttons in order
    static QPushButton *button(const CfgTab &p, Button b) { return deviceButtons(p).at(int(b)); }
    static QPlainTextEdit *logView(const CfgTab &p) { return p.logView; }

    // The log pane's lines without their "[hh:mm:ss] " stamp; the start hint
    // has none and is dropped.
    static QStringList logLines(const CfgTab &p)
    {
        QStringList lines;
        for (const QString &line : p.logView->toPlainText().split(QLatin1Char('\n'))) {
            if (line.size() > 11 && line.at(0) == QLatin1Char('[')
                && line.at(9) == QLatin1Char(']'))
                lines << line.mid(11);
        }
        return lines;
    }

    int count() const { return page.rules.size(); }
    // The rules as typed, also to put one in beside the page's own entry.
    QVector<RuleInput> &rules() { return page.rules; }
    RuleCard &card(int i) { return *card(page, i); }
    RuleCard *shownCard(int i) { return shownCard(page, i); }
    WheelGuardSpin *cfgIdSpin() { return page.cfgIdSpin; }
    QLabel *modeBadge() { return page.modeBadge; }
    QLabel *modeHint() { return page.modeHint; }
    QLabel *countLabel() { return page.countLabel; }
    QLabel *emptyHint() { return page.emptyHint; }
    QScrollArea *scrollArea() { return page.scrollArea; }
    QPlainTextEdit *logView() { return page.logView; }
    int stationId() const { return page.stationId; }
    int deviceMode() const { return page.deviceMode; }
    // The converter's active bank as the page keeps it, to set it.
    int &devBankRef() { return ConfigDialogueProbe::converter(*page.dialogue).bank; }
    QList<QPushButton *> deviceButtons() { return deviceButtons(page); }
    QPushButton *button(const QString &text) { return button(page, text); }
    QStringList logLines() { return logLines(page); }
    QString lastLog()
    {
        const QStringList lines = logLines();
        return lines.isEmpty() ? QString() : lines.last();
    }
    RuleRecord record(int i)
    {
        RuleRecord r;
        ruleFromInput(page.rules.at(i), r, i + 1, nullptr);
        return r;
    }
};
