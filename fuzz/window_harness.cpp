#include "window_harness.h"

#include "widget_test_access.h"

#include "common/logwriter.h"
#include "link/serial.h"
#include "mainwindow/widget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <cstdlib>
#include <sanitizer/lsan_interface.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

int answered = 0;
bool leakChecks = true;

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

        // The converter's end of the line: kept open for the whole run, never
        // answering; what the program writes is drained and dropped.
        char ptyName[256] = {};
        if (openpty(&ptyMaster, &ptySlave, ptyName, nullptr, nullptr) != 0) {
            fprintf(stderr, "no pseudo terminal\n");
            std::abort();
        }
        fcntl(ptyMaster, F_SETFL, fcntl(ptyMaster, F_GETFL) | O_NONBLOCK);
        portName = QString::fromLocal8Bit(ptyName);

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
    int ptyMaster = -1;
    int ptySlave = -1;
    QString portName;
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

void drain()
{
    char sink[4096];
    while (read(harness().ptyMaster, sink, sizeof sink) > 0) {}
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

    // A leak check now and then while everything is alive: a check after
    // each input costs more than the input, and the one at exit would also
    // see what the toolkit's teardown lets go of.
    static const unsigned every = [] {
        const int n = qEnvironmentVariableIntValue("TARNWICK_FUZZ_LEAK_CHECK_EVERY");
        return n > 0 ? unsigned(n) : 20000u;
    }();
    static unsigned inputs = 0;
    if (leakChecks && ++inputs % every == 0 && __lsan_do_recoverable_leak_check() != 0) {
        fprintf(stderr, "memory leaked during the last %u inputs\n", every);
        std::abort();
    }
}

void trimGrowth()
{
    Widget &w = window();
    static QTextEdit *rawLog = w.findChild<QTextEdit *>(QStringLiteral("te_OTADebug"));
    if (rawLog && rawLog->document()->blockCount() > 200)
        rawLog->clear();
    // The pages' log panes.
    static const QList<QPlainTextEdit *> pageLogs = w.findChildren<QPlainTextEdit *>();
    for (QPlainTextEdit *pageLog : pageLogs) {
        if (pageLog->document()->blockCount() > 200)
            pageLog->clear();
    }
    // Packets queued while nothing drains the queue (the port closed).
    Serial *serial = WidgetTestAccess::serial(w);
    if (serial && serial->queuedItems().size() > 256)
        serial->clearQueue();
    clearTableWhenLong(w, "canDataView", "pb_ClearCanTab");
    clearTableWhenLong(w, "linTabView", "pb_ClearLinList");
}

bool portOpen()
{
    Serial *serial = WidgetTestAccess::serial(window());
    return serial && serial->isOpen();
}

void setPortOpen(bool open)
{
    if (portOpen() == open)
        return;
    Widget &w = window();
    if (open) {
        auto *ports = w.findChild<QComboBox *>(QStringLiteral("cb_ComList"));
        if (ports->findText(harness().portName) < 0)
            ports->addItem(harness().portName);
        ports->setCurrentIndex(ports->findText(harness().portName));
        w.findChild<QComboBox *>(QStringLiteral("cb_ComBaud"))
                ->setCurrentText(QStringLiteral("115200"));
        w.findChild<QSpinBox *>(QStringLiteral("sb_SlaveId"))->setValue(1);
    }
    w.findChild<QPushButton *>(QStringLiteral("pb_OpenConnect"))->click();
    if (portOpen() != open) {
        fprintf(stderr, "the connection bar did not %s the port\n", open ? "open" : "close");
        std::abort();
    }
    drain();
}

void chunkHandled()
{
    if (Serial *serial = WidgetTestAccess::serial(window()))
        serial->slot_of_timer_send();
    drain();
}

QString firmwareImagePath()
{
    static QString path;
    if (path.isEmpty()) {
        path = workFolder() + QStringLiteral("/firmware.bin");
        QByteArray image(3 * 256 + 100, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7 + 3);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size()) {
            fprintf(stderr, "cannot write the firmware image\n");
            std::abort();
        }
    }
    return path;
}

void skipLeakChecks()
{
    leakChecks = false;
}

int modalBoxesAnswered()
{
    return answered;
}

} // namespace fuzzwindow
