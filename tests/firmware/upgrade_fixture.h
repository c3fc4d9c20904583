#pragma once

// Fixture of the firmware-upgrade end-to-end tests: the window offscreen in a
// temporary workspace, the converter simulator with its boot loader on the far
// end of a pty pair, image files in the workspace, and a record of the values
// the progress bar has shown.

#include "../mainwindow/tst_widget_support.h"
#include "../support/widget_test_access.h"

#include "common/hextext.h"
#include "link/serial.h"
#include "sim/bootloadersim.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTextEdit>
#include <QtTest>

struct UpgradeFixture : WindowOnPty
{
    std::unique_ptr<BootloaderSim> boot;
    // Closes every message box with OK and notes its text.
    std::unique_ptr<ModalAnswerer> boxes;
    QList<int> barValues;

    bool setUp(QString *error)
    {
        if (!WindowOnPty::setUp(error))
            return false;
        boot.reset(new BootloaderSim(sim.get()));
        boxes.reset(new ModalAnswerer);
        barValues.clear();
        window->show();
        QObject::connect(bar(), &QProgressBar::valueChanged, [this](int v) { barValues << v; });
        return true;
    }

    void tearDown()
    {
        boot.reset();
        WindowOnPty::tearDown();
        boxes.reset();
    }

    template<typename T>
    T *w(const char *name)
    {
        return widgetNamed<T>(window.get(), name);
    }

    QProgressBar *bar() { return w<QProgressBar>("processUpdate"); }
    QLineEdit *pathField() { return w<QLineEdit>("le_FirmwarePath"); }

    // Connects and waits for the report poll to reach the simulator.
    bool connect(int station)
    {
        clickConnect(*window, pty->appPath(), 115200, station);
        return passPolls(1);
    }

    // Waits until the simulator has received `polls` more report polls.
    bool passPolls(int polls, int timeoutMs = 15000)
    {
        const int target = sim->receivedWith(0x41).size() + polls;
        QElapsedTimer clock;
        clock.start();
        while (sim->receivedWith(0x41).size() < target && clock.elapsed() < timeoutMs)
            QTest::qWait(10);
        return sim->receivedWith(0x41).size() >= target;
    }

    static QByteArray randomImage(int size)
    {
        QByteArray image(size, '\0');
        QRandomGenerator rng(quint32(size) * 2654435761u);
        for (char &c : image)
            c = char(rng.bounded(256));
        return image;
    }

    QString writeImage(const QByteArray &bytes, const QString &name = QStringLiteral("app.bin"))
    {
        QString path = workspace->path() + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    FirmwareTransfer &transfer() { return WidgetTestAccess::firmware(*window); }
    Serial &link() { return *WidgetTestAccess::serial(*window); }

    // The link's receive gap (its one single-shot timer): running while the
    // link holds bytes of a chunk it has not handed on yet.
    QTimer *receiveGap()
    {
        for (QTimer *t : link().findChildren<QTimer *>())
            if (t->isSingleShot())
                return t;
        return nullptr;
    }

    // The link's send tick (its one repeating timer).
    QTimer *sendTick()
    {
        for (QTimer *t : link().findChildren<QTimer *>())
            if (!t->isSingleShot())
                return t;
        return nullptr;
    }

    // Waits until the link has had `turns` more send turns of its own: a tick
    // of its send timer or the end of a received chunk, each of which lets
    // the head of its queue out.
    bool passSendTurns(int turns)
    {
        int passed = 0;
        const auto count = [&passed] { ++passed; };
        const QMetaObject::Connection ticks = QObject::connect(sendTick(), &QTimer::timeout, count);
        const QMetaObject::Connection chunks = QObject::connect(&link(), &Serial::recved, count);
        const bool done = QTest::qWaitFor([&passed, turns] { return passed >= turns; }, 60000);
        QObject::disconnect(ticks);
        QObject::disconnect(chunks);
        return done;
    }

    QTimer *replyTimer() { return WidgetTestAccess::firmwareReplyTimer(*window); }

    // Firmware-channel frames waiting in the link's queue.
    int queuedFirmwareFrames()
    {
        int n = 0;
        for (const SendItem &item : link().queuedItems())
            n += item.len >= 2 && item.data[1] == 0xFE ? 1 : 0;
        return n;
    }

    void choose(const QString &path) { pathField()->setText(path); }
    void clickStart() { w<QPushButton>("pb_StartUpdate")->click(); }

    QStringList rawLogLines() { return w<QTextEdit>("te_OTADebug")->toPlainText().split('\n'); }

    // Waits for the raw log's RX line that shows `frame`.
    bool seenReceived(const QByteArray &frame)
    {
        const QString hex = hexDump(frame);
        return QTest::qWaitFor(
                [this, &hex] {
                    for (const QString &line : rawLogLines())
                        if (line.startsWith(QLatin1String("RX ")) && line.contains(hex))
                            return true;
                    return false;
                },
                15000);
    }

    // The sub-commands of the firmware-channel frames the simulator received.
    QString firmwareSubs() const
    {
        QStringList subs;
        for (const ConverterSim::Frame &f : sim->receivedWith(0xFE))
            subs << QString::number(quint8(f.bytes.at(2)));
        return subs.join(' ');
    }

    // Lets a reply that should change nothing be taken in: waits for the RX
    // line that shows it, then for three send turns of the link, by which
    // anything it sent or queued in answer has reached the simulator.
    bool settleAfter(const QByteArray &reply) { return seenReceived(reply) && passSendTurns(3); }
};

// "offset+length" of every data packet, the address checked against the offset.
inline QString packetList(const BootloaderSim &boot, bool *addressesOk)
{
    QStringList out;
    int offset = 0;
    *addressesOk = true;
    for (const BootloaderSim::DataPacket &p : boot.dataPackets()) {
        offset = int(p.address) - 0x08005000;
        out << QStringLiteral("%1+%2").arg(offset).arg(p.bytes.size());
        *addressesOk = *addressesOk && offset >= 0;
    }
    return out.join(' ');
}

inline QString joined(const QList<int> &values)
{
    QStringList out;
    for (int v : values)
        out << QString::number(v);
    return out.join(' ');
}
