#pragma once

// Test access to the rules page: its members, its log lines, and a page in a
// shown window of its own with a temporary log folder.

#include "../mainwindow/tst_widget_support.h"

#include "rules/cfgtab.h"
#include "common/wheelguard.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

struct CfgTabProbe
{
    explicit CfgTabProbe(CfgTab &page)
        : page(page)
    {}
    CfgTab &page;

    QList<RuleCard *> &cards() { return page.cards; }
    RuleCard &card(int i) { return *page.cards.at(i); }
    WheelGuardSpin *cfgIdSpin() { return page.cfgIdSpin; }
    QLabel *modeBadge() { return page.modeBadge; }
    QLabel *modeHint() { return page.modeHint; }
    QLabel *countLabel() { return page.countLabel; }
    QLabel *emptyHint() { return page.emptyHint; }
    QScrollArea *scrollArea() { return page.scrollArea; }
    QPlainTextEdit *logView() { return page.logView; }
    int stationId() const { return page.stationId; }
    int deviceMode() const { return page.deviceMode; }
    int &devBank() { return page.devBank; }
    QList<QPushButton *> deviceButtons()
    {
        return {page.btnRead, page.btnDownload, page.btnVerify, page.btnDevDefault, page.btnApply};
    }
    // A page button that is not a member, by its text.
    QPushButton *button(const QString &text)
    {
        for (QPushButton *b : page.findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    // The log pane's lines without their "[hh:mm:ss] " stamp (the start hint
    // has none and is dropped).
    QStringList log()
    {
        QStringList lines;
        for (const QString &line : page.logView->toPlainText().split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('[')) && line.size() > 11)
                lines << line.mid(11);
        }
        return lines;
    }
    QString lastLog()
    {
        const QStringList lines = log();
        return lines.isEmpty() ? QString() : lines.last();
    }

    RuleRecord record(int i)
    {
        RuleRecord r;
        page.cardToRule(card(i), r, i + 1, nullptr);
        return r;
    }
};

// One rules page in a shown window, with the log file in a temporary folder.
struct PageFixture
{
    TempWorkspace workspace;
    QWidget window;
    CfgTab *page = nullptr;

    PageFixture()
    {
        auto *column = new QVBoxLayout(&window);
        page = new CfgTab(nullptr, &window);
        column->addWidget(page);
        window.resize(1100, 800);
        window.show();
    }
    CfgTabProbe probe() { return CfgTabProbe(*page); }
};
