/*
 * Exercises the rules page CfgTab with a full table, where cards exist only around the view and
 * are handed from rule to rule as it scrolls. Each test builds a PageFixture and fills the page
 * with importRuleFile or parseImage. It then moves the view by asking CfgTabProbe::card for a far
 * row, after which near rows are no longer shown. Finally it checks with shownCard, record and
 * cardsShowTheirRules that what is on screen matches the stored rules. Typed text, the device mode
 * and card order are changed while a card is out of view, so the checks show these reach the rule
 * and not one particular card.
 */
#include <QtTest>

#include "page_fixture.h"
#include "support/samplerules.h"
#include "rules/cardwidgets.h"
#include "rules/ruleimage.h"
#include "rules/rulejson.h"

#include <QScrollBar>
#include <QSet>

#include <algorithm>

// A full table on the page: only cards in view or near it are built, and a
// card that shows a rule again, after it showed others, shows it as typed
// and looks exactly as a card built for it.
class TestCfgTabView : public QObject
{
    Q_OBJECT

private slots:
    void reusedCardLooksAsNew_data();
    void reusedCardLooksAsNew();
    void typedTextOutlivesScrolling();
    void lastRuleMovedToTop();
    void modeReachesCardsOutOfView();
    void wholeTableRoundTrips();
    void fewCardsForAFullTable();
    void tableFilledOnAHiddenPage();
    void typingStaysWithTheFocusedRule();
};

namespace {

QImage grabOf(RuleCard &card)
{
    // Posted events are passed before the grab, so both images compared in reusedCardLooksAsNew
    // are taken after the card's pending work has run.
    passPostedEvents();
    return card.frame->grab().toImage();
}

void typeInto(RuleCard &card, const QString &src, const QString &resp)
{
    // A null string leaves the field as the rule filled it; an empty but non-null one, as in the
    // "read without reply" rows, clears it.
    if (!src.isNull())
        card.srcIdEdit->setText(src);
    if (!resp.isNull())
        card.respIdEdit->setText(resp);
}

// Every card that shows a rule shows its own, one card a rule, in its place.
bool cardsShowTheirRules(CfgTab &page, QString *why)
{
    // Rows already met, so two cards claiming one rule fail.
    QSet<int> rows;
    // Top of the previous card; -1 lets the first card pass the strictly-lower check.
    int lastTop = -1;
    QList<RuleCard *> shown = CfgTabProbe::cardsShowingRules(page);
    // Sorted by row, each card must also stand lower on screen than the card before it.
    std::sort(shown.begin(), shown.end(),
              [](const RuleCard *a, const RuleCard *b) { return a->row < b->row; });
    for (RuleCard *card : shown) {
        RuleRecord onCard;
        // cardReads is false when the typed text does not parse (a source of "zz", for instance).
        // The comparison with the stored record below is then skipped, so a card holding a typing
        // mistake still passes.
        const bool cardReads = page.cardToRule(*card, onCard, card->row + 1, nullptr);
        const RuleRecord listed = CfgTabProbe(page).record(card->row);
        QFrame *frame = card->frame;
        // A frame that reports height-for-width must have exactly that height for its current
        // width, otherwise its size hint's height; a height left over from the rule shown before
        // fails here.
        const int wanted = frame->hasHeightForWidth() ? frame->heightForWidth(frame->width())
                                                      : frame->sizeHint().height();
        if (frame->height() != wanted) {
            *why = QStringLiteral("the card of row %1 is %2 high, not %3")
                           .arg(card->row)
                           .arg(frame->height())
                           .arg(wanted);
            return false;
        }
        // Any one of these fails: a duplicate row, a frame hidden in its parent, a frame not below
        // the previous one, text that reads as another rule, or a badge that is not the row plus
        // one.
        if (rows.contains(card->row) || !card->frame->isVisibleTo(card->frame->parentWidget())
            || card->frame->y() <= lastTop || (cardReads && onCard != listed)
            || card->indexBadge->text() != QString::number(card->row + 1)) {
            *why = QStringLiteral("the card of row %1").arg(card->row);
            return false;
        }
        rows << card->row;
        lastTop = card->frame->y();
    }
    return true;
}

QScrollBar *bar(CfgTabProbe &p)
{
    // The list's vertical bar; tests set its value directly to move the view.
    return p.scrollArea()->verticalScrollBar();
}

} // namespace

