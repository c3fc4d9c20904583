/*
 * Drives one rule page through a test fixture and its probe, then checks each result from the
 * cards, the stored rule records, the count label, the log lines and the scroll bar. List edits go
 * through the page's buttons or its insertRule and moveRule calls. The image tests compare the
 * page's buildImage output with buildRuleImage from the shared test support. Read-back tests feed
 * parseImage whole, cut or altered images and check which log lines follow and which cards remain.
 * Each test builds its own fixture, so no state carries over between them.
 */
#include <QtTest>

#include "page_fixture.h"
#include "rules/cardwidgets.h"
#include "rules/ruleimage.h"

#include <QScrollBar>

// The rule list: add, copy, move, delete and clear, the numbers and the count
// line; and the image built from the cards and read back into them.
class TestCfgTabList : public QObject
{
    Q_OBJECT

private slots:
    void fullListAndCountLine();
    void deletingTheOnlyCard();
    void moveRenumbersAndEnablesButtons();
    void copyInsertsBelowInFillForm();
    void copyTakesTheRuleFromTheList();
    void copyOfInvalidCardIsRefused_data();
    void copyOfInvalidCardIsRefused();
    void copyOfLastCardOfFullList();
    void clearAll_data();
    void clearAll();
    void clearOnEmptyPageDoesNotAsk();
    void imageOfTheCards();
    void imageRefusals();
    void readBackRefusedKeepsCards_data();
    void readBackRefusedKeepsCards();
    void readBackShowsRules();
    void readBackEmptyTable();
};

namespace {

// Collects each card's index badge text in list order, so a renumbering after a move or copy can
// be compared against one string list.
QStringList numbers(CfgTabProbe &p)
{
    QStringList out;
    for (int i = 0; i < p.count(); ++i)
        out << p.card(i).indexBadge->text();
    return out;
}

QPushButton *addButton(CfgTabProbe &p)
{
    return p.button(QStringLiteral("添加规则"));
}

// Only the source ID is set; every other field keeps its RuleRecord default, so rules made here
// differ from each other only by this value.
RuleRecord withSource(quint32 src)
{
    RuleRecord r;
    r.srcId = src;
    return r;
}

// Row -1 puts each rule at the end, so after fill(page, 3) rows 0, 1 and 2 carry source IDs 0, 1
// and 2, which later checks use to tell the rules apart.
void fill(CfgTab *page, int n)
{
    for (int i = 0; i < n; ++i)
        page->insertRule(-1, withSource(quint32(i)));
}

} // namespace

void TestCfgTabList::fullListAndCountLine()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    // The window must be active for the focus check further down, since hasFocus stays false in a
    // window that is not active.
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // Filling to 199 through insertRule leaves room for exactly one more, so the following add
    // button click is the one that reaches the limit.
    for (int i = 0; i < 199; ++i)
        f.page->insertRule(-1, RuleRecord());
    QCOMPARE(p.countLabel()->text(), QStringLiteral("共 199 / 200 条"));
    addButton(p)->click();
    QCOMPARE(p.count(), 200);
    QCOMPARE(p.countLabel()->text(), QStringLiteral("共 200 / 200 条（已满）"));
    // At the limit the label text gains a suffix and its colour changes; after the delete below
    // the count line is expected to switch back to its normal colour.
    QCOMPARE(p.countLabel()->styleSheet(),
             QStringLiteral("color:#C62828;font-size:12px;background:transparent;"));
    // looked up without scrolling: the page itself must have brought it
    const auto lastFocused = [&p] {
        return p.shownCard(199) && p.shownCard(199)->srcIdEdit->hasFocus();
    };
    QTRY_VERIFY(lastFocused());
    QScrollBar *bar = p.scrollArea()->verticalScrollBar();
    QTRY_VERIFY(bar->value() > 0);
    QVERIFY(!p.shownCard(199)->frame->visibleRegion().isEmpty());

    p.card(199).srcIdEdit->clearFocus();
    bar->setValue(0);
    // With the list full and the view at the top, a second add is refused with a log line, but it
    // still focuses the last card and scrolls the view to it.
    addButton(p)->click();
    QCOMPARE(p.count(), 200);
    QCOMPARE(p.lastLog(), QStringLiteral("规则已达上限 200 条"));
    QTRY_VERIFY(lastFocused()); // the card already last
    QTRY_VERIFY(bar->value() > 0);

    // Deleting row 0 must renumber every badge, so the card now at row 198 shows 199.
    p.card(0).deleteButton->click();
    QCOMPARE(p.countLabel()->text(), QStringLiteral("共 199 / 200 条"));
    QCOMPARE(p.countLabel()->styleSheet(),
             QStringLiteral("color:#51687B;font-size:12px;background:transparent;"));
    QCOMPARE(p.card(0).indexBadge->text(), QStringLiteral("1"));
    QCOMPARE(p.card(198).indexBadge->text(), QStringLiteral("199"));
}

