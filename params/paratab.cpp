/*
 * Builds the parameters page: one card with a head row (badge, title, summary, link state), the
 * station, CAN and LIN fields, three notes and the read and write buttons, with a log pane below
 * it. A user edit of any field goes through onEdited to updateSummary, while values set from code
 * (setStationId, showValues) block the fields' signals and refresh the summary once themselves.
 * Read goes out at once as readRequested; write is first confirmed in writeWithConfirm and only
 * then emitted as writeRequested. The rates travel as combo item data, kbps for CAN and bps for
 * LIN, which values() and the summary both read.
 */
#include "params/paratab.h"

#include "common/logwriter.h"
#include "common/pagestyles.h"
#include "common/pagewidgets.h"
#include "common/wheelguard.h"
#include "params/paramvalues.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char kBadgeStyle[] = "background:#0B2A47;color:#FFFFFF;border-radius:11px;font-weight:bold;"
                           "font-size:12px;";
const char kTitleStyle[] = "color:#0B2A47;font-weight:bold;font-size:13px;";
const char kLinkUpStyle[] = "color:#1B7F3B;font-size:12px;font-weight:bold;";
const char kLinkDownStyle[] = "color:#B02323;font-size:12px;font-weight:bold;";

const char kStationTip[] =
        "设备 Modbus 从站地址（1~247）。\n改完后写入设备；写入成功需要按新站号重新打开连接。";
const char kCanTip[] =
        "整机 CAN 总线波特率，所有 CAN 侧规则共用；\n选 0 = 由拨码开关决定（拨码 ON → 250 kbps，OFF → "
        "125 kbps）；\n选其它值 = 软件设置生效，固件按 kbps 解析：\n20 / 50 / 100 / 125 / 250 / 500 / "
        "800 / 1000。";
const char kLinTip[] =
        "整机 LIN 总线波特率（bps），所有 LIN 侧规则共用；\n选 0 = 不设置，按固件默认 9600 运行。";

const char kNoteScope[] =
        "这三个参数属于整机，不属于某一条转换规则，所以只在这里设置一次；「转换规则」页的"
        "每条规则只描述 ID / 字节映射 / 周期这些报文级内容。";
const char kNoteUnits[] =
        "单位与优先级：CAN 寄存器 <b>0 = 由拨码开关决定</b>（拨码 ON 250 kbps / OFF 125 kbps），<b>非 0 "
        "才是软件设置生效</b>，单位 kbps（固件按 125/250/500/800/1000 分档配置位时序，填 bps 会被当成默认 "
        "250k）；LIN 走 <b>bps</b>（固件直接写串口波特率），0 表示不设置。";
const char kNoteStorage[] =
        "参数保存在设备的 Modbus 寄存器里，与转换规则分开存储：改站点参数不会清掉已下载的"
        "规则，下载规则也不会覆盖这里的波特率。改站号后请按新站号重新打开连接。";

const char kHint[] =
        "提示：先「从设备读取」确认设备当前参数，改完再「写入到设备」。\nCAN 波特率 0 = "
        "由拨码开关决定（默认值），非 0 才是软件设置生效；改 0 后设备重启才回到拨码。\n注意 "
        "CAN 波特率单位是 kbps（如 500 表示 500 kbps），LIN 波特率单位是 bps（如 19200）。";

// The char arrays of this file hold UTF-8 text, so they are converted with fromUtf8 and not with
// QLatin1String.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// A bold caption above its field, in a new parentless widget.
QWidget *labelledField(const QString &caption, QWidget *field)
{
    return makeLabeledField(caption, field, true);
}

// Selects the item holding `value`, adding one with the bare number when the
// list has none; signals stay blocked so the caller refreshes the summary once.
void selectComboData(QComboBox *list, unsigned int value)
{
    // Matched on int item data; showValues calls this only after fitsItemData has passed. An
    // unmatched reading, say 2500 kbps, is added as the item "2500" and stays in the list, so a
    // later read of the same value finds it.
    int index = list->findData(int(value), Qt::UserRole, Qt::MatchExactly);
    if (index < 0) {
        list->addItem(QString::number(value), int(value));
        index = list->count() - 1;
    }
    // The previous blocking state is restored, not cleared, so a caller that already blocks the
    // list's signals keeps them blocked.
    const bool blocked = list->blockSignals(true);
    list->setCurrentIndex(index);
    list->blockSignals(blocked);
}

void fillList(QComboBox *list, const QVector<BaudItem> &items, int startValue)
{
    for (const BaudItem &item : items)
        list->addItem(item.text, item.value);
    // A start value missing from the list leaves no item selected, and currentData then reads as
    // 0.
    list->setCurrentIndex(list->findData(startValue));
}

QLabel *noteLabel(const char *text, QWidget *parent)
{
    auto *label = new QLabel(utf8(text), parent);
    label->setWordWrap(true);
    label->setStyleSheet(QLatin1String(kNoteStyle));
    return label;
}

} // namespace

