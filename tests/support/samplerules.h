#pragma once

// One rule of each type, with fields away from their defaults, for the tools
// that draw the rules page.

#include "rules/rulerecord.h"

#include <QList>

inline QList<RuleRecord> oneRuleOfEachType()
{
    RuleRecord write;
    write.srcId = 0x123;
    write.dstId = 0x05;
    write.len = 8;
    RuleRecord read;
    read.type = RuleCanToLinRead;
    read.srcId = 0x18FF1000;
    read.srcMask = 0x7F0;
    read.dstId = 0x21;
    read.respCanId = 0x18FF0000;
    read.flags = 0x03;
    read.len = 4;
    read.crcType = 1;
    read.periodMs = 100;
    RuleRecord report;
    report.type = RuleLinToCan;
    report.srcId = 0x12;
    report.dstId = 0x300;
    report.flags = 0x0E;
    report.len = 2;
    report.byteMap[1] = 0xFF;
    report.timeoutMs = 500;
    return {write, read, report};
}
