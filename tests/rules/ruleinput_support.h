#pragma once

// A rule as the editor holds it, from its type and identifier texts; every
// other field keeps its default.

#include "rules/rulevalidation.h"

inline RuleInput ruleInput(int type, const char *src, const char *mask, const char *dst,
                           const char *resp)
{
    RuleInput in;
    in.type = type;
    in.srcIdText = QString::fromUtf8(src);
    in.srcMaskText = QString::fromUtf8(mask);
    in.dstIdText = QString::fromUtf8(dst);
    in.respIdText = QString::fromUtf8(resp);
    return in;
}