void TestCfgTabView::reusedCardLooksAsNew_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("src"); // typed over the filled text, unless null
    QTest::addColumn<QString>("resp");
    QTest::addColumn<int>("mode");
    // Every rule shape is tried under each of three modes; -1 is labelled "unknown".
    for (int mode : {-1, 1, 0}) {
        const char *m = mode == 1 ? "master" : mode == 0 ? "slave" : "unknown";
        QTest::addRow("write, %s", m) << 0 << 0 << QString() << QString() << mode;
        QTest::addRow("read, %s", m) << 1 << 0x03 << QString() << QString() << mode;
        QTest::addRow("report, %s", m) << 2 << 0x8E << QString() << QString() << mode;
        QTest::addRow("greyed boxes, %s", m) << 0 << 0xFF << QString() << QString() << mode;
        // "invalid source" types "zz" over the source, so the card shows an input error; "read
        // without reply" types an empty reply ID.
        QTest::addRow("invalid source, %s", m) << 2 << 0 << "zz" << QString() << mode;
        QTest::addRow("read without reply, %s", m) << 1 << 0 << QString() << "" << mode;
    }
}

void TestCfgTabView::reusedCardLooksAsNew()
{
    QFETCH(int, type);
    QFETCH(int, flags);
    QFETCH(QString, src);
    QFETCH(QString, resp);
    QFETCH(int, mode);
    RuleRecord sample;
    sample.type = type;
    sample.flags = flags;
    // Only RuleLinToCan takes the small source and the large destination, and only
    // RuleCanToLinRead carries a nonzero reply CAN ID.
    sample.srcId = type == RuleLinToCan ? 0x12 : 0x123;
    sample.dstId = type == RuleLinToCan ? 0x300 : 0x05;
    sample.respCanId = type == RuleCanToLinRead ? 0x18FF0000 : 0;
    sample.len = 4;

    // a card built for the rule, in a list long enough for a scroll bar
    PageFixture fresh;
    // The mode is set before any rule goes in, so this card is built knowing it.
    fresh.page->setDeviceMode(mode);
    for (int i = 0; i < 5; ++i)
        fresh.page->insertRule(-1, i == 0 ? sample : RuleRecord());
    CfgTabProbe f = fresh.probe();
    typeInto(f.card(0), src, resp);
    // Reference image of a card built once for this rule and never reused.
    const QImage expected = grabOf(f.card(0));

    // the same rule at the top of a full table, typed into, scrolled away
    // from and back to: its card has shown other rules meanwhile, and the mode
    // came while it had none
    PageFixture full;
    CfgTabProbe p = full.probe();
    QVector<RuleRecord> rules = distinctRules();
    rules[0] = sample;
    full.page->importRuleFile(writeRuleFile(rules, 1), QStringLiteral("t.json"));
    typeInto(p.card(0), src, resp);
    // Asking for row 150 moves the view far enough that row 0 loses its card, as the next line
    // checks.
    p.card(150);
    QVERIFY(!p.shownCard(0));
    // The mode changes while row 0 has no card, so the card later given to row 0 must take the
    // mode from the page.
    full.page->setDeviceMode(mode);
    bar(p)->setValue(0);
    QVERIFY(p.shownCard(0));
    // The images must be equal pixel for pixel. Any style, enabled state or badge text left from
    // the rules the card showed in between would make them differ.
    QCOMPARE(grabOf(*p.shownCard(0)), expected);
}

