#pragma once

// What a card made from a read-back rule cannot show as the converter stores
// it: the next download would write the card's value, so each such field is
// named before the user downloads.

#include "rules/rulerecord.h"
#include "rules/rulevalidation.h"

#include <QStringList>

// The problems of rule `number` as stored (`stored`) against the card's
// editor values (`shown`), each as "第 <number> 条：...": first the check
// the download would fail on, then every field the card shows otherwise.
QStringList readBackProblems(const RuleRecord &stored, const RuleInput &shown, int number);
