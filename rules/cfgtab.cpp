/*
 * Builds the rule configuration page: the operations box with configuration version, mode badge
 * and five device buttons, the rule list's own buttons and count, a legend and slave-mode hint, a
 * scrolling card list and a log pane. The device work runs through a ConfigDialogue over a
 * SerialConfigLink; its busy, log and last-reply signals drive the device buttons' enabled state,
 * the log pane and runEndStep. Cards live in cardPool; one with a negative row shows no rule, and
 * a mode change refreshes only the others. Station and device mode come from outside through
 * setStationId and setDeviceMode.
 */
#include "rules/cfgtab.h"

#include "common/pagestyles.h"
#include "common/pagewidgets.h"
#include "common/wheelguard.h"
#include "rules/configdialogue.h"
#include "rules/serialconfiglink.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char kAddStyle[] =
        "QPushButton{border:1px solid #2E7D32;border-radius:4px;background:#388E3C;color:#FFFFFF;"
        "font-weight:bold;padding:4px 12px;}QPushButton:hover{background:#43A047;}"
        "QPushButton:pressed{background:#1B5E20;}"
        "QPushButton:disabled{background:#BFD8C0;border-color:#BFD8C0;color:#FFFFFF;}";

const char kBadgeShape[] = "border-radius:9px;padding:2px 8px;font-size:12px;font-weight:bold;";
const char kMasterBadgeColours[] = "background:#E3F2FD;color:#0D47A1;border:1px solid #64B5F6;";
const char kSlaveBadgeColours[] = "background:#FFF3E0;color:#E65100;border:1px solid #FFB74D;";
const char kUnknownBadgeColours[] = "background:#ECEFF1;color:#78909C;border:1px solid #CFD8DC;";

const char kModeBadgeTip[] =
        "LIN 主/从由设备拨码开关决定，不属于规则表；\n主机模式：本模块自己发报文头；从机模式：等真实主机发头后应答";

const char kSlaveHint[] =
        "设备当前为从机模式（拨码开关 = 从机）：\n· CAN→LIN（写）只更新内部 LIN 缓存（单值覆盖，不排队），等真实主机来读时返回；\n· CAN→LIN（读）不会生效——从机无法自己发报文头，这类规则可以删掉；\n· LIN→CAN 是唯一上报通路：主机写进来 / 主机读走的数据，按规则决定是否发 CAN，没配规则就不发。";

const char kStartHint[] =
        "提示：先「读取设备配置」把控制器里的配置读回来（界面会与设备保持一致），修改后再「下载到控制器」。LIN 主/从模式仍由拨码开关决定，不在配置表内。";

// Both buildVersionRow and setDeviceMode put the badge into this unknown style.
QString unknownBadgeStyle()
{
    return QLatin1String(kUnknownBadgeColours) + QLatin1String(kBadgeShape);
}

} // namespace

CfgTab::CfgTab(Serial *serial, QWidget *parent)
    : QWidget(parent)
    , link(serial ? std::make_unique<SerialConfigLink>(serial) : nullptr)
    , dialogue(std::make_unique<ConfigDialogue>(link.get()))
{
    setStyleSheet(QLatin1String(kInputPageStyle));

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(8, 6, 8, 6);
    main->setSpacing(6);
    // Each builder adds to main in call order, which is the page's order from top to bottom; only
    // the card list's scroll area takes the stretch.
    buildOperationsBox(main);
    buildListRow(main);
    buildLegendAndHint(main);
    buildCardList(main);
    buildLogPane(main);

    connect(btnRead, &QPushButton::clicked, this, &CfgTab::onReadInfo);
    connect(btnDownload, &QPushButton::clicked, this, &CfgTab::onDownload);
    connect(btnVerify, &QPushButton::clicked, this, &CfgTab::onVerify);
    connect(btnDevDefault, &QPushButton::clicked, this, &CfgTab::onDevDefault);
    connect(btnApply, &QPushButton::clicked, this, &CfgTab::onApply);

    // Not slots: the page's slots are its buttons'.
    connect(dialogue.get(), &ConfigDialogue::busyChanged, this,
            [this](bool running) { showBusy(running); });
    connect(dialogue.get(), &ConfigDialogue::logLine, this,
            [this](const QString &line) { appendLog(line); });
    // Once the dialogue has taken the last reply of a command, runEndStep gets that command to
    // finish it.
    connect(dialogue.get(), &ConfigDialogue::lastReplyTaken, this,
            [this](int command) { runEndStep(command); });

    // Called last, when the card host, spacer, hint and count label all exist.
    removeAllRules();
}

// "下发操作": the configuration version with the mode badge, and the five
// device buttons.
void CfgTab::buildOperationsBox(QVBoxLayout *main)
{
    auto *deviceBox = new QGroupBox(QStringLiteral("下发操作"), this);
    auto *deviceColumn = new QVBoxLayout(deviceBox);
    deviceColumn->setContentsMargins(8, 6, 8, 8);
    deviceColumn->setSpacing(6);
    deviceColumn->addLayout(buildVersionRow());
    deviceColumn->addLayout(buildDeviceButtonRow(deviceBox));
    main->addWidget(deviceBox);
}

