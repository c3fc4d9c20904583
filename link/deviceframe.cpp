/*
 * Builds device frames by appending station, function and payload, then growing the array by two
 * bytes and writing the CRC over everything before them.
 */
#include "link/deviceframe.h"

#include "link/crc16.h"

void appendCrc16(QByteArray &bytes)
{
    const int len = bytes.size();
    bytes.resize(len + 2);
    putCrc16(reinterpret_cast<unsigned char *>(bytes.data()), len);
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
