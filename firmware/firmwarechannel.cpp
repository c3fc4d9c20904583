#include "firmware/firmwarechannel.h"

#include "common/byteorder.h"
#include "link/crc16.h"

namespace {

QByteArray start(quint8 station, quint8 sub)
{
    QByteArray packet;
    packet.append(char(station));
    packet.append(char(kFirmwareFunction));
    packet.append(char(sub));
    return packet;
}

QByteArray close(QByteArray packet)
{
    const int len = packet.size();
    packet.resize(len + 2);
    putCrc16(reinterpret_cast<unsigned char *>(packet.data()), len);
    return packet;
}

} // namespace

QByteArray firmwareHeaderBytes(const FirmwareHeader &header)
{
    QByteArray bytes;
    bytes.reserve(kFirmwareHeaderLen);
    appendLe32(bytes, header.baseAddress);
    appendLe32(bytes, header.zero);
    appendLe32(bytes, header.reserved);
    appendLe32(bytes, header.imageSize);
    appendLe32(bytes, header.imageCrc);
    for (quint32 word : header.reservedTail)
        appendLe32(bytes, word);
    return bytes;
}

QByteArray enterBootPacket(quint8 station)
{
    QByteArray packet = start(station, FirmwareEnterBoot);
    packet.append(reinterpret_cast<const char *>(kEnterBootGuard), int(sizeof kEnterBootGuard));
    return close(packet);
}

QByteArray imageHeaderPacket(quint8 station, quint32 baseAddress, const FirmwareHeader &header)
{
    QByteArray packet = start(station, FirmwareImageHeader);
    appendLe32(packet, baseAddress);
    appendLe32(packet, kFirmwareHeaderLen);
    packet.append(firmwareHeaderBytes(header));
    return close(packet);
}

QByteArray dataPacket(quint8 station, quint32 address, const QByteArray &data)
{
    QByteArray packet = start(station, FirmwareData);
    appendLe32(packet, address);
    appendLe32(packet, quint32(data.size()));
    packet.append(data);
    return close(packet);
}

QByteArray finishPacket(quint8 station)
{
    return close(start(station, FirmwareFinish).append(8, '\0'));
}

QByteArray restartPacket(quint8 station)
{
    return close(start(station, FirmwareRestart).append(8, '\0'));
}

FirmwareReply readFirmwareReply(const unsigned char *frame, int length)
{
    FirmwareReply reply;
    const int body = length - 2; // bytes before the CRC
    if (!frame || body < 3)
        return reply;
    reply.sub = frame[2];
    if (body >= 4) {
        reply.hasStatus = true;
        reply.status = frame[3];
    }
    if (body >= 8) {
        reply.hasAccepted = true;
        reply.accepted = readLe32(frame + 4);
    }
    return reply;
}
