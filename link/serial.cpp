#include "link/serial.h"

#include <QDebug>
#include <QSerialPort>
#include <QTimer>

#include <cstring>

#define SERIAL_TRACE(text) \
    (qDebug().noquote() << QStringLiteral("%1:%2").arg(QLatin1String(__FILE__)).arg(__LINE__) \
                        << (text))

Serial::Serial(QObject *parent)
    : QObject(parent)
    , port(new QSerialPort)
    , recvTimer(new QTimer(this))
    , sendTimer(new QTimer(this))
{
    recvTimer->setSingleShot(true);
    recvTimer->setTimerType(Qt::PreciseTimer);
    connect(recvTimer, &QTimer::timeout, this, &Serial::setRecvDone);

    // Connected once here; connecting on every open would run recvData once
    // per earlier open for each arrival.
    connect(port, &QSerialPort::readyRead, this, &Serial::recvData);

    sendTimer->setTimerType(Qt::PreciseTimer);
    connect(sendTimer, &QTimer::timeout, this, &Serial::slot_of_timer_send);
    sendTimer->start(kSendTickMs);
}

Serial::~Serial()
{
    if (port->isOpen())
        port->close();
    delete port;
}

int Serial::openPort(const QString &name, int baud)
{
    if (port->isOpen())
        return -1;
    port->setPortName(name);
    port->setBaudRate(baud, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setFlowControl(QSerialPort::NoFlowControl);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    if (!port->open(QIODevice::ReadWrite))
        return -2;
    opened = true;
    paused = false;
    return 0;
}

int Serial::closePort()
{
    if (!port->isOpen())
        return -1;
    port->close();
    opened = false;
    paused = false;
    // The chunk of this connection ends here, while the link reads closed: a
    // receiver may still show it but answers nothing, and no byte of it can
    // join a chunk of the next connection.
    recvTimer->stop();
    if (!recvBuf.isEmpty())
        setRecvDone();
    return 0;
}

bool Serial::isOpen() const
{
    return opened;
}

int Serial::send(const char *data, int len)
{
    const qint64 written = (data && len > 0) ? port->write(data, len) : -1;
    if (written < 0) {
        SERIAL_TRACE("Serial Send Data Fail");
        return -1;
    }
    port->waitForBytesWritten(2000);
    emit frameWritten(QByteArray(data, int(written)));
    return int(written);
}

void Serial::setPaused(bool p)
{
    paused = p;
}

bool Serial::isPaused() const
{
    return paused;
}

SendItem Serial::makeItem(const char *data, int len, bool keep)
{
    SendItem item;
    item.len = len < 0 ? 0 : (len > kSendItemMax ? kSendItemMax : len);
    if (item.len > 0 && data)
        std::memcpy(item.data, data, std::size_t(item.len));
    else
        item.len = 0;
    item.keep = keep;
    return item;
}

int Serial::sendQueue(const char *data, int len, bool keep)
{
    if (len > kSendItemMax)
        SERIAL_TRACE("serial send over length");
    queue.append(makeItem(data, len, keep));
    return 0;
}

void Serial::replaceKeepItem(const char *data, int len)
{
    for (int i = queue.size() - 1; i >= 0; --i) {
        if (queue.at(i).keep)
            queue.removeAt(i);
    }
    if (data && len > 0)
        queue.append(makeItem(data, len, true));
}

void Serial::clearQueue()
{
    queue.clear();
}

QList<QByteArray> Serial::removeFrames(quint8 function)
{
    QList<QByteArray> dropped;
    for (int i = queue.size() - 1; i >= 0; --i) {
        const SendItem &item = queue.at(i);
        if (item.len >= 2 && item.data[1] == function) {
            dropped.prepend(QByteArray(reinterpret_cast<const char *>(item.data), item.len));
            queue.removeAt(i);
        }
    }
    return dropped;
}

const QList<SendItem> &Serial::queuedItems() const
{
    return queue;
}

void Serial::sendHead()
{
    const SendItem item = queue.takeFirst();
    send(reinterpret_cast<const char *>(item.data), item.len);
    if (item.keep)
        queue.append(item);
}

void Serial::slot_of_timer_send()
{
    if (opened && !paused && !queue.isEmpty())
        sendHead();
}

qint64 Serial::chunkAgeMs() const
{
    return recvBuf.isEmpty() ? -1 : chunkClock.elapsed();
}

void Serial::recvData()
{
    const QByteArray bytes = port->readAll();
    if (recvBuf.isEmpty() && !bytes.isEmpty())
        chunkClock.start();
    recvBuf.append(bytes);
    recvTimer->start(kRecvGapMs);
    sendTimer->start(kSendTickMs);
}

void Serial::setRecvDone()
{
    // Hand over a chunk of our own: a receiver that writes to the port (and
    // waits for it) may let new bytes arrive during the emission; those start
    // the next chunk instead of moving the buffer under the receiver or being
    // cleared with it.
    QByteArray chunk;
    chunk.swap(recvBuf);
    emit recved(chunk.data(), chunk.size());
    sendTimer->start(kSendTickMs);
    // Only while the port is open, as the tick does: a frame queued for the
    // next connection must not be thrown away on a dead port.
    if (opened && !paused && !queue.isEmpty())
        sendHead();
}
