/*
 * Passes each ConfigLink call to the Serial port it was built with. pause stops the port's own
 * traffic and then sleeps 30 ms; release resumes it.
 */
#include "rules/serialconfiglink.h"

#include "link/serial.h"

#include <QThread>

bool SerialConfigLink::isOpen() const
{
    return port->isOpen();
}

bool SerialConfigLink::send(const QByteArray &frame)
{
    // A negative count from the port means the send failed.
    return port->send(frame.constData(), frame.size()) >= 0;
}

void SerialConfigLink::pause()
{
    port->setPaused(true);
    // Lets a frame the link is still writing leave before ours.
    QThread::msleep(30);
}

void SerialConfigLink::release()
{
    port->setPaused(false);
}

bool SerialConfigLink::isPaused() const
{
    return port->isPaused();
}

bool SerialConfigLink::gathering() const
{
    return port->chunkAgeMs() >= 0;
}
