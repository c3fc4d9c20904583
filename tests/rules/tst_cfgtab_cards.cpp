/*
 * Checks the rules page widget on its own: each test builds a fresh PageFixture, so a shown window
 * holding one CfgTab, and reads the page's widgets through CfgTabProbe. Cards are appended with
 * insertRule(-1, …); the tests then set values on the card's widgets directly and check what the
 * page derives from them: the summary line, the mode badges, the flag boxes' state and captions,
 * the field styles and the record or image read back. The data-driven tests pair a _data slot that
 * adds rows with a slot that QFETCHes them, and QtTest runs that slot once per row.
 */
#include <QtTest>

#include "page_fixture.h"

#include <QAbstractItemView>

// The rules page as it starts, its badge and station, and the rule cards:
// filling, flag applicability, reply zone, applicability badges, the summary
// line and the refresh on edits.
class TestCfgTabCards : public QObject
{
    Q_OBJECT

private slots:
    void startState();
    void stationRange();
    void deviceModeBadgeAndHint();
    void cardsFollowModeChangesOnly();
    void logLinesCarryTheTime();
    void busyDisablesDeviceButtonsOnly();
    void fillFromUnusualRecord();
    void fillKeepsCheckedBoxesThatDoNotApply();
    void flagApplicability_data();
    void flagApplicability();
    void replyZoneFollowsTypeAndKeepsText();
    void modeBadges_data();
    void modeBadges();
    void summary_data();
    void summary();
    void editRefresh();
    void typeChangeSwapsCaptions();
    void cardToRuleNumbersItsMessage();
    void comboPopupsShowInTheComboFont_data();
    void comboPopupsShowInTheComboFont();
};

namespace {

// The marker added to a flag box's caption when the card's type does not use that flag; several
// tests compare against it.
QString suffix()
{
    return QStringLiteral("（不适用）");
}

} // namespace

// A fresh page has no cards, so the empty hint shows and the count label is empty. The cfgId spin
// starts at 1 (maximum 999999), the station is 1, and the device mode is -1 (unknown) with the
// mode hint hidden.
void TestCfgTabCards::startState()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    QVERIFY(p.emptyHint()->isVisible());
    QCOMPARE(p.countLabel()->text(), QString());
    QCOMPARE(p.cfgIdSpin()->value(), 1);
    QCOMPARE(p.cfgIdSpin()->maximum(), 999999);
    QCOMPARE(p.modeBadge()->text(), QStringLiteral("设备模式：未知"));
    QVERIFY(!p.modeHint()->isVisible());
    // Before any appendLog the log view holds only the start hint, with no time stamp;
    // logLinesCarryTheTime counts this line as its first.
    QCOMPARE(
            p.logView()->toPlainText(),
            QStringLiteral(
                    "提示：先「读取设备配置」把控制器里的配置读回来（界面会与设备保持一致），修改后再「下载到控制器」。LIN 主/从模式仍由拨码开关决定，不在配置表内。"));
    QCOMPARE(p.stationId(), 1);
    QCOMPARE(p.deviceMode(), -1);
    for (QPushButton *b : p.deviceButtons())
        QVERIFY(b->isEnabled());
    QStringList texts;
    for (QPushButton *b : p.deviceButtons())
        texts << b->text();
    // The device buttons come back in this fixed order, which other tests rely on when they index
    // or iterate them.
    QCOMPARE(texts,
             QStringList(
                     {"读取设备配置", "下载到控制器", "回读校验", "清空设备规则", "重新加载配置"}));
    QVERIFY(p.button(QStringLiteral("添加规则")));
    QVERIFY(p.button(QStringLiteral("清空全部规则")));
    QVERIFY(p.button(QStringLiteral("导入 JSON")));
    QVERIFY(p.button(QStringLiteral("导出 JSON")));
    QCOMPARE(QString(CfgTab::staticMetaObject.className()), QStringLiteral("CfgTab"));
    // signal first, then the slots in their order
    const QMetaObject &mo = CfgTab::staticMetaObject;
    QStringList methods;
    // Starting at methodOffset() skips the inherited QObject and QWidget methods, so only CfgTab's
    // own signal and slots are listed; adding, renaming or reordering a slot breaks this
    // comparison.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        methods << QString::fromLatin1(mo.method(i).methodSignature());
    QCOMPARE(methods,
             QStringList({"deviceInfoRequested()", "onAddRule()", "onClearAll()", "onImportJson()",
                          "onExportJson()", "onReadInfo()", "onDownload()", "onVerify()",
                          "onDevDefault()", "onApply()", "onCardEdited()", "onCardCopy()",
                          "onCardUp()", "onCardDown()", "onCardDel()"}));
}

