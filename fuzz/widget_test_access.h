#pragma once

// The private members that the fuzzers reach: the main window's through the
// tests' WidgetTestAccess, and the rules page's operation state.

#include "../tests/support/widget_test_access.h"
#include "link/serial.h"
#include "mainwindow/widget.h"
#include "rules/cfgtab.h"
#include "common/wheelguard.h"

#include <QPlainTextEdit>
#include <QPushButton>

struct CfgTabProbe
{
    enum Button { Read, Download, Verify };

    static bool busy(const CfgTab &p) { return p.busy; }
    static int pendingCmd(const CfgTab &p) { return p.pendingCmd; }
    static int queued(const CfgTab &p) { return p.requests.size(); }
    static int readPurpose(const CfgTab &p) { return int(p.readPurpose); }
    static int cardCount(const CfgTab &p) { return p.cards.size(); }
    static int cfgId(const CfgTab &p) { return p.cfgIdSpin->value(); }
    static void setCfgId(CfgTab &p, int value) { p.cfgIdSpin->setValue(value); }
    static QPushButton *button(const CfgTab &p, Button b)
    {
        return b == Read ? p.btnRead : b == Download ? p.btnDownload : p.btnVerify;
    }
    static QPlainTextEdit *log(const CfgTab &p) { return p.logView; }
    // The state the first request of an operation leaves behind: the link's
    // queue held by this page. Set up beforehand, the operation skips the
    // 30 ms it waits for a frame still being written.
    static void holdLink(CfgTab &p)
    {
        if (!p.serial)
            return;
        p.serial->setPaused(true);
        p.serialPaused = true;
    }
};
