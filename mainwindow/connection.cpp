#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "common/logwriter.h"
#include "link/deviceframe.h"
#include "link/modbus.h"
#include "link/serial.h"
#include "params/paratab.h"
#include "rules/cfgtab.h"

#include <QDebug>
#include <QMessageBox>
#include <QTimer>

namespace {

const char kConnectOpenStyle[] =
        "QPushButton{border:1px solid #2E7D32;border-radius:4px;background:#43A047;color:#FFFFFF;"
        "font-weight:bold;font-size:14px;padding:4px 16px;}"
        "QPushButton:hover{background:#4CAF50;}QPushButton:pressed{background:#2E7D32;}";

const char kConnectClosedStyle[] =
        "QPushButton{border:1px solid #E05656;border-radius:4px;background:#E05656;color:#FFFFFF;"
        "font-weight:bold;font-size:14px;padding:4px 16px;}"
        "QPushButton:hover{background:#E96A6A;}QPushButton:pressed{background:#C74444;}";

} // namespace

void Widget::on_pb_OpenConnect_clicked()
{
    if (serial->isOpen())
        closeConnection();
    else
        openConnection();
}

void Widget::openConnection()
{
    const QString portName = ui->cb_ComList->currentText();
    const int baud = ui->cb_ComBaud->currentText().toInt();
    if (serial->openPort(portName, baud) != 0) {
        writeLog("ERROR", QStringLiteral("打开串口失败：%1").arg(portName));
        QMessageBox box;
        box.setText(QStringLiteral("打开串口失败，检查是否被占用"));
        box.exec();
        return;
    }
    modbus->clearReadOnWire();
    writeLog("INFO",
             QStringLiteral("打开串口成功：%1 波特率 %2 站号 %3")
                     .arg(portName, ui->cb_ComBaud->currentText(), ui->sb_SlaveId->text()));
    showConnectionBar(true);

    const int station = ui->sb_SlaveId->text().toInt();
    qDebug() << "dev id: " << station;

    applyDeviceMode();
    if (paraTab) {
        paraTab->setConnected(true);
        paraTab->setStationId(static_cast<unsigned int>(station));
    }
    // The frames, the rules page and the report poll take the bar's station.
    useStation(station);
    QTimer::singleShot(250, this, &Widget::requestDipStatus);
}

void Widget::closeConnection()
{
    writeLog("INFO", QStringLiteral("断开串口 %1").arg(ui->cb_ComList->currentText()));
    serial->closePort();
    const QString upgrade = showClosedState();
    if (!upgrade.isEmpty())
        reportFirmwareFailure(upgrade);
}

// The port failed while open (its adapter pulled out): the link has closed it
// already. The window ends up as a disconnect leaves it, but what waits for a
// reply stops now, since none can come, and the user is told why, once, from
// a later turn: a modal box here would run inside the link's emission.
void Widget::onPortLost()
{
    const QString portName = ui->cb_ComList->currentText();
    writeLog("ERROR", QStringLiteral("串口已断开：%1（设备已移除或不可用）").arg(portName));
    const QString upgrade = showClosedState(true);
    if (cfgTab)
        cfgTab->stopOnLostLink();
    // One box: an upgrade the loss ended says so in it, and its line is a
    // warning, as a rules operation's is.
    if (!upgrade.isEmpty())
        writeLog("WARN", upgrade);
    const QString text = upgrade.isEmpty()
            ? QStringLiteral("串口 %1 已断开（设备已移除或不可用），连接已关闭").arg(portName)
            : upgrade;
    QTimer::singleShot(0, this, [this, text] {
        QMessageBox::warning(this, QStringLiteral("串口已断开"), text);
    });
}

// What closing the link leaves: the bar, the firmware upgrade, periodic CAN
// sending, the device mode and the parameters page. Returns what the close
// cost the upgrade, for the caller to tell.
QString Widget::showClosedState(bool portLost)
{
    modbus->clearReadOnWire();
    showConnectionBar(false);
    QString upgrade = endFirmwareUpgradeOnClose(portLost);

    canPeriodTimer->stop();
    const bool blocked = ui->cb_CanPeriod->blockSignals(true);
    ui->cb_CanPeriod->setCurrentIndex(0);
    ui->cb_CanPeriod->blockSignals(blocked);

    dipMode = 255;
    dipCanBaud = 255;
    dipKnown = false;
    applyDeviceMode();
    if (paraTab)
        paraTab->setConnected(false);
    return upgrade;
}

// The button names what a click does next; the port inputs stay locked while open.
void Widget::showConnectionBar(bool open)
{
    ui->pb_OpenConnect->setText(open ? QStringLiteral("断开连接") : QStringLiteral("打开连接"));
    styleConnectBtn(open);
    ui->cb_ComList->setEnabled(!open);
    ui->cb_ComBaud->setEnabled(!open);
    ui->sb_SlaveId->setEnabled(!open);
}

void Widget::queueReportPoll()
{
    const QByteArray poll = makeDeviceFrame(stationId, 0x41);
    serial->replaceKeepItem(poll.constData(), poll.size());
}

void Widget::useStation(int station)
{
    stationId = static_cast<quint8>(station);
    ui->sb_SlaveId->setValue(station);
    if (cfgTab)
        cfgTab->setStationId(static_cast<unsigned int>(station));
    queueReportPoll();
}

void Widget::styleConnectBtn(bool open)
{
    ui->pb_OpenConnect->setStyleSheet(
            QLatin1String(open ? kConnectOpenStyle : kConnectClosedStyle));
}
