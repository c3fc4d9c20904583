#pragma once

// Builds device frames: [station][function][payload][CRC-16 low byte, high byte].

#include <QByteArray>

// Appends the CRC-16 of `bytes` to it, low byte first.
void appendCrc16(QByteArray &bytes);

// A whole frame with its CRC.
QByteArray makeDeviceFrame(quint8 station, quint8 function,
                           const QByteArray &payload = QByteArray());
