/*
 * Builds the rule cards of the conversion-rules page, fills a card from a typed rule, and reads it
 * back. buildCard lays out the zones in the order they stand: frame, header, mode row, identifier
 * row, reply zone and advanced zone. Only then does connectCard wire every editor to onCardEdited
 * and the four header buttons to the copy, up, down and delete slots. fillCard raises fillingCard
 * while it writes the widgets, then runs the type-dependent refreshes, which read the type back
 * from the combo box. cardInput collects the widgets into a RuleInput without parsing, and
 * cardToRule hands that to ruleFromInput. cardOfEditor and cardOfButton map a signal's sender back
 * to a pooled card, skipping any card whose row is negative.
 */
#include "rules/cfgtab.h"

#include "common/pagestyles.h"
#include "common/pagewidgets.h"
#include "common/wheelguard.h"
#include "rules/cardwidgets.h"
#include "rules/rulevalidation.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Style sheets and tool tips for the card widgets. The tips hold non-ASCII text and are always
// wrapped in QString::fromUtf8; the ASCII style sheets go through QLatin1String.
const char kIndexBadgeStyle[] =
        "background:#1565C0;color:#FFFFFF;border-radius:11px;font-weight:bold;font-size:12px;";
const char kTypeComboStyle[] =
        "QComboBox{font-weight:bold;font-size:13px;color:#0B3D91;background:#EAF3FF;border:1px solid #BBD3EE;border-radius:3px;padding:1px 4px;}";
const char kTypeComboTip[] =
        "CAN→LIN：CAN 报文写入 LIN 从机\nCAN→LIN(读)：先读 LIN 从机，再把应答回传 CAN\nLIN→CAN：LIN 从机上报时转发到 CAN";
const char kSmallGreyClear[] = "color:#7C8FA0;font-size:11px;background:transparent;";
const char kModeRowTip[] =
        "同一条规则在主机/从机拨码下语义不同：\n绿色 = 生效，橙色 = 生效但行为简化，红色 = 完全不生效。\n实心底色的那一枚是设备当前所处的模式。";
const char kSrcMaskTip[] =
        "源 ID 的匹配掩码：只比较掩码里为 1 的位。\n留 0（默认）= 精确匹配，只有源 ID 完全一致才触发；\n如填 0x700 且源 ID 填 0x100，则 0x1xx~0x7xx 都会匹配";
const char kRespTip[] =
        "读到 LIN 应答后，用这个 CAN ID 把数据回传（必填）。\n可填 29 位扩展帧 ID；不能留 0——固件不再默认拿目标 LIN ID 当 CAN ID。\n回传数据是从机应答的原样拷贝，DLC 也由从机应答长度决定。";
const char kRespNote[] =
        "读命令发出后，从机应答的数据原样用这个 CAN ID 上报（必填，不能为 0）。读规则需把设备拨码设为主机模式；回传全 0 说明从机应答本身就是 0。";
const char kByteMapStyle[] =
        "QComboBox{font-size:12px;padding:1px 3px;background:#FFFFFF;border:1px solid #B9C7D4;border-radius:3px;color:#1C2B33;}";
const char kByteMapTip[] =
        "LIN 第 %1 个字节的数据来源：\n· 取源1~取源8 = 拷贝 CAN 数据的第 1~8 个字节\n· 固定 0 = 该字节恒为 0（不发源数据）";
const char kFlagBoxStyle[] =
        "QCheckBox{color:#3E5566;font-size:12px;spacing:5px;}QCheckBox:disabled{color:#9DB0BF;}QCheckBox::indicator{width:12px;height:12px;}";
// The suffixes that applyFlagApplicability appends to the text and the tip of a flag box the
// current rule type cannot use.
const char kNotApplicable[] = "（不适用）";
const char kNotApplicableTip[] = "\n\n【当前规则类型用不到此项，勾选也不生效】";

// Label and tool tip of one flag box. Entry i is shown by card.flagBoxes[i], which stores bit
// kFlagBoxBits[i] of the rule's flags.
struct FlagBoxText
{
    const char *text;
    const char *tip;
};

