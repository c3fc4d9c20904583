#pragma once

// The checks of a whole read and a whole download, shared by the device tests
// of small tables and of a full one.

#include "rules_device_fixture.h"

#include "../link/framechecks.h"
#include "../support/testbytes.h"

inline int chunkCount(int size)
{
    return (size + 111) / 112;
}

// A table of sampleRules(3) whose first ReadChunk reply is CRC-valid at 103 of
// its 118 bytes as well: the first such cfgId counting up from 0 (the ones
// before it are valid one byte early only, a CRC high byte of 0x00).
constexpr int kInnerRunCfgId = 3506;

// Presses "读取设备配置" on a converter whose active bank `bank` holds `stored`
// with `cfgId`, and checks the requests, the lines, the cards and the link.
inline void checkRead(RulesDeviceFixture &f, int rules, int bank, int cfgId,
                      const QVector<RuleRecord> &stored)
{
    QVERIFY(f.run(Read, 30000));
    const QString bankName = bank == 0 ? QStringLiteral("A") : QStringLiteral("B");
    const int total = 40 + 32 * rules;

    // ReadInfo, then the chunks of the stored table.
    const QList<QByteArray> requests = f.configRequests();
    QCOMPARE(requests.size(), 1 + chunkCount(total));
    QCOMPARE(requests.first().toHex(' '), QByteArray("01 45 01 d3 50"));
    for (int k = 1; k < requests.size(); ++k) {
        const QByteArray &r = requests.at(k);
        QCOMPARE(r.size(), 8);
        QCOMPARE(int(quint8(r.at(2))), 5);
        QCOMPARE(int(decodeBe16(r, 3)), (k - 1) * 112);
        QCOMPARE(int(quint8(r.at(5))), qMin(112, total - (k - 1) * 112));
        QVERIFY(isValidDeviceFrame(r));
    }

    const QStringList log = f.pageLog();
    QVERIFY2(log.contains(QStringLiteral("读取信息 完成")), qPrintable(f.logTail()));
    QVERIFY(log.contains(QStringLiteral("设备：协议 v0.3，规则 %1 条，Bank %2，cfgId=%3")
                                 .arg(rules)
                                 .arg(bankName)
                                 .arg(cfgId)));
    QVERIFY(log.contains(QStringLiteral("开始回读设备配置：%1 字节").arg(total)));
    for (int end = 112; end < total; end += 112)
        QVERIFY(log.contains(QStringLiteral("读取配置 %1/%2 完成").arg(end).arg(total)));
    // The short last chunk ends the read and is not reported as complete.
    QVERIFY(!log.contains(QStringLiteral("读取配置 %1/%1 完成").arg(total)));
    QVERIFY(log.contains(
            QStringLiteral("界面已按设备刷新：%1 条规则，%2 字节，cfgId=%3，协议 v0.3，Bank %4")
                    .arg(rules)
                    .arg(total)
                    .arg(cfgId)
                    .arg(bankName)));
    QCOMPARE(log.contains(QStringLiteral(
                     "设备内当前没有任何转换规则（空表）。点「添加规则」配置后「下载到控制器」。")),
             rules == 0);
    QVERIFY(!log.join(QLatin1Char('\n')).contains(QStringLiteral("操作中止")));
    const QStringList file = f.workspace->logLines();
    QVERIFY(file.contains(QStringLiteral("[INFO] 配置操作完成：读取信息")));
    QVERIFY(file.contains(QStringLiteral("[INFO] 读取设备配置成功：%1 条规则（cfgId=%2）")
                                  .arg(rules)
                                  .arg(cfgId)));

    // The cards show the converter's rules.
    QVector<RuleRecord> shown;
    QVERIFY(CfgTabProbe::records(*f.page(), &shown));
    QCOMPARE(shown.size(), rules);
    QVERIFY(shown == stored);
    QCOMPARE(CfgTabProbe::cfgId(*f.page()), cfgId);

    // The DIP read that the read asked for leaves only after the dialogue.
    QVERIFY(f.configDialogueUncrossed());
    QVERIFY(f.waitFor([&] {
        const QList<int> fn = f.functions();
        return fn.mid(fn.lastIndexOf(0x45) + 1).contains(0x03);
    }));
    QVERIFY(f.pollFlowsAfterDialogue());
    QVERIFY(f.settled());
}