// The station only accepts 1..247. An out-of-range value is ignored and the station already set
// stays: 0 and 248 both leave 1, and after 247 is set, 1u << 31 leaves 247.
void TestCfgTabCards::stationRange()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->setStationId(0);
    QCOMPARE(p.stationId(), 1);
    f.page->setStationId(248);
    QCOMPARE(p.stationId(), 1);
    f.page->setStationId(247);
    QCOMPARE(p.stationId(), 247);
    f.page->setStationId(1u << 31);
    QCOMPARE(p.stationId(), 247);
}

// Mode 0 gives the orange slave badge and shows the hint; mode 1 gives the blue master badge and
// hides it. Any other value, such as 2, falls back to -1 and the grey unknown badge.
void TestCfgTabCards::deviceModeBadgeAndHint()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->setDeviceMode(0);
    QCOMPARE(p.modeBadge()->text(), QStringLiteral("设备当前：从机模式"));
    // Only the start of the slave style is checked, its background colour.
    QVERIFY(p.modeBadge()->styleSheet().startsWith(QStringLiteral("background:#FFF3E0;")));
    QVERIFY(p.modeHint()->isVisible());
    QVERIFY(p.modeHint()->text().startsWith(
            QStringLiteral("设备当前为从机模式（拨码开关 = 从机）：\n")));
    f.page->setDeviceMode(1);
    QCOMPARE(p.modeBadge()->text(), QStringLiteral("设备当前：主机模式"));
    QCOMPARE(
            p.modeBadge()->styleSheet(),
            QStringLiteral(
                    "background:#E3F2FD;color:#0D47A1;border:1px solid #64B5F6;border-radius:9px;padding:2px 8px;font-size:12px;font-weight:bold;"));
    QVERIFY(!p.modeHint()->isVisible());
    f.page->setDeviceMode(2);
    QCOMPARE(p.deviceMode(), -1);
    QCOMPARE(p.modeBadge()->text(), QStringLiteral("设备模式：未知"));
    QCOMPARE(
            p.modeBadge()->styleSheet(),
            QStringLiteral(
                    "background:#ECEFF1;color:#78909C;border:1px solid #CFD8DC;border-radius:9px;padding:2px 8px;font-size:12px;font-weight:bold;"));
}

// The page badge is redrawn on every setDeviceMode call, but the cards are redrawn only when the
// mode actually changes.
void TestCfgTabCards::cardsFollowModeChangesOnly()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->insertRule(-1, RuleRecord());
    RuleCard &card = p.card(0);
    QVERIFY(!card.masterBadge->text().endsWith(QStringLiteral("（当前）")));
    f.page->setDeviceMode(0);
    QCOMPARE(card.slaveBadge->text(), QStringLiteral("从机 △ 只更新内部缓存（当前）"));
    // the same mode again redraws the page badge but leaves the cards alone
    card.slaveBadge->setText(QStringLiteral("marker"));
    card.summary->setText(QStringLiteral("marker"));
    f.page->setDeviceMode(0);
    QCOMPARE(card.slaveBadge->text(), QStringLiteral("marker"));
    QCOMPARE(card.summary->text(), QStringLiteral("marker"));
    // A real change, to -1, rewrites both the badge (now without the current-mode suffix) and the
    // summary.
    f.page->setDeviceMode(-1);
    QCOMPARE(card.slaveBadge->text(), QStringLiteral("从机 △ 只更新内部缓存"));
    QCOMPARE(card.summary->text(), QStringLiteral("CAN 0x0 (仅此 ID) → 写 LIN 0 · 经典"));
}

// appendLog puts a "[hh:mm:ss] " stamp before each line.
void TestCfgTabCards::logLinesCarryTheTime()
{
    PageFixture f;
    f.page->appendLog(QStringLiteral("一行"));
    f.page->appendLog(QStringLiteral("two"));
    const QStringList lines = f.probe().logView()->toPlainText().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] 一行$"))
                    .match(lines.at(1))
                    .hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] two$"))
                    .match(lines.at(2))
                    .hasMatch());
}