// Indexed like card.flagBoxes; bit i of applicableBoxes decides whether box i is enabled.
const FlagBoxText kFlagBoxTexts[kFlagBoxCount] = {
        {"源帧为 29 位扩展帧",
         "源 CAN 报文必须是 29 位扩展帧才匹配本规则。\n注意：源实际是扩展帧却没勾选，这条规则永远不会触发。"},
        {"回传帧用 29 位扩展帧",
         "本规则发出的 CAN 报文使用 29 位扩展帧（读应答、周期上报、超时帧都算）。\n源是标准帧、上位机按标准帧接收时不要勾。"},
        {"数据不变不重发",
         "仅 LIN→CAN 有效：本次数据与上次完全相同时不再上报 CAN，减少总线负载。\n心跳/周期报文不要勾，否则对端收不到周期帧。"},
        {"超时发全 0 帧",
         "仅 LIN→CAN 有效，且「接收超时 ms」填了值：超时后发一帧同长度、数据全 0 的 CAN，\n表示信号失效（如掉线、断线）。超时填「—」时本项无效。"},
        {"仅回传读应答", "仅 LIN→CAN 有效：只上报“读请求”的应答帧，忽略 LIN 从机自发上报的帧。"},
};

// One mode badge: the verdict is passed to styleModeBadge together with the text and the tip.
struct BadgeText
{
    int verdict;
    const char *text;
    const char *tip;
};

// Master and slave badge by rule type; the last row stands for LIN→CAN and
// any other value.
const BadgeText kBadges[3][2] = {
        {{BadgeWorks, "主机 ✓ 收到 CAN 就写 LIN 从机",
          "主机模式：本模块自己发报文头，把 CAN 数据直接写到 LIN 从机的对应 ID。\n数据按周期/触发发送，行为与此前一致。"},
         {BadgeSimplified, "从机 △ 只更新内部缓存",
          "从机模式：不占总线，只把 CAN 数据写进内部 LIN 缓存（单值覆盖，不排队）。\n真实主机来读这个 ID 时，返回的就是最后一次写进来的值。\n如果总线上根本没有主机来读，这条规则看起来就像「没反应」。"}},
        {{BadgeWorks, "主机 ✓ 发头读 LIN 并回传 CAN",
          "主机模式：本模块发报文头读 LIN 从机，拿到应答后原样用「回传 CAN ID」发到 CAN。\n周期 ms 填了就轮询，填「—」则只在源 CAN 报文触发时读一次。"},
         {BadgeNoEffect, "从机 ✗ 不生效",
          "从机模式：本模块不能主动发报文头，读命令发不出去，这条规则完全不会执行。\n从机模式下要上报数据，请改用「LIN→CAN」规则（主机读写时的数据都会经过它）。"}},
        {{BadgeNoEffect, "主机 ✗ 不生效",
          "主机模式：LIN 上收到的帧只可能是本模块读命令的应答，\n数据统一按「CAN→LIN(读)」的回传 CAN ID 上报，本规则不参与。\n主机模式下要上报 LIN 数据，请改用「CAN→LIN(读)」规则。"},
         {BadgeWorks, "从机 ✓ 唯一上报通路",
          "从机模式：真实主机读/写本模块的 LIN 数据时，按本规则决定是否转发到 CAN。\n没配规则就不发 CAN——CAN 侧不会看到任何硬编码兜底帧。\n勾「仅回传读应答」可只上报主机读走的数据。"}},
};

// The rule type lives in the combo box's item data, so reading it does not depend on item order or
// label.
int cardType(const RuleCard &card)
{
    return card.typeCombo->currentData().toInt();
}

// Applicable flag boxes by rule type, one bit per box.
int applicableBoxes(int type)
{
    // Bit i stands for card.flagBoxes[i]. CAN→LIN enables box 0 only; the read type enables boxes
    // 0 and 1; LIN→CAN, and any unknown type, enables boxes 1 to 4 and greys box 0.
    switch (type) {
    case RuleCanToLin:
        return 0b00001;
    case RuleCanToLinRead:
        return 0b00011;
    default:
        return 0b11110;
    }
}

