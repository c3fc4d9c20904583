#pragma once

// Types of the configuration channel (function code 0x45): the commands the
// page sends, the status byte of a reply and one queued request.

#include <QByteArray>
#include <QString>

constexpr quint8 kConfigFunction = 0x45;

enum class ConfigCommand : int {
    ReadInfo = 1,
    Begin = 2,
    Data = 3,
    End = 4, // write flash and apply
    ReadChunk = 5,
    ClearRules = 6,
    Reload = 7,
};

enum class ConfigStatus : int {
    Success = 0,
    BadLength = 1,
    ChunkOrder = 2,
    ImageCrc = 3,
    BadStructure = 4,
    FlashWrite = 5,
    NoSession = 6,
};

// One reply as it came over the wire: [station][0x45][command][status][payload][CRC].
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