void TestCfgTabList::deletingTheOnlyCard()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    addButton(p)->click();
    QVERIFY(p.emptyHint()->isHidden());
    // A QPointer turns null if the frame is destroyed, so this proves the frame is kept and hidden
    // after the delete, not freed.
    QPointer<QFrame> frame = p.card(0).frame;
    // Invalid text is typed before the delete so the next check can show that the reused frame
    // does not keep the old input or its styling.
    p.card(0).srcIdEdit->setText(QStringLiteral("zz"));
    p.card(0).deleteButton->click();
    QVERIFY((p.count() == 0));
    QVERIFY(!p.emptyHint()->isHidden());
    QCOMPARE(p.countLabel()->text(), QStringLiteral("共 0 / 200 条"));
    QVERIFY(frame && frame->isHidden());
    // the frame waits to show the next rule, which is shown as its own
    addButton(p)->click();
    QCOMPARE(p.card(0).frame, frame.data());
    QVERIFY(frame->isVisible());
    // The new rule shows the default ID text, the plain edit style and the default summary, even
    // though its frame last held "zz".
    QCOMPARE(p.card(0).srcIdEdit->text(), QStringLiteral("0x00000000"));
    QCOMPARE(p.card(0).srcIdEdit->styleSheet(), QLatin1String(kIdEditStyle));
    QCOMPARE(p.card(0).summary->text(), QStringLiteral("CAN 0x0 (仅此 ID) → 写 LIN 0 · 经典"));
}

void TestCfgTabList::moveRenumbersAndEnablesButtons()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    fill(f.page, 3);
    // the rules are told apart by their source IDs 0, 1, 2
    QVERIFY(!p.card(0).upButton->isEnabled());
    QVERIFY(!p.card(2).downButton->isEnabled());
    p.card(1).upButton->click();
    QCOMPARE(p.record(0).srcId, 1u);
    QCOMPARE(p.card(0).indexBadge->text(), QStringLiteral("1"));
    QCOMPARE(p.card(0).srcIdEdit->text(), QStringLiteral("0x00000001"));
    QVERIFY(!p.card(0).upButton->isEnabled());
    QVERIFY(p.card(0).downButton->isEnabled());
    QCOMPARE(p.card(1).indexBadge->text(), QStringLiteral("2"));
    QCOMPARE(p.card(1).srcIdEdit->text(), QStringLiteral("0x00000000"));
    QVERIFY(p.card(1).upButton->isEnabled());
    QVERIFY(p.card(1).downButton->isEnabled());
    QCOMPARE(p.record(0).srcId, 1u);
    QCOMPARE(p.record(1).srcId, 0u);

    p.card(1).downButton->click();
    QCOMPARE(p.record(2).srcId, 0u);
    QCOMPARE(numbers(p), QStringList({"1", "2", "3"}));
    // the cards stand top-down in list order
    for (int i = 1; i < 3; ++i)
        QVERIFY(p.card(i).frame->y() > p.card(i - 1).frame->y());
    // With three rules, a target past the end, a source of -1 and a move onto the same row must
    // all leave the list as it is: row 2 still holds source 0.
    f.page->moveRule(0, 3);
    f.page->moveRule(-1, 0);
    f.page->moveRule(1, 1);
    QCOMPARE(p.record(2).srcId, 0u);
}