// Selects the item whose data equals `data`. When none matches, it falls back to index `fallback`,
// capped at the last item. For example, a byte-map value of 0x30 with fallback 2 selects index 2.
// On an empty combo box the index becomes -1, which is no selection.
void selectData(WheelGuardCombo *combo, int data, int fallback)
{
    const int index = combo->findData(data);
    combo->setCurrentIndex(index >= 0 ? index : qMin(fallback, combo->count() - 1));
}

// Setting a field's own text again would move a focused field's cursor.
void setEditText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// Card combo boxes are made in their final parent: moving a combo box under
// a style sheet makes it build its popup list.
WheelGuardCombo *makeCombo(const QSize &size, QWidget *parent)
{
    auto *combo = new WheelGuardCombo(parent);
    deferPopupFont(combo);
    combo->setFixedSize(size);
    return combo;
}

} // namespace

// The caller keeps the returned struct, while its widgets belong to the frame made in the card
// host. Connecting comes last, so the index changes made while building, such as the byte-map
// defaults, reach no slot.
RuleCard *CfgTab::buildCard()
{
    // Built from the frame down, every widget made in its final parent and
    // only then given its own style sheet, so that nothing is polished before
    // the card is first shown, and then once.
    auto *card = new RuleCard;
    QVBoxLayout *column = buildCardFrame(*card);
    buildCardHeader(*card, column);
    buildModeRow(*card, column);
    buildIdRow(*card, column);
    buildReplyZone(*card, column);
    buildAdvancedZone(*card, column);
    connectCard(*card);
    return card;
}

// The frame in the card host, and its column that takes the zones in order.
QVBoxLayout *CfgTab::buildCardFrame(RuleCard &card)
{
    QVBoxLayout *column = makeCard(cardHost, &card.frame);
    // A new card carries no flag bits beyond its boxes until fillCard copies the rule's legacy
    // bits in.
    card.legacyFlags = 0;
    return column;
}

// Header: position, type, summary, buttons.
void CfgTab::buildCardHeader(RuleCard &card, QVBoxLayout *column)
{
    QFrame *frame = card.frame;
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    column->addLayout(header);
    // A placeholder number until the list numbers the cards it shows.
    card.indexBadge = new QLabel(QStringLiteral("1"), frame);
    card.indexBadge->setFixedSize(22, 22);
    card.indexBadge->setAlignment(Qt::AlignCenter);
    card.indexBadge->setStyleSheet(QLatin1String(kIndexBadgeStyle));
    header->addWidget(card.indexBadge);
    // Items carry the rule type values as data; selectData finds them by data, so fillCard never
    // depends on this order.
    card.typeCombo = makeCombo(QSize(124, 27), frame);
    card.typeCombo->addItem(QStringLiteral("CAN→LIN"), int(RuleCanToLin));
    card.typeCombo->addItem(QStringLiteral("CAN→LIN(读)"), int(RuleCanToLinRead));
    card.typeCombo->addItem(QStringLiteral("LIN→CAN"), int(RuleLinToCan));
    card.typeCombo->setStyleSheet(QLatin1String(kTypeComboStyle));
    card.typeCombo->setToolTip(QString::fromUtf8(kTypeComboTip));
    header->addWidget(card.typeCombo);
    card.summary = new QLabel(frame);
    card.summary->setStyleSheet(QLatin1String(kSummaryStyle));
    card.summary->setMinimumWidth(60);
    header->addWidget(card.summary, 1);
    card.copyButton = makeCardButton(QStringLiteral("复制"),
                                     QStringLiteral("在本条之后复制一条相同规则"), false, frame);
    card.upButton =
            makeCardButton(QStringLiteral("↑"),
                           QStringLiteral("上移（顺序即匹配优先级，靠前优先）"), false, frame);
    card.downButton = makeCardButton(QStringLiteral("↓"), QStringLiteral("下移"), false, frame);
    card.deleteButton =
            makeCardButton(QStringLiteral("✕"), QStringLiteral("删除本条规则"), true, frame);
    // The buttons sit right of the summary, which takes the header's stretch.
    for (QPushButton *button : {card.copyButton, card.upButton, card.downButton, card.deleteButton})
        header->addWidget(button);
}