// showBusy toggles only the five device buttons. The local editing buttons (add, clear all,
// import, export) stay enabled throughout.
void TestCfgTabCards::busyDisablesDeviceButtonsOnly()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->showBusy(true);
    for (QPushButton *b : p.deviceButtons())
        QVERIFY(!b->isEnabled());
    for (const char *text : {"添加规则", "清空全部规则", "导入 JSON", "导出 JSON"})
        QVERIFY(p.button(QString::fromUtf8(text))->isEnabled());
    f.page->showBusy(false);
    for (QPushButton *b : p.deviceButtons())
        QVERIFY(b->isEnabled());
}

// Filling a card from out-of-range record fields. Type 5 and crcType 7 fall back to the first
// entries. srcId and respCanId are cut to 29 bits (0x1fffffff), while the mask keeps all 32. len 9
// is clamped to 8 and timeout 70000 to 65535. A period of 0 shows the "—" special text.
void TestCfgTabCards::fillFromUnusualRecord()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    RuleRecord r;
    r.type = 5;
    r.crcType = 7;
    r.srcId = 0xFFFFFFFF;
    r.srcMask = 0xFFFFFFFF;
    r.dstId = 0x3F;
    r.respCanId = 0xFFFFFFFF;
    r.len = 9;
    r.periodMs = 0;
    r.timeoutMs = 70000;
    r.byteMap[3] = 0x20;
    r.byteMap[5] = 0xFF;
    f.page->insertRule(-1, r);
    RuleCard &c = p.card(0);
    QCOMPARE(c.typeCombo->currentText(), QStringLiteral("CAN→LIN"));
    QCOMPARE(c.crcCombo->currentText(), QStringLiteral("经典"));
    QCOMPARE(c.srcIdEdit->text(), QStringLiteral("0x1fffffff"));
    QCOMPARE(c.srcMaskEdit->text(), QStringLiteral("0xffffffff"));
    QCOMPARE(c.dstIdEdit->text(), QStringLiteral("0x0000003f"));
    QCOMPARE(c.respIdEdit->text(), QStringLiteral("0x1fffffff"));
    QCOMPARE(c.lenSpin->value(), 8);
    QCOMPARE(c.periodSpin->text(), QStringLiteral("—"));
    QCOMPARE(c.timeoutSpin->value(), 65535);
    // A byte-map value of 0x20 shows as 取源4 and reads back as 3. 0xFF shows as 固定 0, the ninth of
    // the combo's nine items.
    QCOMPARE(c.byteMapCombos[3]->currentText(), QStringLiteral("取源4"));
    QCOMPARE(c.byteMapCombos[5]->currentText(), QStringLiteral("固定 0"));
    QCOMPARE(c.byteMapCombos[5]->count(), 9);
    QCOMPARE(c.byteMapCombos[0]->itemText(0), QStringLiteral("取源1"));
    // Reading the card back gives the normalised values: type 0 and the 29-bit srcId.
    const RuleRecord back = p.record(0);
    QCOMPARE(back.type, 0);
    QCOMPARE(back.srcId, 0x1FFFFFFFu);
    QCOMPARE(int(back.byteMap[3]), 3);
    QCOMPARE(int(back.byteMap[5]), 0xFF);
    QCOMPARE(back.respCanId, 0u); // type 0 carries no reply ID
}

