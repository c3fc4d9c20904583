#include <QtTest>

#include "page_fixture.h"
#include "support/samplerules.h"
#include "rules/ruleimage.h"
#include "rules/rulejson.h"

#include <QCheckBox>
#include <QScrollBar>

// The keyboard over a full list of pooled cards: Tab and Shift+Tab walk the
// rules in list order and lead out at its ends, the view follows, a new
// rule's field is ready to type into, what was typed can be undone after
// scrolling, and a table that replaces the list shows from its first rule.
class TestCfgTabKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void tabWalksTheList_data();
    void tabWalksTheList();
    void tabInsideACardKeepsItsOrder();
    void tabEntersTheListAtItsEnds();
    void replacedTableShowsFromRuleOne_data();
    void replacedTableShowsFromRuleOne();
    void undoAfterScrolling();
    void newRuleFieldIsSelected();
};

namespace {

struct ActivePage : PageFixture
{
    bool activate()
    {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

// The card's fields that take Tab focus, in the order the card was built:
// the focus chain of a card made for itself.
QList<QWidget *> builtOrder(const RuleCard &card)
{
    QList<QWidget *> fields;
    QWidget *w = card.frame;
    while ((w = w->nextInFocusChain()) != card.frame) {
        if (!card.frame->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled()
            && w->isVisibleTo(card.frame) && !w->focusProxy() && !fields.contains(w))
            fields << w;
    }
    return fields;
}

// The listed card whose frame holds the focus, or null.
RuleCard *focusedCard(CfgTab &page)
{
    QWidget *focus = QApplication::focusWidget();
    for (RuleCard *card : CfgTabProbe::cardsShowingRules(page)) {
        if (focus && card->frame->isAncestorOf(focus))
            return card;
    }
    return nullptr;
}

// The focused widget lies inside the scroll area's view.
bool inView(CfgTabProbe &p)
{
    QWidget *focus = QApplication::focusWidget();
    QWidget *viewport = p.scrollArea()->viewport();
    const QRect at(focus->mapTo(viewport, QPoint(0, 0)), focus->size());
    return viewport->rect().contains(at);
}

void press(bool forward)
{
    QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
}

QScrollBar *bar(CfgTabProbe &p)
{
    return p.scrollArea()->verticalScrollBar();
}

} // namespace

enum ListEdit { NoEdit, LastToTop, CopyOf100, Delete50 };

void TestCfgTabKeyboard::tabWalksTheList_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("count"); // rules after the edit

