// Renders the main window offscreen and writes one PNG per tab and sub-tab
// into the folder given on the command line, so the look can be checked by eye.
//
//   shoot_tabs <folder>
//
// The window runs with a temporary current folder (no settings file is read
// or written) and logs into that temporary folder.

#include "app/stylesheet.h"
#include "common/logwriter.h"
#include "mainwindow/widget.h"
#include "rules/cfgtab.h"
#include "support/samplerules.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Outside the event loop deferred deletions (the firmware page's old group
// box) wait until they are sent explicitly.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

bool save(QWidget *w, const QDir &dir, const QString &name)
{
    settle();
    const QString path = dir.filePath(name + ".png");
    if (!w->grab().save(path)) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << path << "\n";
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);

    if (argc != 2) {
        QTextStream(stderr) << "usage: shoot_tabs <folder>\n";
        return 2;
    }
    QDir out(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    if (!out.mkpath(".")) {
        QTextStream(stderr) << "cannot create " << out.path() << "\n";
        return 1;
    }

    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    QDir::setCurrent(scratch.path());
    LogWriter::instance().setFolder(scratch.filePath("log"));

    Q_INIT_RESOURCE(resources);
    app.setStyleSheet(appStyleSheet());

    Widget w;
    w.setWindowIcon(QIcon(":/pic/pic/icon4.png"));
    w.show();

    auto *main = w.findChild<QTabWidget *>("tw_Config");
    auto *bus = w.findChild<QTabWidget *>("tw_RecvSend");
    if (!main || !bus)
        return 1;

    bool ok = true;
    ok &= save(&w, out, "00_start");
    const QStringList names = {"1_bus", "2_rules", "3_params", "4_firmware", "5_about"};
    for (int i = 0; i < main->count() && i < names.size(); ++i) {
        main->setCurrentIndex(i);
        if (i == 0) {
            for (int s = 0; s < bus->count(); ++s) {
                bus->setCurrentIndex(s);
                ok &= save(&w, out, QString("%1_%2").arg(names.at(i), s == 0 ? "can" : "lin"));
            }
        } else {
            ok &= save(&w, out, names.at(i));
        }
    }

    // the rules page again with one card of each rule type, then all of its
    // card list without scrolling
    if (auto *rules = w.findChild<CfgTab *>()) {
        main->setCurrentIndex(1);
        for (const RuleRecord &rule : oneRuleOfEachType())
            rules->insertRule(-1, rule);
        ok &= save(&w, out, "2_rules_3cards");
        // The page builds cards only for the rules in view: the window grows
        // until the whole list is.
        for (auto *scroll : rules->findChildren<QScrollArea *>()) {
            if (QWidget *host = scroll->widget()) {
                const QSize shown = w.size();
                w.resize(shown.width(),
                         shown.height() + host->sizeHint().height() - scroll->viewport()->height());
                settle();
                ok &= save(host, out, "2_rules_3cards_full");
                w.resize(shown);
                settle();
            }
        }
    }

    // the whole About content at the window's width, without scrolling
    if (auto *scroll = w.findChild<QScrollArea *>()) {
        if (QWidget *page = scroll->widget()) {
            page->resize(scroll->viewport()->width(), page->sizeHint().height());
            ok &= save(page, out, "5_about_full");
        }
    }
    return ok ? 0 : 1;
}