// A checked flag stays checked even when its box is disabled for the card's type. With type 0 only
// box 0 applies, and boxes 1..4 get the suffix.
void TestCfgTabCards::fillKeepsCheckedBoxesThatDoNotApply()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    RuleRecord all;
    all.flags = 0xFF;
    RuleRecord high;
    high.flags = 0x80;
    f.page->insertRule(-1, all);
    f.page->insertRule(-1, high);
    RuleCard &a = p.card(0);
    for (QCheckBox *box : a.flagBoxes)
        QVERIFY(box->isChecked());
    QVERIFY(a.flagBoxes[0]->isEnabled());
    for (int i = 1; i < 5; ++i) {
        QVERIFY(!a.flagBoxes[i]->isEnabled());
        QVERIFY(a.flagBoxes[i]->text().endsWith(suffix()));
    }
    // Bits 4..6 have no box and are kept in legacyFlags. The five boxes cover 0x8F (bits 0..3 and
    // 7), so 0x8F | 0x70 rebuilds 0xFF both in cardFlags and in the record.
    QCOMPARE(a.legacyFlags, 0x70);
    QCOMPARE(f.page->cardFlags(a), 0xFF);
    QCOMPARE(p.record(0).flags, 0xFF);

    // flags 0x80 alone checks only box 4, which type 0 does not use: it is still checked, disabled
    // and suffixed, and cardFlags keeps the 0x80.
    RuleCard &b = p.card(1);
    QVERIFY(b.flagBoxes[4]->isChecked());
    QVERIFY(!b.flagBoxes[4]->isEnabled());
    QCOMPARE(b.flagBoxes[4]->text(), QStringLiteral("仅回传读应答（不适用）"));
    QCOMPARE(f.page->cardFlags(b), 0x80);
}

// For each type, which of the five boxes apply: type 0 only box 0, type 1 boxes 0 and 1, type 2
// boxes 1..4.
void TestCfgTabCards::flagApplicability_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<bool>>("applies");
    QTest::newRow("CAN→LIN") << 0 << QList<bool>{true, false, false, false, false};
    QTest::newRow("CAN→LIN(读)") << 1 << QList<bool>{true, true, false, false, false};
    QTest::newRow("LIN→CAN") << 2 << QList<bool>{false, true, true, true, true};
}

void TestCfgTabCards::flagApplicability()
{
    QFETCH(int, type);
    QFETCH(QList<bool>, applies);
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->insertRule(-1, RuleRecord());
    RuleCard &c = p.card(0);
    // through every type and back, so a suffix that piled up would show
    for (int t : {2, 1, 0, 2, 1, 0})
        c.typeCombo->setCurrentIndex(c.typeCombo->findData(t));
    // The type is chosen by its item data through findData, not by combo index.
    c.typeCombo->setCurrentIndex(c.typeCombo->findData(type));
    const QStringList texts = {"源帧为 29 位扩展帧", "回传帧用 29 位扩展帧", "数据不变不重发",
                               "超时发全 0 帧", "仅回传读应答"};
    for (int i = 0; i < 5; ++i) {
        QCheckBox *box = c.flagBoxes[i];
        // txtBase and tipBase hold the undecorated caption and tool tip. The shown text is rebuilt
        // from them on each type change, which is why six changes still leave at most one suffix.
        QCOMPARE(box->property("txtBase").toString(), texts.at(i));
        QCOMPARE(box->isEnabled(), applies.at(i));
        const QString tipBase = box->property("tipBase").toString();
        QVERIFY(!tipBase.isEmpty());
        if (applies.at(i)) {
            QCOMPARE(box->text(), texts.at(i));
            QCOMPARE(box->toolTip(), tipBase);
        } else {
            QCOMPARE(box->text(), texts.at(i) + suffix());
            QCOMPARE(box->toolTip(),
                     tipBase + QStringLiteral("\n\n【当前规则类型用不到此项，勾选也不生效】"));
        }
    }
}

void TestCfgTabCards::replyZoneFollowsTypeAndKeepsText()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    RuleRecord r;
    r.type = 1;
    r.respCanId = 0x18FF0000;
    f.page->insertRule(-1, r);
    RuleCard &c = p.card(0);
    QTRY_VERIFY(c.replyZone->isVisible()); // the new card shows on the next turn
    // isHidden reads the zone's own hidden flag, independent of whether its ancestors are shown.
    // Hiding the zone must keep the typed reply ID, so switching back shows the same text.
    QVERIFY(!c.replyZone->isHidden());
    c.respIdEdit->setText(QStringLiteral("0x123"));
    c.typeCombo->setCurrentIndex(2);
    QVERIFY(c.replyZone->isHidden());
    QCOMPARE(c.respIdEdit->text(), QStringLiteral("0x123"));
    c.typeCombo->setCurrentIndex(1);
    QVERIFY(!c.replyZone->isHidden());
    QCOMPARE(c.respIdEdit->text(), QStringLiteral("0x123"));
}

