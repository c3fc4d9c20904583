#pragma once

// Shared fixture of the main-window tests: a temporary current folder (for
// "can_lin_config.ini") and log folder, the window's widgets by object name,
// connecting through the connection bar, and answering modal boxes.

#include "link/deviceframe.h"
#include "common/logwriter.h"
#include "mainwindow/widget.h"
#include "sim/convertersim.h"
#include "sim/ptypair.h"
#include "../support/testframes.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// Runs a test with its own current folder and log folder; restores both.
class TempWorkspace
{
public:
    TempWorkspace()
    {
        previousDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        LogWriter::instance().setFolder(logFolder());
    }
    ~TempWorkspace()
    {
        QDir::setCurrent(previousDir);
        LogWriter::instance().setFolder(QString());
    }
    TempWorkspace(const TempWorkspace &) = delete;
    TempWorkspace &operator=(const TempWorkspace &) = delete;

    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }
    QString logFolder() const { return dir.path() + QStringLiteral("/log"); }
    QString iniPath() const { return dir.path() + QStringLiteral("/can_lin_config.ini"); }

    // Every log line written so far, without the time stamp: "[LEVEL] message".
    QStringList logLines() const
    {
        QStringList lines;
        QDir logDir(logFolder());
        const QStringList files =
                logDir.entryList({QStringLiteral("Tarnwick_*.log")}, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            QFile file(logDir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
                const int cut = line.indexOf(QStringLiteral("] ["));
                lines << (cut < 0 ? line : line.mid(cut + 2));
            }
        }
        return lines;
    }

private:
    QTemporaryDir dir;
    QString previousDir;
};

template<typename T>
T *widgetNamed(QWidget *window, const char *name)
{
    return window->findChild<T *>(QLatin1String(name));
}

// Answers message boxes from a timer: each box that becomes the active modal
// widget is noted (title and text) and closed with the next answer queued.
class ModalAnswerer : public QObject
{
public:
    explicit ModalAnswerer(QList<QMessageBox::StandardButton> answers = {QMessageBox::Ok})
        : pending(std::move(answers))
    {
        connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        timer.start(20);
    }

    void expect(QMessageBox::StandardButton answer) { pending << answer; }

    QStringList titles;
    QStringList texts;
    QList<QMessageBox::StandardButton> defaults;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == lastBox)
            return;
        lastBox = box;
        titles << box->windowTitle();
        texts << box->text();
        auto *def = box->defaultButton();
        defaults << (def ? box->standardButton(def) : QMessageBox::NoButton);
        const QMessageBox::StandardButton answer =
                pending.isEmpty() ? QMessageBox::Ok : pending.takeFirst();
        QAbstractButton *button = box->button(answer);
        if (!button)
            button = box->escapeButton();
        if (button)
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
        // A box is reused by nothing here; forget it once it is gone.
        connect(box, &QObject::destroyed, this, [this] { lastBox = nullptr; });
        connect(box, &QDialog::finished, this, [this] { lastBox = nullptr; });
    }

    QTimer timer;
    QList<QMessageBox::StandardButton> pending;
    QPointer<QMessageBox> lastBox;
};

// Chooses the port, rate and station in the connection bar and clicks the
// connect button. The port list cannot show a pty, so its path is added.
inline void clickConnect(Widget &w, const QString &port, int baud, int station)
{
    auto *ports = widgetNamed<QComboBox>(&w, "cb_ComList");
    int index = ports->findText(port);
    if (index < 0) {
        ports->addItem(port);
        index = ports->count() - 1;
    }
    ports->setCurrentIndex(index);
    widgetNamed<QComboBox>(&w, "cb_ComBaud")->setCurrentText(QString::number(baud));
    widgetNamed<QSpinBox>(&w, "sb_SlaveId")->setValue(station);
    widgetNamed<QPushButton>(&w, "pb_OpenConnect")->click();
}

inline bool isConnected(Widget &w)
{
    return widgetNamed<QPushButton>(&w, "pb_OpenConnect")->text() == QStringLiteral("断开连接");
}

// Closes the port before the window goes away, so no open link outlives it.
inline void disconnectIfOpen(Widget &w)
{
    if (isConnected(w))
        widgetNamed<QPushButton>(&w, "pb_OpenConnect")->click();
}

inline QString badgeText(Widget &w)
{
    return widgetNamed<QLabel>(&w, "lb_DeviceMode")->text();
}

// Waits until a timer of `intervalMs`, started now, has fired `ticks` times.
// A timer of the same interval started earlier (one that should not be
// running) falls due before it each time, so by then it would have fired as
// often, however slow the machine. Use it before checking that a timer did
// nothing.
inline bool passTicks(int intervalMs, int ticks)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    timer.start(intervalMs);
    return QTest::qWaitFor([&fired, ticks] { return fired >= ticks; }, 60000);
}

// Waits until the program's own timer has fired `ticks` more times: use it
// where the timer runs, to let its turns pass.
inline bool passTicks(QTimer *programTimer, int ticks)
{
    if (!programTimer)
        return false;
    int fired = 0;
    const QMetaObject::Connection counting =
            QObject::connect(programTimer, &QTimer::timeout, [&fired] { ++fired; });
    const bool passed = QTest::qWaitFor([&fired, ticks] { return fired >= ticks; }, 60000);
    QObject::disconnect(counting);
    return passed;
}

// Waits until everything posted to the event loop so far (queued calls,
// zero-time single shots) has run.
inline bool passPostedEvents()
{
    bool ran = false;
    QMetaObject::invokeMethod(
            qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&ran] { return ran; }, 10000);
}

// The window offscreen in a temporary workspace, with the converter simulator
// on the far end of a pty pair.
struct WindowOnPty
{
    std::unique_ptr<TempWorkspace> workspace;
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<ConverterSim> sim;
    std::unique_ptr<Widget> window;

    // Returns false (with the reason in `error`) when the pty or the simulator fails.
    bool setUp(QString *error)
    {
        workspace.reset(new TempWorkspace);
        if (!workspace->isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        pty.reset(new PtyPair);
        if (!pty->start()) {
            *error = pty->errorString();
            return false;
        }
        sim.reset(new ConverterSim);
        if (!sim->open(pty->simPath())) {
            *error = sim->errorString();
            return false;
        }
        window.reset(new Widget);
        return true;
    }

    void tearDown()
    {
        if (window)
            disconnectIfOpen(*window);
        window.reset();
        sim.reset();
        pty.reset();
        workspace.reset();
    }
};

// Answers the next file dialogs with the given paths in turn (an empty path
// cancels), noting each dialog's caption, filters and preset file name.
class FileDialogAnswerer : public QObject
{
public:
    explicit FileDialogAnswerer(QStringList paths)
        : paths(std::move(paths))
    {
        QObject::connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start(20);
    }
    QStringList captions;
    QStringList presets;
    QList<QStringList> filters;

    int dialogs() const { return captions.size(); }

private:
    void poll()
    {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg || dlg == last)
            return;
        last = dlg;
        captions << dlg->windowTitle();
        filters << dlg->nameFilters();
        auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        presets << (edit ? edit->text() : QString());
        const QString path = paths.isEmpty() ? QString() : paths.takeFirst();
        if (path.isEmpty() || !edit) {
            QMetaObject::invokeMethod(dlg, "reject", Qt::QueuedConnection);
            return;
        }
        edit->setText(path);
        QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
    }
    QStringList paths;
    QTimer timer;
    QPointer<QFileDialog> last;
};
