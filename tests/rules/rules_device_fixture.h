#pragma once

// Fixture of the rules page's device tests: the window offscreen with the
// converter simulator and its configuration channel on the far end of a pty
// pair, the page's log and buttons, and rule tables laid out here field by
// field (their CRC-32 is the page's own routine, through ConfigSim::crc32).

#include "../mainwindow/tst_widget_support.h"

#include "link/serial.h"
#include "rules/cfgtab.h"
#include "rules/rulerecord.h"
#include "common/wheelguard.h"
#include "sim/configsim.h"
#include "sim/convertersim.h"
#include "support/cfgtab_probe.h"
#include "support/widget_test_access.h"
#include "support/testbytes.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVector>
#include <QtTest>

#include <functional>

// Lets the window lay out and paint what changed, so that this work does not
// fall inside the next operation: the layout requests are posted events, a
// call posted behind them runs once they have (a layout may post another,
// hence the passes), and the window is then painted at once rather than on a
// later turn.
inline bool settleWindow(CfgTab &p)
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!passPostedEvents())
            return false;
    }
    if (p.window()->isVisible())
        p.window()->repaint();
    return true;
}

// Replaces the cards and lets the window show them.
inline void setRules(CfgTab &p, const QVector<RuleRecord> &rules)
{
    p.removeAllRules();
    for (int i = 0; i < rules.size(); ++i)
        p.insertRule(i, rules.at(i));
    QVERIFY(settleWindow(p));
}

// Rules that pass validation and use every field: the three types in turn.
inline QVector<RuleRecord> sampleRules(int n)
{
    QVector<RuleRecord> rules;
    for (int i = 0; i < n; ++i) {
        RuleRecord r;
        r.type = i % 3;
        r.crcType = i % 2;
        r.len = i % 9;
        r.periodMs = (i * 37) % 65536;
        r.timeoutMs = (i * 101) % 65536;
        if (r.type == 2) {
            r.srcId = quint32(i % 64);
            r.dstId = 0x18FF0000u + quint32(i);
            r.flags = 0x0E | 0x80;
        } else {
            r.srcId = 0x100u + quint32(i);
            r.srcMask = i % 4 == 0 ? 0x1FFFFFF0u : 0;
            r.dstId = quint32((i * 5) % 64);
            r.flags = r.type == 1 ? 0x03 : 0x01;
            if (r.type == 1)
                r.respCanId = 0x700u + quint32(i);
        }
        for (int k = 0; k < 8; ++k)
            r.byteMap[k] = quint8((k + i) % 9 == 8 ? 0xFF : (k + i) % 9);
        rules.append(r);
    }
    return rules;
}

// The rule-table image of `rules`, written field by field.
inline QByteArray tableOf(const QVector<RuleRecord> &rules, quint32 cfgId)
{
    QByteArray records;
    for (const RuleRecord &r : rules) {
        records += encodeLe(r.srcId, 4);
        records += encodeLe(r.srcMask, 4);
        records += encodeLe(r.dstId, 4);
        records += encodeLe(r.respCanId, 4);
        records += encodeLe(quint32(r.type), 1);
        records += encodeLe(quint32(r.flags), 1);
        records += encodeLe(quint32(r.crcType), 1);
        records += encodeLe(quint32(r.len), 1);
        records.append(reinterpret_cast<const char *>(r.byteMap), 8);
        records += encodeLe(quint32(r.periodMs), 2);
        records += encodeLe(quint32(r.timeoutMs), 2);
    }
    QByteArray image("TQRB");
    image += encodeLe(3, 2);
    image += encodeLe(40, 2);
    image += encodeLe(quint32(rules.size()), 2);
    image += encodeLe(0, 2);
    image += encodeLe(0, 4);
    image += encodeLe(0, 4);
    image += encodeLe(cfgId, 4);
    image += encodeLe(rules.isEmpty() ? 0 : ConfigSim::crc32(records), 4);
    image.append(QByteArray(12, '\0'));
    return image + records;
}

