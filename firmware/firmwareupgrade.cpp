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

#include <algorithm>

namespace {

void queuePacket(Serial *serial, const QByteArray &packet)
{
    serial->sendQueue(packet.constData(), packet.size(), false);
}

// What keeps the image from being sent. `bootLoaderWaits`: the converter has
// left its firmware already and waits in its boot loader for an image.
QString notSentText(const QString &why, const QString &path, bool bootLoaderWaits)
{
    return (bootLoaderWaits ? QStringLiteral("%1，设备正在Boot中等待，未开始传输：%2")
                            : QStringLiteral("%1，未开始升级：%2"))
            .arg(why, path);
}

// Reads the whole image file into `image`; what keeps it from being sent, or
// an empty text when it can be.
QString readFirmwareImage(const QString &path, QByteArray *image, bool bootLoaderWaits)
{
    image->clear();
    if (!QFile::exists(path)) {
        qDebug() << "No File";
        return notSentText(QStringLiteral("固件文件不存在"), path, bootLoaderWaits);
    }
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    const qint64 size = file.size();
    qDebug() << "Firm File Size: " << size;
    if (opened)
        *image = file.read(size);
    if (!opened || image->size() < size) {
        image->clear();
        return notSentText(QStringLiteral("固件文件读取失败"), path, bootLoaderWaits);
    }
    if (image->isEmpty())
        return notSentText(QStringLiteral("固件文件为空"), path, bootLoaderWaits);
    return QString();
}

bool isRestartPacket(const QByteArray &frame)
{
    return frame.size() == kRestartPacketLen && quint8(frame.at(1)) == kFirmwareFunction
            && quint8(frame.at(2)) == FirmwareRestart;
}

bool holdsRestart(const QList<QByteArray> &frames)
{
    return std::any_of(frames.begin(), frames.end(), isRestartPacket);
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
    // firmware for the boot loader.
    QByteArray image;
    if (!readUpgradeImage(path, false, &image))
        return;
    serial->clearQueue();
    // A new upgrade: whatever ran before is over, and the bar says so before
    // anything goes out.
    fwTransfer.awaitEnterBoot(image);
    ui->processUpdate->setValue(0);
    queueAwaitedFirmwarePacket(enterBootPacket(quint8(ui->sb_SlaveId->text().toInt())));
}

// The one read of an upgrade's image, at its start: the bytes checked are the
// bytes sent. One that cannot be sent ends whatever ran before, with the bar
// at 0. `bootLoaderWaits`: the converter has left its firmware already.
bool Widget::readUpgradeImage(const QString &path, bool bootLoaderWaits, QByteArray *image)
{
    const QString unusable = readFirmwareImage(path, image, bootLoaderWaits);
    if (unusable.isEmpty())
        return true;
    ui->processUpdate->setValue(0);
    endFirmwareUpgrade(unusable);
    return false;
}

// `image` has been read and checked (not empty).
void Widget::startFirmwareTransfer(quint8 station, const QByteArray &image, quint32 baseAddress)
{
    // The boot loader's own request starts here too: no bar left at 100, and
    // no packet of an earlier transfer left to go out behind the new header.
    ui->processUpdate->setValue(0);
    serial->removeFrames(kFirmwareFunction);
    fwTransfer.begin(image, baseAddress);

    qDebug().noquote() << "Firm Crc32: " + QString::number(fwTransfer.header().imageCrc, 16)
                    + " Trans Cnt: " + QString::number(fwTransfer.packetCount());
    queueAwaitedFirmwarePacket(imageHeaderPacket(station, baseAddress, fwTransfer.header()));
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
        // The image of the press, if one is held: the bytes checked are the
        // bytes sent. The file is read only when the boot loader asks on its own.
        QByteArray image = fwTransfer.image();
        if (fwTransfer.holdsImage() || readUpgradeImage(path, true, &image))
            startFirmwareTransfer(stationId, image, kFirmwareBaseAddress);
        return;
    }

    const FirmwareTransfer::Step step = fwTransfer.onReply(reply);
    switch (step.kind) {
    case FirmwareTransfer::Step::Ignore:
    case FirmwareTransfer::Step::AwaitChunk:
        return;

    case FirmwareTransfer::Step::LoadImage:
        qDebug() << "Enter Boot Mode Success: " << int(stationId);
        // The image read at the press, not the file as it is now.
        startFirmwareTransfer(stationId, fwTransfer.image(), kFirmwareBaseAddress);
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

    case FirmwareTransfer::Step::Restart:
        qDebug().noquote() << "Download Success: " + QString::number(fwTransfer.runningCrc(), 16);
        ui->processUpdate->setValue(fwTransfer.progressValue());
        endFirmwareUpgrade();
        return;

    case FirmwareTransfer::Step::HeaderRefused:
    case FirmwareTransfer::Step::DataRefused:
    case FirmwareTransfer::Step::NothingAccepted:
    case FirmwareTransfer::Step::FinishFailed:
    case FirmwareTransfer::Step::ShortReply:
    case FirmwareTransfer::Step::Unanswered:
    case FirmwareTransfer::Step::NeverQuiet:
        endFirmwareUpgrade(firmwareFailureText(step));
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
        // Connected after the receive path: runs once the chunk has been read.
        connect(serial, &Serial::recved, this, &Widget::onFirmwareChunkJudged);
    }
    queuePacket(serial, packet);
    fwTransfer.queued(packet);
    startFirmwareReplyWait();
}

