#pragma once

// ConverterSim: the converter's side of the serial link, for tests.
//
// Use:
//     PtyPair pty;  pty.start();
//     ConverterSim sim;  sim.open(pty.simPath());
//     sim.setRegisterBytes(0x41, "SKU-0001");        // register map
//     sim.queueRecord(linRxRecord);                  // goes out with the next report poll answer
//     ... the program opens pty.appPath() and talks ...
//     QTRY_COMPARE(sim.receivedWith(0x03).size(), 1);
//     sim.canCommands(), sim.linCommands()           // decoded command records
//
// Requests are framed by an idle gap (setGapMs()) and then cut into frames by
// CRC-16 with the link's own frame finder; every frame is logged with its time
// (received()), bytes belonging to no frame go to noise().
//
// Built-in answers (any station unless setStation() narrows it; the reply
// carries the request's station byte):
//   0x03  read holding registers from the map (exception 0x02/0x03 when out of range)
//   0x06  write one register, echoed
//   0x10  write registers into the map, answered with start and count
//   0x41  a report poll (no records) is answered with the queued records, an
//         empty answer when none; a frame carrying command records is decoded
//         (canCommands(), linCommands(), otherRecords(), the record hook) and
//         answered with an empty record frame (setAnswerRecordCommands()).
// Anything else gets no answer unless a handler is installed.
//
// Extending: setHandler(function, h) installs or replaces the handler of one
// function code (handler(function) returns the current one, to wrap it); a
// handler answers through reply(frame) or replyFrame(...), which apply the
// fault switches. setRecordHook() sees every command record received on 0x41
// and may queueRecord() what the converter would report next. writeRaw() puts
// bytes on the line at once, past the faults; startStream() keeps writing them
// at a fixed period from the simulator's thread.
//
// Faults (setFaults() or changeFaults(), sticky until resetFaults()): silent,
// delay, garbage in front of the answer, an answer cut by a pause, a corrupted
// byte, an exception reply; `Faults::function` limits them to one function code.
//
// Threads: the port, the gap timer and the handlers live in a thread of the
// simulator's own, so that an answer never waits for the window under test.
// open(), close(), writeRaw() and reply() called from another thread run in the
// simulator's thread and return when done. frameReceived and bytesSent are
// emitted in the thread the simulator was created in (queued), so QSignalSpy
// and context-free lambdas are safe.
//
// The lock (mutex()) guards every member below `lock` but the thread, the
// worker, the port, the gap timer and the stream's timer (which only the
// simulator's thread touches) and the clock (read-only once started): the
// settings (gap, faults, station, record answers), the register map, the
// record queue, the decoded commands, the handlers and hook, and the logs.
// Every setter and accessor takes it; handlers and the record hook run under
// it, and sub-simulators take it in their accessors. A setting changed from a
// test thus reaches the next frame the simulator's thread takes, never half of
// one. A handler's variables shared with the test need the same care (an
// atomic, or read only after a later frame).
//
// Accessors return values the caller owns. The lists are Qt's implicitly
// shared containers: the copy is taken under the lock (the reference count
// goes up there), and the simulator's next append finds the data shared and
// detaches before it writes, so the copy stays as it was, safe to read on any
// thread without the lock. The frames' bytes are never changed once logged.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRecursiveMutex>
#include <QVector>

#include <functional>

#include "link/records.h"

class QSerialPort;
class QThread;
class QTimer;

class ConverterSim : public QObject
{
    Q_OBJECT
public:
    struct Frame
    {
        qint64 atMs; // since the simulator was created (elapsedMs())
        QByteArray bytes; // the whole frame, CRC included
    };

    using Handler = std::function<void(const QByteArray &request)>;
    using RecordHook = std::function<void(const QByteArray &record)>;

    struct Faults
    {
        bool silent = false; // answer nothing
        int delayMs = 0; // wait this long before answering
        QByteArray garbage; // written in front of the answer, in the same write
        int cutAt = -1; // write the first cutAt bytes, pause, then the rest
        int cutPauseMs = 150; // the pause of a cut answer (> the link's 100 ms gap)
        int corruptAt = -1; // index into the answer whose bits are all flipped
        quint8 exceptionCode = 0; // answer [station][function | 0x80][code] instead
        int function = -1; // -1: every answer; otherwise only answers to this code
    };

    explicit ConverterSim(QObject *parent = nullptr);
    ~ConverterSim() override;

    bool open(const QString &path, int baud = 9600);
    void close();
    bool isOpen() const;
    QString errorString() const;

    // Station to answer; -1 (the default) answers every station.
    void setStation(int station);
    int station() const;