ParaTab::ParaTab(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QLatin1String(kInputPageStyle));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(8, 6, 8, 6);
    page->setSpacing(8);
    page->addWidget(buildCard());
    page->addWidget(buildLogPane());
    page->addStretch(1);
    // Runs after both builders, since it names widgets they create.
    nameMembers();

    // The read button needs no confirmation and goes straight out as readRequested; only the write
    // goes through the question box.
    connect(btnRead, &QPushButton::clicked, this, &ParaTab::readRequested);
    connect(btnWrite, &QPushButton::clicked, this, &ParaTab::writeWithConfirm);
    connect(stationSpin, qOverload<int>(&QSpinBox::valueChanged), this, &ParaTab::onEdited);
    connect(canBaudCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ParaTab::onEdited);
    connect(linBaudCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ParaTab::onEdited);

    // The page starts as if unlinked, with both buttons disabled, until the main window reports a
    // connection.
    setConnected(false);
    // Fills the head row's summary from the start values: station 1, CAN 0, LIN 19200.
    updateSummary();
}

// The one card: head row, field row, notes zone, button row.
QFrame *ParaTab::buildCard()
{
    QFrame *card = nullptr;
    QVBoxLayout *cardColumn = makeCard(this, &card);
    // The head and button rows get the card as parent; the field row's widgets are parented when
    // the card's layout takes them.
    cardColumn->addLayout(buildHeadRow(card));
    cardColumn->addLayout(buildFieldRow());
    cardColumn->addWidget(buildNotesZone(card));
    cardColumn->addLayout(buildButtonRow(card));
    return card;
}

QHBoxLayout *ParaTab::buildHeadRow(QWidget *card)
{
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    auto *badge = new QLabel(QStringLiteral("P"), card);
    badge->setFixedSize(22, 22);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QLatin1String(kBadgeStyle));
    auto *title = new QLabel(QStringLiteral("设备全局参数"), card);
    title->setStyleSheet(QLatin1String(kTitleStyle));
    // Left empty here; updateSummary fills it once the fields exist.
    summaryLabel = new QLabel(card);
    summaryLabel->setStyleSheet(QLatin1String(kSummaryStyle));
    linkLabel = new QLabel(QStringLiteral("串口未连接"), card);
    linkLabel->setStyleSheet(QLatin1String(kLinkDownStyle));
    head->addWidget(badge);
    head->addWidget(title);
    // Stretch factor 1 lets the summary take the spare width and pushes the link state to the
    // right edge.
    head->addWidget(summaryLabel, 1);
    head->addWidget(linkLabel);
    return head;
}

// The three inputs, made without parent: the card's layout takes them over.
QHBoxLayout *ParaTab::buildFieldRow()
{
    stationSpin = new WheelGuardSpin;
    // The range is the only check on a typed station, so values() always yields 1..247.
    stationSpin->setRange(kStationMin, kStationMax);
    stationSpin->setValue(1);
    stationSpin->setFixedSize(74, 27);
    stationSpin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stationSpin->setToolTip(utf8(kStationTip));

    canBaudCombo = new WheelGuardCombo;
    // CAN opens on 0 (DIP switch) and LIN on 19200, through kCanStartValue and kLinStartValue.
    fillList(canBaudCombo, canBaudItems(), kCanStartValue);
    canBaudCombo->setFixedSize(168, 27);
    canBaudCombo->setToolTip(utf8(kCanTip));

    linBaudCombo = new WheelGuardCombo;
    fillList(linBaudCombo, linBaudItems(), kLinStartValue);
    linBaudCombo->setFixedSize(112, 27);
    linBaudCombo->setToolTip(utf8(kLinTip));

    auto *fields = new QHBoxLayout;
    fields->setSpacing(8);
    fields->addWidget(labelledField(QStringLiteral("设备站号（Modbus 从站地址）"), stationSpin));
    fields->addWidget(labelledField(QStringLiteral("CAN 波特率 (kbps，0=拨码)"), canBaudCombo));
    fields->addWidget(labelledField(QStringLiteral("LIN 波特率 (bps)"), linBaudCombo));
    fields->addStretch(1);
    return fields;
}

QFrame *ParaTab::buildNotesZone(QWidget *card)
{
    auto *notesColumn = new QVBoxLayout;
    QFrame *notes = makeZone(card, notesColumn);
    notesColumn->setSpacing(2);
    notesColumn->addWidget(noteLabel(kNoteScope, notes));
    QLabel *units = noteLabel(kNoteUnits, notes);
    // Forced to rich text so that its bold tags render.
    units->setTextFormat(Qt::RichText);
    notesColumn->addWidget(units);
    notesColumn->addWidget(noteLabel(kNoteStorage, notes));
    return notes;
}