// The five device buttons.
enum Operation { Read, Download, Verify, Clear, Reload };

inline const char *buttonText(int operation)
{
    switch (operation) {
    case Read:
        return "读取设备配置";
    case Download:
        return "下载到控制器";
    case Verify:
        return "回读校验";
    case Clear:
        return "清空设备规则";
    default:
        return "重新加载配置";
    }
}

struct RulesDeviceFixture : WindowOnPty
{
    // The device tests run beside other tests on a busy machine: a reply the
    // simulator sends at once may reach the page late, so they run with the
    // page's reply time-outs lengthened this much. A test that times a
    // time-out sets the shipped ones for the requests it times; the recovery
    // after a failure (checkRecovered) runs at the lengthened ones again.
    static constexpr int kReplyTimeoutStretch = 4;
    // The page's own time-outs, as the window made it.
    ConfigTimeouts shippedTimeouts;

    std::unique_ptr<ConfigSim> cfg;

    bool setUp(QString *error)
    {
        if (!WindowOnPty::setUp(error))
            return false;
        sim->setGapMs(5);
        cfg.reset(new ConfigSim(sim.get()));
        // A reply split on cue goes on once the window has read its first part.
        QObject::connect(WidgetTestAccess::serial(*window), &Serial::recved,
                         [this](char *data, int length) {
                             if (cfg)
                                 cfg->cueSplitRest(QByteArray(data, length));
                         });
        shippedTimeouts = page()->timeouts();
        page()->setReplyTimeouts(shippedTimeouts.scaled(kReplyTimeoutStretch));
        window->show();
        return true;
    }

    void tearDown()
    {
        cfg.reset(); // before the simulator it answers through
        WindowOnPty::tearDown();
    }

    CfgTab *page() const { return window->findChild<CfgTab *>(); }

    QPushButton *button(const char *text) const
    {
        return CfgTabProbe::button(*page(), QString::fromUtf8(text));
    }

    QList<QPushButton *> deviceButtons() const { return CfgTabProbe::deviceButtons(*page()); }

    bool deviceButtonsEnabled() const
    {
        for (QPushButton *b : deviceButtons()) {
            if (!b || !b->isEnabled())
                return false;
        }
        return true;
    }

    // The page log without the start hint and without the "[hh:mm:ss] " stamps.
    QStringList pageLog() const { return CfgTabProbe::logLines(*page()); }