// Where the rule works: LIN master and LIN slave.
void CfgTab::buildModeRow(RuleCard &card, QVBoxLayout *column)
{
    // The two badges start empty; updateModeBadges fills them from the rule type and the device
    // mode.
    card.modeRow = new QWidget(card.frame);
    column->addWidget(card.modeRow);
    auto *modeLayout = new QHBoxLayout(card.modeRow);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(6);
    auto *modeCaption = new QLabel(QStringLiteral("适用模式"), card.modeRow);
    modeCaption->setStyleSheet(QLatin1String(kSmallGreyClear));
    modeCaption->setToolTip(QString::fromUtf8(kModeRowTip));
    card.masterBadge = new QLabel(card.modeRow);
    card.slaveBadge = new QLabel(card.modeRow);
    modeLayout->addWidget(modeCaption);
    modeLayout->addWidget(card.masterBadge);
    modeLayout->addWidget(card.slaveBadge);
    modeLayout->addStretch();
}

// Identifiers, byte count and checksum type.
void CfgTab::buildIdRow(RuleCard &card, QVBoxLayout *column)
{
    QFrame *frame = card.frame;
    auto *idRow = new QHBoxLayout;
    idRow->setSpacing(8);
    column->addLayout(idRow);
    QWidget *box = makeFieldBox(QStringLiteral("源 ID"), true, &card.srcCaption, frame);
    card.srcIdEdit =
            makeIdEdit(QStringLiteral("0x00000100"),
                       QStringLiteral("CAN 源 ID（十六进制）。掩码留 0 = 精确匹配这一个 ID"), box);
    card.srcIdEdit->setFixedWidth(112);
    addLabeledField(box, card.srcIdEdit);
    idRow->addWidget(box);
    box = makeFieldBox(QStringLiteral("源掩码 (0=精确)"), false, nullptr, frame);
    card.srcMaskEdit =
            makeIdEdit(QStringLiteral("0x00000700"), QString::fromUtf8(kSrcMaskTip), box);
    card.srcMaskEdit->setFixedWidth(112);
    addLabeledField(box, card.srcMaskEdit);
    idRow->addWidget(box);
    box = makeFieldBox(QStringLiteral("目标 ID"), true, &card.dstCaption, frame);
    card.dstIdEdit = makeIdEdit(QStringLiteral("0x00000000"), QString(), box);
    card.dstIdEdit->setFixedWidth(112);
    addLabeledField(box, card.dstIdEdit);
    idRow->addWidget(box);
    box = makeFieldBox(QStringLiteral("字节数"), true, nullptr, frame);
    card.lenSpin = makeGuardSpin(8, QStringLiteral("本次转换的有效字节数（0~8）"), 58);
    addLabeledField(box, card.lenSpin);
    idRow->addWidget(box);
    box = makeFieldBox(QStringLiteral("LIN 校验"), false, nullptr, frame);
    // Item data 0 and 1 are the stored checksum types; fillCard falls back to index 0 for any
    // other value.
    card.crcCombo = makeCombo(QSize(76, 27), box);
    card.crcCombo->addItem(QStringLiteral("经典"), 0);
    card.crcCombo->addItem(QStringLiteral("增强"), 1);
    card.crcCombo->setToolTip(
            QStringLiteral("LIN 校验和类型：经典 = 数据累加；增强 = 含 PID 的累加"));
    addLabeledField(box, card.crcCombo);
    idRow->addWidget(box);
    idRow->addStretch();
}

