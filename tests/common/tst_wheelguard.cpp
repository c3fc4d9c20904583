/*
 * Checks WheelGuardSpin and WheelGuardCombo: a wheel turn over them never changes their value or
 * emits a change signal, and instead moves the vertical bar of the nearest enclosing scroll area.
 * sendWheel delivers a synthetic wheel event straight to a widget and reports whether it was
 * accepted. ScrollFixture builds a shown scroll area whose tall content holds one widget of each
 * kind, with the bar in the middle of its range.
 */
#include <QtTest>

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "common/wheelguard.h"

namespace {

// Counts the wheel events that reach it, to show that a guarded child accepts its turn.
class WheelCounter : public QWidget
{
public:
    // Stays 0 when guarded children accept their turns, since accepted events do not travel on to
    // the parent.
    int seen = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++seen;
        event->accept();
    }
};

bool sendWheel(QWidget *target, QPoint angleDelta)
{
    // The point 5,5 lies inside the target, and the pixel delta is zero, so only the angle delta
    // counts.
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Starts unaccepted, so the return value shows whether the target took the event.
    event.setAccepted(false);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// A scroll area of fixed height whose content is much taller, so its bar has room.
struct ScrollFixture
{
    QScrollArea area;
    // Member order matters: content exists before spin and combo are made as its children, and
    // setWidget later hands content to the area.
    QWidget *content = new QWidget;
    WheelGuardSpin *spin = new WheelGuardSpin(content);
    WheelGuardCombo *combo = new WheelGuardCombo(content);

    ScrollFixture()
    {
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(spin);
        layout->addWidget(combo);
        layout->addStretch(1);
        // 3000 pixels of content in a 200-pixel area give the bar a wide range.
        content->setMinimumHeight(3000);
        spin->setRange(0, 100);
        spin->setValue(50);
        combo->addItems({"a", "b", "c"});
        combo->setCurrentIndex(1);
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(200, 200);
        area.show();
        // Lets the shown area lay out, so the bar has its range before its value is set.
        QCoreApplication::processEvents();
        // 1000 lies inside the range and leaves room to move both ways.
        bar()->setValue(1000);
    }
    QScrollBar *bar() { return area.verticalScrollBar(); }
};

} // namespace

class TestWheelGuard : public QObject
{
    Q_OBJECT
private slots:
    void turnScrollsAreaNotValue_data();
    void turnScrollsAreaNotValue();
    void turnWithoutScrollAreaDoesNothing();
    void onlyNearestScrollAreaScrolls();
    void clampsAtRangeEnds();
    void factorySetsUpSpin();
};

void TestWheelGuard::turnScrollsAreaNotValue_data()
{
    QTest::addColumn<bool>("overCombo");
    QTest::addColumn<int>("singleStep");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<int>("barMove");

    // The rows fix the distance: the bar moves by -delta.y() * 3 * step / 120, truncated toward
    // zero, with a step of 0 taken as 20. E.g. -240 with step 10 gives 60, while 15 with step 1
    // gives 0.375, cut to 0.
    QTest::newRow("spin, notch away from user") << false << 20 << QPoint(0, 120) << -60;
    QTest::newRow("spin, notch towards user") << false << 20 << QPoint(0, -120) << 60;
    QTest::newRow("combo, notch away from user") << true << 20 << QPoint(0, 120) << -60;
    QTest::newRow("combo, two notches towards user") << true << 10 << QPoint(0, -240) << 60;
    QTest::newRow("step 0 taken as 20") << false << 0 << QPoint(0, -120) << 60;
    // A horizontal delta leaves the vertical bar where it is.
    QTest::newRow("horizontal tilt scrolls nothing") << false << 20 << QPoint(120, 0) << 0;
    QTest::newRow("small delta truncates to 0") << true << 1 << QPoint(0, 15) << 0;
    QTest::newRow("delta 40 with step 1 moves one") << false << 1 << QPoint(0, -40) << 1;
}

