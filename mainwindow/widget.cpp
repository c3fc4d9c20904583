/*
 * Builds the main window. The constructor fills the form and creates the serial link, Modbus
 * master, record channel and header-sweep timer, wiring their signals to the window's slots. It
 * then loads the saved settings and rearranges the firmware and About pages. Objects made without
 * a parent are handed to keepUntilExit and deleted at application exit, so the destructor frees
 * only the form. The order of steps matters: the serial link comes before the pages and the Modbus
 * master that take it or connect to it, and the LIN ID lists are filled before the settings select
 * from them.
 */
#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "common/hextext.h"
#include "common/logwriter.h"
#include "common/pagestyles.h"
#include "console/lin.h"
#include "console/linrows.h"
#include "link/commsg.h"
#include "link/modbus.h"
#include "link/serial.h"
#include "mainwindow/aboutpage.h"
#include "mainwindow/processlifetime.h"
#include "mainwindow/version.h"
#include "params/paratab.h"
#include "rules/cfgtab.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QProgressDialog>
#include <QScrollArea>
#include <QSerialPortInfo>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char kAboutScrollStyle[] =
        "QScrollArea{background:#F5F8FB;border:none;}QScrollArea>QWidget>QWidget{background:#F5F8FB;}";

const char kOtaDebugToolTip[] =
        "串口收发日志（等宽字体）：\n绿色 RX = 设备发来的数据\n蓝色 TX = 本机发出的命令（升级数据包不打印，避免刷屏）";

} // namespace

Widget::Widget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_Widget)
{
    ui->setupUi(this);
    nameWindowAndTabs();
    setUpLinRows();
    setUpCanPeriod();
    listSerialPorts();

    createSerialLink();
    hostPages();
    showConnectionBar(false);
    // -2 is the disconnected state, shown until a port opens.
    styleDeviceBadge(-2);
    ui->pb_StartUpdate->setStyleSheet(QLatin1String(kPrimaryButtonStyle));
    createModbus();
    createRecordChannel();
    setUpHeaderSweep();

    loadSettings();
    layOutFirmwarePage();
    styleTabBars();
    hostAboutPage();

    writeLog("INFO", QStringLiteral("软件启动，版本 %1").arg(QLatin1String(kAppVersion)));
}

Widget::~Widget()
{
    delete ui;
}

void Widget::nameWindowAndTabs()
{
    setWindowTitle(QStringLiteral("CAN/LIN/485 协议转换器配置软件 ") + QLatin1String(kAppVersion));
    ui->tw_Config->setTabText(0, QStringLiteral("收发调试"));
    ui->tw_Config->setTabText(1, QStringLiteral("转换规则"));
    ui->tw_Config->setTabText(2, QStringLiteral("参数配置"));
    ui->tw_Config->setTabText(3, QStringLiteral("软件升级"));
    ui->tw_RecvSend->setTabText(0, QStringLiteral("CAN收发"));
    ui->tw_RecvSend->setTabText(1, QStringLiteral("LIN收发"));
    ui->le_SN->setReadOnly(true);
}

// Listed once; the list is not refreshed later.
void Widget::listSerialPorts()
{
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ui->cb_ComList->addItem(info.portName());
}

void Widget::createSerialLink()
{
    serial = new Serial;
    // It has no parent, so its lifetime is tied to the application rather than to the window.
    keepUntilExit(serial);
    connect(serial, &Serial::recved, this, &Widget::slot_of_recv_com_data);
    connect(serial, &Serial::portLost, this, &Widget::onPortLost);
}