// The reply CAN ID of a read rule; shown for that type only.
void CfgTab::buildReplyZone(RuleCard &card, QVBoxLayout *column)
{
    // Hidden until updateReplyZone finds the read type. The card's height therefore depends on its
    // type, which is why the page measures heights with and without this zone.
    card.replyZone = new QWidget(card.frame);
    card.replyZone->hide();
    column->addWidget(card.replyZone);
    auto *replyLayout = new QHBoxLayout(card.replyZone);
    replyLayout->setContentsMargins(0, 0, 0, 0);
    replyLayout->setSpacing(8);
    QWidget *box = makeFieldBox(QStringLiteral("回传 CAN ID（必填）"), true, &card.respCaption,
                                card.replyZone);
    card.respIdEdit = makeIdEdit(QStringLiteral("0x18FF0000"), QString::fromUtf8(kRespTip), box);
    card.respIdEdit->setFixedWidth(132);
    addLabeledField(box, card.respIdEdit);
    replyLayout->addWidget(box);
    auto *replyNote = new QLabel(QString::fromUtf8(kRespNote), card.replyZone);
    replyNote->setWordWrap(true);
    replyNote->setStyleSheet(QLatin1String(kNoteStyle));
    replyLayout->addWidget(replyNote, 1);
    replyLayout->addStretch(0);
}

// Advanced: byte map, period, time-out, flags.
void CfgTab::buildAdvancedZone(RuleCard &card, QVBoxLayout *column)
{
    auto *advGrid = new QGridLayout;
    QFrame *advZone = makeZone(card.frame, advGrid);
    column->addWidget(advZone);
    advGrid->setHorizontalSpacing(10);
    advGrid->setVerticalSpacing(4);
    // The byte map spans columns 0 to 3 of row 0. Period and time-out take row 1, and column 3
    // absorbs the spare width.
    advGrid->addWidget(buildByteMapBlock(card, advZone), 0, 0, 1, 4);

    QWidget *box = makeFieldBox(QStringLiteral("周期 ms"), false, nullptr, advZone);
    card.periodSpin =
            makeGuardSpin(65535, QStringLiteral("周期发送间隔 ms；0 = 仅在变化/触发时发送"), 72);
    // Qt shows the special text in place of the spin box's minimum value. The tool tips give 0 as
    // that value.
    card.periodSpin->setSpecialValueText(QStringLiteral("—"));
    addLabeledField(box, card.periodSpin);
    advGrid->addWidget(box, 1, 0);
    box = makeFieldBox(QStringLiteral("接收超时 ms"), false, nullptr, advZone);
    card.timeoutSpin = makeGuardSpin(
            65535, QStringLiteral("超过该时间未收到源报文则发失效帧；0 = 不处理"), 80);
    card.timeoutSpin->setSpecialValueText(QStringLiteral("—"));
    addLabeledField(box, card.timeoutSpin);
    advGrid->addWidget(box, 1, 1);
    advGrid->setColumnStretch(3, 1);

    advGrid->addWidget(makeCaption(QStringLiteral("标志位"), false, nullptr, advZone), 2, 0,
                       Qt::AlignTop);
    advGrid->addWidget(buildFlagBlock(card, advZone), 2, 1, 1, 3);
}