QHBoxLayout *ParaTab::buildButtonRow(QWidget *card)
{
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    btnRead = new QPushButton(QStringLiteral("从设备读取"), card);
    btnRead->setToolTip(QStringLiteral("读取设备当前的站号与 CAN/LIN 波特率，填到上面的输入框"));
    btnWrite = new QPushButton(QStringLiteral("写入到设备"), card);
    btnWrite->setToolTip(
            QStringLiteral("把上面的站号与波特率写入设备 Modbus 寄存器，立即生效并掉电保存"));
    btnWrite->setStyleSheet(QLatin1String(kPrimaryButtonStyle));
    buttons->addWidget(btnRead);
    buttons->addWidget(btnWrite);
    buttons->addStretch(1);
    return buttons;
}

QPlainTextEdit *ParaTab::buildLogPane()
{
    logView = new QPlainTextEdit(this);
    logView->setReadOnly(true);
    logView->setMaximumHeight(104);
    logView->setStyleSheet(QLatin1String(kLogPaneStyle));
    // The hint is the pane's starting text; appendLog adds timed lines below it.
    logView->setPlainText(utf8(kHint));
    return logView;
}

// Named after their members, for finding them from outside.
void ParaTab::nameMembers()
{
    stationSpin->setObjectName(QStringLiteral("stationSpin"));
    canBaudCombo->setObjectName(QStringLiteral("canBaudCombo"));
    linBaudCombo->setObjectName(QStringLiteral("linBaudCombo"));
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    linkLabel->setObjectName(QStringLiteral("linkLabel"));
    btnRead->setObjectName(QStringLiteral("btnRead"));
    btnWrite->setObjectName(QStringLiteral("btnWrite"));
    logView->setObjectName(QStringLiteral("logView"));
}

ParaTab::~ParaTab() = default;

void ParaTab::setConnected(bool on)
{
    // The buttons follow the link together; the fields stay editable either way.
    btnRead->setEnabled(on);
    btnWrite->setEnabled(on);
    linkLabel->setText(on ? QStringLiteral("串口已连接") : QStringLiteral("串口未连接"));
    linkLabel->setStyleSheet(QLatin1String(on ? kLinkUpStyle : kLinkDownStyle));
}

void ParaTab::setStationId(unsigned int id)
{
    // An out-of-range id is dropped before anything changes, the summary included.
    if (!isValidStation(id))
        return;
    // Blocked so onEdited does not run; the summary is refreshed once below.
    const bool blocked = stationSpin->blockSignals(true);
    stationSpin->setValue(int(id));
    stationSpin->blockSignals(blocked);
    updateSummary();
}

void ParaTab::values(int &canBaud, int &linBaud, int &station) const
{
    // Reads item data, not the text, so a 0 item yields 0 and an item added by selectComboData
    // yields its number.
    canBaud = canBaudCombo->currentData(Qt::UserRole).toInt();
    linBaud = linBaudCombo->currentData(Qt::UserRole).toInt();
    station = stationSpin->value();
}

void ParaTab::appendLog(const QString &text)
{
    appendTimedLine(logView, text);
}

void ParaTab::showValues(unsigned int canBaud, unsigned int linBaud, unsigned int devId)
{
    // Decoded here once; readReplyLines decodes the same values again for the log text, so both
    // take the same decisions.
    const ParaReading reading = decodeParaReading(canBaud, linBaud, devId);
    // An invalid station in the reply leaves the spin box at its current value, while the log
    // lines still quote the raw devId.
    if (reading.stationValid) {
        const bool blocked = stationSpin->blockSignals(true);
        stationSpin->setValue(int(devId));
        stationSpin->blockSignals(blocked);
    }
    // A value beyond the lists' int data is not shown; the list keeps its item.
    if (reading.canShown)
        selectComboData(canBaudCombo, reading.shownCan);
    if (reading.linShown)
        selectComboData(linBaudCombo, linBaud);
    // One summary refresh after all three fields are set, since their signals were blocked.
    updateSummary();

    for (const QString &line : readReplyLines(canBaud, linBaud, devId))
        appendLog(line);
    if (!reading.storedInBps && canBaud == 0)
        writeLog("INFO", QStringLiteral("设备参数读取成功"));
}

void ParaTab::writeWithConfirm()
{
    int can = 0;
    int lin = 0;
    int station = 0;
    values(can, lin, station);
    // No is the default button, so pressing Enter does not write.
    const QMessageBox::StandardButton answer = QMessageBox::question(
            this, QStringLiteral("写入设备参数"), writeConfirmText(can, lin, station),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // The page only asks; on writeRequested the main window takes the values from values() itself.
    if (answer == QMessageBox::Yes)
        emit writeRequested();
}

void ParaTab::onEdited()
{
    updateSummary();
}

void ParaTab::updateSummary()
{
    // Reads the same item data as values(), so the summary shows what a write would send.
    summaryLabel->setText(paraSummaryText(stationSpin->value(),
                                          canBaudCombo->currentData(Qt::UserRole).toInt(),
                                          linBaudCombo->currentData(Qt::UserRole).toInt()));
}
