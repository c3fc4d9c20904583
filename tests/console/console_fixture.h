#pragma once

// Fixture of the bus-console end-to-end tests: the window offscreen in a
// temporary workspace, the converter simulator with its LIN bus on the far
// end of a pty pair, and helpers for the traffic tables. The save dialog is
// answered with the window fixture's FileDialogAnswerer.

#include "../mainwindow/tst_widget_support.h"

#include "sim/convertersim.h"
#include "sim/linslave.h"
#include "sim/ptypair.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include <cstring>

struct ConsoleFixture : WindowOnPty
{
    std::unique_ptr<LinSlaveSim> bus;

    bool setUp(QString *error)
    {
        if (!WindowOnPty::setUp(error))
            return false;
        bus.reset(new LinSlaveSim(sim.get()));
        window->show();
        return true;
    }

    void tearDown()
    {
        bus.reset(); // before the simulator it hooks into
        WindowOnPty::tearDown();
    }

    void connect(int station = 1) { clickConnect(*window, pty->appPath(), 115200, station); }

    template<typename T>
    T *w(const char *name)
    {
        return widgetNamed<T>(window.get(), name);
    }

    QTableView *table(const char *name) { return w<QTableView>(name); }

    // Waits (up to 10 s) until the simulator has received `polls` more report
    // polls, answered or not.
    bool passPolls(int polls)
    {
        const int target = sim->receivedWith(0x41).size() + polls;
        QElapsedTimer clock;
        clock.start();
        while (sim->receivedWith(0x41).size() < target && clock.elapsed() < 10000)
            QTest::qWait(10);
        return sim->receivedWith(0x41).size() >= target;
    }
};

inline QStringList rowTexts(QTableView *view, int row)
{
    QStringList out;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        out << view->model()->index(row, c).data().toString();
    return out;
}

template<typename T>
QByteArray recordBytes(const T &r)
{
    return QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
}
