#pragma once

// A rules page in a shown window of its own with a temporary log folder, and
// the test access to it.

#include "../mainwindow/tst_widget_support.h"

#include "support/cfgtab_probe.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QVBoxLayout>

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
