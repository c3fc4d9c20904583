// The parameters page on its own, without a window or a link.

#include <QtTest>

#include "common/logwriter.h"
#include "params/paratab.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace {

// Finds a page widget by object name; qFatal stops the whole run when a name is missing, instead
// of a null dereference later.
template<typename T>
T *part(ParaTab &page, const char *name)
{
    T *w = page.findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no %s on the page", name);
    return w;
}

QString summary(ParaTab &page)
{
    return part<QLabel>(page, "summaryLabel")->text();
}

// The page's log lines after the hint, without their time stamps.
QStringList pageLines(ParaTab &page)
{
    // A stamp "[hh:mm:ss] " is 11 characters, so mid(11) leaves the text; the unstamped start hint
    // is left out.
    QStringList lines = part<QPlainTextEdit>(page, "logView")->toPlainText().split('\n');
    QStringList out;
    for (const QString &line : lines) {
        if (QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "))
                    .match(line)
                    .hasMatch())
            out << line.mid(11);
    }
    return out;
}

} // namespace

class TestParaTab : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void startState();
    void linkState();
    void setStationIdTakesOnly1To247_data();
    void setStationIdTakesOnly1To247();
    void handEditsRefreshTheSummary();
    void valuesGivesItemData();
    void showValuesKeepsTheListsFree();
    void showValuesIgnoresWhatNoItemCanHold();
    void wheelChangesNothing();

private:
    // The page logs through the LogWriter singleton; this folder keeps the test's log files out of
    // any real log folder.
    QTemporaryDir logDir;
};

void TestParaTab::initTestCase()
{
    QVERIFY(logDir.isValid());
    LogWriter::instance().setFolder(logDir.path());
}

void TestParaTab::cleanupTestCase()
{
    // The folder is cleared before logDir deletes the directory.
    LogWriter::instance().setFolder(QString());
}

void TestParaTab::startState()
{
    ParaTab page;
    // The page starts at station 1, CAN 0 and LIN index 3, which is 19200 in the list checked by
    // the values tests.
    QCOMPARE(summary(page), QStringLiteral("站号 1 · CAN 由拨码开关决定 · LIN 19200 bps"));
    QCOMPARE(part<QLabel>(page, "linkLabel")->text(), QStringLiteral("串口未连接"));
    QVERIFY(!part<QPushButton>(page, "btnRead")->isEnabled());
    QVERIFY(!part<QPushButton>(page, "btnWrite")->isEnabled());
    auto *spin = part<QSpinBox>(page, "stationSpin");
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(spin->maximum(), 247);
    QCOMPARE(part<QComboBox>(page, "canBaudCombo")->count(), 9);
    QCOMPARE(part<QComboBox>(page, "linBaudCombo")->currentIndex(), 3);
    QVERIFY(part<QPlainTextEdit>(page, "logView")
                    ->toPlainText()
                    .startsWith(QStringLiteral("提示：先「从设备读取」确认设备当前参数")));
    QVERIFY(pageLines(page).isEmpty());
}

void TestParaTab::linkState()
{
    ParaTab page;
    page.setConnected(true);
    QCOMPARE(part<QLabel>(page, "linkLabel")->text(), QStringLiteral("串口已连接"));
    // The link colour is checked through the style sheet text, green when connected and red when
    // not.
    QVERIFY(part<QLabel>(page, "linkLabel")->styleSheet().contains(QLatin1String("#1B7F3B")));
    QVERIFY(part<QPushButton>(page, "btnRead")->isEnabled());
    QVERIFY(part<QPushButton>(page, "btnWrite")->isEnabled());
    page.setConnected(false);
    QCOMPARE(part<QLabel>(page, "linkLabel")->text(), QStringLiteral("串口未连接"));
    QVERIFY(part<QLabel>(page, "linkLabel")->styleSheet().contains(QLatin1String("#B02323")));
    QVERIFY(!part<QPushButton>(page, "btnWrite")->isEnabled());
}

void TestParaTab::setStationIdTakesOnly1To247_data()
{
    QTest::addColumn<uint>("id");
    QTest::addColumn<int>("shown");
    // Every rejected id leaves the spin at 9. 0x10005 also checks that the id is not cut to a
    // byte, since its low byte, 5, would be a valid station.
    QTest::newRow("0") << 0u << 9;
    QTest::newRow("248") << 248u << 9;
    QTest::newRow("255") << 255u << 9;
    QTest::newRow("beyond a byte") << 0x10005u << 9;
    QTest::newRow("1") << 1u << 1;
    QTest::newRow("247") << 247u << 247;
}

void TestParaTab::setStationIdTakesOnly1To247()
{
    QFETCH(uint, id);
    QFETCH(int, shown);
    ParaTab page;
    auto *spin = part<QSpinBox>(page, "stationSpin");
    spin->setValue(9);
    // Mark the summary: an ignored station must not even refresh it.
    part<QLabel>(page, "summaryLabel")->setText(QStringLiteral("marked"));
    // setStationId must not emit valueChanged, even for an id it accepts.
    QSignalSpy edits(spin, qOverload<int>(&QSpinBox::valueChanged));
    page.setStationId(id);
    QCOMPARE(spin->value(), shown);
    QCOMPARE(edits.count(), 0);
    // A rejected id leaves the marked text; an accepted one rewrites the summary.
    if (shown == 9)
        QCOMPARE(summary(page), QStringLiteral("marked"));
    else
        QCOMPARE(summary(page),
                 QStringLiteral("站号 %1 · CAN 由拨码开关决定 · LIN 19200 bps").arg(shown));
}

