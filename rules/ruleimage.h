#pragma once

// The rule-table image the converter stores: a 40-byte header and one
// 32-byte record per rule, little-endian throughout.

#include "rules/rulerecord.h"

#include <QByteArray>
#include <QVector>

constexpr quint32 kImageMagic = 0x42525154; // "TQRB"
constexpr quint16 kImageFormatVersion = 3;
constexpr int kImageHeaderLength = 40;
constexpr int kImageRecordLength = 32;

// Where the header keeps each field, for the builder and the parser alike;
// the reserved bytes run from behind the CRC to the records.
constexpr int kImageMagicAt = 0;
constexpr int kImageFormatVersionAt = 4;
constexpr int kImageHeaderLengthAt = 6;
constexpr int kImageRuleCountAt = 8;
constexpr int kImageApplyFlagsAt = 10;
constexpr int kImageCanBaudAt = 12;
constexpr int kImageLinBaudAt = 16;
constexpr int kImageCfgIdAt = 20;
constexpr int kImageCrcAt = 24;

struct RuleTableImage
{
    quint32 magic = kImageMagic;
    quint16 formatVersion = kImageFormatVersion;
    quint16 headerLength = kImageHeaderLength;
    quint16 ruleCount = 0;
    quint16 applyFlags = 0;
    quint32 canBaud = 0;
    quint32 linBaud = 0;
    quint32 cfgId = 0;
    quint32 imageCrc = 0;
    QVector<RuleRecord> rules;
};

// CRC-32/ISO-HDLC (IEEE 802.3, zlib); 0 for no bytes.
quint32 crc32Image(const unsigned char *data, int length);
quint32 crc32Image(const QByteArray &bytes);

// The image of the rules in order (at most 200; the caller checks) with the
// given configuration version; baud fields and apply flags 0.
QByteArray buildRuleImage(const QVector<RuleRecord> &rules, quint32 cfgId);

// One record from its 32 bytes; the narrow fields widen without sign.
RuleRecord ruleFromImageRecord(const unsigned char *record);

// Checks an image read from the converter: length, format version and
// structure, in this order. On success fills `image` (the CRC is not checked
// here) and returns true; else returns false with the page-log line.
bool readRuleImage(const QByteArray &bytes, RuleTableImage *image, QString *failure);

// Bytes that start as a stored table: its magic and its header length, with
// the rule count behind them (at least 10 bytes).
bool startsAsRuleTable(const unsigned char *bytes, int length);
// The length, 40 + 32 per rule, that the header at `bytes` gives by its rule
// count; -1 for fewer than 10 bytes.
int ruleTableLength(const unsigned char *bytes, int length);
// The table a read-back holds: the bytes its header describes when it starts
// with a header readRuleImage accepts (a converter may send the rest of its
// bank behind it), else all of it.
QByteArray heldRuleTable(const QByteArray &readBack);

// CRC of the records of `bytes` as `image` describes them.
quint32 imageRecordsCrc(const QByteArray &bytes, const RuleTableImage &image);
