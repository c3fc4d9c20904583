#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "common/hextext.h"
#include "link/commsg.h"
#include "link/framefinder.h"
#include "link/modbus.h"
#include "link/serial.h"
#include "rules/cfgtab.h"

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
        splitFrames(reinterpret_cast<const unsigned char *>(data), length);
}

void Widget::splitFrames(const unsigned char *data, int length)
{
    if (!data || length < kMinFrameLen)
        return;
    // The configuration reply the rules page waits for is cut at the length its
    // request expects (the shortest-run rule would cut a table chunk short at a
    // run that is valid inside it by chance, and a poll reply or a line byte in
    // the same chunk would join it): the page chooses it first, and the chunk
    // is divided around it.
    const FrameSpans reply = cfgTab ? cfgTab->beginChunk(data, length) : FrameSpans{};
    const int found =
            findFramesAround(data, length, reply, [this](const unsigned char *frame, int len) {
                dispatchFrame(frame, len);
            });
    if (cfgTab)
        cfgTab->endChunk();
    if (found == 0)
        qDebug().noquote() << "recv data crc err: "
                        + QString::fromLatin1(bytesOf(data, length).toHex().toUpper());
}

// Routed by function code alone; the station byte is not compared.
void Widget::dispatchFrame(const unsigned char *frame, int length)
{
    switch (frame[1]) {
    case 0x03:
    case 0x05:
    case 0x06:
    case 0x10:
        if (modbus)
            modbus->onResponse(frame, length);
        break;
    case 0x41:
        if (comMsg)
            comMsg->parseRecords(frame, length);
        break;
    case 0x45:
        if (cfgTab)
            cfgTab->handleConfigReply(frame, length);
        break;
    case 0xFE:
        handleFirmwareReply(frame, length);
        break;
    default:
        break;
    }
}
