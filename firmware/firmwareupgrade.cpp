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

// Reads the whole image file into `image`; what keeps it from being sent, or
// an empty text when it can be.
QString readFirmwareImage(const QString &path, QByteArray *image)
{
    image->clear();
    if (!QFile::exists(path)) {
        qDebug() << "No File";
        return QStringLiteral("固件文件不存在，未开始升级：%1").arg(path);
    }
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    const qint64 size = file.size();
    qDebug() << "Firm File Size: " << size;
    if (opened)
        *image = file.read(size);
    if (!opened || image->size() < size) {
        image->clear();
        return QStringLiteral("固件文件读取失败，未开始升级：%1").arg(path);
    }
    if (image->isEmpty())
        return QStringLiteral("固件文件为空，未开始升级：%1").arg(path);
    return QString();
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
    // An image that cannot be sent is found before the converter leaves its
    // firmware for the boot loader; whatever ran before ends all the same.
    QByteArray image;
    const QString unusable = readFirmwareImage(path, &image);
    if (!unusable.isEmpty()) {
        ui->processUpdate->setValue(0);
        failFirmwareUpgrade(unusable);
        return;
    }
    serial->clearQueue();
    // A new upgrade: whatever ran before is over, and the bar says so before
    // anything goes out.
    fwTransfer.awaitEnterBoot();
    ui->processUpdate->setValue(0);
    queueAwaitedFirmwarePacket(enterBootPacket(quint8(ui->sb_SlaveId->text().toInt())));
}

int Widget::startFirmwareTransfer(quint8 station, const QString &path, quint32 baseAddress)
{
    // The boot loader's own request starts here too: no bar left at 100, and
    // no packet of an earlier transfer left to go out behind the new header.
    ui->processUpdate->setValue(0);
    serial->removeFrames(kFirmwareFunction);
    QByteArray image;
    const QString unusable = readFirmwareImage(path, &image);
    if (!unusable.isEmpty()) {
        failFirmwareUpgrade(unusable);
        return QFile::exists(path) ? 0 : -1;
    }
    // readFirmwareImage refused an empty image, so the transfer has packets to send.
    fwTransfer.begin(image, baseAddress);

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
        ui->processUpdate->setValue(fwTransfer.progressValue());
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

// How long the awaited step's reply is waited for. The link hands a reply on
// only once its chunk has ended, a receive gap after its last byte: a reply
// that reached the port within the time-out is handled up to that much later.
int Widget::firmwareReplyWaitMs() const
{
    return fwTransfer.replyTimeoutMs() + Serial::kRecvGapMs;
}

// A packet whose reply is awaited. Its reply time-out runs from the queuing,
// so that a packet that never leaves (the link paused meanwhile) still ends
// the wait, and again in full once the packet is written: a packet may wait
// for the send tick or behind other frames first.
void Widget::queueAwaitedFirmwarePacket(const QByteArray &packet)
{
    if (!fwReplyTimer) {
        fwReplyTimer = new QTimer(this);
        fwReplyTimer->setSingleShot(true);
        // A coarse timer may fire 5 % early, refusing a reply inside the time-out.
        fwReplyTimer->setTimerType(Qt::PreciseTimer);
        connect(fwReplyTimer, &QTimer::timeout, this, &Widget::onFirmwareReplyTimeout);
        connect(serial, &Serial::frameWritten, this, &Widget::onFirmwareFrameWritten);
    }
    queuePacket(serial, packet);
    fwTransfer.queued(packet);
    fwReplyTimer->start(firmwareReplyWaitMs());
}

void Widget::onFirmwareFrameWritten(const QByteArray &frame)
{
    if (fwTransfer.written(frame))
        fwReplyTimer->start(firmwareReplyWaitMs());
}

void Widget::onFirmwareReplyTimeout()
{
    const FirmwareTransfer::Step step = fwTransfer.onTimeout();
    if (step.failed())
        failFirmwareUpgrade(firmwareFailureText(step));
}

// Every failed upgrade ends here: the image is let go, nothing is awaited any
// more (a late reply starts nothing), none of its packets is left in the
// queue (not even for the next connection), the bar keeps its last value, the
// user and the log are told, and the report poll circulates again (the start
// emptied the queue, and the converter would fall silent).
void Widget::failFirmwareUpgrade(const QString &text)
{
    fwTransfer.release();
    if (fwReplyTimer)
        fwReplyTimer->stop();
    serial->removeFrames(kFirmwareFunction);
    writeLog("ERROR", text);
    warnFirmware(text);
    queueReportPoll();
}

// Closing the connection ends a running upgrade at once: its packets would
// otherwise go out on the next connection, to a converter that knows nothing
// of this transfer any more.
void Widget::endFirmwareUpgradeOnClose()
{
    if (fwTransfer.running())
        failFirmwareUpgrade(QStringLiteral("固件升级失败，连接已断开"));
}

// Shown once the receive chain has returned: a modal box inside it would let
// the serial link take in new bytes while the current chunk is still read.
void Widget::warnFirmware(const QString &text)
{
    QTimer::singleShot(0, this, [this, text] {
        QMessageBox::warning(this, QStringLiteral("固件升级"), text);
    });
}
