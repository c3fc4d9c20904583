/*
 * Checks the rules page inside the main window, which runs against a simulated converter on a pty.
 * It covers the page's tab layout, the station and mode it learns on connecting, the register read
 * it asks for on a device-info request, and the wheel over a card's combo box or spin box
 * scrolling the list instead of changing the value. init builds a fresh WindowOnPty before each
 * test and cleanup tears it down, so no test sees another's connection.
 */
#include <QtTest>

#include "page_fixture.h"

#include <QScrollBar>
#include <QWheelEvent>

// The rules page in the main window: its place in tab_4, the station and the
// device mode it is told, its request for the DIP status; and the wheel over
// a card's inputs, which scrolls the card list.
class TestCfgTabWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pageFillsTheRulesTab();
    void followsStationAndDeviceMode();
    void keepsItsStationOutsideItsRange();
    void askingForDeviceInfoReadsTheDipStatus();
    void wheelOverCardInputsScrollsTheList();

private:
    WindowOnPty f;
    // Looked up by type on each call, so tests hold no pointer to the page.
    CfgTab *page() { return f.window->findChild<CfgTab *>(); }
};

void TestCfgTabWindow::init()
{
    QString error;
    // A failed setup stops the test and prints its reason.
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TestCfgTabWindow::cleanup()
{
    f.tearDown();
}

void TestCfgTabWindow::pageFillsTheRulesTab()
{
    CfgTab *rules = page();
    QVERIFY(rules);
    QWidget *tab = widgetNamed<QWidget>(f.window.get(), "tab_4");
    QCOMPARE(rules->parentWidget(), tab);
    auto *layout = qobject_cast<QVBoxLayout *>(tab->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->indexOf(rules), 0);
}

void TestCfgTabWindow::followsStationAndDeviceMode()
{
    CfgTabProbe p(*page());
    // The simulator answers as station 7 with two registers preset. The page's mode stays -1 until
    // the answer arrives, then becomes 1 within five seconds.
    f.sim->setStation(7);
    f.sim->setRegister(0x64, 0);
    f.sim->setRegister(0x65, 0x0201);
    clickConnect(*f.window, f.pty->appPath(), 115200, 7);
    QCOMPARE(p.stationId(), 7);
    QCOMPARE(p.deviceMode(), -1);
    QTRY_COMPARE_WITH_TIMEOUT(p.deviceMode(), 1, 5000);
    QCOMPARE(p.modeBadge()->text(), QStringLiteral("设备当前：主机模式"));

    // Clicking the connect button again disconnects. The mode falls back to -1 and its badge text
    // changes, but the station stays 7.
    widgetNamed<QPushButton>(f.window.get(), "pb_OpenConnect")->click();
    QCOMPARE(p.deviceMode(), -1);
    QCOMPARE(p.modeBadge()->text(), QStringLiteral("设备模式：未知"));
    QCOMPARE(p.stationId(), 7);
}

void TestCfgTabWindow::keepsItsStationOutsideItsRange()
{
    CfgTabProbe p(*page());
    // A connect at station 250 leaves the page at station 1: the page keeps its own station when
    // given one outside its range.
    clickConnect(*f.window, f.pty->appPath(), 115200, 250);
    QCOMPARE(p.stationId(), 1);
}

void TestCfgTabWindow::askingForDeviceInfoReadsTheDipStatus()
{
    clickConnect(*f.window, f.pty->appPath(), 115200, 1);
    // Connecting alone sends one 0x03 request. The signal must cause a second request, whose bytes
    // must equal withCrc of the fixed request.
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedWith(0x03).size(), 1, 5000);
    emit page()->deviceInfoRequested();
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedWith(0x03).size(), 2, 5000);
    QCOMPARE(f.sim->receivedWith(0x03).last().bytes.toHex(), withCrc("010300640002").toHex());
}

void TestCfgTabWindow::wheelOverCardInputsScrollsTheList()
{
    PageFixture pf;
    CfgTabProbe p = pf.probe();
    for (int i = 0; i < 6; ++i)
        pf.page->insertRule(-1, RuleRecord());
    QScrollBar *bar = p.scrollArea()->verticalScrollBar();
    // Six rules make a scroll range past 200; at the bottom, row 5 is in view.
    QTRY_VERIFY(bar->maximum() > 200);
    bar->setValue(bar->maximum());
    RuleCard &c = p.card(5);
    QSignalSpy changed(c.typeCombo, qOverload<int>(&QComboBox::currentIndexChanged));
    const int before = bar->value();
    // One wheel notch up, an angle delta of 120, at local point (5, 5).
    QWheelEvent turn(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(c.typeCombo, &turn);
    QVERIFY(turn.isAccepted());
    QCOMPARE(c.typeCombo->currentIndex(), 0);
    QCOMPARE(changed.count(), 0);
    // The combo takes neither the notch nor a signal, and the list moves up 3 single steps. The
    // same event sent to the spin box moves it 3 more, 6 in all, and the length stays 0.
    QCOMPARE(bar->value(), before - 3 * bar->singleStep());
    QApplication::sendEvent(c.lenSpin, &turn);
    QCOMPARE(c.lenSpin->value(), 0);
    QCOMPARE(bar->value(), before - 6 * bar->singleStep());
}

QTEST_MAIN(TestCfgTabWindow)
#include "tst_cfgtab_window.moc"
