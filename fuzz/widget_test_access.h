#pragma once

// The private steps and members that the fuzzers reach: the main window's
// settings load and save, its serial link, rules page and firmware transfer;
// the rules page's through the tests' CfgTabProbe.

#include "link/serial.h"
#include "mainwindow/widget.h"
#include "rules/cfgtab.h"
#include "common/wheelguard.h"
#include "support/cfgtab_probe.h"

class WidgetTestAccess
{
public:
    static void loadSettings(Widget &w) { w.loadSettings(); }
    static void saveSettings(Widget &w) { w.saveSettings(); }
    static Serial *serial(Widget &w) { return w.serial; }
    static CfgTab *cfgTab(Widget &w) { return w.cfgTab; }
    static bool holdsFirmwareImage(Widget &w) { return w.fwTransfer.holdsImage(); }
    static void releaseFirmwareImage(Widget &w) { w.fwTransfer.release(); }
};