// The captioned byte-map block: one caption and one source list per LIN byte.
QWidget *CfgTab::buildByteMapBlock(RuleCard &card, QWidget *zone)
{
    QWidget *box = makeFieldBox(QStringLiteral("字节映射（LIN 每个字节取 CAN 的第几字节）"), false,
                                nullptr, zone);
    auto *mapBlock = new QWidget(box);
    addLabeledField(box, mapBlock);
    auto *mapGrid = new QGridLayout(mapBlock);
    mapGrid->setContentsMargins(0, 0, 0, 0);
    mapGrid->setHorizontalSpacing(3);
    mapGrid->setVerticalSpacing(1);
    // Eight LIN bytes, each with nine choices: sources with data 0 to 7, labelled one-based, then
    // the fixed zero with data 0xFF. Index c makes the default an identity map, LIN byte c taking
    // source byte c, and fillCard's fallback of i restores the same map for unknown values.
    for (int c = 0; c < 8; ++c) {
        auto *caption = new QLabel(QStringLiteral("第%1字节").arg(c + 1), mapBlock);
        caption->setAlignment(Qt::AlignCenter);
        caption->setStyleSheet(QLatin1String(kSmallGreyClear));
        auto *combo = makeCombo(QSize(66, 27), mapBlock);
        for (int source = 0; source < 8; ++source)
            combo->addItem(QStringLiteral("取源%1").arg(source + 1), source);
        combo->addItem(QStringLiteral("固定 0"), 0xFF);
        combo->setCurrentIndex(c);
        combo->setStyleSheet(QLatin1String(kByteMapStyle));
        combo->setToolTip(QString::fromUtf8(kByteMapTip).arg(c + 1));
        card.byteMapCombos[c] = combo;
        mapGrid->addWidget(caption, 0, c);
        mapGrid->addWidget(combo, 1, c);
    }
    return box;
}

// The five flag boxes, two to a row, and the note on the greyed ones.
QWidget *CfgTab::buildFlagBlock(RuleCard &card, QWidget *zone)
{
    auto *flagBlock = new QWidget(zone);
    auto *flagColumn = new QVBoxLayout(flagBlock);
    flagColumn->setContentsMargins(0, 0, 0, 0);
    flagColumn->setSpacing(3);
    auto *flagGrid = new QGridLayout;
    flagGrid->setContentsMargins(0, 0, 0, 0);
    flagGrid->setHorizontalSpacing(18);
    flagGrid->setVerticalSpacing(2);
    flagColumn->addLayout(flagGrid);
    for (int i = 0; i < kFlagBoxCount; ++i) {
        const QString text = QString::fromUtf8(kFlagBoxTexts[i].text);
        const QString tip = QString::fromUtf8(kFlagBoxTexts[i].tip);
        auto *flagBox = new QCheckBox(text, flagBlock);
        flagBox->setToolTip(tip);
        // The unsuffixed text and tip are kept as properties. applyFlagApplicability rebuilds from
        // them each time, so the suffix never piles up on repeated type changes.
        flagBox->setProperty("txtBase", text);
        flagBox->setProperty("tipBase", tip);
        flagBox->setStyleSheet(QLatin1String(kFlagBoxStyle));
        card.flagBoxes[i] = flagBox;
        // Two boxes to a row: the five boxes fall at rows 0, 0, 1, 1 and 2.
        flagGrid->addWidget(flagBox, i / 2, i % 2);
    }
    auto *flagNote = new QLabel(
            QStringLiteral("灰色并标「不适用」= 当前规则类型用不到此项；鼠标悬停可看详细说明"),
            flagBlock);
    flagNote->setStyleSheet(QLatin1String(kNoteStyle));
    flagColumn->addWidget(flagNote);
    return flagBlock;
}

// Every editor to the edit refresh, the four buttons to the list slots.
void CfgTab::connectCard(const RuleCard &card)
{
    // The int overloads, picked with qOverload, so that the connections name a single signal.
    const auto comboChanged = qOverload<int>(&QComboBox::currentIndexChanged);
    const auto spinChanged = qOverload<int>(&QSpinBox::valueChanged);
    // Every editor goes to the same slot, so the card being edited can only be told apart by the
    // sender.
    connect(card.typeCombo, comboChanged, this, &CfgTab::onCardEdited);
    for (QLineEdit *edit : {card.srcIdEdit, card.srcMaskEdit, card.dstIdEdit, card.respIdEdit})
        connect(edit, &QLineEdit::textChanged, this, &CfgTab::onCardEdited);
    for (WheelGuardCombo *combo : card.byteMapCombos)
        connect(combo, comboChanged, this, &CfgTab::onCardEdited);
    for (WheelGuardSpin *spin : {card.lenSpin, card.periodSpin, card.timeoutSpin})
        connect(spin, spinChanged, this, &CfgTab::onCardEdited);
    connect(card.crcCombo, comboChanged, this, &CfgTab::onCardEdited);
    // A check box reports through stateChanged, which also fires when fillCard calls setChecked;
    // fillingCard marks those signals.
    for (QCheckBox *box : card.flagBoxes)
        connect(box, &QCheckBox::stateChanged, this, &CfgTab::onCardEdited);
    connect(card.copyButton, &QPushButton::clicked, this, &CfgTab::onCardCopy);
    connect(card.upButton, &QPushButton::clicked, this, &CfgTab::onCardUp);
    connect(card.downButton, &QPushButton::clicked, this, &CfgTab::onCardDown);
    connect(card.deleteButton, &QPushButton::clicked, this, &CfgTab::onCardDel);
}

