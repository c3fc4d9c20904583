// LIN page of the bus console: the five command rows (mode look, previews,
// sending), the converter's reports, saving and clearing the LIN table.
#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "common/hextext.h"
#include "console/canframe.h"
#include "console/lin.h"
#include "console/linframe.h"
#include "console/linrows.h"
#include "console/tablesavedialog.h"
#include "link/commsg.h"
#include "link/serial.h"

#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolTip>

// Sets one row's widgets to suit its mode. A row without its mode, data, checksum field or send
// button is left untouched.
void Widget::applyLinRowMode(int row)
{
    const LinRowWidgets r = linRowWidgets(this, row);
    if (!r.mode || !r.data || !r.crcField || !r.send)
        return;
    const int mode = r.mode->currentIndex();

    if (r.checksumType) {
        if (mode == LinSlaveResponse) {
            {
                // The blocker stops the list from emitting change signals while it is forced to
                // enhanced. Its scope ends before the list is disabled and its tool tip is set.
                const QSignalBlocker block(r.checksumType);
                r.checksumType->setCurrentIndex(1);
            }
            r.checksumType->setEnabled(false);
            r.checksumType->setToolTip(
                    QStringLiteral("从机应答固定使用增强校验（含 PID），此处选择不生效"));
        } else {
            // A master read sends no data, so its checksum type is disabled. A master send may
            // choose either type.
            r.checksumType->setEnabled(mode != LinMasterRead);
            r.checksumType->setToolTip(
                    QStringLiteral("校验和类型：经典（仅数据）/ 增强（含 PID）"));
        }
    }

    if (mode == LinMasterRead) {
        r.data->setEnabled(false);
        r.data->setPlaceholderText(QStringLiteral("(读取:无需数据)"));
        r.crcField->setText(QStringLiteral("--"));
        r.crcField->setEnabled(false);
    } else {
        r.data->setEnabled(true);
        r.data->setPlaceholderText(mode == LinSlaveResponse ? QStringLiteral("从机应答数据(Hex)")
                                                            : QStringLiteral("如 11 22 33 44"));
        r.crcField->setEnabled(false);
        // The preview treats list index 1 as enhanced. Without an identifier list, the identifier
        // is 0.
        const bool enhanced = r.checksumType && r.checksumType->currentIndex() == 1;
        const int id = r.id ? r.id->currentData().toInt() : 0;
        r.crcField->setText(linPreviewText(enhanced, id, r.data->text()));
    }

    applyDeviceMode();
}

void Widget::onLinRowModeChanged()
{
    auto *box = qobject_cast<QComboBox *>(sender());
    if (!box)
        return;
    // Finds the row by comparing the signal's sender with each row's mode box. A box that belongs
    // to no row changes nothing.
    for (int row = 0; row < kLinRows; ++row) {
        if (findRowWidget("cb_LinMode", row) == box) {
            applyLinRowMode(row);
            return;
        }
    }
}

void Widget::on_le_LinData_textChanged(const QString &text)
{
    qDebug() << text;
    // This handler serves only the first row's field. Empty text clears the preview. Text giving
    // more than 8 bytes leaves the previous preview unchanged, and a list index other than 0 or 1
    // shows 0x00 through the zero checksum.
    if (text.isEmpty()) {
        ui->le_LinCrc->clear();
        return;
    }
    const QByteArray data = linDataFromText(text);
    if (data.size() > 8)
        return;
    int checksum = 0;
    if (ui->cb_LinCrc->currentIndex() == 0)
        checksum = linChecksum(false, 0, data);
    else if (ui->cb_LinCrc->currentIndex() == 1)
        checksum = linChecksum(true, ui->cb_LinId->currentData().toInt(), data);
    ui->le_LinCrc->clear();
    ui->le_LinCrc->setText(hexByte0x(checksum));
}