void TestCfgTabView::typedTextOutlivesScrolling()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->importRuleFile(writeRuleFile(distinctRules(), 1), QStringLiteral("t.json"));
    // Row 4 of distinctRules() holds a read rule, so it has a reply ID field.
    RuleCard &card = p.card(4); // a read rule
    card.srcIdEdit->setText(QStringLiteral("zz"));
    card.respIdEdit->setText(QStringLiteral("xyz"));
    card.lenSpin->setValue(3);
    card.flagBoxes[4]->setChecked(true);
    p.card(199);
    // Scrolled to the last row, row 4 has no card any more.
    QVERIFY(!p.shownCard(4));
    QString error;
    // The page still holds the bad text of row 4: buildImage returns no bytes and names rule 5,
    // the row plus one.
    QVERIFY(!f.page->buildImage(nullptr, &error).size());
    QCOMPARE(error, QStringLiteral("第 5 条：源 ID 非法"));

    // a deletion and a copy above it move it up and down again
    QString why;
    // Deleting row 0 moves the typed rule to row 3. Copying row 1 then pushes it back to row 4, so
    // it is shown by other cards twice while it keeps its text.
    p.card(0).deleteButton->click();
    QCOMPARE(p.card(3).srcIdEdit->text(), QStringLiteral("zz"));
    QVERIFY2(cardsShowTheirRules(*f.page, &why), qPrintable(why));
    p.card(1).copyButton->click();
    QVERIFY2(cardsShowTheirRules(*f.page, &why), qPrintable(why));
    RuleCard &back = p.card(4);
    QCOMPARE(back.srcIdEdit->text(), QStringLiteral("zz"));
    // Only the bad source edit takes the error style; the destination keeps the normal one.
    QCOMPARE(back.srcIdEdit->styleSheet(), QLatin1String(kIdEditErrorStyle));
    QCOMPARE(back.dstIdEdit->styleSheet(), QLatin1String(kIdEditStyle));
    QCOMPARE(back.respIdEdit->text(), QStringLiteral("xyz"));
    QCOMPARE(back.summary->text(), QStringLiteral("ID 输入有误（十六进制）"));
    QCOMPARE(back.lenSpin->value(), 3);
    QVERIFY(back.flagBoxes[4]->isChecked());
    // Box 4 stays checked as typed, though it is disabled for this rule.
    QVERIFY(!back.flagBoxes[4]->isEnabled());
    QCOMPARE(back.indexBadge->text(), QStringLiteral("5"));

    // mended, the reply ID is the next problem, named by the same number
    back.srcIdEdit->setText(QStringLiteral("0x7"));
    // Scrolling away again before buildImage shows that the next error, too, is found from text
    // kept off screen, still under number 5.
    p.card(199);
    QVERIFY(!f.page->buildImage(nullptr, &error).size());
    QCOMPARE(error, QStringLiteral("第 5 条：回传 CAN ID 非法"));
    p.card(4).respIdEdit->setText(QStringLiteral("0x1"));
    bool ok = false;
    // With the reply ID mended as well, the image builds and the stored record takes the typed
    // values: source 0x7 and flag bit 0x80.
    f.page->buildImage(&ok, &error);
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(p.record(4).srcId, 7u);
    QCOMPARE(p.record(4).flags & 0x80, 0x80);
}

void TestCfgTabView::lastRuleMovedToTop()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    const QVector<RuleRecord> rules = distinctRules();
    f.page->importRuleFile(writeRuleFile(rules, 1), QStringLiteral("t.json"));
    QString why;
    // Up on the last row moves rule 199 to row 198; the list must agree right after the click.
    p.card(199).upButton->click();
    QCOMPARE(p.record(198), rules.at(199));
    QVERIFY2(cardsShowTheirRules(*f.page, &why), qPrintable(why));
    // QTRY_VERIFY waits for row 198's card to be on screen: the moved rule must come into view.
    QTRY_VERIFY(p.shownCard(198) && !p.shownCard(198)->frame->visibleRegion().isEmpty());
    // From 198 straight to the top, then down one and up one again. The net move is 199 to 0,
    // which expected.move(199, 0) mirrors.
    f.page->moveRule(198, 0);
    QVERIFY2(cardsShowTheirRules(*f.page, &why), qPrintable(why));
    p.card(0).downButton->click();
    QVERIFY2(cardsShowTheirRules(*f.page, &why), qPrintable(why));
    p.card(1).upButton->click();
    QVERIFY2(cardsShowTheirRules(*f.page, &why), qPrintable(why));

    QVector<RuleRecord> expected = rules;
    expected.move(199, 0);
    QVector<RuleRecord> now;
    QVERIFY(CfgTabProbe::records(*f.page, &now));
    QCOMPARE(now, expected);
    // Rows at both ends, next to the top and in the middle. Each card(row) call scrolls, so the
    // whole list is rechecked after each. Up is enabled on every row but the first, down on every
    // row but the last.
    for (int row : {199, 0, 1, 100}) {
        RuleCard &card = p.card(row);
        QVERIFY2(cardsShowTheirRules(*f.page, &why), qPrintable(why));
        QCOMPARE(card.indexBadge->text(), QString::number(row + 1));
        QCOMPARE(card.upButton->isEnabled(), row > 0);
        QCOMPARE(card.downButton->isEnabled(), row < 199);
        RuleRecord shown;
        QVERIFY(f.page->cardToRule(card, shown, row + 1, nullptr));
        QCOMPARE(shown, expected.at(row));
    }
}

void TestCfgTabView::modeReachesCardsOutOfView()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->importRuleFile(writeRuleFile(distinctRules(), 1), QStringLiteral("t.json"));
    // Mode 0 arrives while row 150 has no card; when row 150 gets one, its badge must already
    // match. Mode 1 then reaches a near row and a far row alike.
    f.page->setDeviceMode(0);
    QCOMPARE(p.card(150).slaveBadge->text(), QStringLiteral("从机 △ 只更新内部缓存（当前）"));
    f.page->setDeviceMode(1);
    QCOMPARE(p.card(1).masterBadge->text(), QStringLiteral("主机 ✓ 发头读 LIN 并回传 CAN（当前）"));
    QCOMPARE(p.card(1).slaveBadge->text(), QStringLiteral("从机 ✗ 不生效"));
    QCOMPARE(p.card(152).masterBadge->text(), QStringLiteral("主机 ✗ 不生效（当前）"));
}

