// The settings file read at start-up: the input is written as
// "can_lin_config.ini" into a fresh current folder and the window loads it.
// What the window then shows is saved and loaded again, and must come back
// unchanged: a saved file restores the inputs it was saved from.

#include "widget_test_access.h"
#include "window_harness.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

const char kSettingsFile[] = "can_lin_config.ini";

// The inputs the settings file holds.
struct Inputs
{
    explicit Inputs(Widget &w)
    {
        static const char *const suffix[] = {"", "_2", "_3", "_4", "_5"};
        for (const char *name : {"cb_CanFrameFormat", "cb_CanFrameType"})
            combos << w.findChild<QComboBox *>(QLatin1String(name));
        for (const char *name : {"le_CanId", "le_CanData"})
            edits << w.findChild<QLineEdit *>(QLatin1String(name));
        for (const char *row : suffix) {
            for (const char *name : {"cb_LinMode", "cb_LinId", "cb_LinCrc"})
                combos << w.findChild<QComboBox *>(QLatin1String(name) + QLatin1String(row));
            edits << w.findChild<QLineEdit *>(QLatin1String("le_LinData") + QLatin1String(row));
        }
        for (QObject *o : combos)
            check(o);
        for (QObject *o : edits)
            check(o);
    }

    static void check(QObject *o)
    {
        if (!o) {
            fprintf(stderr, "an input of the settings file is missing from the window\n");
            std::abort();
        }
    }

    // As text, in a fixed order.
    QStringList state() const
    {
        QStringList s;
        for (const QComboBox *box : combos)
            s << QString::number(box->currentIndex());
        for (const QLineEdit *edit : edits)
            s << edit->text();
        return s;
    }

    QList<QComboBox *> combos;
    QList<QLineEdit *> edits;
};

// A folder of its own for each file: the settings reader caches files by
// path and would not always notice a rewrite within the same millisecond.
QString freshFolder()
{
    static quint64 serial = 0;
    QString path = fuzzwindow::workFolder() + QStringLiteral("/ini_%1").arg(++serial);
    QDir().mkpath(path);
    return path;
}

template<typename Step>
void inFolder(const QString &folder, Step step)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    step();
    QDir::setCurrent(previous);
}

} // namespace

// The window is built before the first input, so that what the toolkit
// allocates once for good is not taken for a leak of that input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzwindow::window();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    Widget &w = fuzzwindow::window();
    static const Inputs inputs(w);

    const QString first = freshFolder();
    {
        QFile file(first + QLatin1Char('/') + QLatin1String(kSettingsFile));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
            fprintf(stderr, "cannot write the settings file\n");
            std::abort();
        }
    }
    inFolder(first, [&w] { WidgetTestAccess::loadSettings(w); });
    const QStringList loaded = inputs.state();

    const QString second = freshFolder();
    inFolder(second, [&w] {
        WidgetTestAccess::saveSettings(w);
        WidgetTestAccess::loadSettings(w);
    });
    const QStringList reloaded = inputs.state();
    if (loaded != reloaded) {
        fprintf(stderr, "saved settings came back changed:\n  %s\n  %s\n",
                qPrintable(loaded.join(QLatin1Char('|'))),
                qPrintable(reloaded.join(QLatin1Char('|'))));
        std::abort();
    }

    QDir(first).removeRecursively();
    QDir(second).removeRecursively();
    fuzzwindow::settle();
    return 0;
}