int Widget::sendLinRow(int row)
{
    const LinRowWidgets r = linRowWidgets(this, row);
    // The result is -2 when the port is closed. It is -1 for a missing widget, more than 8 data
    // bytes or no message object. Otherwise it is sendLinRecords's result, and only 0 means sent.
    if (serial && !serial->isOpen()) {
        QToolTip::showText(QCursor::pos(), QStringLiteral("串口未连接，请先点击“打开连接”"), r.send,
                           QRect(), 2500);
        return -2;
    }
    if (!r.mode || !r.id || !r.checksumType || !r.data || !r.crcField)
        return -1;
    const int mode = r.mode->currentIndex();

    // The mode warning is only a tool tip; the row is still sent.
    const QString warning = linModeWarning(dipKnown, dipMode, mode);
    if (!warning.isEmpty())
        QToolTip::showText(QCursor::pos(), warning, r.mode, QRect(), 3000);

    const int id = r.id->currentData().toInt();
    // A slave response announces the enhanced checksum in its record; its
    // row shows that one even if the list was changed behind its back.
    const bool enhanced = mode == LinSlaveResponse || r.checksumType->currentIndex() != 0;
    QByteArray data;
    if (mode != LinMasterRead) {
        data = linDataFromText(r.data->text());
        // Too many bytes stop the send before any record is built. For a master read the data
        // stays empty.
        if (data.size() > 8) {
            QMessageBox::warning(this, QStringLiteral("错误"),
                                 QStringLiteral("LIN 数据最多 8 字节"), QMessageBox::Ok);
            return -1;
        }
    }
    const com_lin_tx_msg record = buildLinCommand(mode, id, enhanced, data);

    if (!comMsg)
        return -1;
    const int sent = comMsg->sendLinRecords(stationId, &record, 1);
    if (sent != 0)
        return sent;

    // The checksum field and the table are updated only after a send succeeds. A master read is
    // logged with checksum 0 while its field shows "--".
    int checksum = 0;
    if (mode == LinMasterRead) {
        r.crcField->setText(QStringLiteral("--"));
    } else {
        checksum = linChecksum(enhanced, id, data);
        r.crcField->setText(hexByte0x(checksum));
    }
    ui->linTabView->appendRow(
            linCommandRow(ui->linTabView->nextRowNumber(), record, checksum, trafficTimeNow()));
    return 0;
}

void Widget::on_pb_LinSend_clicked()
{
    sendLinRow(0);
}
void Widget::on_pb_LinSend_2_clicked()
{
    sendLinRow(1);
}
void Widget::on_pb_LinSend_3_clicked()
{
    sendLinRow(2);
}
void Widget::on_pb_LinSend_4_clicked()
{
    sendLinRow(3);
}
void Widget::on_pb_LinSend_5_clicked()
{
    sendLinRow(4);
}

void Widget::slot_of_lin_tx_data(com_lin_tx_msg linTx)
{
    ui->linTabView->appendRow(
            linSlaveReportRow(ui->linTabView->nextRowNumber(), linTx, trafficTimeNow()));
}

void Widget::slot_of_lin_rx_data(com_lin_rx_msg linRx)
{
    // The received frame's checksum always goes to the first row's field, whichever row sent the
    // request.
    ui->le_LinCrc->clear();
    ui->le_LinCrc->setText(hexByte0x(linRx.checksum));
    ui->linTabView->appendRow(linRxRow(ui->linTabView->nextRowNumber(), linRx, trafficTimeNow()));
}

void Widget::on_tw_RecvSend_currentChanged(int index)
{
    // Only a switch to tab index 1 calls requestDipStatus.
    if (index == 1)
        requestDipStatus();
}

void Widget::on_pb_SaveLinList_clicked()
{
    saveTableWithDialog(this,
                        [this](const QString &path) { return ui->linTabView->saveToFile(path); });
}

void Widget::on_pb_ClearLinList_clicked()
{
    ui->linTabView->clearRows();
}
