#pragma once

// The main window's private steps and members that the tests, benchmarks and
// fuzzers reach (Widget names this class its friend): the settings load and
// save, the serial link, the rules page and the firmware transfer with its
// reply timer.

#include "mainwindow/widget.h"

class WidgetTestAccess
{
public:
    static void loadSettings(Widget &w) { w.loadSettings(); }
    static void saveSettings(Widget &w) { w.saveSettings(); }
    static Serial *serial(Widget &w) { return w.serial; }
    static CfgTab *cfgTab(Widget &w) { return w.cfgTab; }
    // Its reply time-outs, and what it holds.
    static FirmwareTransfer &firmware(Widget &w) { return w.fwTransfer; }
    static bool holdsFirmwareImage(Widget &w) { return w.fwTransfer.holdsImage(); }
    static void releaseFirmwareImage(Widget &w) { w.fwTransfer.release(); }
    // The awaited step's reply timer (made with the first firmware packet),
    // and what it runs when it fires.
    static QTimer *firmwareReplyTimer(Widget &w) { return w.fwReplyTimer; }
    static void firmwareReplyTimedOut(Widget &w) { w.onFirmwareReplyTimeout(); }
};