// Writes each widget from the typed rule and then refreshes the dependent parts. The refreshes
// read the type from the combo box, so they must run after it is set.
void CfgTab::fillCard(RuleCard &card, const RuleInput &rule)
{
    // The change signals of filling are no edits.
    const bool wasFilling = fillingCard;
    // The previous value is restored rather than cleared, so a fill nested inside another keeps
    // the outer one's flag raised.
    fillingCard = true;
    selectData(card.typeCombo, rule.type, 0);
    setEditText(card.srcIdEdit, rule.srcIdText);
    setEditText(card.srcMaskEdit, rule.srcMaskText);
    setEditText(card.dstIdEdit, rule.dstIdText);
    card.lenSpin->setValue(rule.len);
    selectData(card.crcCombo, rule.crcType, 0);
    for (int i = 0; i < 8; ++i)
        selectData(card.byteMapCombos[i], rule.byteMap[i], i);
    card.periodSpin->setValue(rule.periodMs);
    card.timeoutSpin->setValue(rule.timeoutMs);
    setEditText(card.respIdEdit, rule.respIdText);
    // Flag bits inside kLegacyFlagMask have no box. They are held on the card so that cardFlags
    // puts them back and a load and save keeps them unchanged.
    card.legacyFlags = rule.flags & kLegacyFlagMask;
    for (int i = 0; i < kFlagBoxCount; ++i)
        card.flagBoxes[i]->setChecked((rule.flags >> kFlagBoxBits[i]) & 1);
    // These steps run on the filled widgets, so the identifier highlights, greyed boxes, reply
    // zone, badges and summary all match the new rule.
    highlightIdFields(card);
    applyFlagApplicability(card);
    updateReplyZone(card);
    updateModeBadges(card);
    updateCardSummary(card);
    fillingCard = wasFilling;
}

int CfgTab::cardFlags(const RuleCard &card) const
{
    // Starts from the held legacy bits and adds bit kFlagBoxBits[i] for each checked box. A greyed
    // box that is still checked keeps its bit, since isChecked ignores whether the box is enabled.
    int flags = card.legacyFlags;
    for (int i = 0; i < kFlagBoxCount; ++i) {
        if (card.flagBoxes[i]->isChecked())
            flags |= 1 << kFlagBoxBits[i];
    }
    return flags;
}

void CfgTab::applyFlagApplicability(RuleCard &card)
{
    const int applicable = applicableBoxes(cardType(card));
    for (int i = 0; i < kFlagBoxCount; ++i) {
        QCheckBox *box = card.flagBoxes[i];
        const QString text = box->property("txtBase").toString();
        const QString tip = box->property("tipBase").toString();
        // For example, with a LIN→CAN rule, applicable is 0b11110. Box 0 is then disabled, gets
        // the not-applicable suffix on its text and tip, and keeps its checked state.
        const bool applies = (applicable >> i) & 1;
        box->setEnabled(applies);
        box->setText(applies ? text : text + QString::fromUtf8(kNotApplicable));
        box->setToolTip(applies ? tip : tip + QString::fromUtf8(kNotApplicableTip));
    }
}