// Badge colours: green, orange or red by what the rule does in that mode. The badge for the
// current mode is solid and carries the current-mode suffix; the other is light.
void TestCfgTabCards::modeBadges_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("masterColours");
    QTest::addColumn<QString>("slave");
    QTest::addColumn<QString>("slaveColours");

    const QString greenSolid = "background:#2E7D32;color:#FFFFFF;border:1px solid #2E7D32;";
    const QString greenLight = "background:#E8F5E9;color:#2E7D32;border:1px solid #A5D6A7;";
    const QString orangeSolid = "background:#EF6C00;color:#FFFFFF;border:1px solid #EF6C00;";
    const QString orangeLight = "background:#FFF3E0;color:#E65100;border:1px solid #FFCC80;";
    const QString redSolid = "background:#C62828;color:#FFFFFF;border:1px solid #C62828;";
    const QString redLight = "background:#FFEBEE;color:#C62828;border:1px solid #EF9A9A;";
    const QString cur = "（当前）";

    QTest::newRow("write, unknown") << 0 << -1 << "主机 ✓ 收到 CAN 就写 LIN 从机" << greenLight
                                    << "从机 △ 只更新内部缓存" << orangeLight;
    QTest::newRow("write, master") << 0 << 1 << "主机 ✓ 收到 CAN 就写 LIN 从机" + cur << greenSolid
                                   << "从机 △ 只更新内部缓存" << orangeLight;
    QTest::newRow("write, slave") << 0 << 0 << "主机 ✓ 收到 CAN 就写 LIN 从机" << greenLight
                                  << "从机 △ 只更新内部缓存" + cur << orangeSolid;
    QTest::newRow("read, master") << 1 << 1 << "主机 ✓ 发头读 LIN 并回传 CAN" + cur << greenSolid
                                  << "从机 ✗ 不生效" << redLight;
    QTest::newRow("read, slave") << 1 << 0 << "主机 ✓ 发头读 LIN 并回传 CAN" << greenLight
                                 << "从机 ✗ 不生效" + cur << redSolid;
    QTest::newRow("report, master")
            << 2 << 1 << "主机 ✗ 不生效" + cur << redSolid << "从机 ✓ 唯一上报通路" << greenLight;
    QTest::newRow("report, slave")
            << 2 << 0 << "主机 ✗ 不生效" << redLight << "从机 ✓ 唯一上报通路" + cur << greenSolid;
}

void TestCfgTabCards::modeBadges()
{
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(QString, master);
    QFETCH(QString, masterColours);
    QFETCH(QString, slave);
    QFETCH(QString, slaveColours);
    PageFixture f;
    CfgTabProbe p = f.probe();
    RuleRecord r;
    r.type = type;
    f.page->insertRule(-1, r);
    f.page->setDeviceMode(mode);
    RuleCard &c = p.card(0);
    // Every badge style is its colours, then this shared shape, then bold only on the badge of the
    // current mode (1 master, 0 slave; for -1 neither).
    const QString shape = "border-radius:9px;padding:1px 8px;font-size:11px;";
    QCOMPARE(c.masterBadge->text(), master);
    QCOMPARE(c.masterBadge->styleSheet(),
             masterColours + shape + (mode == 1 ? QStringLiteral("font-weight:bold;") : QString()));
    QCOMPARE(c.slaveBadge->text(), slave);
    QCOMPARE(c.slaveBadge->styleSheet(),
             slaveColours + shape + (mode == 0 ? QStringLiteral("font-weight:bold;") : QString()));
    QVERIFY(!c.masterBadge->toolTip().isEmpty());
    // the type's own badges follow a type change at once
    c.typeCombo->setCurrentIndex((type + 1) % 3);
    QVERIFY(c.masterBadge->text() != master || c.slaveBadge->text() != slave);
}

namespace {

// The texts and values a summary row types into a card. The defaults reproduce the default card,
// whose summary is the first row's, so each row sets only the fields it tests.
struct CardEdit
{
    int type = 0;
    QString src = "0x0";
    QString mask;
    QString dst = "0x0";
    QString resp;
    bool extended = false;
    int len = 0;
    int crc = 0;
    int period = 0;
    int timeout = 0;
};

} // namespace

// Lets the QtTest columns carry CardEdit values.
Q_DECLARE_METATYPE(CardEdit)

