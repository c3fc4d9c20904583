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

// Fills `rule` and returns true when the input is a valid rule. Otherwise
// returns false and, when `error` is given, the first problem found, as
// "第 <number> 条：...". On false `rule` is not to be used.
bool ruleFromInput(const RuleInput &input, RuleRecord &rule, int number, QString *error);

// The same checks on a record as it stands, identifiers with all their bits.
bool validateRecord(const RuleRecord &rule, int number, QString *error);