void TestCfgTabView::wholeTableRoundTrips()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    const QVector<RuleRecord> rules = distinctRules();
    f.page->parseImage(buildRuleImage(rules, 9));
    QVector<RuleRecord> now;
    QVERIFY(CfgTabProbe::records(*f.page, &now));
    QCOMPARE(now, rules);
    QCOMPARE(p.card(180).srcIdEdit->text(), QStringLiteral("0x000001b4"));

    const QString path = f.workspace.path() + QStringLiteral("/all.json");
    FileDialogAnswerer dialogs({path, path});
    p.button(QStringLiteral("导出 JSON"))->click();
    QCOMPARE(p.lastLog(), QStringLiteral("已导出 ") + path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), writeRuleFile(rules, 9));

    f.page->importRuleFile(writeRuleFile(distinctRules(3), 2), QStringLiteral("three.json"));
    QCOMPARE(p.count(), 3);
    p.button(QStringLiteral("导入 JSON"))->click();
    QVERIFY(CfgTabProbe::records(*f.page, &now));
    QCOMPARE(now, rules);
    QCOMPARE(p.countLabel()->text(), QStringLiteral("共 200 / 200 条（已满）"));
    bool ok = false;
    QCOMPARE(f.page->buildImage(&ok, nullptr), buildRuleImage(rules, 9));
}

void TestCfgTabView::fewCardsForAFullTable()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->parseImage(buildRuleImage(distinctRules(), 1));
    passPostedEvents();
    // down the whole list and back, a step of a view at a time: a view and
    // one above and below it, each about two cards high
    QScrollBar *b = bar(p);
    // The loop steps one viewport height at a time from 0 to the maximum, so every part of the
    // list is in view once.
    for (int v = 0; v <= b->maximum(); v += p.scrollArea()->viewport()->height())
        b->setValue(v);
    b->setValue(0);
    // A view plus one view above and one below, each about two cards high, need about six cards;
    // at most 8 may have been built for all 200 rules.
    const int built = CfgTabProbe::builtCards(*f.page);
    QVERIFY2(built > 0 && built <= 8, qPrintable(QString::number(built)));
    // Back at the top, the first card shows the first rule again, and the last row has no card.
    QCOMPARE(p.shownCard(0)->srcIdEdit->text(), QStringLiteral("0x00000100"));
    QVERIFY(!p.shownCard(199));
}

void TestCfgTabView::tableFilledOnAHiddenPage()
{
    // as in the main window, where the rules page is not the first tab
    TempWorkspace workspace;
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("other"));
    // This page sits outside PageFixture, in a tab that is not current, as in the main window.
    auto *page = new CfgTab(nullptr, nullptr);
    tabs.addTab(page, QStringLiteral("rules"));
    tabs.resize(1100, 800);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    // The table is imported and row 1 asked for while the rules tab is hidden, before the page is
    // laid out at its shown size. Showing the tab must then give each card its right height and
    // place.
    page->importRuleFile(writeRuleFile(distinctRules(), 1), QStringLiteral("t.json"));
    CfgTabProbe p(*page);
    p.card(1);
    tabs.setCurrentIndex(1);
    passPostedEvents();
    QString why;
    QVERIFY2(cardsShowTheirRules(*page, &why), qPrintable(why));
    p.card(120);
    QVERIFY2(cardsShowTheirRules(*page, &why), qPrintable(why));
    // Row 120's card must be in the visible region, not only built.
    QVERIFY(!p.shownCard(120)->frame->visibleRegion().isEmpty());
}

void TestCfgTabView::typingStaysWithTheFocusedRule()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    // The window must be active for the edit below to take keyboard focus.
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    const QVector<RuleRecord> rules = distinctRules();
    f.page->importRuleFile(writeRuleFile(rules, 1), QStringLiteral("t.json"));
    QLineEdit *edit = p.card(2).srcIdEdit;
    edit->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    // the view goes far away, as the wheel would take it, and the typing goes on
    p.card(199);
    // The focused edit keeps focus though its row is far out of view, so its card was not handed
    // to another rule.
    QVERIFY(edit->hasFocus());
    // Keys go to whatever widget has focus. They must land in row 2's rule and leave row 199 as
    // imported.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0x77"));
    QCOMPARE(p.record(2).srcId, 0x77u);
    QCOMPARE(p.record(199), rules.at(199));
    QString why;
    QVERIFY2(cardsShowTheirRules(*f.page, &why), qPrintable(why));
}

QTEST_MAIN(TestCfgTabView)
#include "tst_cfgtab_view.moc"