    QTest::newRow("top, Tab") << int(NoEdit) << 0 << true << 200;
    QTest::newRow("top, Shift+Tab leads out") << int(NoEdit) << 0 << false << 200;
    QTest::newRow("middle, Tab") << int(NoEdit) << 70 << true << 200;
    QTest::newRow("middle, Shift+Tab") << int(NoEdit) << 70 << false << 200;
    QTest::newRow("end, Shift+Tab") << int(NoEdit) << 199 << false << 200;
    QTest::newRow("end, Tab leads out") << int(NoEdit) << 199 << true << 200;
    QTest::newRow("last moved to the top, Tab from it") << int(LastToTop) << 0 << true << 200;
    QTest::newRow("last moved to the top, Shift+Tab at the end")
            << int(LastToTop) << 199 << false << 200;
    QTest::newRow("copy of 100, Tab from the copy") << int(CopyOf100) << 100 << true << 200;
    QTest::newRow("copy of 100, Shift+Tab from the copy") << int(CopyOf100) << 100 << false << 200;
    QTest::newRow("deleted 50, Tab across it") << int(Delete50) << 49 << true << 199;
    QTest::newRow("deleted 50, Tab leads out at the new end")
            << int(Delete50) << 198 << true << 199;
}

void TestCfgTabKeyboard::tabWalksTheList()
{
    QFETCH(int, edit);
    QFETCH(int, row);
    QFETCH(bool, forward);
    QFETCH(int, count);

    ActivePage f;
    QVERIFY(f.activate());
    CfgTabProbe p = f.probe();
    f.page->parseImage(buildRuleImage(distinctRules(edit == CopyOf100 ? 199 : 200), 1));
    passPostedEvents();
    // the card last scrolled to stays shown far away
    p.card(edit == NoEdit && row < 100 ? 180 : 20);
    if (edit == LastToTop)
        f.page->moveRule(199, 0);
    else if (edit == CopyOf100)
        p.card(99).copyButton->click();
    else if (edit == Delete50)
        p.card(50).deleteButton->click();
    QTRY_COMPARE(p.count(), count);
    passPostedEvents();

    RuleCard &from = p.card(row);
    const QList<QWidget *> fromFields = builtOrder(from);
    QWidget *start = forward ? fromFields.last() : fromFields.first();
    start->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(start->hasFocus());
    press(forward);

    const int to = forward ? row + 1 : row - 1;
    if (to < 0 || to >= count) {
        // out of the list to the widget before or after it
        QWidget *expected = forward ? static_cast<QWidget *>(p.logView())
                                    : p.button(QStringLiteral("导出 JSON"));
        QCOMPARE(QApplication::focusWidget(), expected);
        return;
    }
    RuleCard *card = focusedCard(*f.page);
    QVERIFY(card);
    QCOMPARE(card->row, to);
    QCOMPARE(card->indexBadge->text(), QString::number(to + 1));
    const QList<QWidget *> fields = builtOrder(*card);
    QCOMPARE(QApplication::focusWidget(), forward ? fields.first() : fields.last());
    QVERIFY(inView(p));
    RuleRecord shown;
    QVERIFY(f.page->cardToRule(*card, shown, to + 1, nullptr));
    QCOMPARE(shown, p.record(to));

    // and back again to the field it came from
    press(!forward);
    RuleCard *back = focusedCard(*f.page);
    QVERIFY(back);
    QCOMPARE(back->row, row);
    QCOMPARE(QApplication::focusWidget(),
             forward ? builtOrder(*back).last() : builtOrder(*back).first());
    QVERIFY(inView(p));
}

// Through a read rule's card, the greyed flag boxes skipped: each Tab goes to
// the next field as the card was built, Shift+Tab the same way back.
void TestCfgTabKeyboard::tabInsideACardKeepsItsOrder()
{
    ActivePage f;
    QVERIFY(f.activate());
    CfgTabProbe p = f.probe();
    f.page->parseImage(buildRuleImage(distinctRules(3), 1));
    passPostedEvents();
    for (int row : {1, 2}) {
        RuleCard &card = p.card(row);
        const QList<QWidget *> fields = builtOrder(card);
        QVERIFY(fields.size() > 10);
        fields.first()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(fields.first()->hasFocus());
        QList<QWidget *> walked{QApplication::focusWidget()};
        for (int i = 1; i < fields.size(); ++i) {
            press(true);
            walked << QApplication::focusWidget();
        }
        QCOMPARE(walked, fields);
        for (int i = fields.size() - 2; i >= 0; --i) {
            press(false);
            QCOMPARE(QApplication::focusWidget(), fields.at(i));
        }
    }
}

// From the widgets around the list into it: its first rule and its last.
void TestCfgTabKeyboard::tabEntersTheListAtItsEnds()
{
    ActivePage f;
    QVERIFY(f.activate());
    CfgTabProbe p = f.probe();
    f.page->parseImage(buildRuleImage(distinctRules(), 1));
    p.card(120);
    QWidget *before = p.button(QStringLiteral("导出 JSON"));
    before->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(before->hasFocus());
    press(true);
    RuleCard *card = focusedCard(*f.page);
    QVERIFY(card);
    QCOMPARE(card->row, 0);
    QCOMPARE(QApplication::focusWidget(), builtOrder(*card).first());
    QVERIFY(inView(p));

    p.logView()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(p.logView()->hasFocus());
    press(false);
    card = focusedCard(*f.page);
    QVERIFY(card);
    QCOMPARE(card->row, 199);
    QCOMPARE(QApplication::focusWidget(), builtOrder(*card).last());
    QVERIFY(inView(p));
}

enum Replacement { Import200, Import12, ReadBack200, ClearThenImport };

void TestCfgTabKeyboard::replacedTableShowsFromRuleOne_data()
{
    QTest::addColumn<int>("replacement");
    QTest::addColumn<int>("count");
    QTest::newRow("import of 200") << int(Import200) << 200;
    QTest::newRow("import of 12") << int(Import12) << 12;
    QTest::newRow("read-back of 200") << int(ReadBack200) << 200;
    QTest::newRow("clear, then an import of 12") << int(ClearThenImport) << 12;
}

void TestCfgTabKeyboard::replacedTableShowsFromRuleOne()
{
    QFETCH(int, replacement);
    QFETCH(int, count);

    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->importRuleFile(writeRuleFile(distinctRules(), 1), QStringLiteral("old.json"));
    p.card(100);
    QTRY_VERIFY(bar(p)->value() > 0);
    QVector<RuleRecord> next = distinctRules(count);
    for (RuleRecord &r : next)
        r.periodMs = 7;
    if (replacement == ReadBack200) {
        f.page->parseImage(buildRuleImage(next, 2));
    } else {
        if (replacement == ClearThenImport) {
            f.page->removeAllRules();
            QCOMPARE(bar(p)->value(), 0);
        }
        f.page->importRuleFile(writeRuleFile(next, 2), QStringLiteral("new.json"));
    }
    passPostedEvents();
    QCOMPARE(bar(p)->value(), 0);
    RuleCard *first = p.shownCard(0);
    QVERIFY(first);
    QVERIFY(!first->frame->visibleRegion().isEmpty());
    QCOMPARE(first->periodSpin->value(), 7);
    // nothing of the old view stays shown
    for (RuleCard *card : CfgTabProbe::cardsShowingRules(*f.page))
        QVERIFY2(card->row < 10, qPrintable(QString::number(card->row)));
}

// Typed into rule 2's source field, scrolled to the end and back: Ctrl+Z
// takes back the typing, in the field and in the list.
void TestCfgTabKeyboard::undoAfterScrolling()
{
    ActivePage f;
    QVERIFY(f.activate());
    CfgTabProbe p = f.probe();
    f.page->importRuleFile(writeRuleFile(distinctRules(), 1), QStringLiteral("t.json"));
    QLineEdit *edit = p.card(1).srcIdEdit;
    edit->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("0x55"));
    QCOMPARE(p.record(1).srcId, 0x55u);
    p.logView()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(p.logView()->hasFocus());