// Made without parent: the group box's layout takes them over.
QHBoxLayout *CfgTab::buildVersionRow()
{
    auto *versionRow = new QHBoxLayout;
    versionRow->setSpacing(6);
    versionRow->addWidget(makeCaption(QStringLiteral("配置版本号"), false));
    cfgIdSpin = new WheelGuardSpin;
    cfgIdSpin->setRange(0, 999999);
    cfgIdSpin->setValue(1);
    cfgIdSpin->setFixedSize(84, 27);
    cfgIdSpin->setToolTip(QStringLiteral("仅用于标识配置版本，方便区分下发了哪一版"));
    versionRow->addWidget(cfgIdSpin);
    // Connected after setValue(1), so that first set does not reach cfgId.
    connect(cfgIdSpin, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int value) { cfgId = value; });
    versionRow->addSpacing(8);
    auto *note = new QLabel(QStringLiteral(
            "站号、CAN 波特率、LIN 波特率已统一到「参数配置」页设置，本页只负责转换规则本身。"));
    note->setStyleSheet(QLatin1String(kNoteStyle));
    versionRow->addWidget(note, 1);
    // Starts as unknown; setDeviceMode replaces its text and style once the mode is known.
    modeBadge = new QLabel(QStringLiteral("设备模式：未知"));
    modeBadge->setStyleSheet(unknownBadgeStyle());
    modeBadge->setToolTip(QString::fromUtf8(kModeBadgeTip));
    versionRow->addWidget(modeBadge);
    return versionRow;
}
QHBoxLayout *CfgTab::buildDeviceButtonRow(QWidget *box)
{
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(6);
    btnRead = new QPushButton(QStringLiteral("读取设备配置"), box);
    btnDownload = new QPushButton(QStringLiteral("下载到控制器"), box);
    btnVerify = new QPushButton(QStringLiteral("回读校验"), box);
    btnDevDefault = new QPushButton(QStringLiteral("清空设备规则"), box);
    btnApply = new QPushButton(QStringLiteral("重新加载配置"), box);
    btnRead->setToolTip(QStringLiteral(
            "读取设备版本/规则数，并把设备里实际保存的规则全部读回界面显示\n（会覆盖界面当前未下载的编辑内容）"));
    btnDownload->setStyleSheet(QLatin1String(kPrimaryButtonStyle));
    // showBusy switches the same five buttons and lists them again, so a new device button must be
    // added in both places.
    for (QPushButton *button : {btnRead, btnDownload, btnVerify, btnDevDefault, btnApply})
        buttonRow->addWidget(button);
    buttonRow->addStretch(1);
    return buttonRow;
}

// The rule list's own actions and the count line.
void CfgTab::buildListRow(QVBoxLayout *main)
{
    auto *listRow = new QHBoxLayout;
    listRow->setSpacing(6);
    auto *addButton = new QPushButton(QStringLiteral("添加规则"), this);
    addButton->setStyleSheet(QLatin1String(kAddStyle));
    auto *clearButton = new QPushButton(QStringLiteral("清空全部规则"), this);
    countLabel = new QLabel(this);
    countLabel->setStyleSheet(
            QStringLiteral("color:#51687B;font-size:12px;background:transparent;"));
    // The capacity shown comes from kMaxRules.
    countLabel->setToolTip(
            QStringLiteral("设备规则表容量 %1 条（双 Bank 各 8K，40 字节头 + 每条 32 字节）")
                    .arg(kMaxRules));
    auto *importButton = new QPushButton(QStringLiteral("导入 JSON"), this);
    auto *exportButton = new QPushButton(QStringLiteral("导出 JSON"), this);
    listRow->addWidget(addButton);
    listRow->addWidget(clearButton);
    listRow->addWidget(countLabel);
    listRow->addStretch(1);
    listRow->addWidget(importButton);
    listRow->addWidget(exportButton);
    main->addLayout(listRow);
    connect(addButton, &QPushButton::clicked, this, &CfgTab::onAddRule);
    connect(clearButton, &QPushButton::clicked, this, &CfgTab::onClearAll);
    connect(importButton, &QPushButton::clicked, this, &CfgTab::onImportJson);
    connect(exportButton, &QPushButton::clicked, this, &CfgTab::onExportJson);
}