void TestCfgTabList::copyInsertsBelowInFillForm()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    fill(f.page, 5);
    RuleCard &third = p.card(2);
    // Padding, an upper-case prefix, an empty mask and text that is not a number are all set
    // before copying, so the copy shows how the page normalises each field.
    third.srcIdEdit->setText(QStringLiteral(" 0X1A "));
    third.srcMaskEdit->setText(QString());
    third.respIdEdit->setText(QStringLiteral("whatever"));
    // as a read-back leaves them; the edit below writes them to the list
    third.legacyFlags = 0x20;
    third.flagBoxes[3]->setChecked(true); // greyed on CAN→LIN, kept all the same
    third.copyButton->click();
    QCOMPARE(p.count(), 6);
    QCOMPARE(numbers(p), QStringList({"1", "2", "3", "4", "5", "6"}));
    RuleCard &copy = p.card(3);
    // " 0X1A " comes back as eight lower-case hex digits; the empty mask and the text "whatever"
    // both come back as zero.
    QCOMPARE(copy.srcIdEdit->text(), QStringLiteral("0x0000001a"));
    QCOMPARE(copy.srcMaskEdit->text(), QStringLiteral("0x00000000"));
    QCOMPARE(copy.respIdEdit->text(), QStringLiteral("0x00000000"));
    QVERIFY(copy.flagBoxes[3]->isChecked());
    QCOMPARE(copy.legacyFlags, 0x20);
    // cardFlags combines the kept legacy 0x20 with the checked box, and the expected result is
    // 0x28.
    QCOMPARE(f.page->cardFlags(copy), 0x28);
    // The copy goes in at row 3, so the rule that had source ID 3 moves down to row 4.
    QCOMPARE(p.record(4).srcId, 3u); // the former fourth card
}

// The copy is the list's rule, not what the card's widgets hold.
void TestCfgTabList::copyTakesTheRuleFromTheList()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    fill(f.page, 3);
    RuleCard &second = p.card(1);
    // Only the stored record is changed here; the card's edit still shows the old text, which the
    // next check confirms before the copy is made.
    p.rules()[1].srcIdText = QStringLiteral("0x77");
    p.rules()[1].periodMs = 250;
    QVERIFY(second.srcIdEdit->text() != QStringLiteral("0x77"));
    second.copyButton->click();
    QCOMPARE(p.count(), 4);
    QCOMPARE(p.record(2).srcId, 0x77u);
    QCOMPARE(p.record(2).periodMs, 250);
    QCOMPARE(p.card(2).srcIdEdit->text(), QStringLiteral("0x00000077"));
}

void TestCfgTabList::copyOfInvalidCardIsRefused_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("dst");
    QTest::newRow("mask zz") << "zz"
                             << "0x1";
    // Two ways a card can be invalid: a mask that is not a number, and a destination ID that the
    // test names as out of range for a LIN destination.
    QTest::newRow("LIN destination 0x45") << ""
                                          << "0x45";
}

void TestCfgTabList::copyOfInvalidCardIsRefused()
{
    QFETCH(QString, mask);
    QFETCH(QString, dst);
    PageFixture f;
    CfgTabProbe p = f.probe();
    fill(f.page, 2);
    p.card(0).srcMaskEdit->setText(mask);
    p.card(0).dstIdEdit->setText(dst);
    p.card(0).copyButton->click();
    QCOMPARE(p.count(), 2);
    QCOMPARE(p.lastLog(), QStringLiteral("本条存在非法输入，无法复制"));
}