void Widget::startFirmwareReplyWait()
{
    fwReplyClock.start();
    fwReplyTimer->start(firmwareReplyWaitMs());
}

void Widget::stopFirmwareReplyWait()
{
    if (fwReplyTimer)
        fwReplyTimer->stop();
}

void Widget::onFirmwareFrameWritten(const QByteArray &frame)
{
    if (fwTransfer.written(frame))
        startFirmwareReplyWait();
    // Shown when it leaves: a restart that a close drops never does.
    if (isRestartPacket(frame))
        ui->te_OTADebug->append(
                QStringLiteral("<span style='color:#1565C0;'>TX (重启进Boot) %1</span>")
                        .arg(hexDump(frame)));
}

// A reply that reached the port within the time-out may still be in the chunk
// the link is gathering (its end comes a receive gap after its last byte):
// that chunk is waited for, one more time-out at most.
void Widget::onFirmwareReplyTimeout()
{
    const FirmwareTransfer::Step step =
            fwTransfer.onTimeout(fwReplyClock.elapsed(), serial->chunkAgeMs());
    if (step.kind == FirmwareTransfer::Step::AwaitChunk)
        fwReplyTimer->start(fwTransfer.replyTimeoutMs());
    else if (step.failed())
        endFirmwareUpgrade(firmwareFailureText(step));
}

// A chunk has been read (connected behind the receive path). One that the
// link handed on as it closed answers nothing: the close ends the upgrade.
void Widget::onFirmwareChunkJudged()
{
    if (!serial->isOpen())
        return;
    const FirmwareTransfer::Step step = fwTransfer.onChunkEnded();
    if (step.failed())
        endFirmwareUpgrade(firmwareFailureText(step));
}

// Every upgrade ends here, finished (`failure` empty) or failed: the image is
// let go, nothing is awaited any more (a late reply starts nothing), and the
// report poll circulates again (the start emptied the queue, and the
// converter would fall silent). A finished upgrade restarts the converter. A
// failed one leaves none of its packets in the queue (not even for the next
// connection), keeps the bar at its last value, and tells the user and the log.
void Widget::endFirmwareUpgrade(const QString &failure)
{
    stopFirmwareUpgrade(failure.isEmpty());
    if (!failure.isEmpty())
        reportFirmwareFailure(failure);
}

void Widget::stopFirmwareUpgrade(bool finished)
{
    stopFirmwareReplyWait();
    fwTransfer.release();
    if (finished) {
        const QByteArray restart = restartPacket(stationId);
        queuePacket(serial, restart);
        qDebug() << "send reboot cmd";
    } else {
        serial->removeFrames(kFirmwareFunction);
    }
    queueReportPoll();
}

// Closing the connection ends a running upgrade at once, and no firmware
// packet stays queued for the next connection, to a converter that knows
// nothing of this upgrade: not even the restart of a finished one, still
// waiting for its turn, whose converter then stays in its boot loader. A
// lost port is told in one box with the loss, so the text names it.
QString Widget::endFirmwareUpgradeOnClose(bool portLost)
{
    const QString port = ui->cb_ComList->currentText();
    if (fwTransfer.running()) {
        stopFirmwareUpgrade(false);
        return portLost
                ? QStringLiteral("固件升级失败：串口 %1 已断开（设备已移除或不可用），连接已关闭")
                          .arg(port)
                : QStringLiteral("固件升级失败，连接已断开");
    }
    if (!holdsRestart(serial->removeFrames(kFirmwareFunction)))
        return QString();
    return portLost
            ? QStringLiteral(
                      "固件已下载，但串口 %1 已断开（设备已移除或不可用），重启命令未发出，设备可能仍停在Boot中")
                      .arg(port)
            : QStringLiteral("固件已下载，但连接已断开，重启命令未发出，设备可能仍停在Boot中");
}

// The ERROR line, and a box shown once the receive chain has returned: a modal
// box inside it would let the serial link take in new bytes while the current
// chunk is still read.
void Widget::reportFirmwareFailure(const QString &text)
{
    writeLog("ERROR", text);
    QTimer::singleShot(0, this, [this, text] {
        QMessageBox::warning(this, QStringLiteral("固件升级"), text);
    });
}
