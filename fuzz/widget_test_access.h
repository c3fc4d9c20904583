#pragma once

// The private members that the fuzzers reach: the main window's through the
// tests' WidgetTestAccess, and the rules page's through the tests' CfgTabProbe.

#include "../tests/support/cfgtab_probe.h"
#include "../tests/support/widget_test_access.h"
#include "link/serial.h"
#include "mainwindow/widget.h"
#include "rules/cfgtab.h"
#include "common/wheelguard.h"
