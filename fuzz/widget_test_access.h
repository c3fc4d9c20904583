#pragma once

// The main window's private steps that the fuzzers run on their own.

#include "mainwindow/widget.h"

class WidgetTestAccess
{
public:
    static void loadSettings(Widget &w) { w.loadSettings(); }
    static void saveSettings(Widget &w) { w.saveSettings(); }
    static Serial *serial(Widget &w) { return w.serial; }
};