void CfgTab::updateReplyZone(RuleCard &card)
{
    // Only the read type uses a reply CAN ID; the other types hide the zone along with its typed
    // text, which cardInput still reads.
    card.replyZone->setVisible(cardType(card) == RuleCanToLinRead);
}

void CfgTab::updateModeBadges(RuleCard &card)
{
    const int type = cardType(card);
    // Row 0 for CAN→LIN, row 1 for the read type, row 2 for LIN→CAN and any other value. Each row
    // holds the master badge, then the slave badge.
    const BadgeText *row = kBadges[type == RuleCanToLin ? 0 : type == RuleCanToLinRead ? 1 : 2];
    // A device mode of 1 marks the master badge as the current mode and 0 the slave badge; the
    // initial -1 marks neither.
    styleModeBadge(card.masterBadge, QString::fromUtf8(row[0].text), row[0].verdict,
                   deviceMode == 1, QString::fromUtf8(row[0].tip));
    styleModeBadge(card.slaveBadge, QString::fromUtf8(row[1].text), row[1].verdict, deviceMode == 0,
                   QString::fromUtf8(row[1].tip));
}

// Returns the card only when the sender is one of its editors and the card has a row. A sender
// outside the card host, a button or label inside a card, or a card with a negative row gives
// null.
RuleCard *CfgTab::cardOfEditor(QObject *sender) const
{
    // The editor's card frame is its ancestor right below the card host.
    QObject *frame = sender;
    // Climbs until the parent is the card host; if no ancestor sits there, the walk ends at null.
    while (frame && frame->parent() != cardHost)
        frame = frame->parent();
    if (!frame)
        return nullptr;
    for (RuleCard *card : cardPool) {
        if (card->frame != frame || card->row < 0)
            continue;
        if (sender == card->typeCombo || sender == card->srcIdEdit || sender == card->srcMaskEdit
            || sender == card->dstIdEdit || sender == card->respIdEdit || sender == card->lenSpin
            || sender == card->periodSpin || sender == card->timeoutSpin
            || sender == card->crcCombo)
            return card;
        for (QObject *combo : card->byteMapCombos) {
            if (sender == combo)
                return card;
        }
        for (QObject *box : card->flagBoxes) {
            if (sender == box)
                return card;
        }
        // The frame belongs to this card alone, so a sender that is not one of its editors ends
        // the search.
        return nullptr;
    }
    return nullptr;
}

// Matches the sender against the four header buttons of every card that has a row. A null sender,
// as when a slot is called directly, gives null.
RuleCard *CfgTab::cardOfButton(QObject *sender) const
{
    if (!sender)
        return nullptr;
    for (RuleCard *card : cardPool) {
        if (card->row < 0)
            continue;
        if (sender == card->copyButton || sender == card->upButton || sender == card->downButton
            || sender == card->deleteButton)
            return card;
    }
    return nullptr;
}

RuleInput CfgTab::cardInput(const RuleCard &card) const
{
    // Reads the widgets exactly as they stand. Identifier texts are left unparsed, so a rule that
    // does not validate can still be stored as typed.
    RuleInput input;
    input.type = cardType(card);
    input.crcType = card.crcCombo->currentData().toInt();
    // The flags include the held legacy bits, not only the boxes.
    input.flags = cardFlags(card);
    input.srcIdText = card.srcIdEdit->text();
    input.srcMaskText = card.srcMaskEdit->text();
    input.dstIdText = card.dstIdEdit->text();
    input.respIdText = card.respIdEdit->text();
    for (int k = 0; k < 8; ++k)
        input.byteMap[k] = static_cast<quint8>(card.byteMapCombos[k]->currentData().toInt());
    input.len = card.lenSpin->value();
    input.periodMs = card.periodSpin->value();
    input.timeoutMs = card.timeoutSpin->value();
    return input;
}

bool CfgTab::cardToRule(const RuleCard &card, RuleRecord &rule, int number, QString *error) const
{
    // All validation happens in ruleFromInput; `number` and `error` are passed through unchanged,
    // and the result is its success.
    return ruleFromInput(cardInput(card), rule, number, error);
}