void TestParaTab::handEditsRefreshTheSummary()
{
    ParaTab page;
    part<QSpinBox>(page, "stationSpin")->setValue(12);
    QCOMPARE(summary(page), QStringLiteral("站号 12 · CAN 由拨码开关决定 · LIN 19200 bps"));
    // CAN index 5 is 250 kbps; LIN index 0 is the "not set" item.
    part<QComboBox>(page, "canBaudCombo")->setCurrentIndex(5);
    QCOMPARE(summary(page), QStringLiteral("站号 12 · CAN 250 kbps · LIN 19200 bps"));
    part<QComboBox>(page, "linBaudCombo")->setCurrentIndex(0);
    QCOMPARE(summary(page), QStringLiteral("站号 12 · CAN 250 kbps · LIN 不设置（固件默认 9600）"));
}

void TestParaTab::valuesGivesItemData()
{
    ParaTab page;
    part<QSpinBox>(page, "stationSpin")->setValue(33);
    // CAN index 8 is 1000 and LIN index 6 is 115200; values reads the item data, not the texts.
    part<QComboBox>(page, "canBaudCombo")->setCurrentIndex(8);
    part<QComboBox>(page, "linBaudCombo")->setCurrentIndex(6);
    int can = -1, lin = -1, station = -1;
    page.values(can, lin, station);
    QCOMPARE(can, 1000);
    QCOMPARE(lin, 115200);
    QCOMPARE(station, 33);
}

// A reply selects with the lists' signals blocked; values it adds are found
// again the next time instead of being added twice.
void TestParaTab::showValuesKeepsTheListsFree()
{
    ParaTab page;
    auto *can = part<QComboBox>(page, "canBaudCombo");
    auto *lin = part<QComboBox>(page, "linBaudCombo");
    QSignalSpy canEdits(can, qOverload<int>(&QComboBox::currentIndexChanged));
    // 1500 and 4800 are in neither list, so each is added as an item showing the bare number.
    page.showValues(1500, 4800, 17);
    QCOMPARE(canEdits.count(), 0);
    QCOMPARE(can->currentText(), QStringLiteral("1500"));
    QCOMPARE(lin->currentText(), QStringLiteral("4800"));
    QCOMPARE(summary(page), QStringLiteral("站号 17 · CAN 1500 kbps · LIN 4800 bps"));
    page.showValues(1500, 4800, 17);
    // The second call finds the added items: the lists have one item more than their 9 and 7, not
    // two.
    QCOMPARE(can->count(), 10);
    QCOMPARE(lin->count(), 8);
    // Each showValues call logs one read line, two in all.
    QCOMPARE(pageLines(page).size(), 2);
}

void TestParaTab::showValuesIgnoresWhatNoItemCanHold()
{
    ParaTab page;
    auto *can = part<QComboBox>(page, "canBaudCombo");
    auto *lin = part<QComboBox>(page, "linBaudCombo");
    can->setCurrentIndex(6); // 500 kbps
    // Values beyond an int leave both lists, the CAN selection and the station as they were,
    // though the log line still reports them raw.
    page.showValues(0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFFu);
    QCOMPARE(can->count(), 9);
    QCOMPARE(lin->count(), 7);
    QCOMPARE(can->currentText(), QStringLiteral("500 kbps"));
    QCOMPARE(part<QSpinBox>(page, "stationSpin")->value(), 1);
    QCOMPARE(summary(page), QStringLiteral("站号 1 · CAN 500 kbps · LIN 19200 bps"));
    QCOMPARE(pageLines(page),
             QStringList{QStringLiteral(
                     "读取成功：站号 4294967295，CAN 4294967295 kbps（软件设置生效），"
                     "LIN 2147483648 bps")});
}

// The page has no scroll area above its inputs: a wheel turn does nothing.
void TestParaTab::wheelChangesNothing()
{
    ParaTab page;
    page.show();
    auto *spin = part<QSpinBox>(page, "stationSpin");
    auto *can = part<QComboBox>(page, "canBaudCombo");
    // Where a turn down would move either: the spin above its minimum, the
    // combo box above its last item.
    spin->setValue(100);
    for (QWidget *input : {static_cast<QWidget *>(spin), static_cast<QWidget *>(can)}) {
        const QPointF at(input->width() / 2.0, input->height() / 2.0);
        // A delta of -120 is one notch turned down.
        QWheelEvent turn(at, QPointF(input->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(input, &turn);
        // The input takes the event, so it is not passed on to a parent, yet neither value moves.
        QVERIFY(turn.isAccepted());
    }
    QCOMPARE(spin->value(), 100);
    QCOMPARE(can->currentIndex(), 0);
}

// QTEST_MAIN creates the application object that the shown page and its widgets need.
QTEST_MAIN(TestParaTab)
#include "tst_paratab.moc"
