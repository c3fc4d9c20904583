#pragma once

// The summary line of a rule card: one sentence from the card's inputs as
// typed, or the error line when the identifiers cannot be read. It reads
// only what the card shows; the range checks are ruleFromInput's.

#include "rules/rulevalidation.h"

#include <QString>

struct CardSummary
{
    QString text;
    QString toolTip;
    bool error = false; // shown in the error style
};

// `input.flags` as the card's flag boxes give them, legacy bits included.
CardSummary cardSummary(const RuleInput &input);
