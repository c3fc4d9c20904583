#pragma once

// The validation of one rule as the editor holds it: identifier texts as
// typed, everything else as the card's widgets keep it.

#include "rules/rulerecord.h"

#include <QString>

struct RuleInput
{
    int type = 0;
    int crcType = 0;
    int flags = 0;
    QString srcIdText;
    QString srcMaskText;
    QString dstIdText;
    QString respIdText;
    quint8 byteMap[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    int len = 0;
    int periodMs = 0;
    int timeoutMs = 0;
};

// The rule as a card shows it once filled from `rule`: identifiers as "0x"
// and 8 lower-case digits within 29 bits (the mask with all 32), numbers
// clamped to the card's fields, a type or checksum the card does not list
// as the first item, a byte-map entry it does not list as the identity.
RuleInput ruleInputOf(const RuleRecord &rule);

// A type the converter knows: CAN→LIN write, CAN→LIN read or LIN→CAN.
bool isKnownRuleType(qint32 type);

// Whether the rule's LIN identifier (the source of a LIN→CAN rule, the target
// of the others) fits in 6 bits.
bool linIdInRange(const RuleRecord &rule);

// Fills `rule` and returns true when the input is a valid rule. Otherwise
// returns false and, when `error` is given, the first problem found, as
// "第 <number> 条：...". On false `rule` is not to be used.
bool ruleFromInput(const RuleInput &input, RuleRecord &rule, int number, QString *error);

// The same checks on a record as it stands, identifiers with all their bits.
bool validateRecord(const RuleRecord &rule, int number, QString *error);
