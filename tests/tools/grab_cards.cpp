// Grabs representative rule cards offscreen under the application style
// sheet: each rule type under each device mode, a card with greyed flag boxes,
// an invalid field, a read rule without reply ID, and cards far down a full
// list. Writes one PNG a card into a folder, or compares the cards pixel for
// pixel with the PNGs an earlier run wrote there:
//
//   grab_cards <folder>            write the grabs
//   grab_cards --compare <folder>  compare; exits 1 at the first difference
//
// Keep the folder temporary: grabs depend on the fonts of the machine.

#include "app/stylesheet.h"
#include "rules/cfgtab.h"
#include "support/cfgtab_probe.h"
#include "support/samplerules.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

QList<RuleRecord> sampleRules()
{
    QList<RuleRecord> rules = oneRuleOfEachType();
    RuleRecord greyed;
    greyed.flags = 0xFF;
    RuleRecord invalid; // its fields are typed over below
    RuleRecord noReply;
    noReply.type = RuleCanToLinRead;
    rules << greyed << invalid << noReply;
    return rules;
}

class Grabber
{
public:
    Grabber(const QDir &dir, bool compare)
        : dir(dir)
        , compare(compare)
    {}

    bool shoot(CfgTab &page, int index, const QString &name)
    {
        QFrame *frame = CfgTabProbe::card(page, index)->frame;
        settle();
        const QImage image = frame->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QString path = dir.filePath(name + QStringLiteral(".png"));
        QTextStream out(stdout);
        if (!compare) {
            if (!image.save(path)) {
                QTextStream(stderr) << "cannot write " << path << "\n";
                return false;
            }
            out << path << " " << frame->width() << "x" << frame->height() << " (hint "
                << frame->sizeHint().height() << ", minimum " << frame->minimumSizeHint().height()
                << ")\n";
            return true;
        }
        const QImage before = QImage(path).convertToFormat(QImage::Format_ARGB32);
        if (before.isNull()) {
            QTextStream(stderr) << "cannot read " << path << "\n";
            return false;
        }
        if (before.size() != image.size()) {
            out << name << ": size " << image.width() << "x" << image.height() << ", was "
                << before.width() << "x" << before.height() << "\n";
            image.save(dir.filePath(name + QStringLiteral(".now.png")));
            return false;
        }
        int differing = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                differing += image.pixel(x, y) != before.pixel(x, y);
        }
        out << name << ": " << (differing ? QString::number(differing) : QStringLiteral("same"))
            << (differing ? " pixels differ\n" : "\n");
        if (differing)
            image.save(dir.filePath(name + QStringLiteral(".now.png")));
        return differing == 0;
    }

private:
    QDir dir;
    bool compare;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool compare = args.size() == 2 && args.at(0) == QStringLiteral("--compare");
    if (args.size() != 1 && !compare) {
        QTextStream(stderr) << "usage: grab_cards [--compare] <folder>\n";
        return 2;
    }
    QDir dir(QFileInfo(args.last()).absoluteFilePath());
    if (!dir.mkpath(QStringLiteral("."))) {
        QTextStream(stderr) << "cannot create " << dir.path() << "\n";
        return 1;
    }
    app.setStyleSheet(appStyleSheet());

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *page = new CfgTab(nullptr, &window);
    column->addWidget(page);
    window.resize(1100, 800);
    window.show();
    settle();

    const QList<RuleRecord> rules = sampleRules();
    for (const RuleRecord &rule : rules)
        page->insertRule(-1, rule);
    settle();
    CfgTabProbe::card(*page, 4)->srcIdEdit->setText(QStringLiteral("zz"));
    CfgTabProbe::card(*page, 4)->srcMaskEdit->setText(QStringLiteral("0x7g"));
    CfgTabProbe::card(*page, 5)->respIdEdit->setText(QString());

    Grabber grabber(dir, compare);
    bool ok = true;
    const QStringList names = {"write", "read", "report", "greyed", "invalid", "noreply"};
    for (int mode : {-1, 1, 0}) {
        page->setDeviceMode(mode);
        const QString modeName = mode == 1 ? "master" : mode == 0 ? "slave" : "unknown";
        for (int i = 0; i < names.size(); ++i)
            ok &= grabber.shoot(*page, i,
                                QStringLiteral("%1_%2_%3").arg(i).arg(names.at(i), modeName));
    }

    // a full list, far down it: the numbers and the last card's buttons
    while (CfgTabProbe::cardCount(*page) < kMaxRules)
        page->insertRule(-1, rules.at(CfgTabProbe::cardCount(*page) % 3));
    settle();
    ok &= grabber.shoot(*page, 150, QStringLiteral("150_full"));
    ok &= grabber.shoot(*page, 199, QStringLiteral("199_full_last"));
    ok &= grabber.shoot(*page, 1, QStringLiteral("1_full_read"));
    return ok ? 0 : 1;
}