void TestWheelGuard::turnScrollsAreaNotValue()
{
    QFETCH(bool, overCombo);
    QFETCH(int, singleStep);
    QFETCH(QPoint, delta);
    QFETCH(int, barMove);

    ScrollFixture f;
    f.bar()->setSingleStep(singleStep);
    const int before = f.bar()->value();
    QSignalSpy spinChanged(f.spin, qOverload<int>(&QSpinBox::valueChanged));
    QSignalSpy comboChanged(f.combo, qOverload<int>(&QComboBox::currentIndexChanged));
    // The spin has focus even in the combo rows, so focus alone does not let a turn change a
    // value.
    f.spin->setFocus();

    // The guarded widget must accept the event, so it goes no further up to the content.
    QVERIFY(sendWheel(overCombo ? static_cast<QWidget *>(f.combo) : f.spin, delta));
    QCOMPARE(f.bar()->value() - before, barMove);
    QCOMPARE(f.spin->value(), 50);
    QCOMPARE(f.combo->currentIndex(), 1);
    QCOMPARE(f.combo->currentText(), QStringLiteral("b"));
    QCOMPARE(spinChanged.count(), 0);
    QCOMPARE(comboChanged.count(), 0);
}

void TestWheelGuard::turnWithoutScrollAreaDoesNothing()
{
    // WheelCounter as the parent shows whether anything travels past the guarded widgets.
    WheelCounter page;
    auto *spin = new WheelGuardSpin(&page);
    auto *combo = new WheelGuardCombo(&page);
    spin->setRange(0, 10);
    spin->setValue(4);
    combo->addItems({"x", "y"});
    QVERIFY(sendWheel(spin, QPoint(0, 120)));
    QVERIFY(sendWheel(combo, QPoint(0, -120)));
    QCOMPARE(spin->value(), 4);
    QCOMPARE(combo->currentIndex(), 0);
    // Both turns were accepted, the values are unchanged and nothing reached the parent.
    QCOMPARE(page.seen, 0);
    wheelToScrollArea(nullptr, nullptr); // no widget: nothing to do, no crash
}

void TestWheelGuard::onlyNearestScrollAreaScrolls()
{
    QScrollArea outer;
    auto *outerContent = new QWidget;
    outerContent->setMinimumHeight(3000);
    auto *inner = new QScrollArea(outerContent);
    auto *innerContent = new QWidget;
    innerContent->setMinimumHeight(3000);
    auto *spin = new WheelGuardSpin(innerContent);
    inner->setWidget(innerContent);
    inner->setWidgetResizable(true);
    inner->resize(150, 150);
    outer.setWidget(outerContent);
    outer.setWidgetResizable(true);
    outer.resize(200, 200);
    outer.show();
    QCoreApplication::processEvents();
    outer.verticalScrollBar()->setValue(500);
    inner->verticalScrollBar()->setValue(500);
    inner->verticalScrollBar()->setSingleStep(20);

    // The spin lies in the inner area, so only that bar moves, 500 plus 3 * 20 = 560, and the
    // outer bar stays at 500.
    QVERIFY(sendWheel(spin, QPoint(0, -120)));
    QCOMPARE(inner->verticalScrollBar()->value(), 560);
    QCOMPARE(outer.verticalScrollBar()->value(), 500);
}

void TestWheelGuard::clampsAtRangeEnds()
{
    ScrollFixture f;
    f.bar()->setSingleStep(20);
    f.bar()->setValue(0);
    // At value 0 a turn away from the user would go below 0 and is clamped, and at the maximum the
    // opposite turn is clamped the same way.
    QVERIFY(sendWheel(f.spin, QPoint(0, 120)));
    QCOMPARE(f.bar()->value(), 0);
    f.bar()->setValue(f.bar()->maximum());
    QVERIFY(sendWheel(f.spin, QPoint(0, -120)));
    QCOMPARE(f.bar()->value(), f.bar()->maximum());
}

void TestWheelGuard::factorySetsUpSpin()
{
    // The factory must return an unparented spin with range 0 to the given maximum, value 0, the
    // given tool tip, the given width fixed with a height of 27, and right alignment.
    std::unique_ptr<WheelGuardSpin> spin(makeGuardSpin(65535, QStringLiteral("周期"), 72));
    QVERIFY(!spin->parent());
    QCOMPARE(spin->minimum(), 0);
    QCOMPARE(spin->maximum(), 65535);
    QCOMPARE(spin->value(), 0);
    QCOMPARE(spin->toolTip(), QStringLiteral("周期"));
    QCOMPARE(spin->minimumSize(), QSize(72, 27));
    QCOMPARE(spin->maximumSize(), QSize(72, 27));
    QCOMPARE(spin->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    // No meta-object of its own: the meta-object system sees a plain QSpinBox.
    QCOMPARE(spin->metaObject(), &QSpinBox::staticMetaObject);
}

QTEST_MAIN(TestWheelGuard)
#include "tst_wheelguard.moc"
