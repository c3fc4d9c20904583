#include "window_harness.h"

#include "mainwindow/logwriter.h"
#include "mainwindow/widget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <cstdlib>

namespace {

int answered = 0;

void silent(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Fatal messages still end the process; everything else is noise here.
    if (type == QtFatalMsg) {
        fprintf(stderr, "qFatal: %s\n", qPrintable(message));
        std::abort();
    }
}

// Answers every modal box that a handler opens with its escape choice: a box
// waits for a user the fuzzer does not have.
void answerModal()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    ++answered;
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

struct Harness
{
    Harness()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!qEnvironmentVariableIsSet("TARNWICK_FUZZ_VERBOSE"))
            qInstallMessageHandler(silent);
        static int argc = 1;
        static char name[] = "tarnwick_fuzz";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        app->setQuitOnLastWindowClosed(false);

        // In memory where there is such a folder: the settings file is synced
        // to disk on every save.
        const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                ? QStringLiteral("/dev/shm")
                : QDir::tempPath();
        folder = new QTemporaryDir(base + QStringLiteral("/tarnwick_fuzz_XXXXXX"));
        if (!folder->isValid() || !QDir::setCurrent(folder->path())) {
            fprintf(stderr, "no temporary folder\n");
            std::abort();
        }
        LogWriter::instance().setFolder(folder->path() + QStringLiteral("/log"));

        // Fires inside every nested event loop that a modal box runs.
        modalGuard = new QTimer;
        modalGuard->setInterval(0);
        QObject::connect(modalGuard, &QTimer::timeout, &answerModal);
        modalGuard->start();

        // Never shown: painting would cost more than the handlers it serves.
        widget = new Widget;
        QApplication::processEvents();
    }
    // The window, the application and the folder live until the process ends;
    // the folder is removed on a normal exit.
    ~Harness() { delete folder; }

    QApplication *app = nullptr;
    QTemporaryDir *folder = nullptr;
    QTimer *modalGuard = nullptr;
    Widget *widget = nullptr;
};

Harness &harness()
{
    static Harness h;
    return h;
}

void clearTableWhenLong(Widget &w, const char *view, const char *clearButton)
{
    auto *table = w.findChild<QTableView *>(QLatin1String(view));
    if (!table || !table->model() || table->model()->rowCount() < 500)
        return;
    if (auto *button = w.findChild<QPushButton *>(QLatin1String(clearButton)))
        button->click();
}

} // namespace

namespace fuzzwindow {

Widget &window()
{
    return *harness().widget;
}

QString workFolder()
{
    return harness().folder->path();
}

void settle()
{
    harness();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    answerModal();
}

void trimGrowth()
{
    Widget &w = window();
    if (auto *log = w.findChild<QTextEdit *>(QStringLiteral("te_OTADebug"))) {
        if (log->document()->blockCount() > 200)
            log->clear();
    }
    clearTableWhenLong(w, "canDataView", "pb_ClearCanTab");
    clearTableWhenLong(w, "linTabView", "pb_ClearLinList");
}

int modalBoxesAnswered()
{
    return answered;
}

} // namespace fuzzwindow