void TestCfgTabList::copyOfLastCardOfFullList()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    fill(f.page, 200);
    QScrollBar *bar = p.scrollArea()->verticalScrollBar();
    // The maximum is only set after layout, so the test waits until the 200 cards make the list
    // scrollable.
    QTRY_VERIFY(bar->maximum() > 0);
    // the last card has its widgets, but stands below the view
    RuleCard &last = p.card(199);
    bar->setValue(bar->maximum() - p.scrollArea()->viewport()->height());
    QCOMPARE(p.shownCard(199), &last);
    QVERIFY(last.frame->visibleRegion().isEmpty());
    const int before = bar->value();
    // A copy on a full list is refused; the scroll bar value must not change, which shows that the
    // refusal does not scroll the view.
    last.copyButton->click();
    QCOMPARE(p.count(), 200);
    QCOMPARE(p.lastLog(), QStringLiteral("规则已达上限 200 条"));
    QVERIFY(passPostedEvents()); // a scroll into view would have run by now
    QCOMPARE(bar->value(), before);
}

void TestCfgTabList::clearAll_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
}

void TestCfgTabList::clearAll()
{
    QFETCH(int, answer);
    PageFixture f;
    CfgTabProbe p = f.probe();
    fill(f.page, 3);
    const int logLines = p.logLines().size();
    // ModalAnswerer answers each message box with the buttons given in order and records each
    // box's title, text and default button.
    ModalAnswerer answers({QMessageBox::StandardButton(answer)});
    p.button(QStringLiteral("清空全部规则"))->click();
    QCOMPARE(answers.titles, QStringList({"清空规则"}));
    QCOMPARE(answers.texts,
             QStringList({"确定清空全部 3 条规则？\n清空后需要重新配置并下载到控制器。"}));
    // No is the default button, so pressing Enter in the question does not clear the list.
    QCOMPARE(answers.defaults, QList<QMessageBox::StandardButton>({QMessageBox::No}));
    if (answer == QMessageBox::Yes) {
        QVERIFY((p.count() == 0));
        QCOMPARE(p.lastLog(), QStringLiteral("已清空全部规则（记得「下载到控制器」才会写入设备）"));
        QVERIFY(!p.emptyHint()->isHidden());
    } else {
        QCOMPARE(p.count(), 3);
        // On No, not even a log line is added, so the line count from before the click still
        // holds.
        QCOMPARE(p.logLines().size(), logLines);
    }
}

void TestCfgTabList::clearOnEmptyPageDoesNotAsk()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    ModalAnswerer answers;
    p.button(QStringLiteral("清空全部规则"))->click();
    QCOMPARE(p.lastLog(), QStringLiteral("当前已是空表，没有可清空的规则"));
    QVERIFY(answers.titles.isEmpty());
}

void TestCfgTabList::imageOfTheCards()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    p.cfgIdSpin()->setValue(42);
    bool ok = false;
    QString error;
    // With no cards, the page's image must match the one built from an empty rule list, using the
    // cfg ID taken from the spin box.
    QCOMPARE(f.page->buildImage(&ok, &error), buildRuleImage({}, 42));
    QVERIFY(ok);

    // The fields are set to extreme values such as a 29-bit all-ones ID, a period of 65535 and a
    // full mask, so any truncation would show in the bytes.
    RuleRecord a;
    a.type = 1;
    a.srcId = 0x18FF1000;
    a.dstId = 0x21;
    a.respCanId = 0x1FFFFFFF;
    a.flags = 0x93;
    a.len = 8;
    a.crcType = 1;
    a.periodMs = 65535;
    a.byteMap[0] = 0xFF;
    RuleRecord b;
    b.type = 2;
    b.srcId = 0x3F;
    b.srcMask = 0xFFFFFFFF;
    b.dstId = 0x1FFFFFFF;
    b.flags = 0x8E;
    b.timeoutMs = 1;
    const QVector<RuleRecord> rules = {a, b, RuleRecord()};
    for (const RuleRecord &r : rules)
        f.page->insertRule(-1, r);
    // Comparing in hex makes a failure print readable bytes.
    QCOMPARE(f.page->buildImage(&ok, &error).toHex(), buildRuleImage(rules, 42).toHex());
}

