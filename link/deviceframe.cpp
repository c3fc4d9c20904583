#include "link/deviceframe.h"

#include "link/crc16.h"
#include "link/framefinder.h"

void appendCrc16(QByteArray &bytes)
{
    const int r = crc16(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    bytes.append(char((r >> 8) & 0xFF));
    bytes.append(char(r & 0xFF));
}

QByteArray makeDeviceFrame(quint8 station, quint8 function, const QByteArray &payload)
{
    QByteArray frame;
    frame.reserve(payload.size() + 4);
    frame.append(char(station));
    frame.append(char(function));
    frame.append(payload);
    appendCrc16(frame);
    return frame;
}

bool isValidDeviceFrame(const QByteArray &frame)
{
    return frame.size() >= kMinFrameLen
        && crc16Valid(reinterpret_cast<const unsigned char *>(frame.constData()), frame.size());
}
