/*
 * Tracks the converter's DIP-switch mode and shows it. requestDipStatus asks for the two status
 * registers, and the reply comes back through slot_of_mb_update as takeDipStatusReply. That stores
 * dipMode, dipCanBaud and dipKnown and calls applyDeviceMode, which passes the mode to the rules
 * page, retitles the LIN group, sets the row buttons' tooltips and restyles the badge. The badge
 * gets its value from deviceMode, which adds the connection state as -2.
 */
#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "console/linrows.h"
#include "link/modbus.h"
#include "link/serial.h"
#include "common/logwriter.h"
#include "mainwindow/registers.h"
#include "rules/cfgtab.h"

#include <QGroupBox>
#include <QLabel>

namespace {

const char kBadgeCommon[] = "border-radius:11px;padding:3px 12px;font-size:13px;font-weight:bold;";

const char *const kLinSendButton = "pb_LinSend";

} // namespace

void Widget::requestDipStatus()
{
    // The request is sent only while the port is open; otherwise it is dropped and the badge keeps
    // its last state.
    if (serial && serial->isOpen() && modbus)
        modbus->readHoldingRegisters(stationId, kDipStatusReg, kDipStatusRegCount);
}

// The DIP status as registers 0x64 (not used) and 0x65: high byte the CAN
// bit-rate position, low byte the mode (1 LIN master, 0 LIN slave).
void Widget::takeDipStatusReply()
{
    if (!modbus)
        return;
    const quint32 value = modbus->getUInt32(kDipStatusReg);
    // Example: a value of 0x00000301 gives mode 1 (master) and CAN position 3; the upper 16 bits
    // are not looked at.
    const int mode = int(value & 0xFF);
    const int canBaud = int((value >> 8) & 0xFF);

    // When the mode is unchanged, it is applied again so the pages are refreshed, but nothing is
    // logged.
    if (dipKnown && dipMode == mode) {
        dipMode = mode;
        dipCanBaud = canBaud;
        applyDeviceMode();
        return;
    }
    dipMode = mode;
    dipCanBaud = canBaud;
    dipKnown = true;
    writeLog("INFO",
             QStringLiteral("读到拨码状态：设备为%1（CAN 波特率拨码 %2 档）")
                     .arg(mode == 1 ? QStringLiteral("主机") : QStringLiteral("从机"))
                     .arg(canBaud));
    applyDeviceMode();
}

// Returns -2 when no port is open, 0 or 1 once a valid mode has been read, and -1 otherwise,
// including a read mode other than 0 or 1.
int Widget::deviceMode() const
{
    if (!serial || !serial->isOpen())
        return -2;
    if (dipKnown && (dipMode == 0 || dipMode == 1))
        return dipMode;
    return -1;
}

void Widget::applyDeviceMode()
{
    QWidget *buttons[kLinRows];
    for (int row = 0; row < kLinRows; ++row)
        buttons[row] = findRowWidget(kLinSendButton, row);

    styleDeviceBadge(deviceMode());

    // Any mode other than 0 or 1 counts as unknown, and the rules page is then told -1.
    const bool known = dipKnown && (dipMode == 0 || dipMode == 1);
    if (cfgTab)
        cfgTab->setDeviceMode(known ? dipMode : -1);
    QString title = QStringLiteral("LIN配置");
    QString tip;
    if (known) {
        title = dipMode == 1 ? QStringLiteral("LIN配置（设备拨码：主机）")
                             : QStringLiteral("LIN配置（设备拨码：从机）");
        tip = dipMode == 1 ? QStringLiteral("设备拨码为主机：主机发送/读取生效，从机应答无效")
                           : QStringLiteral("设备拨码为从机：仅“从机应答”生效，主机发送/读取无效");
    }
    ui->groupBox_3->setTitle(title);
    // Every row button that is found is enabled whatever the mode; only its tooltip says which
    // actions take effect, and the tooltip is empty when the mode is unknown.
    for (QWidget *button : buttons) {
        if (!button)
            continue;
        button->setEnabled(true);
        button->setToolTip(tip);
    }
}

void Widget::styleDeviceBadge(int mode)
{
    QLabel *badge = ui ? ui->lb_DeviceMode : nullptr;
    if (!badge)
        return;

    QString text;
    QString colours;
    if (mode == 1) {
        text = QStringLiteral("设备模式：主机");
        colours = QStringLiteral("background:#2E7D32;color:#FFFFFF;border:1px solid #2E7D32;");
    } else if (mode == 0) {
        text = QStringLiteral("设备模式：从机");
        colours = QStringLiteral("background:#EF6C00;color:#FFFFFF;border:1px solid #EF6C00;");
    } else if (mode == -1) {
        text = QStringLiteral("设备模式：未知");
        colours = QStringLiteral("background:#ECEFF1;color:#607D8B;border:1px solid #B0BEC5;");
    } else {
        text = QStringLiteral("设备未连接");
        colours = QStringLiteral("background:#ECEFF1;color:#90A4AE;border:1px solid #CFD8DC;");
    }

    QString tip;
    if (mode >= 0)
        tip = QStringLiteral("来自设备拨码开关（从机 / 主机），改拨码后需重新上电");
    else if (mode == -1)
        tip = QStringLiteral("已连接，但尚未读到拨码状态（寄存器 0x64）");
    else
        tip = QStringLiteral("连接设备后自动读取拨码开关显示主/从模式");

    badge->setText(text);
    badge->setStyleSheet(colours + QLatin1String(kBadgeCommon));
    badge->setToolTip(tip);
}