void TestCfgTabList::imageRefusals()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    fill(f.page, 2);
    // 0x20000000 is 2^29, one past the largest 29-bit value; the error names the rule by its
    // 1-based number 2.
    p.card(1).srcIdEdit->setText(QStringLiteral("0x20000000"));
    bool ok = true;
    QString error;
    QVERIFY(f.page->buildImage(&ok, &error).isEmpty());
    QVERIFY(!ok);
    QCOMPARE(error, QStringLiteral("第 2 条：源 ID 超过 29 位"));

    // 2 + 198 = 200 rules, and once card 1 holds a valid ID the image is 40 + 200 × 32 = 6440
    // bytes.
    fill(f.page, 198);
    p.card(1).srcIdEdit->setText(QStringLiteral("1"));
    QCOMPARE(f.page->buildImage(&ok, &error).size(), 6440);
    // a list can only grow past the limit from outside the page's own entry
    p.rules().append(p.rules().at(0));
    error.clear();
    QVERIFY(f.page->buildImage(&ok, &error).isEmpty());
    QCOMPARE(error, QStringLiteral("规则 201 条，超过上限 200"));
    p.rules().removeLast();
}

void TestCfgTabList::readBackRefusedKeepsCards_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    // Two rules make a 40 + 2 × 32 = 104 byte image; the refusal rows cut it to 39 bytes, patch
    // two version bytes or cut it to 103 bytes.
    QByteArray image = buildRuleImage({RuleRecord(), RuleRecord()}, 9);
    QTest::newRow("39 bytes") << image.left(39)
                              << QStringLiteral("读取到的配置长度不足，未刷新界面");
    QByteArray version = image;
    version[4] = 3;
    version[5] = 1;
    QTest::newRow("version 0x0103")
            << version
            << QStringLiteral(
                       "设备配置协议版本 v1.3，本工具为 v0.3，结构不兼容。请先把固件升级到对应版本，再读取配置。");
    QTest::newRow("short by one")
            << image.left(103)
            << QStringLiteral(
                       "设备配置结构不合法（magic=0x42525154，规则数=2，长度=103），未刷新界面");
}

void TestCfgTabList::readBackRefusedKeepsCards()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    PageFixture f;
    CfgTabProbe p = f.probe();
    fill(f.page, 3);
    f.page->parseImage(bytes);
    QCOMPARE(p.lastLog(), line);
    QCOMPARE(p.count(), 3);
    // The cfg ID spin box must still read 1, so nothing from the refused image reached the page.
    QCOMPARE(p.cfgIdSpin()->value(), 1);
}

