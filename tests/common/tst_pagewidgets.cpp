/*
 * Checks that makeCard and makeZone build frames parented to the host, with the object names and
 * margins the shared page style relies on.
 */
#include "common/pagewidgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QtTest>

// The card and zone look that the rules and parameters pages share: the object
// names the style selectors match, and the margins of both.
class TestPageWidgets : public QObject
{
    Q_OBJECT

private slots:
    void cardLook();
    void zoneLook();
};

void TestPageWidgets::cardLook()
{
    QWidget host;
    QFrame *card = nullptr;
    // makeCard returns the card's column layout and hands the frame back through the pointer
    // argument.
    QVBoxLayout *column = makeCard(&host, &card);
    QVERIFY(card);
    QCOMPARE(card->parentWidget(), &host);
    QCOMPARE(card->objectName(), QStringLiteral("ruleCard"));
    QVERIFY(card->styleSheet().startsWith(QLatin1String("QFrame#ruleCard{background:#FFFFFF;")));
    QCOMPARE(card->layout(), column);
    QCOMPARE(column->contentsMargins(), QMargins(9, 7, 9, 8));
    QCOMPARE(column->spacing(), 6);
}

void TestPageWidgets::zoneLook()
{
    QWidget host;
    // The grid is made without a parent, and makeZone must install it on the zone.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    QFrame *zone = makeZone(&host, grid);
    QCOMPARE(zone->parentWidget(), &host);
    QCOMPARE(zone->objectName(), QStringLiteral("advZone"));
    QVERIFY(zone->styleSheet().startsWith(QLatin1String("QFrame#advZone{background:#EEF3FA;")));
    QCOMPARE(zone->layout(), grid);
    // makeZone sets the grid's margins but keeps the caller's horizontal spacing of 10.
    QCOMPARE(grid->contentsMargins(), QMargins(8, 5, 8, 6));
    QCOMPARE(grid->horizontalSpacing(), 10);
}

QTEST_MAIN(TestPageWidgets)
#include "tst_pagewidgets.moc"