// The rules and parameters pages, each filling its tab.
void Widget::hostPages()
{
    cfgTab = new CfgTab(serial, ui->tab_4);
    // Each page is laid out with zero margins and spacing so it fills its tab edge to edge.
    auto *rulesColumn = new QVBoxLayout(ui->tab_4);
    rulesColumn->setContentsMargins(0, 0, 0, 0);
    rulesColumn->setSpacing(0);
    rulesColumn->addWidget(cfgTab);
    paraTab = new ParaTab(ui->tab);
    auto *paraLayout = new QVBoxLayout(ui->tab);
    paraLayout->setContentsMargins(0, 0, 0, 0);
    paraLayout->setSpacing(0);
    paraLayout->addWidget(paraTab);
    connect(paraTab, &ParaTab::readRequested, this, &Widget::onParaRead);
    connect(paraTab, &ParaTab::writeRequested, this, &Widget::onParaWrite);
    // When the rules page asks for device information, the DIP status is read; the request is
    // dropped while the port is closed.
    connect(cfgTab, &CfgTab::deviceInfoRequested, this, &Widget::requestDipStatus);
}

void Widget::createModbus()
{
    modbus = new Modbus;
    keepUntilExit(modbus);
    connect(modbus, &Modbus::sig_data_send, this, &Widget::slot_of_mb_send);
    connect(modbus, &Modbus::sig_addr_update, this, &Widget::slot_of_mb_update);
    // Each frame that the serial link reports as written is passed on to the Modbus master.
    connect(serial, &Serial::frameWritten, modbus, &Modbus::onFrameWritten);
}

void Widget::createRecordChannel()
{
    comMsg = new ComMsg;
    keepUntilExit(comMsg);
    connect(comMsg, &ComMsg::sig_data_send, this, &Widget::slot_of_com_msg_send);
    connect(comMsg, &ComMsg::sig_can_rx_data, this, &Widget::slot_of_can_rx_data);
    connect(comMsg, &ComMsg::sig_lin_rx_data, this, &Widget::slot_of_lin_rx_data);
    connect(comMsg, &ComMsg::sig_lin_tx_data, this, &Widget::slot_of_lin_tx_data);
}

// The LIN header sweep's timer and its progress dialog.
void Widget::setUpHeaderSweep()
{
    linHeaderTimer = new QTimer;
    keepUntilExit(linHeaderTimer);
    // PreciseTimer keeps millisecond accuracy for the sweep's intervals.
    linHeaderTimer->setTimerType(Qt::PreciseTimer);
    connect(linHeaderTimer, &QTimer::timeout, this, &Widget::slot_of_timer_lin_send_all_header);

    headerProgress = new QProgressDialog(this);
    headerProgress->setWindowTitle(QStringLiteral("LIN发送"));
    headerProgress->setLabelText(QStringLiteral("LIN报文头发送中..."));
    headerProgress->setRange(0, 100);
    headerProgress->setWindowModality(Qt::WindowModal);
    // Closing also stops the dialog's own timer that would show it by itself.
    headerProgress->close();
    connect(headerProgress, &QProgressDialog::canceled, this, &Widget::onHeaderSendCanceled);
}

void Widget::setUpLinRows()
{
    for (int row = 0; row < kLinRows; ++row) {
        if (auto *ids = qobject_cast<QComboBox *>(findRowWidget("cb_LinId", row))) {
            // Signals are blocked while the list is rebuilt, so clearing and filling emit no index
            // changes; the earlier blocked state is restored afterwards.
            const bool blocked = ids->blockSignals(true);
            ids->clear();
            ids->setMinimumWidth(132);
            // Adds all 64 six-bit LIN IDs. Each item shows the ID and its protected ID and carries
            // the raw ID as its data, which the settings save and restore.
            for (int id = 0; id < 64; ++id)
                ids->addItem(QStringLiteral("0x%1 (PID 0x%2)")
                                     .arg(hexByte(id), hexByte(Lin::protectedId(id))),
                             id);
            ids->setCurrentIndex(0);
            ids->blockSignals(blocked);
        }
        if (auto *modes = qobject_cast<QComboBox *>(findRowWidget("cb_LinMode", row))) {
            // The slave-response entry is added only when the form has two modes or fewer, so it
            // is not added twice.
            if (modes->count() <= 2)
                modes->addItem(QStringLiteral("从机应答"));
            connect(modes, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    &Widget::onLinRowModeChanged);
        }
        applyLinRowMode(row);
    }
}