void TestCfgTabList::readBackShowsRules()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    fill(f.page, 5);
    RuleRecord legacy;
    legacy.type = 2;
    legacy.srcId = 0x12;
    legacy.dstId = 0x300;
    legacy.flags = 0x15;
    RuleRecord read;
    read.type = 1;
    read.dstId = 0x21;
    read.respCanId = 0x18FF0000;
    QByteArray image = buildRuleImage({read, legacy}, 1000000);
    image[12] = char(0xE8); // canBaud 1000
    image[13] = 0x03;
    // Flipping the lowest bit of byte 24 makes the stored checksum equal the computed one XOR 1,
    // which is the pair of values the expected log line shows.
    image[24] = char(image[24] ^ 1); // a wrong imageCrc
    // Seven extra bytes after the two rules raise the logged length to 104 + 7 = 111 without
    // changing what is read.
    image += QByteArray(7, '\x11'); // ignored
    // Bank 1 is shown as "Bank B" in the last log line; readBackEmptyTable uses 0 and expects
    // "Bank A".
    p.devBankRef() = 1;
    f.page->parseImage(image);

    QCOMPARE(p.count(), 2);
    QCOMPARE(p.record(0), read);
    QCOMPARE(p.record(1), legacy); // legacy bits kept
    // Of the legacy rule's flags 0x15, the card keeps 0x10 in legacyFlags, and the expected log
    // line names that same 0x10 value.
    QCOMPARE(p.card(1).legacyFlags, 0x10);
    // The spin box shows 999999 for the read cfg ID of 1000000, while the log lines still report
    // 1000000.
    QCOMPARE(p.cfgIdSpin()->value(), 999999);
    // The checksum is computed over the 64 rule bytes that follow the 40-byte header.
    const quint32 right =
            crc32Image(reinterpret_cast<const unsigned char *>(image.constData()) + 40, 64);
    const quint32 stored = right ^ 1;
    QCOMPARE(
            p.logLines().mid(p.logLines().size() - 4),
            QStringList(
                    {QStringLiteral(
                             "注意：设备配置校验不一致（计算 0x%1 / 记录 0x%2），仍按内容显示")
                             .arg(QString::number(right, 16).toUpper(),
                                  QString::number(stored, 16).toUpper()),
                     QStringLiteral(
                             "注意：第 2 条含旧版兼容标志 0x10（界面不再提供勾选），已原样保留并会随下载写回。建议改用显式 ID 字段重新配置。"),
                     QStringLiteral(
                             "注意：设备配置块内含波特率参数（CAN=1000，LIN=0，应用标志=0），已忽略。波特率请到「参数配置」页读取/写入。"),
                     QStringLiteral(
                             "界面已按设备刷新：2 条规则，111 字节，cfgId=1000000，协议 v0.3，Bank B")}));
    QVERIFY(f.workspace.logLines().contains(
            QStringLiteral("[INFO] 读取设备配置成功：2 条规则（cfgId=1000000）")));

    // the legacy bits go back into the next image
    bool ok = false;
    const QByteArray again = f.page->buildImage(&ok, nullptr);
    QVERIFY(ok);
    // Offset 40 + 32 + 17 falls inside the second rule's record, and its byte must again be the
    // full 0x15, legacy bit included.
    QCOMPARE(quint8(again[40 + 32 + 17]), quint8(0x15));
}

void TestCfgTabList::readBackEmptyTable()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    // Enough cards to scroll, and scrolled down: the read-back must bring the
    // list back to its top.
    fill(f.page, 30);
    QScrollBar *bar = p.scrollArea()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // The view is moved to the bottom first, so a read-back that left the scroll position alone
    // would fail the last check.
    bar->setValue(bar->maximum());
    QVERIFY(bar->value() > 0);
    p.devBankRef() = 0;
    QByteArray image = buildRuleImage({}, 12);
    // Byte 10 is set by itself, with both baud values still zero, and the ignored-baud notice must
    // still be logged.
    image[10] = 1; // the apply flag alone also counts
    f.page->parseImage(image);
    QVERIFY((p.count() == 0));
    QVERIFY(!p.emptyHint()->isHidden());
    QCOMPARE(p.cfgIdSpin()->value(), 12);
    QCOMPARE(
            p.logLines().mid(p.logLines().size() - 3),
            QStringList(
                    {QStringLiteral(
                             "注意：设备配置块内含波特率参数（CAN=0，LIN=0，应用标志=1），已忽略。波特率请到「参数配置」页读取/写入。"),
                     QStringLiteral(
                             "界面已按设备刷新：0 条规则，40 字节，cfgId=12，协议 v0.3，Bank A"),
                     QStringLiteral(
                             "设备内当前没有任何转换规则（空表）。点「添加规则」配置后「下载到控制器」。")}));
    QCOMPARE(bar->value(), 0);
}

QTEST_MAIN(TestCfgTabList)
#include "tst_cfgtab_list.moc"
