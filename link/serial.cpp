#include "link/serial.h"

#include <QDebug>
#include <QSerialPort>
#include <QTimer>

#include <cstring>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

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

    sendTimer->setTimerType(Qt::PreciseTimer);
    connect(sendTimer, &QTimer::timeout, this, &Serial::slot_of_timer_send);
    sendTimer->start(kSendTickMs);
}

Serial::~Serial()
{
    disconnectPort();
    if (port->isOpen())
        port->close();
    delete port;
}

int Serial::openPort(const QString &name, int baud)
{
    // A lost port still reads open until its close has run.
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
    faultUnrecovered = false;
    connectPort();
    return 0;
}

int Serial::closePort()
{
    if (!opened)
        return -1;
    disconnectPort();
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
    // A port that no longer takes bytes while the link reads open is gone.
    if (written < 0 && opened && (!port->isOpen() || portHungUp()))
        losePort();
    if (written >= 0 && port->waitForBytesWritten(2000))
        faultUnrecovered = false;
    // The port may have failed while the bytes were written.
    if (written < 0 || !opened) {
        SERIAL_TRACE("Serial Send Data Fail");
        return -1;
    }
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
    if (!bytes.isEmpty())
        faultUnrecovered = false;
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

void Serial::connectPort()
{
    connect(port, &QSerialPort::readyRead, this, &Serial::recvData);
    connect(port, &QSerialPort::errorOccurred, this, &Serial::onPortError);
}

void Serial::disconnectPort()
{
    disconnect(port, nullptr, this, nullptr);
}

// A resource error is the device gone. A read or write error is too when the
// line has hung up, or when it comes again before any byte has moved; a single
// one that the port recovers from is not.
void Serial::onPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::ResourceError) {
        losePort();
        return;
    }
    if (error != QSerialPort::ReadError && error != QSerialPort::WriteError)
        return;
    if (faultUnrecovered || portHungUp()) {
        losePort();
        return;
    }
    faultUnrecovered = true;
    SERIAL_TRACE(QStringLiteral("serial port error %1: %2").arg(error).arg(port->errorString()));
    port->clearError();
}

bool lineHungUp(qintptr handle)
{
#ifdef Q_OS_UNIX
    pollfd line{int(handle), POLLIN, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(handle);
    return false;
#endif
}

bool Serial::portHungUp() const
{
    return lineHungUp(port->handle());
}

// Runs inside the port's own signal, perhaps in the middle of a write: the
// link reads closed at once and hears nothing more of the port; the port is
// closed, and the owner told, once the port's call has returned.
void Serial::losePort()
{
    disconnectPort();
    opened = false;
    paused = false;
    recvTimer->stop();
    QTimer::singleShot(0, this, &Serial::endLostPort);
}

void Serial::endLostPort()
{
    if (port->isOpen())
        port->close();
    // As a close does: the chunk of this connection ends with it.
    if (!recvBuf.isEmpty())
        setRecvDone();
    emit portLost();
}
