/*
 * Carries serial traffic both ways. Outgoing frames from the Modbus master and the record channel
 * go to the serial send queue, and both send slots take ownership of a new[] buffer and free it.
 * Each received chunk is logged, then split into frames that frameReceivers routes to the Modbus
 * master, the record channel or the firmware upgrade.
 */
#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "common/hextext.h"
#include "link/commsg.h"
#include "link/framefinder.h"
#include "link/modbus.h"
#include "link/serial.h"
#include "rules/cfgtab.h"
#include "rules/chunkreceive.h"

#include <QDebug>
#include <QTextEdit>

namespace {

QByteArray bytesOf(const void *data, int length)
{
    return QByteArray(static_cast<const char *>(data), length);
}

} // namespace

void Widget::slot_of_mb_send(unsigned char *data, int len)
{
    if (serial && serial->isOpen()) {
        ui->te_OTADebug->append(QStringLiteral("<span style='color:#1565C0;'>TX %1</span>")
                                        .arg(hexDump(bytesOf(data, len))));
        serial->sendQueue(reinterpret_cast<const char *>(data), len, false);
    }
    // The buffer is freed even when the port is closed, so the frame is discarded rather than
    // leaked.
    delete[] data;
}

void Widget::slot_of_com_msg_send(unsigned char *buf, int len)
{
    if (serial && serial->isOpen())
        serial->sendQueue(reinterpret_cast<const char *>(buf), len, false);
    delete[] buf;
}

// A chunk that the link hands on as it closes is shown, but answers nothing:
// no handler may start or go on with an exchange, or queue a frame for a
// later connection, on the word of a connection that has ended.
void Widget::slot_of_recv_com_data(char *data, int length)
{
    ui->te_OTADebug->append(QStringLiteral("<span style='color:#2E7D32;'>RX %1</span>")
                                    .arg(hexDump(bytesOf(data, length))));
    if (serial && serial->isOpen())
        receiveDeviceChunk(reinterpret_cast<const unsigned char *>(data), length);
}

void Widget::receiveDeviceChunk(const unsigned char *data, int length)
{
    // Chunks shorter than one minimal frame are ignored without the CRC message.
    if (!data || length < kMinFrameLen)
        return;
    const FrameReceivers receivers = frameReceivers();
    const FrameSink router = [&receivers](const unsigned char *frame, int len) {
        routeFrame(receivers, frame, len);
    };
    // When the rules page exists, it splits the chunk and checks for its own awaited reply;
    // otherwise frames go only to the router. A result of zero frames is logged as a CRC error.
    const int found = cfgTab ? cfgTab->receiveChunk(data, length, router)
                             : receiveChunk(data, length, AwaitedReply{}, router, ChunkReplySink());
    if (found == 0)
        qDebug().noquote() << "recv data crc err: "
                        + QString::fromLatin1(bytesOf(data, length).toHex().toUpper());
}

FrameReceivers Widget::frameReceivers()
{
    FrameReceivers receivers;
    // The Modbus and record receivers stay empty when their object is missing. The lambdas capture
    // this, so the receivers must not outlive the window.
    if (modbus)
        receivers.modbus = [this](const unsigned char *frame, int len) {
            modbus->onResponse(frame, len);
        };
    if (comMsg)
        receivers.records = [this](const unsigned char *frame, int len) {
            comMsg->parseRecords(frame, len);
        };
    receivers.firmware = [this](const unsigned char *frame, int len) {
        handleFirmwareReply(frame, len);
    };
    return receivers;
}
