#pragma once

// The JSON rule file: one object with "format", "version", "cfgId" and
// "rules", written in Qt's indented form with the members sorted by name.

#include "rules/rulerecord.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class QJsonValue;

extern const char kRuleFileFormat[];
// Files above this size are refused unread; a full list of 200 rules is
// well under a tenth of it.
constexpr qint64 kRuleFileMaxBytes = qint64(1024) * 1024;

// "00,01,02,03,04,05,06,07": two upper-case hex digits an entry.
QString formatByteMap(const quint8 map[8]);
// Eight parts separated by commas (empty parts dropped), each a hex number
// 0..7 or 0xFF. On failure `map` may hold the entries read so far.
bool parseByteMap(const QString &text, quint8 map[8]);

// The file's text for the rules in order and the configuration version.
QByteArray writeRuleFile(const QVector<RuleRecord> &rules, int cfgId);

// The integer part of a JSON number taken modulo 2^32 (-1 reads 0xFFFFFFFF);
// not a number, or not finite, gives 0.
quint32 jsonUInt32(const QJsonValue &value);
// An integral number within the 32-bit signed range; else 0.
qint32 jsonInteger(const QJsonValue &value);
// The integer part clamped to lo..hi; not finite gives 0.
int jsonClamped(const QJsonValue &value, int lo, int hi);

struct RuleFileContent
{
    enum Outcome {
        Accepted, // every rule passed
        NotJson, // not JSON, or not an object
        WrongFormat, // missing or other format tag
        TooManyRules,
        RuleRejected, // a rule's type, LIN identifier or byte map
    };
    Outcome outcome = NotJson;
    // Page-log line of a refusal.
    QString message;
    // Set for Accepted and RuleRejected: the file's "cfgId" is taken before
    // any rule is examined.
    bool hasCfgId = false;
    int cfgId = 0;
    int elementCount = 0;
    QVector<RuleRecord> rules;
};

// Reads a rule file's text; the cfgId is clamped to 0..999999.
RuleFileContent readRuleFile(const QByteArray &text);

// Page-log line for a file refused unread because of its size.
QString ruleFileTooLargeMessage(qint64 bytes);