// The legend of the card styles, and the hint of the slave mode.
void CfgTab::buildLegendAndHint(QVBoxLayout *main)
{
    auto *legend = new QLabel(
            QStringLiteral(
                    "深色加粗 = 关键参数；灰底小字 = 高级参数（一般保持默认）。卡片右上角 ↑ ↓ 调整优先级顺序，复制 = 快速复制一条，✕ = 删除。"),
            this);
    legend->setWordWrap(true);
    legend->setStyleSheet(QStringLiteral("color:#5D7385;font-size:12px;"));
    main->addWidget(legend);

    modeHint = new QLabel(this);
    modeHint->setWordWrap(true);
    modeHint->setStyleSheet(QStringLiteral(
            "background:#FFF8E1;border:1px solid #FFD54F;border-radius:6px;color:#8D6E00;font-size:12px;padding:8px;"));
    // Hidden until setDeviceMode reports slave mode.
    modeHint->hide();
    main->addWidget(modeHint);
}

// The scroll area with the card host, which holds the cards (their place is
// the list spacer's), the empty-list hint and a stretch.
void CfgTab::buildCardList(QVBoxLayout *main)
{
    scrollArea = new QScrollArea(this);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setStyleSheet(QStringLiteral(
            "QScrollArea{background:#F1F4F8;border:1px solid #E1E7EE;border-radius:6px;}"));
    // Made without parent; setWidget below hands it to the scroll area.
    cardHost = new QWidget;
    cardHost->setStyleSheet(QStringLiteral("background:#F1F4F8;"));
    cardLayout = new QVBoxLayout(cardHost);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    cardLayout->setSpacing(8);
    emptyHint = new QLabel(
            QStringLiteral(
                    "当前没有规则。点「添加规则」新建一条；\n也可以点「读取设备配置」把控制器里的规则读回来。"),
            cardHost);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setStyleSheet(QStringLiteral("color:#9AA9B6;font-size:12px;padding:20px;"));
    // A zero-size fixed spacer that marks where the cards go, ahead of the empty-list hint; the
    // final stretch keeps cards and hint at the top.
    listSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    cardLayout->addItem(listSpacer);
    cardLayout->addWidget(emptyHint);
    cardLayout->addStretch(1);
    scrollArea->setWidget(cardHost);
    main->addWidget(scrollArea, 1);
    // Called after setWidget, once the scroll area holds the card host.
    watchCardView();
}

void CfgTab::buildLogPane(QVBoxLayout *main)
{
    logView = new QPlainTextEdit(this);
    logView->setReadOnly(true);
    logView->setMaximumHeight(104);
    logView->setStyleSheet(QLatin1String(kLogPaneStyle));
    // The hint is the pane's starting text; appendLog adds timed lines below it.
    logView->setPlainText(QString::fromUtf8(kStartHint));
    main->addWidget(logView);
}

CfgTab::~CfgTab()
{
    // The card widgets go with the page's children after this; the pool must
    // not point at freed records while they do, nor may a late resize or
    // scroll ask for cards to show rules.
    rules.clear();
    // The pool is emptied after the delete, so nothing that runs later finds the freed cards in
    // it.
    qDeleteAll(cardPool);
    cardPool.clear();
}

void CfgTab::setStationId(unsigned int station)
{
    // Same range as the parameters page; any other value keeps the previous station.
    if (station >= 1 && station <= 247)
        stationId = static_cast<int>(station);
}

void CfgTab::stopOnLostLink()
{
    dialogue->stopOnLostLink();
}

void CfgTab::setDeviceMode(int mode)
{
    const int previous = deviceMode;
    // 1 is master and 0 is slave; any other value, -1 included, is shown as unknown.
    if (mode == 1) {
        deviceMode = 1;
        modeBadge->setText(QStringLiteral("设备当前：主机模式"));
        modeBadge->setStyleSheet(QLatin1String(kMasterBadgeColours) + QLatin1String(kBadgeShape));
        modeHint->hide();
    } else if (mode == 0) {
        deviceMode = 0;
        modeBadge->setText(QStringLiteral("设备当前：从机模式"));
        modeBadge->setStyleSheet(QLatin1String(kSlaveBadgeColours) + QLatin1String(kBadgeShape));
        modeHint->setText(QString::fromUtf8(kSlaveHint));
        modeHint->show();
    } else {
        deviceMode = -1;
        modeBadge->setText(QStringLiteral("设备模式：未知"));
        modeBadge->setStyleSheet(unknownBadgeStyle());
        modeHint->hide();
    }
    // The badge and hint are set on every call, but the cards are refreshed only when the mode has
    // actually changed.
    if (deviceMode == previous)
        return;
    // Cards shown later get the mode when they are filled.
    for (RuleCard *card : qAsConst(cardPool)) {
        // A negative row marks a pooled card that shows no rule.
        if (card->row < 0)
            continue;
        updateModeBadges(*card);
        updateCardSummary(*card);
    }
}

void CfgTab::showBusy(bool running)
{
    // Only the five device buttons follow the busy state; the list buttons and the cards stay
    // usable.
    for (QPushButton *button : {btnRead, btnDownload, btnVerify, btnDevDefault, btnApply})
        button->setEnabled(!running);
}

void CfgTab::appendLog(const QString &text)
{
    appendTimedLine(logView, text);
}