// Presses "下载到控制器" with `cards` on the page and `cfgId` in its spin, and
// checks the requests, the stored table, the lines and the link.
inline void checkDownload(RulesDeviceFixture &f, const QVector<RuleRecord> &cards, int cfgId)
{
    const int rules = cards.size();
    const QByteArray image = tableOf(cards, quint32(cfgId));
    const quint32 wholeCrc = ConfigSim::crc32(image);
    QVERIFY(f.run(Download, 30000));
    const QStringList log = f.pageLog();
    QVERIFY2(log.contains(QStringLiteral("生效：规则 %1 条，当前 Bank B").arg(rules)),
             qPrintable(f.logTail()));
    QCOMPARE(f.cfg->activeTable().toHex(), image.toHex());
    QCOMPARE(f.cfg->activeBank(), 1);

    // Begin with the size and the CRC of the whole image (not the header's
    // imageCrc), the Data packets in order, End.
    const QList<QByteArray> requests = f.configRequests();
    const int packets = chunkCount(image.size());
    QCOMPARE(requests.size(), packets + 2);
    const QByteArray &begin = requests.first();
    QCOMPARE(begin.size(), 11);
    QCOMPARE(int(quint8(begin.at(2))), 2);
    QCOMPARE(int(decodeBe16(begin, 3)), image.size());
    QCOMPARE(decodeBe32(begin, 5), wholeCrc);
    QVERIFY(decodeBe32(begin, 5) != decodeLe32(image, 24));
    for (int k = 0; k < packets; ++k) {
        const QByteArray &r = requests.at(1 + k);
        const int length = qMin(112, image.size() - 112 * k);
        QCOMPARE(int(quint8(r.at(2))), 3);
        QCOMPARE(int(decodeBe16(r, 3)), 112 * k);
        QCOMPARE(int(quint8(r.at(5))), length);
        QCOMPARE(r.size(), 8 + length);
        QCOMPARE(r.mid(6, length), image.mid(112 * k, length));
        QVERIFY(log.contains(
                QStringLiteral("数据 %1/%2 完成").arg(112 * k + length).arg(image.size())));
    }
    QCOMPARE(requests.last().toHex(' '), withCrc("014504").toHex(' '));
    if (rules == 200)
        QCOMPARE(int(quint8(requests.at(packets).at(5))), 56);
    if (image.size() > 112) {
        // A full packet is 120 bytes; its log line shows twelve of them.
        QCOMPARE(requests.at(1).size(), 120);
        const QString twelve = QString::fromLatin1(requests.at(1).left(12).toHex(' ').toUpper());
        QVERIFY(log.contains(QStringLiteral("→ %1 ...（120 字节）").arg(twelve)));
    }

    const QString crcText = QString::number(wholeCrc, 16).toUpper();
    QVERIFY(log.contains(QStringLiteral("开始下载：%1 字节（规则 %2 条），整块CRC32=0x%3")
                                 .arg(image.size())
                                 .arg(rules)
                                 .arg(crcText)));
    QVERIFY(log.contains(QStringLiteral("BEGIN 完成")));
    QVERIFY(log.contains(QStringLiteral("END（写Flash并生效） 完成")));
    QVERIFY(log.contains(
            QStringLiteral("→ %1 （5 字节）")
                    .arg(QString::fromLatin1(withCrc("014504").toHex(' ').toUpper()))));
    const QStringList file = f.workspace->logLines();
    QVERIFY(file.contains(QStringLiteral("[INFO] 下发转换规则到控制器：%1 条规则，%2 字节")
                                  .arg(rules)
                                  .arg(image.size())));
    QVERIFY(file.contains(QStringLiteral("[INFO] 配置操作完成：END（写Flash并生效）")));

    QVERIFY(f.configDialogueUncrossed());
    QVERIFY(f.pollFlowsAfterDialogue());
    QVERIFY(f.settled());
}