void TestCfgTabCards::summary_data()
{
    QTest::addColumn<CardEdit>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("error");

    CardEdit e;
    QTest::newRow("default card") << e << "CAN 0x0 (仅此 ID) → 写 LIN 0 · 经典" << false;
    e = CardEdit();
    e.type = 2;
    e.src = "0x52";
    e.dst = "0x18ff0000";
    e.extended = true;
    e.len = 8;
    e.crc = 1;
    e.period = 100;
    QTest::newRow("LIN→CAN full")
            << e << "LIN 从机 18 (仅此 ID) → CAN 扩展 0x18FF0000 · 8B · 增强 · 每100ms" << false;
    e = CardEdit();
    e.type = 2;
    e.src = "5";
    // On a LIN→CAN rule, a mask of 0x3F covers all six LIN ID bits and is shown as an exact match,
    // whereas the same mask on CAN→LIN is shown as a mask.
    e.mask = "0x3F";
    e.dst = "300";
    e.timeout = 250;
    QTest::newRow("LIN mask 0x3F is exact")
            << e << "LIN 从机 5 (仅此 ID) → CAN 0x300 · 经典 · 超时250ms" << false;
    e = CardEdit();
    e.mask = "0x3F";
    QTest::newRow("CAN mask 0x3F") << e << "CAN 0x0 (掩码 0x3F) → 写 LIN 0 · 经典" << false;
    e = CardEdit();
    e.src = "123";
    e.mask = "0x7f0";
    e.dst = "0x45";
    // The summary shows the low six bits of the LIN ID: 0x45 & 0x3F = 5, just as 0x52 gives 18 and
    // 0x21 gives 33 in other rows.
    QTest::newRow("mask 0x7f0, LIN 0x45")
            << e << "CAN 0x123 (掩码 0x7F0) → 写 LIN 5 · 经典" << false;
    e = CardEdit();
    e.mask = "zz";
    QTest::newRow("bad mask reads exact") << e << "CAN 0x0 (仅此 ID) → 写 LIN 0 · 经典" << false;
    // Hex without "0x" and wider than 29 bits still appears in the summary as typed, as
    // 0x3FFFFFFF.
    e = CardEdit();
    e.src = "3FFFFFFF";
    QTest::newRow("30 bits read normally")
            << e << "CAN 0x3FFFFFFF (仅此 ID) → 写 LIN 0 · 经典" << false;
    e = CardEdit();
    e.type = 1;
    e.src = "0x100";
    e.dst = "0x21";
    e.resp = "0x20000000";
    QTest::newRow("read rule") << e << "CAN 0x100 (仅此 ID) → 读 LIN 33 → 回 CAN 0x20000000 · 经典"
                               << false;
    e.extended = true;
    QTest::newRow("read rule extended")
            << e << "CAN 0x100 (仅此 ID) → 读 LIN 33 → 回 CAN 扩展 0x20000000 · 经典" << false;
    const QString replyError =
            "读规则必须填写「回传 CAN ID」：从机应答回来的数据用哪个 CAN ID 发出去";
    // A read rule needs a readable, non-zero reply ID: empty, "0", "0x0" and unreadable text all
    // give the red reply error.
    for (const char *resp : {"", "0", "0x0", "xyz"}) {
        e = CardEdit();
        e.type = 1;
        e.resp = resp;
        QTest::newRow(qPrintable(QStringLiteral("reply '%1'").arg(resp)))
                << e << replyError << true;
    }
    // An empty source is an ID error for all three types.
    for (int type : {0, 1, 2}) {
        e = CardEdit();
        e.type = type;
        e.src = "";
        QTest::newRow(qPrintable(QStringLiteral("empty source, type %1").arg(type)))
                << e << "ID 输入有误（十六进制）" << true;
    }
    e = CardEdit();
    e.dst = "0xg";
    QTest::newRow("bad destination") << e << "ID 输入有误（十六进制）" << true;
}