void Widget::setUpCanPeriod()
{
    ui->cb_CanPeriod->clear();
    // Each item's data is the period in milliseconds, with 0 meaning off.
    ui->cb_CanPeriod->addItem(QStringLiteral("关"), 0);
    for (int ms : {10, 20, 50, 100, 200, 500, 1000})
        ui->cb_CanPeriod->addItem(QStringLiteral("%1 ms").arg(ms), ms);

    // This timer is parented to the window, unlike the sweep timer.
    canPeriodTimer = new QTimer(this);
    canPeriodTimer->setTimerType(Qt::PreciseTimer);
    connect(canPeriodTimer, &QTimer::timeout, this, &Widget::onCanPeriodTimeout);
    connect(ui->cb_CanPeriod, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Widget::onCanPeriodChanged);
}

void Widget::layOutFirmwarePage()
{
    QWidget *page = ui->tab_2;
    // Deleting the old layout leaves its widgets on the page, so they can be placed in the new
    // grids.
    delete page->layout();

    const auto cardGrid = [](QGroupBox *box) {
        auto *grid = new QGridLayout(box);
        grid->setContentsMargins(10, 4, 10, 6);
        grid->setHorizontalSpacing(8);
        return grid;
    };

    auto *infoBox = new QGroupBox(QStringLiteral("设备信息"), page);
    QGridLayout *infoGrid = cardGrid(infoBox);
    infoGrid->addWidget(ui->label_14, 0, 0);
    infoGrid->addWidget(ui->le_SKU, 0, 1);
    infoGrid->addWidget(ui->label_15, 0, 2);
    infoGrid->addWidget(ui->le_SN, 0, 3);
    infoGrid->addWidget(ui->label_16, 0, 4);
    infoGrid->addWidget(ui->le_SoftVersion, 0, 5);
    // The serial number column gets twice the stretch of the SKU and version columns.
    infoGrid->setColumnStretch(1, 1);
    infoGrid->setColumnStretch(3, 2);
    infoGrid->setColumnStretch(5, 1);

    auto *updateBox = new QGroupBox(QStringLiteral("固件升级"), page);
    QGridLayout *updateGrid = cardGrid(updateBox);
    updateGrid->addWidget(ui->label_12, 0, 0);
    updateGrid->addWidget(ui->le_FirmwarePath, 0, 1);
    updateGrid->addWidget(ui->pb_OpenFirmware, 0, 2);
    updateGrid->addWidget(ui->pb_StartUpdate, 0, 3);
    updateGrid->addWidget(ui->label_13, 1, 0);
    updateGrid->addWidget(ui->processUpdate, 1, 1, 1, 3);
    updateGrid->setColumnStretch(1, 1);

    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(11, 11, 11, 11);
    column->setSpacing(8);
    column->addWidget(infoBox);
    column->addWidget(updateBox);
    // Stretch 1 gives the log all the remaining height.
    column->addWidget(ui->te_OTADebug, 1);

    ui->te_OTADebug->setFont(QFont(QStringLiteral("Consolas"), 9));
    ui->te_OTADebug->setReadOnly(true);
    ui->te_OTADebug->setToolTip(QString::fromUtf8(kOtaDebugToolTip));

    // The widgets added to the new grids were reparented to the cards, so deleting this box later
    // does not take them with it.
    ui->groupBox_2->deleteLater();
}

void Widget::styleTabBars()
{
    // Applies to every tab bar among the window's descendants, including those of the pages hosted
    // earlier.
    for (QTabBar *bar : findChildren<QTabBar *>()) {
        QFont font = bar->font();
        font.setPixelSize(12);
        font.setWeight(QFont::Bold);
        bar->setFont(font);
    }
}

void Widget::hostAboutPage()
{
    auto *scroll = new QScrollArea(ui->tabAbout);
    // Resizable so the About page follows the scroll area's width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QLatin1String(kAboutScrollStyle));
    scroll->setWidget(buildAboutPage());
    ui->layAbout->addWidget(scroll);
}