    bool waitFor(const std::function<bool()> &done, int timeoutMs = 15000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    bool waitForLine(const QString &line, int timeoutMs = 15000) const
    {
        return waitFor([&] { return pageLog().contains(line); }, timeoutMs);
    }

    // Waits until the running operation has ended.
    bool waitIdle(int timeoutMs = 20000) const
    {
        return waitFor([&] { return !CfgTabProbe::busy(*page()); }, timeoutMs);
    }

    QString dump() const { return pageLog().join(QLatin1Char('\n')); }

    // The page log's last lines (where an operation ends and says why), as
    // many as fit in the 1023 bytes QtTest keeps of a failure's message.
    QString logTail() const
    {
        const QStringList log = pageLog();
        QString tail;
        for (int i = log.size() - 1; i >= 0; --i) {
            const QString more = log.at(i) + (tail.isEmpty() ? QString() : "\n" + tail);
            if (more.toUtf8().size() > 1000) {
                tail.prepend(QStringLiteral("…\n"));
                break;
            }
            tail = more;
        }
        return tail;
    }

    // Only for a row that fails (QVERIFY2 builds its message on success too):
    // the log's tail, with the whole page log and the raw log written as a
    // warning, which is kept whole.
    QString failureReport() const
    {
        qWarning().noquote() << "page log:\n" + dump() + "\nraw log:\n"
                        + rawLogLines().join(QLatin1Char('\n'));
        return logTail();
    }

    void connectLink(int station = 1)
    {
        clickConnect(*window, pty->appPath(), 115200, station);
        // The DIP read of the connection has left before the test starts.
        QVERIFY2(waitFor([&] { return !sim->receivedWith(0x03).isEmpty(); }),
                 "the DIP read after connecting never reached the simulator");
    }

    // Waits until the simulator has received `polls` more report polls: a
    // request the page sent before would have reached it first.
    bool passPolls(int polls, int timeoutMs = 10000) const
    {
        const int target = sim->receivedWith(0x41).size() + polls;
        return waitFor([&] { return sim->receivedWith(0x41).size() >= target; }, timeoutMs);
    }

    // The window's raw log, a line each.
    QStringList rawLogLines() const
    {
        return widgetNamed<QTextEdit>(window.get(), "te_OTADebug")
                ->toPlainText()
                .split(QLatin1Char('\n'));
    }

    // Waits until the window's raw log shows the chunk that carried `bytes`
    // (alone or behind other bytes of the same chunk).
    bool chunkShown(const QByteArray &bytes, int timeoutMs = 10000) const
    {
        const QString text = QString::fromLatin1(bytes.toHex(' ').toUpper());
        return waitFor(
                [&] {
                    for (const QString &line : rawLogLines()) {
                        if (line.startsWith(QLatin1String("RX ")) && line.contains(text))
                            return true;
                    }
                    return false;
                },
                timeoutMs);
    }

    QList<QByteArray> configRequests() const
    {
        QList<QByteArray> out;
        for (const ConverterSim::Frame &f : sim->receivedWith(0x45))
            out << f.bytes;
        return out;
    }

    // Function codes of every frame the simulator received, in order.
    QList<int> functions() const
    {
        QList<int> out;
        for (const ConverterSim::Frame &f : sim->received())
            out << quint8(f.bytes.at(1));
        return out;
    }

    // No report poll or Modbus read between the first and the last 0x45 request.
    bool configDialogueUncrossed() const
    {
        const QList<int> fn = functions();
        const int first = fn.indexOf(0x45);
        const int last = fn.lastIndexOf(0x45);
        for (int i = first; first >= 0 && i <= last; ++i) {
            if (fn.at(i) != 0x45)
                return false;
        }
        return true;
    }

    // The report poll flows again after the last 0x45 request.
    bool pollFlowsAfterDialogue(int timeoutMs = 5000) const
    {
        return waitFor(
                [&] {
                    const QList<int> fn = functions();
                    const int last = fn.lastIndexOf(0x45);
                    return fn.mid(last + 1).contains(0x41);
                },
                timeoutMs);
    }

    // The end of every operation: idle, buttons usable, the link's queue free.
    bool settled() const
    {
        return !CfgTabProbe::busy(*page()) && deviceButtonsEnabled()
                && !CfgTabProbe::serialPaused(*page()) && !CfgTabProbe::linkPaused(*page());
    }

    // Presses the button, once the window has shown what the last one did
    // (as a user's press would come), and waits for the operation's end.
    bool run(int operation, int timeoutMs = 20000)
    {
        if (!settleWindow(*page()))
            return false;
        button(buttonText(operation))->click();
        return waitIdle(timeoutMs);
    }

    // After a failure: settled, the poll flows, and a reload succeeds at the
    // lengthened time-outs. After a time-out the reload first waits for the
    // line to drain (the timed-out request's time-out).
    void checkRecovered()
    {
        QVERIFY(settled());
        QVERIFY(pollFlowsAfterDialogue());
        cfg->resetFaults();
        page()->setReplyTimeouts(shippedTimeouts.scaled(kReplyTimeoutStretch));
        const int reloads = cfg->reloadCount();
        button(buttonText(Reload))->click();
        QVERIFY2(waitForLine(QStringLiteral("重新加载配置 完成"), 30000), qPrintable(logTail()));
        QVERIFY(waitIdle());
        QCOMPARE(cfg->reloadCount(), reloads + 1);
        QVERIFY(settled());
    }
};