void TestCfgTabCards::summary()
{
    QFETCH(CardEdit, edit);
    QFETCH(QString, text);
    QFETCH(bool, error);
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->insertRule(-1, RuleRecord());
    RuleCard &c = p.card(0);
    c.typeCombo->setCurrentIndex(c.typeCombo->findData(edit.type));
    c.srcIdEdit->setText(edit.src);
    c.srcMaskEdit->setText(edit.mask);
    c.dstIdEdit->setText(edit.dst);
    c.respIdEdit->setText(edit.resp);
    c.flagBoxes[1]->setChecked(edit.extended);
    c.lenSpin->setValue(edit.len);
    c.crcCombo->setCurrentIndex(edit.crc);
    c.periodSpin->setValue(edit.period);
    c.timeoutSpin->setValue(edit.timeout);
    QCOMPARE(c.summary->text(), text);
    // Error rows turn the summary red (#B71C1C); normal rows use #3D586B.
    QCOMPARE(c.summary->styleSheet(),
             error ? QStringLiteral("color:#B71C1C;font-size:12px;")
                   : QStringLiteral("color:#3D586B;font-size:12px;"));
    // The tool tip comes in three forms: normal text plus the note on generated text, the ID error
    // alone, or the reply error plus its explanation.
    if (!error)
        QCOMPARE(c.summary->toolTip(),
                 text + QStringLiteral("\n（灰色文字为自动生成的解释，不参与下发）"));
    else if (text.startsWith(QStringLiteral("ID")))
        QCOMPARE(c.summary->toolTip(), text);
    else
        QCOMPARE(
                c.summary->toolTip(),
                text
                        + QStringLiteral(
                                "\n\n从机应答的内容必须有一个明确的 CAN 出口，\n固件不再默认拿目标 LIN ID 当 CAN ID 用。"));
}

// Each identifier edit restyles only its own field: an unreadable mask gets a light red
// background, an empty source red text, a bad destination a red border.
void TestCfgTabCards::editRefresh()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->insertRule(-1, RuleRecord());
    RuleCard &c = p.card(0);
    const QString normal = c.srcIdEdit->styleSheet();
    QVERIFY(normal.contains(QStringLiteral("color:#00463C;")));
    c.srcMaskEdit->setText(QStringLiteral("zz"));
    QVERIFY(c.srcMaskEdit->styleSheet().contains(QStringLiteral("background:#FFF4F4;")));
    QCOMPARE(c.srcIdEdit->styleSheet(), normal);
    // A mask of blanks counts as empty and goes back to the normal style.
    c.srcMaskEdit->setText(QStringLiteral("  "));
    QCOMPARE(c.srcMaskEdit->styleSheet(), normal);
    c.srcIdEdit->setText(QString());
    QVERIFY(c.srcIdEdit->styleSheet().contains(QStringLiteral("color:#B71C1C;")));
    c.srcIdEdit->setText(QStringLiteral("0x1"));
    QCOMPARE(c.srcIdEdit->styleSheet(), normal);
    c.dstIdEdit->setText(QStringLiteral("q"));
    QVERIFY(c.dstIdEdit->styleSheet().contains(QStringLiteral("border:1px solid #E53935;")));
    // the reply field is never restyled
    c.typeCombo->setCurrentIndex(1);
    const QString respStyle = c.respIdEdit->styleSheet();
    c.respIdEdit->setText(QStringLiteral("xyz"));
    QCOMPARE(c.respIdEdit->styleSheet(), respStyle);
}

void TestCfgTabCards::typeChangeSwapsCaptions()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->insertRule(-1, RuleRecord());
    RuleCard &c = p.card(0);
    QCOMPARE(c.srcCaption->text(), QStringLiteral("源 CAN ID"));
    QCOMPARE(c.dstCaption->text(), QStringLiteral("目标 LIN ID"));
    QCOMPARE(c.dstIdEdit->toolTip(), QStringLiteral("LIN 从机 ID（0~63）"));
    // The index badge colour follows the type: blue for 0, orange for 2 (checked whole), purple
    // for 1.
    QVERIFY(c.indexBadge->styleSheet().startsWith(QStringLiteral("background:#1565C0;")));
    c.typeCombo->setCurrentIndex(2);
    QCOMPARE(c.srcCaption->text(), QStringLiteral("LIN 从机 ID"));
    QCOMPARE(c.dstCaption->text(), QStringLiteral("目标 CAN ID"));
    QCOMPARE(c.srcIdEdit->toolTip(), QStringLiteral("要监听的 LIN 从机 ID（0~63）"));
    QCOMPARE(
            c.indexBadge->styleSheet(),
            QStringLiteral(
                    "background:#EF6C00;color:#FFFFFF;border-radius:11px;font-weight:bold;font-size:12px;"));
    QCOMPARE(c.summary->text(), QStringLiteral("LIN 从机 0 (仅此 ID) → CAN 0x0 · 经典"));
    c.typeCombo->setCurrentIndex(1);
    QVERIFY(c.indexBadge->styleSheet().startsWith(QStringLiteral("background:#7B1FA2;")));
}

