#pragma once

// Rules for the tools that draw the rules page and the page's tests.

#include "rules/ruleimage.h"
#include "rules/rulerecord.h"

#include <QList>
#include <QVector>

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

// `count` rules of the three types in turn, with source IDs that tell them
// apart and other fields away from their defaults.
inline QVector<RuleRecord> distinctRules(int count = kMaxRules)
{
    QVector<RuleRecord> rules;
    for (int i = 0; i < count; ++i) {
        RuleRecord r;
        r.type = i % 3;
        const quint32 can = 0x100 + quint32(i);
        const quint32 lin = quint32(i % 64);
        r.srcId = r.type == RuleLinToCan ? lin : can;
        r.dstId = r.type == RuleLinToCan ? can : lin;
        r.respCanId = r.type == RuleCanToLinRead ? 0x18FF0000u + quint32(i) : 0;
        r.flags = i % 7 == 0 ? 0xFF : 0;
        r.len = i % 9;
        r.periodMs = i * 10;
        r.byteMap[i % 8] = 0xFF;
        rules << r;
    }
    return rules;
}