    // Idle time that ends a request (ms; 20 until set).
    void setGapMs(int ms);
    // Answer 0x41 frames that carry command records (with an empty record frame; on until set).
    void setAnswerRecordCommands(bool answer);
    // At most this many queued records go out in one answer (16 until set).
    void setMaxRecordsPerAnswer(int records);

    void setFaults(const Faults &faults);
    // Changes some fields of the faults in one step, e.g.
    //   sim.changeFaults([](ConverterSim::Faults &f) { f.silent = true; });
    void changeFaults(const std::function<void(Faults &)> &change);
    Faults faults() const;
    void resetFaults();

    // Holding registers, 0x0000..0xFFFF, 0 until set.
    void setRegister(quint16 addr, quint16 value);
    void setRegisters(quint16 start, const QVector<quint16> &values);
    // Two bytes per register, the first in the high half; an odd tail leaves a 0 low byte.
    void setRegisterBytes(quint16 start, const QByteArray &bytes);
    // High word at addr, low word at addr + 1.
    void setRegisterUInt32(quint16 addr, quint32 value);
    quint16 reg(quint16 addr) const;
    quint32 regUInt32(quint16 addr) const;

    // Record channel: records reported in the next report poll answers.
    void queueRecord(const QByteArray &record);
    void queueCanRx(const com_can_rx_msg &record);
    void queueLinRx(const com_lin_rx_msg &record);
    void queueLinTx(const com_lin_tx_msg &record);
    int queuedRecordCount() const;
    void clearQueuedRecords();

    // Command records received on 0x41, in arrival order.
    QList<com_can_tx_msg> canCommands() const;
    QList<com_lin_tx_msg> linCommands() const;
    QList<QByteArray> otherRecords() const; // unknown types and cut-off tails
    void clearCommands();
    void setRecordHook(RecordHook hook);

    void setHandler(quint8 function, Handler handler); // an empty handler: no answer
    Handler handler(quint8 function) const;

    // Answer through the faults.
    void reply(const QByteArray &frame);
    void replyFrame(quint8 station, quint8 function, const QByteArray &payload);
    // Straight onto the line, no faults.
    void writeRaw(const QByteArray &bytes);
    // Writes `bytes` straight onto the line every `everyMs` from the
    // simulator's thread, however busy the thread under test is, until
    // stopStream(). Each write is in sent(), with its time.
    void startStream(const QByteArray &bytes, int everyMs);
    void stopStream();

    QList<Frame> received() const;
    QList<Frame> receivedWith(quint8 function) const;
    QList<Frame> sent() const; // every write, faults applied
    QByteArray noise() const;
    void clearLog();
    qint64 elapsedMs() const;

    // The lock over the simulator's state (recursive; handlers run under it).
    QRecursiveMutex *mutex() const { return &lock; }
    // Runs `work` in the simulator's thread after `ms`, under the lock.
    void runLater(int ms, std::function<void()> work);

signals:
    void frameReceived(const QByteArray &frame);
    void bytesSent(const QByteArray &bytes);

private:
    // Runs `work` in the simulator's thread and returns when it is done. The
    // caller must not hold the lock (the simulator's thread may be waiting for it).
    void inSimThread(const std::function<void()> &work) const;
    bool inSimThread() const;
    void emitToTests(void (ConverterSim::*signal)(const QByteArray &), const QByteArray &bytes);
    void onReadyRead();
    void onGap();
    void handleFrame(const QByteArray &frame);
    bool faultApplies(const QByteArray &frame) const;
    void answerRead(const QByteArray &request);
    void answerWriteOne(const QByteArray &request);
    void answerWriteMany(const QByteArray &request);
    void answerRecords(const QByteArray &request);
    void exception(const QByteArray &request, quint8 code);

    // Guards what is said at the top of this file.
    mutable QRecursiveMutex lock;
    QThread *thread = nullptr;
    QObject *worker = nullptr; // lives in `thread`; parent of the port and the timer
    QSerialPort *port = nullptr;
    QTimer *gapTimer = nullptr;
    QTimer *streamTimer = nullptr;
    QElapsedTimer clock;
    QByteArray inBuf;
    int gapMs = 20;
    bool answerRecordCommands = true;
    int maxRecordsPerAnswer = 16;
    Faults faultSet;
    int stationFilter = -1;
    QVector<quint16> registers;
    QList<QByteArray> recordQueue;
    QList<com_can_tx_msg> canCmds;
    QList<com_lin_tx_msg> linCmds;
    QList<QByteArray> otherRecs;
    RecordHook recordHook;
    QHash<quint8, Handler> handlers;
    QList<Frame> rxLog;
    QList<Frame> txLog;
    QByteArray noiseBytes;
};
