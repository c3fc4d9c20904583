#pragma once

// The firmware channel (function 0xFE): the packets the program sends to the
// converter's boot loader and the replies it reads. Every packet is
// [station][0xFE][sub-command][body][CRC-16, low byte first]; the 32-bit
// values of the bodies are little-endian.

#include "firmware/firmwareheader.h"

#include <QByteArray>
#include <QtGlobal>

constexpr quint8 kFirmwareFunction = 0xFE;

// Sub-commands (byte 2), the same in both directions.
enum FirmwareSub : quint8 {
    FirmwareEnterBoot = 0x01,
    FirmwareImageHeader = 0x02,
    FirmwareData = 0x03,
    FirmwareFinish = 0x04,
    FirmwareImageRequest = 0x05, // the boot loader asks for an image on its own
    FirmwareRestart = 0x06,
};

// Where the image goes in the converter's flash.
constexpr quint32 kFirmwareBaseAddress = 0x08005000;
// Image bytes in one data packet, at most.
constexpr int kFirmwareMaxChunk = 256;

// The boot loader takes the enter-boot command only with these four bytes in it.
constexpr unsigned char kEnterBootGuard[4] = {0x5A, 0xA5, 0xC3, 0x3C};

constexpr int kEnterBootPacketLen = 9;
constexpr int kImageHeaderPacketLen = 65;
constexpr int kFinishPacketLen = 13;
constexpr int kRestartPacketLen = 13;
constexpr int kFirmwareHeaderLen = 52;

// The 52 header bytes as they go on the wire.
QByteArray firmwareHeaderBytes(const FirmwareHeader &header);

QByteArray enterBootPacket(quint8 station);
QByteArray imageHeaderPacket(quint8 station, quint32 baseAddress, const FirmwareHeader &header);
// `data` holds the packet's image bytes (at most kFirmwareMaxChunk).
QByteArray dataPacket(quint8 station, quint32 address, const QByteArray &data);
QByteArray finishPacket(quint8 station);
QByteArray restartPacket(quint8 station);

// A reply as far as it could be read. The status sits in byte 3 and the
// accepted count of a data reply in bytes 4..7; a field that the frame is too
// short for is marked absent.
struct FirmwareReply
{
    int sub = -1; // -1: not even a sub-command before the CRC
    bool hasStatus = false;
    quint8 status = 0;
    bool hasAccepted = false;
    quint32 accepted = 0;
};

// Reads a CRC-valid 0xFE frame of `length` bytes (CRC included).
FirmwareReply readFirmwareReply(const unsigned char *frame, int length);
