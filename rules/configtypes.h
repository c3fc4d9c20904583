#pragma once

// Types of the configuration channel (function code 0x45): the commands the
// page sends, the status byte of a reply, one reply as it came over the wire
// and one queued request.
//
// Request: [station][0x45][command][payload][CRC-16]
// Reply:   [station][0x45][command][status][payload][CRC-16]
// Integers in the payloads are big-endian; the CRC goes low byte first.

#include <QByteArray>
#include <QString>

constexpr quint8 kConfigFunction = 0x45;
// Image bytes in one Data packet, table bytes in one ReadChunk.
constexpr int kConfigChunkMax = 112;
// A reply has at least station, function, command, status and the CRC.
constexpr int kConfigReplyMinLen = 6;

// Plain enumerators in a namespace: the page keeps commands as int
// (PendingRequest::command, the request on the wire) and compares them directly.
namespace ConfigCommand {
enum Value : int {
    ReadInfo = 1,
    Begin = 2,
    Data = 3,
    End = 4, // write flash and apply
    ReadChunk = 5,
    ClearRules = 6,
    Reload = 7,
};
} // namespace ConfigCommand

namespace ConfigStatus {
enum Value : int {
    Success = 0,
    BadLength = 1,
    ChunkOrder = 2,
    ImageCrc = 3,
    BadStructure = 4,
    FlashWrite = 5,
    NoSession = 6,
};
} // namespace ConfigStatus

// One reply as it came over the wire.
struct ConfigFrame
{
    quint8 station = 0;
    quint8 command = 0;
    quint8 status = 0;
    QByteArray payload;
};

// One request of an operation; the head of the queue is the one on the wire.
struct PendingRequest
{
    QByteArray frame; // the whole request frame with its CRC
    int command = 0;
    int timeoutMs = 0;
    QString label;
};