    p.card(199);
    QVERIFY(!p.shownCard(1) || !p.shownCard(1)->frame->isVisible());
    bar(p)->setValue(0);
    RuleCard *back = p.shownCard(1);
    QVERIFY(back && back->frame->isVisible());
    QCOMPARE(back->srcIdEdit->text(), QStringLiteral("0x55"));
    back->srcIdEdit->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(back->srcIdEdit->hasFocus());
    QTest::keyClick(back->srcIdEdit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(back->srcIdEdit->text(), QStringLiteral("0x00000101"));
    QCOMPARE(p.record(1).srcId, 0x101u);
    // another rule's card takes over nothing it could undo
    for (RuleCard *card : CfgTabProbe::cardsShowingRules(*f.page)) {
        if (card->row != 1)
            QVERIFY2(!card->srcIdEdit->isUndoAvailable(), qPrintable(QString::number(card->row)));
    }
}

void TestCfgTabKeyboard::newRuleFieldIsSelected()
{
    ActivePage f;
    QVERIFY(f.activate());
    CfgTabProbe p = f.probe();
    f.page->importRuleFile(writeRuleFile(distinctRules(40), 1), QStringLiteral("t.json"));
    p.button(QStringLiteral("添加规则"))->click();
    QTRY_VERIFY(p.shownCard(40) && p.shownCard(40)->srcIdEdit->hasFocus());
    QLineEdit *edit = p.shownCard(40)->srcIdEdit;
    QCOMPARE(edit->selectedText(), QStringLiteral("0x00000000"));
    QTest::keyClicks(edit, QStringLiteral("0x123"));
    QCOMPARE(p.record(40).srcId, 0x123u);
}

QTEST_MAIN(TestCfgTabKeyboard)
#include "tst_cfgtab_keyboard.moc"