// cardToRule puts the 1-based rule number passed to it into its message. 0x40 is over the six-bit
// LIN range, so the third card fails.
void TestCfgTabCards::cardToRuleNumbersItsMessage()
{
    PageFixture f;
    CfgTabProbe p = f.probe();
    for (int i = 0; i < 3; ++i)
        f.page->insertRule(-1, RuleRecord());
    p.card(2).dstIdEdit->setText(QStringLiteral("0x40"));
    QString error;
    RuleRecord r;
    QVERIFY(f.page->cardToRule(p.card(0), r, 1, &error));
    QVERIFY(!f.page->cardToRule(p.card(2), r, 3, &error));
    QCOMPARE(error, QStringLiteral("第 3 条：目标 LIN ID 必须 0x00~0x3F（LIN ID 只有 6 位）"));
    bool ok = true;
    // buildImage fails on the same card: it returns an empty array, sets ok to false and reports
    // the same numbered message.
    QCOMPARE(f.page->buildImage(&ok, &error), QByteArray());
    QVERIFY(!ok);
    QCOMPARE(error, QStringLiteral("第 3 条：目标 LIN ID 必须 0x00~0x3F（LIN ID 只有 6 位）"));
}

// The type combo uses a 13-pixel bold font, the checksum combo 13 pixels, and the byte-map combos
// 12 pixels. The rows open the popup by mouse or by F4.
void TestCfgTabCards::comboPopupsShowInTheComboFont_data()
{
    QTest::addColumn<int>("which"); // 0 type, 1 checksum, 2 first byte of the map
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::newRow("type, click") << 0 << false << 13 << true;
    QTest::newRow("checksum, F4") << 1 << true << 13 << false;
    QTest::newRow("byte map, click") << 2 << false << 12 << false;
}

namespace {

// F4 and a left mouse press both open a QComboBox popup; each row uses one of the two.
void openPopup(QComboBox *combo, bool byKey)
{
    if (byKey)
        QTest::keyClick(combo, Qt::Key_F4);
    else
        QTest::mousePress(combo, Qt::LeftButton);
}

} // namespace

// A card's combo box has its styled font, and its popup list opens in the
// same font as that of a plain combo box styled and placed alike.
void TestCfgTabCards::comboPopupsShowInTheComboFont()
{
    QFETCH(int, which);
    QFETCH(bool, byKey);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    PageFixture f;
    CfgTabProbe p = f.probe();
    f.page->insertRule(-1, RuleRecord());
    RuleCard &c = p.card(0);
    WheelGuardCombo *combo = which == 0 ? c.typeCombo
            : which == 1                ? c.crcCombo
                                        : c.byteMapCombos[0];
    QTRY_VERIFY(combo->isVisible());
    QCOMPARE(combo->font().pixelSize(), pixelSize);
    QCOMPARE(combo->font().bold(), bold);

    // A plain QComboBox with the same parent, style sheet and first item gives the expected popup
    // font, so the test does not hard-code what the style gives a popup.
    auto *reference = new QComboBox(combo->parentWidget());
    reference->setStyleSheet(combo->styleSheet());
    reference->addItem(combo->itemText(0));
    reference->show();
    QTRY_VERIFY(reference->isVisible());
    QCOMPARE(reference->font(), combo->font());
    openPopup(reference, byKey);
    QTRY_VERIFY(reference->view()->isVisible());
    const QFont expected = reference->view()->font();
    reference->hidePopup();

    openPopup(combo, byKey);
    QTRY_VERIFY(combo->view()->isVisible());
    QCOMPARE(combo->view()->font(), expected);
    combo->hidePopup();
    // Opening and closing the popup without choosing must leave the selection at item 0.
    QCOMPARE(combo->currentIndex(), 0);
}

// QTEST_MAIN creates the QApplication these widget tests need, unlike the QTEST_APPLESS_MAIN of
// the summary test.
QTEST_MAIN(TestCfgTabCards)
#include "tst_cfgtab_cards.moc"
