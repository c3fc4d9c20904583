// The firmware page's upgrade: choosing the image, entering the boot loader,
// and the replies of the firmware channel that drive the transfer.

#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "firmware/firmwarechannel.h"
#include "link/serial.h"
#include "common/hextext.h"
#include "common/logwriter.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

namespace {

void queuePacket(Serial *serial, const QByteArray &packet)
{
    serial->sendQueue(packet.constData(), packet.size(), false);
}

} // namespace

void Widget::on_pb_OpenFirmware_clicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QObject::tr("打开bin文件"), QString(),
                                                      QObject::tr("程序文件(*.bin)"));
    if (path.isEmpty()) {
        qDebug() << "No Select File";
        return;
    }
    ui->le_FirmwarePath->clear();
    ui->le_FirmwarePath->setText(path);
    writeLog("INFO", QStringLiteral("选择固件文件：%1").arg(path));
}

void Widget::on_pb_StartUpdate_clicked()
{
    const QString path = ui->le_FirmwarePath->text();
    qDebug() << "Start Update: " << path;
    if (path.isEmpty())
        return;
    if (!serial->isOpen()) {
        qDebug() << "No Valid Com";
        return;
    }
    writeLog("INFO", QStringLiteral("开始固件升级：%1").arg(path));
    serial->clearQueue();
    // A new upgrade: whatever ran before is over, and the bar says so before
    // anything goes out.
    fwTransfer.awaitEnterBoot();
    ui->processUpdate->setValue(0);
    queueAwaitedFirmwarePacket(enterBootPacket(quint8(ui->sb_SlaveId->text().toInt())));
}

int Widget::startFirmwareTransfer(quint8 station, const QString &path, quint32 baseAddress)
{
    // The boot loader's own request starts here too: no bar left at 100.
    ui->processUpdate->setValue(0);
    if (!QFile::exists(path)) {
        qDebug() << "No File";
        failFirmwareUpgrade(QStringLiteral("固件文件不存在，未开始升级：%1").arg(path));
        return -1;
    }
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    const qint64 size = file.size();
    qDebug() << "Firm File Size: " << size;

    const QByteArray image = opened ? file.read(size) : QByteArray();
    if (!opened || image.size() < size) {
        failFirmwareUpgrade(QStringLiteral("固件文件读取失败，未开始升级：%1").arg(path));
        return 0;
    }
    if (!fwTransfer.begin(image, baseAddress)) {
        // An empty file has no packets to send.
        failFirmwareUpgrade(QStringLiteral("固件文件为空，未开始升级：%1").arg(path));
        return -1;
    }

    qDebug().noquote() << "Firm Crc32: " + QString::number(fwTransfer.header().imageCrc, 16)
                    + " Trans Cnt: " + QString::number(fwTransfer.packetCount());
    queueAwaitedFirmwarePacket(imageHeaderPacket(station, baseAddress, fwTransfer.header()));
    return 0;
}

void Widget::sendFirmwareData(quint8 station, quint32 address, int offset, int length)
{
    qDebug().noquote() << "send_firm: " + QString::number(station) + " -- "
                    + QString::number(address, 16) + " Offset: " + QString::number(offset)
                    + " Len: " + QString::number(length);
    const QByteArray data = fwTransfer.takeData(offset, length);
    if (data.isEmpty())
        return;
    queueAwaitedFirmwarePacket(dataPacket(station, address, data));
}

