/*
 * Builds the firmware-channel packets: each payload is a sub-command byte followed by its body,
 * and makeDeviceFrame wraps it with station and function. readFirmwareReply takes reply fields by
 * position and marks each field absent when the frame is too short for it.
 */
#include "firmware/firmwarechannel.h"

#include "common/byteorder.h"
#include "link/deviceframe.h"

namespace {

// A packet's payload starts with its sub-command; the body follows.
QByteArray subCommand(quint8 sub)
{
    return QByteArray(1, char(sub));
}

QByteArray packet(quint8 station, const QByteArray &payload)
{
    return makeDeviceFrame(station, kFirmwareFunction, payload);
}

} // namespace

QByteArray firmwareHeaderBytes(const FirmwareHeader &header)
{
    QByteArray bytes;
    // The reserve only sizes the buffer; the length comes from the appended fields.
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
    QByteArray payload = subCommand(FirmwareEnterBoot);
    // The payload is the sub-command plus the four guard bytes, 5 bytes; with station, function
    // and the two CRC bytes that makes kEnterBootPacketLen, 9.
    payload.append(reinterpret_cast<const char *>(kEnterBootGuard), int(sizeof kEnterBootGuard));
    return packet(station, payload);
}

QByteArray imageHeaderPacket(quint8 station, quint32 baseAddress, const FirmwareHeader &header)
{
    QByteArray payload = subCommand(FirmwareImageHeader);
    // The payload is 1 + 4 + 4 + 52 = 61 bytes; with the four framing bytes that makes
    // kImageHeaderPacketLen, 65.
    appendLe32(payload, baseAddress);
    appendLe32(payload, kFirmwareHeaderLen);
    payload.append(firmwareHeaderBytes(header));
    return packet(station, payload);
}

QByteArray dataPacket(quint8 station, quint32 address, const QByteArray &data)
{
    QByteArray payload = subCommand(FirmwareData);
    appendLe32(payload, address);
    // The length counts only the image bytes, not the address or the sub-command.
    appendLe32(payload, quint32(data.size()));
    payload.append(data);
    return packet(station, payload);
}

QByteArray finishPacket(quint8 station)
{
    // Eight zero bytes follow the sub-command, a 9-byte payload that makes kFinishPacketLen, 13.
    return packet(station, subCommand(FirmwareFinish).append(8, '\0'));
}

QByteArray restartPacket(quint8 station)
{
    return packet(station, subCommand(FirmwareRestart).append(8, '\0'));
}

FirmwareReply readFirmwareReply(const unsigned char *frame, int length)
{
    FirmwareReply reply;
    // Byte 0 is the station, byte 1 the function and byte 2 the sub-command. A body of 3 bytes
    // yields only the sub-command, 4 adds the status, and 8 adds the accepted count, so a 10-byte
    // frame fills every field.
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
