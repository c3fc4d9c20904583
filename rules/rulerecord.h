#pragma once

// The one in-memory form of a conversion rule, and the identifier text rule
// of the rule editor.

#include <QString>

constexpr int kMaxRules = 200;
// CAN identifiers have at most 29 bits, LIN identifiers 6.
constexpr quint32 kCanIdLimit = 0x20000000;
constexpr quint32 kLinIdMax = 0x3F;
// Flag bits 4 to 6 have no box in the editor and are kept as read.
constexpr int kLegacyFlagMask = 0x70;

enum RuleType : int {
    RuleCanToLin = 0,
    RuleCanToLinRead = 1,
    RuleLinToCan = 2,
};

struct RuleRecord
{
    quint32 srcId = 0;
    quint32 srcMask = 0;
    quint32 dstId = 0;
    quint32 respCanId = 0;
    qint32 type = 0;
    qint32 flags = 0;
    qint32 crcType = 0;
    qint32 len = 0;
    qint32 periodMs = 0;
    qint32 timeoutMs = 0;
    quint8 byteMap[8] = {0, 1, 2, 3, 4, 5, 6, 7};
};

bool operator==(const RuleRecord &a, const RuleRecord &b);
inline bool operator!=(const RuleRecord &a, const RuleRecord &b)
{
    return !(a == b);
}

// Trimmed, not empty, an optional "0x" in either case, then an unsigned
// hexadecimal number that fits in 32 bits.
bool parseHexId(const QString &text, quint32 *value);