void Widget::handleFirmwareReply(const unsigned char *frame, int length)
{
    const FirmwareReply reply = readFirmwareReply(frame, length);
    const QString path = ui->le_FirmwarePath->text();

    if (reply.sub == FirmwareImageRequest) {
        qDebug() << "update file name: " << path;
        if (path.isEmpty())
            return;
        stationId = 1;
        startFirmwareTransfer(stationId, path, kFirmwareBaseAddress);
        return;
    }

    const FirmwareTransfer::Step step = fwTransfer.onReply(reply);
    switch (step.kind) {
    case FirmwareTransfer::Step::Ignore:
        return;

    case FirmwareTransfer::Step::LoadImage:
        qDebug() << "Enter Boot Mode Success: " << int(stationId);
        startFirmwareTransfer(stationId, path, kFirmwareBaseAddress);
        return;

    case FirmwareTransfer::Step::SendData:
        qDebug() << "remain len: " << fwTransfer.remaining();
        sendFirmwareData(stationId, step.address, step.offset, step.length);
        ui->processUpdate->setValue(fwTransfer.progressValue());
        return;

    case FirmwareTransfer::Step::SendFinish:
        queueAwaitedFirmwarePacket(finishPacket(stationId));
        return;

    case FirmwareTransfer::Step::Restart: {
        // The restart packet is not answered: nothing is awaited any more.
        if (fwReplyTimer)
            fwReplyTimer->stop();
        qDebug().noquote() << "Download Success: " + QString::number(fwTransfer.runningCrc(), 16);
        ui->processUpdate->setValue(fwTransfer.progressValue());
        const QByteArray restart = restartPacket(stationId);
        queuePacket(serial, restart);
        qDebug() << "send reboot cmd";
        serial->waitWritten(1000);
        ui->te_OTADebug->append(
                QStringLiteral("<span style='color:#1565C0;'>TX (重启进Boot) %1</span>")
                        .arg(hexDump(restart)));
        queueReportPoll();
        return;
    }

    case FirmwareTransfer::Step::HeaderRefused:
    case FirmwareTransfer::Step::DataRefused:
    case FirmwareTransfer::Step::NothingAccepted:
    case FirmwareTransfer::Step::FinishFailed:
    case FirmwareTransfer::Step::ShortReply:
    case FirmwareTransfer::Step::Unanswered:
        failFirmwareUpgrade(firmwareFailureText(step));
        return;
    }
}

// A packet whose reply is awaited. Its reply time-out runs from the queuing,
// so that a packet that never leaves (the port closed meanwhile) still ends
// the wait, and again in full once the packet is written: a packet may wait
// for the send tick or behind other frames first.
void Widget::queueAwaitedFirmwarePacket(const QByteArray &packet)
{
    if (!fwReplyTimer) {
        fwReplyTimer = new QTimer(this);
        fwReplyTimer->setSingleShot(true);
        connect(fwReplyTimer, &QTimer::timeout, this, &Widget::onFirmwareReplyTimeout);
        connect(serial, &Serial::frameWritten, this, &Widget::onFirmwareFrameWritten);
    }
    queuePacket(serial, packet);
    fwTransfer.queued(packet);
    fwReplyTimer->start(fwTransfer.replyTimeoutMs());
}

void Widget::onFirmwareFrameWritten(const QByteArray &frame)
{
    if (fwTransfer.written(frame))
        fwReplyTimer->start(fwTransfer.replyTimeoutMs());
}

void Widget::onFirmwareReplyTimeout()
{
    const FirmwareTransfer::Step step = fwTransfer.onTimeout();
    if (step.failed())
        failFirmwareUpgrade(firmwareFailureText(step));
}

// Every failed upgrade ends here: the image is let go, nothing is awaited any
// more (a late reply starts nothing), the bar keeps its last value, the user
// and the log are told, and the report poll circulates again (the start
// emptied the queue, and the converter would fall silent).
void Widget::failFirmwareUpgrade(const QString &text)
{
    fwTransfer.release();
    if (fwReplyTimer)
        fwReplyTimer->stop();
    writeLog("ERROR", text);
    warnFirmware(text);
    queueReportPoll();
}

// Shown once the receive chain has returned: a modal box inside it would let
// the serial link take in new bytes while the current chunk is still read.
void Widget::warnFirmware(const QString &text)
{
    QTimer::singleShot(0, this, [this, text] {
        QMessageBox::warning(this, QStringLiteral("固件升级"), text);
    });
}
