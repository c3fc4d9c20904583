// CAN page of the bus console: single and periodic sending, received frames,
// saving and clearing the CAN traffic table.
#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "console/canframe.h"
#include "link/commsg.h"
#include "console/tablesavedialog.h"
#include "link/serial.h"

#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

namespace {
void warn(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QStringLiteral("错误"), text, QMessageBox::Ok);
}
} // namespace

// Periodic sending ends at the first failed check: a box per tick would
// open boxes inside boxes without bound at up to 100 ticks a second.
static void stopCanPeriod(QTimer *timer, QComboBox *period)
{
    if (timer)
        timer->stop();
    const QSignalBlocker block(period);
    period->setCurrentIndex(0);
}

bool Widget::sendCanFrame()
{
    if (serial && !serial->isOpen())
        return false;

    const bool remote = ui->cb_CanFrameType->currentIndex() != 0;
    const bool standard = ui->cb_CanFrameFormat->currentIndex() == 0;
    const CanSendBuild built =
            buildCanSendRecord(standard, remote, ui->le_CanId->text(), ui->le_CanData->text());
    if (built.error != CanInputError::None) {
        // Switch periodic sending off before the box opens, so that no tick
        // arrives while it is shown.
        const bool periodic = canPeriodTimer && canPeriodTimer->isActive();
        if (periodic)
            stopCanPeriod(canPeriodTimer, ui->cb_CanPeriod);
        warn(this,
             built.error == CanInputError::BadId ? QStringLiteral("CAN ID 非法")
                                                 : QStringLiteral("CAN 数据最多 8 字节"));
        return false;
    }

    if (!comMsg)
        return false;
    if (comMsg->sendCanRecords(stationId, &built.record, 1) != 0)
        return false;
    ui->canDataView->appendRow(
            canTxRow(ui->canDataView->nextRowNumber(), built.record, trafficTimeNow()));
    return true;
}

void Widget::on_pb_CanSend_clicked()
{
    sendCanFrame();
}

void Widget::onCanPeriodChanged(int)
{
    if (!canPeriodTimer)
        return;
    const int period = ui->cb_CanPeriod->currentData().toInt();
    if (period <= 0) {
        canPeriodTimer->stop();
        return;
    }
    if (!serial || serial->isOpen()) {
        canPeriodTimer->start(period);
        return;
    }
    warn(this, QStringLiteral("串口未连接，无法周期发送"));
    const QSignalBlocker block(ui->cb_CanPeriod);
    ui->cb_CanPeriod->setCurrentIndex(0);
}

void Widget::onCanPeriodTimeout()
{
    if (!serial || serial->isOpen()) {
        if (!serial || !canSendFrameWaiting(serial->queuedItems()))
            sendCanFrame();
        return;
    }
    stopCanPeriod(canPeriodTimer, ui->cb_CanPeriod);
}

void Widget::slot_of_can_rx_data(com_can_rx_msg canRx)
{
    ui->canDataView->appendRow(canRxRow(ui->canDataView->nextRowNumber(), canRx, trafficTimeNow()));
}

void Widget::on_pb_SaveCanDataFile_clicked()
{
    saveTableWithDialog(this,
                        [this](const QString &path) { return ui->canDataView->saveToFile(path); });
}

void Widget::on_pb_ClearCanTab_clicked()
{
    ui->canDataView->clearRows();
}
