// LIN header sweep: the headers of identifiers 0 to 63, one every 500 ms,
// with a window-modal progress dialog that can stop it.
#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "console/canframe.h"
#include "console/linframe.h"
#include "link/commsg.h"
#include "link/serial.h"

#include <QDebug>
#include <QProgressDialog>
#include <QTimer>

// The sweep starts only when the port is open or no port object exists. The timer starts before
// the dialog is checked, so a missing dialog still lets the sweep run, just without progress
// shown.
void Widget::on_pb_SendAllLinHeader_clicked()
{
    if (serial && !serial->isOpen())
        return;
    if (!linHeaderTimer)
        return;
    linHeaderTimer->start(500);
    if (!headerProgress)
        return;
    // Centres the dialog on the window. For example, a window at left 100 and width 800 with a
    // dialog 300 wide gives x = 100 + 400 - 150 = 350.
    const QRect win = geometry();
    const QRect dlg = headerProgress->geometry();
    headerProgress->setGeometry(win.left() + win.width() / 2 - dlg.width() / 2,
                                win.top() + win.height() / 2 - dlg.height() / 2, dlg.width(),
                                dlg.height());
    headerProgress->show();
    headerProgress->setValue(0);
    // Resetting the index here makes the first tick, 500 ms later, send identifier 0.
    headerIndex = 0;
}

void Widget::slot_of_timer_lin_send_all_header()
{
    // One tick sends the header of one identifier. A table row is added only when sendLinRecords
    // returns 0, but the index advances either way, so an identifier whose send fails is skipped.
    const quint8 id = headerIndex;
    const com_lin_tx_msg record = buildLinHeader(id);
    if (comMsg && comMsg->sendLinRecords(stationId, &record, 1) == 0)
        ui->linTabView->appendRow(
                linHeaderRow(ui->linTabView->nextRowNumber(), id, trafficTimeNow()));
    ++headerIndex;
    if (headerProgress)
        headerProgress->setValue(linSweepProgress(headerIndex));
    // After identifier 63 the index is 64, so 64 ticks of 500 ms take about 32 s. Resetting the
    // index lets the next sweep start at 0 again.
    if (headerIndex > 63) {
        linHeaderTimer->stop();
        if (headerProgress)
            headerProgress->close();
        headerIndex = 0;
    }
}

void Widget::onHeaderSendCanceled()
{
    qDebug() << "取消发送LIN报文头";
    // Stopping, closing and resetting happen only when a timer exists.
    if (linHeaderTimer) {
        linHeaderTimer->stop();
        if (headerProgress)
            headerProgress->close();
        headerIndex = 0;
    }
}
