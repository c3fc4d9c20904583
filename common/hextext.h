#pragma once

#include <QByteArray>
#include <QString>

// One look for every byte shown in hex: upper-case digits, two per byte,
// byte strings with single blanks between the bytes ("11 22 33 44").

// Two upper-case hex digits of the value's low 8 bits (0x123 -> "23", -1 -> "FF").
QString hexByte(int value);

// "0x" (lower-case x) followed by hexByte(value).
QString hexByte0x(int value);

// The bytes as upper-case pairs separated by single blanks; empty for no bytes.
QString hexDump(const QByteArray &bytes);
