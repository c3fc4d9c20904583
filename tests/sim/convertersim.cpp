/*
 * Plays a device on a serial port for the tests, with the port, its timers and all request
 * handling in a thread of its own. Incoming bytes collect until the line has been quiet for gapMs;
 * onGap then splits them into frames and keeps the bytes around frames as noise. handleFrame logs
 * each frame and hands it, station permitting, to the handler registered for its function byte.
 * The built-in handlers answer register reads and writes in the Modbus manner and take record
 * commands. Other simulators register their own handlers. Replies pass through reply(), which
 * applies the configured faults, and writeRaw, which writes and logs; the test thread reaches the
 * port only through inSimThread and shared state only under the lock.
 */
#include "convertersim.h"

#include "link/deviceframe.h"
#include "link/framefinder.h"
#include "../support/testbytes.h"

#include <QMutexLocker>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include <cstring>

ConverterSim::ConverterSim(QObject *parent)
    : QObject(parent)
    , thread(new QThread(this))
    , worker(new QObject)
    , registers(65536, 0)
{
    clock.start();
    registerRecordMetaTypes();
    thread->setObjectName(QStringLiteral("ConverterSim"));
    worker->moveToThread(thread);
    // The thread must run before inSimThread below, which blocks until the thread's event loop has
    // done the work.
    thread->start();
    // The port and the timer are made in the simulator's thread, so that their
    // notifiers belong to its event loop.
    inSimThread([this] {
        port = new QSerialPort(worker);
        gapTimer = new QTimer(worker);
        gapTimer->setSingleShot(true);
        gapTimer->setTimerType(Qt::PreciseTimer);
        connect(gapTimer, &QTimer::timeout, worker, [this] { onGap(); });
        connect(port, &QSerialPort::readyRead, worker, [this] { onReadyRead(); });
        streamTimer = new QTimer(worker);
        streamTimer->setTimerType(Qt::PreciseTimer);
    });

    // Inserted without the lock: the port is not open yet, so no frame can reach handleFrame.
    handlers.insert(0x03, [this](const QByteArray &r) { answerRead(r); });
    handlers.insert(0x06, [this](const QByteArray &r) { answerWriteOne(r); });
    handlers.insert(0x10, [this](const QByteArray &r) { answerWriteMany(r); });
    handlers.insert(0x41, [this](const QByteArray &r) { answerRecords(r); });
}

ConverterSim::~ConverterSim()
{
    // The port goes in its own thread, before the thread stops; nothing
    // touches it afterwards (posted work for the worker is dropped with it).
    inSimThread([this] {
        gapTimer->stop();
        streamTimer->stop();
        if (port->isOpen())
            port->close();
        delete port;
        delete gapTimer;
        delete streamTimer;
        port = nullptr;
        gapTimer = nullptr;
        streamTimer = nullptr;
    });
    thread->quit();
    thread->wait();
    // The worker is deleted only once its thread has stopped, so no event of its can run while it
    // goes.
    delete worker;
}

bool ConverterSim::inSimThread() const
{
    return QThread::currentThread() == thread;
}

void ConverterSim::inSimThread(const std::function<void()> &work) const
{
    // A blocking queued call from the simulator's own thread would wait for itself forever, so
    // work already there runs directly; from any other thread the caller waits until the work is
    // done, which lets callers capture locals by reference.
    if (inSimThread())
        work();
    else
        QMetaObject::invokeMethod(worker, work, Qt::BlockingQueuedConnection);
}

void ConverterSim::runLater(int ms, std::function<void()> work)
{
    // The timer is created in the simulator's thread so it fires in that event loop, and the work
    // runs under the lock, as request handlers do.
    inSimThread([this, ms, work = std::move(work)] {
        QTimer::singleShot(ms, Qt::PreciseTimer, worker, [this, work] {
            QMutexLocker locked(&lock);
            work();
        });
    });
}

void ConverterSim::emitToTests(void (ConverterSim::*signal)(const QByteArray &),
                               const QByteArray &bytes)
{
    // Queued to this object, so the signal is emitted later, in the thread this object belongs to,
    // rather than from inside the simulator's locked work.
    QMetaObject::invokeMethod(
            this, [this, signal, bytes] { (this->*signal)(bytes); }, Qt::QueuedConnection);
}

bool ConverterSim::open(const QString &path, int baud)
{
    bool opened = false;
    inSimThread([&] {
        // An open port is closed first, so open() also moves to another path or baud rate; the
        // line is fixed at 8 data bits, no parity, one stop bit and no flow control.
        if (port->isOpen())
            port->close();
        port->setPortName(path);
        port->setBaudRate(baud);
        port->setDataBits(QSerialPort::Data8);
        port->setParity(QSerialPort::NoParity);
        port->setStopBits(QSerialPort::OneStop);
        port->setFlowControl(QSerialPort::NoFlowControl);
        opened = port->open(QIODevice::ReadWrite);
    });
    return opened;
}

void ConverterSim::close()
{
    inSimThread([this] {
        // Stopping the gap timer keeps bytes already buffered from being dispatched after the port
        // has closed.
        gapTimer->stop();
        if (port->isOpen())
            port->close();
    });
}

bool ConverterSim::isOpen() const
{
    bool open = false;
    inSimThread([&] { open = port->isOpen(); });
    return open;
}

QString ConverterSim::errorString() const
{
    QString text;
    inSimThread([&] { text = port->errorString(); });
    return text;
}

void ConverterSim::setStation(int station)
{
    QMutexLocker locked(&lock);
    stationFilter = station;
}

int ConverterSim::station() const
{
    QMutexLocker locked(&lock);
    return stationFilter;
}

void ConverterSim::setGapMs(int ms)
{
    QMutexLocker locked(&lock);
    gapMs = ms;
}

void ConverterSim::setAnswerRecordCommands(bool answer)
{
    QMutexLocker locked(&lock);
    answerRecordCommands = answer;
}

void ConverterSim::setMaxRecordsPerAnswer(int records)
{
    QMutexLocker locked(&lock);
    maxRecordsPerAnswer = records;
}

void ConverterSim::setFaults(const Faults &faults)
{
    QMutexLocker locked(&lock);
    faultSet = faults;
}

void ConverterSim::changeFaults(const std::function<void(Faults &)> &change)
{
    QMutexLocker locked(&lock);
    change(faultSet);
}

ConverterSim::Faults ConverterSim::faults() const
{
    QMutexLocker locked(&lock);
    return faultSet;
}

void ConverterSim::resetFaults()
{
    QMutexLocker locked(&lock);
    faultSet = Faults();
}

void ConverterSim::setRegister(quint16 addr, quint16 value)
{
    QMutexLocker locked(&lock);
    registers[addr] = value;
}

void ConverterSim::setRegisters(quint16 start, const QVector<quint16> &values)
{
    QMutexLocker locked(&lock);
    for (int k = 0; k < values.size(); ++k)
        registers[quint16(start + k)] = values.at(k);
}

void ConverterSim::setRegisterBytes(quint16 start, const QByteArray &bytes)
{
    QMutexLocker locked(&lock);
    // An odd last byte is the high byte of its register.
    QByteArray words = bytes;
    if (words.size() % 2)
        words.append('\0');
    // Example: bytes 12 34 56 from register 10 set register 10 to 0x1234 and register 11 to
    // 0x5600; addresses wrap past 0xFFFF to 0.
    for (int k = 0; k < words.size(); k += 2)
        registers[quint16(start + k / 2)] = decodeBe16(words, k);
}

void ConverterSim::setRegisterUInt32(quint16 addr, quint32 value)
{
    QMutexLocker locked(&lock);
    // The high word goes to addr and the low word to the next register, wrapping to 0 after
    // 0xFFFF; regUInt32 reads them back in the same order.
    registers[addr] = quint16(value >> 16);
    registers[quint16(addr + 1)] = quint16(value & 0xFFFF);
}

quint16 ConverterSim::reg(quint16 addr) const
{
    QMutexLocker locked(&lock);
    return registers.at(addr);
}

quint32 ConverterSim::regUInt32(quint16 addr) const
{
    QMutexLocker locked(&lock);
    return (quint32(registers.at(addr)) << 16) | registers.at(quint16(addr + 1));
}

void ConverterSim::queueRecord(const QByteArray &record)
{
    QMutexLocker locked(&lock);
    recordQueue.append(record);
}

void ConverterSim::queueCanRx(const com_can_rx_msg &record)
{
    QMutexLocker locked(&lock);
    // The record is the struct's memory byte for byte, sizeof record long, as a later poll reply
    // hands it out.
    queueRecord(QByteArray(reinterpret_cast<const char *>(&record), sizeof record));
}

void ConverterSim::queueLinRx(const com_lin_rx_msg &record)
{
    QMutexLocker locked(&lock);
    queueRecord(QByteArray(reinterpret_cast<const char *>(&record), sizeof record));
}

void ConverterSim::queueLinTx(const com_lin_tx_msg &record)
{
    QMutexLocker locked(&lock);
    queueRecord(QByteArray(reinterpret_cast<const char *>(&record), sizeof record));
}

int ConverterSim::queuedRecordCount() const
{
    QMutexLocker locked(&lock);
    return recordQueue.size();
}

void ConverterSim::clearQueuedRecords()
{
    QMutexLocker locked(&lock);
    recordQueue.clear();
}

QList<com_can_tx_msg> ConverterSim::canCommands() const
{
    QMutexLocker locked(&lock);
    return canCmds;
}

QList<com_lin_tx_msg> ConverterSim::linCommands() const
{
    QMutexLocker locked(&lock);
    return linCmds;
}

QList<QByteArray> ConverterSim::otherRecords() const
{
    QMutexLocker locked(&lock);
    return otherRecs;
}

void ConverterSim::clearCommands()
{
    QMutexLocker locked(&lock);
    canCmds.clear();
    linCmds.clear();
    otherRecs.clear();
}

void ConverterSim::setRecordHook(RecordHook hook)
{
    QMutexLocker locked(&lock);
    recordHook = std::move(hook);
}

void ConverterSim::setHandler(quint8 function, Handler h)
{
    QMutexLocker locked(&lock);
    if (h)
        handlers[function] = std::move(h);
    else
        handlers.remove(function);
}

ConverterSim::Handler ConverterSim::handler(quint8 function) const
{
    QMutexLocker locked(&lock);
    return handlers.value(function);
}

QList<ConverterSim::Frame> ConverterSim::received() const
{
    QMutexLocker locked(&lock);
    return rxLog;
}

QList<ConverterSim::Frame> ConverterSim::receivedWith(quint8 function) const
{
    QMutexLocker locked(&lock);
    QList<Frame> out;
    for (const Frame &f : rxLog) {
        // Frames of one byte have no function byte and are left out.
        if (f.bytes.size() > 1 && quint8(f.bytes.at(1)) == function)
            out.append(f);
    }
    return out;
}

QList<ConverterSim::Frame> ConverterSim::sent() const
{
    QMutexLocker locked(&lock);
    return txLog;
}

QByteArray ConverterSim::noise() const
{
    QMutexLocker locked(&lock);
    return noiseBytes;
}

void ConverterSim::clearLog()
{
    QMutexLocker locked(&lock);
    rxLog.clear();
    txLog.clear();
    noiseBytes.clear();
}

qint64 ConverterSim::elapsedMs() const
{
    return clock.elapsed();
}

void ConverterSim::writeRaw(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // From another thread the write is handed to the simulator's thread while the caller waits.
    if (!inSimThread()) {
        inSimThread([this, bytes] { writeRaw(bytes); });
        return;
    }
    QMutexLocker locked(&lock);
    // With the port closed the bytes are dropped, neither logged nor signalled.
    if (!port || !port->isOpen())
        return;
    port->write(bytes);
    // Flushing pushes the bytes out now, so timed splits and pauses reach the line as scheduled.
    port->flush();
    txLog.append({clock.elapsed(), bytes});
    emitToTests(&ConverterSim::bytesSent, bytes);
}

void ConverterSim::startStream(const QByteArray &bytes, int everyMs)
{
    inSimThread([this, bytes, everyMs] {
        // Dropping every connection of the timer ends any earlier stream, so only the latest
        // payload repeats; it goes out once at once and then every everyMs.
        streamTimer->disconnect();
        connect(streamTimer, &QTimer::timeout, worker, [this, bytes] { writeRaw(bytes); });
        writeRaw(bytes);
        streamTimer->start(everyMs);
    });
}

void ConverterSim::stopStream()
{
    inSimThread([this] { streamTimer->stop(); });
}

void ConverterSim::onReadyRead()
{
    QMutexLocker locked(&lock);
    inBuf.append(port->readAll());
    // Each arrival restarts the gap timer, so a chunk is only taken once the line has been silent
    // for gapMs.
    gapTimer->start(gapMs);
}

void ConverterSim::onGap()
{
    QMutexLocker locked(&lock);
    const QByteArray chunk = inBuf;
    inBuf.clear();
    QList<QByteArray> frames;
    int covered = 0;
    const unsigned char *base = bytesOf(chunk);
    // Each reported frame adds the bytes since the previous frame's end to the noise. Example: a
    // 20-byte chunk with one frame at bytes 3 to 12 adds bytes 0 to 2 here and bytes 13 to 19
    // below.
    findFrames(base, chunk.size(), [&](const unsigned char *f, int len) {
        const int at = int(f - base);
        noiseBytes.append(chunk.mid(covered, at - covered));
        covered = at + len;
        frames.append(QByteArray(reinterpret_cast<const char *>(f), len));
    });
    noiseBytes.append(chunk.mid(covered));
    // Frames are dispatched only after the whole chunk is scanned; bytes after the last frame go
    // to noise and are not kept for the next chunk.
    for (const QByteArray &f : frames)
        handleFrame(f);
}

void ConverterSim::handleFrame(const QByteArray &frame)
{
    // Every frame is logged and signalled, even one addressed to another station; a station filter
    // of -1 lets all through.
    rxLog.append({clock.elapsed(), frame});
    emitToTests(&ConverterSim::frameReceived, frame);
    if (stationFilter >= 0 && quint8(frame.at(0)) != stationFilter)
        return;
    const Handler h = handlers.value(quint8(frame.at(1)));
    // A function with no handler gets no reply.
    if (h)
        h(frame);
}

bool ConverterSim::faultApplies(const QByteArray &frame) const
{
    // A fault function of -1 applies the faults to every reply.
    return faultSet.function < 0 || (frame.size() > 1 && quint8(frame.at(1)) == faultSet.function);
}

void ConverterSim::reply(const QByteArray &frameIn)
{
    if (frameIn.size() < 2)
        return;
    // As in writeRaw, work from another thread runs in the simulator's thread while the caller
    // waits.
    if (!inSimThread()) {
        inSimThread([this, frameIn] { reply(frameIn); });
        return;
    }
    QMutexLocker locked(&lock);
    if (!faultApplies(frameIn)) {
        writeRaw(frameIn);
        return;
    }
    if (faultSet.silent)
        return;
    QByteArray frame = frameIn;
    // An exception code replaces the whole reply by an exception frame for the same function with
    // the high bit set; corruptAt and garbage then act on that frame.
    if (faultSet.exceptionCode)
        frame = makeDeviceFrame(quint8(frame.at(0)), quint8(frame.at(1)) | 0x80,
                                QByteArray(1, char(faultSet.exceptionCode)));
    // corruptAt inverts every bit of one byte, counted before the garbage is added; cutAt, below,
    // counts the garbage too.
    if (faultSet.corruptAt >= 0 && faultSet.corruptAt < frame.size())
        frame[faultSet.corruptAt] = char(~quint8(frame.at(faultSet.corruptAt)));
    frame.prepend(faultSet.garbage);

    const int cutAt = faultSet.cutAt;
    const int pauseMs = faultSet.cutPauseMs;
    auto write = [this, frame, cutAt, pauseMs]() {
        if (cutAt > 0 && cutAt < frame.size()) {
            writeRaw(frame.left(cutAt));
            const QByteArray rest = frame.mid(cutAt);
            QTimer::singleShot(pauseMs, Qt::PreciseTimer, worker,
                               [this, rest]() { writeRaw(rest); });
        } else {
            writeRaw(frame);
        }
    };
    // The delayed write runs from the worker's timer; writeRaw takes the lock itself, so the write
    // needs none from here.
    if (faultSet.delayMs > 0)
        QTimer::singleShot(faultSet.delayMs, Qt::PreciseTimer, worker, write);
    else
        write();
}

void ConverterSim::replyFrame(quint8 station, quint8 function, const QByteArray &payload)
{
    reply(makeDeviceFrame(station, function, payload));
}

void ConverterSim::exception(const QByteArray &request, quint8 code)
{
    reply(makeDeviceFrame(quint8(request.at(0)), quint8(request.at(1)) | 0x80,
                          QByteArray(1, char(code))));
}

void ConverterSim::answerRead(const QByteArray &request)
{
    // A read request is station, function, start, count and CRC, exactly 8 bytes; anything else
    // gets no answer.
    if (request.size() != 8)
        return;
    const quint16 start = decodeBe16(request, 2);
    const quint16 count = decodeBe16(request, 4);
    if (count == 0 || count > 125)
        return exception(request, 0x03);
    // Example: start 65530 with count 10 would reach 65540 and gets exception 2; a count of 0 or
    // above 125 gets exception 3 before that check.
    if (int(start) + count > 65536)
        return exception(request, 0x02);
    QByteArray payload;
    // The byte count is twice the register count, at most 250, followed by each register as two
    // bytes.
    payload.append(char(count * 2));
    for (int k = 0; k < count; ++k)
        payload.append(encodeBe16(registers.at(start + k)));
    replyFrame(quint8(request.at(0)), 0x03, payload);
}

void ConverterSim::answerWriteOne(const QByteArray &request)
{
    if (request.size() != 8)
        return;
    // The register is written before the echo, so a faulted or silenced reply still changes it.
    registers[decodeBe16(request, 2)] = decodeBe16(request, 4);
    reply(request);
}

void ConverterSim::answerWriteMany(const QByteArray &request)
{
    if (request.size() < 9)
        return;
    const quint16 start = decodeBe16(request, 2);
    const quint16 count = decodeBe16(request, 4);
    // The request must be 9 + 2 × count bytes: station, function, start, count, byte count, the
    // data and the CRC. Example: count 2 needs byte count 4 and 13 bytes in all.
    if (count == 0 || count > 123 || quint8(request.at(6)) != count * 2
        || request.size() != 2 * count + 9)
        return exception(request, 0x03);
    if (int(start) + count > 65536)
        return exception(request, 0x02);
    for (int k = 0; k < count; ++k)
        registers[start + k] = decodeBe16(request, 7 + 2 * k);
    QByteArray payload;
    // The answer repeats start and count only.
    payload.append(encodeBe16(start) + encodeBe16(count));
    replyFrame(quint8(request.at(0)), 0x10, payload);
}

void ConverterSim::answerRecords(const QByteArray &request)
{
    const quint8 st = quint8(request.at(0));
    // end leaves out the two CRC bytes; records start at byte 2, after station and function.
    const int end = request.size() - 2;
    if (end <= 2) { // report poll
        QByteArray payload;
        // Each poll takes at most maxRecordsPerAnswer records from the front of the queue,
        // concatenated; an empty queue still gets an empty reply.
        for (int n = 0; n < maxRecordsPerAnswer && !recordQueue.isEmpty(); ++n)
            payload.append(recordQueue.takeFirst());
        replyFrame(st, 0x41, payload);
        return;
    }
    int pos = 2;
    while (pos < end) {
        const quint8 type = quint8(request.at(pos));
        const int size = recordSize(type);
        // An unknown type (size 0) or a record cut short ends the parse: the rest goes to
        // otherRecs as one piece and the hook does not see it.
        if (size == 0 || end - pos < size) {
            otherRecs.append(request.mid(pos, end - pos));
            break;
        }
        const QByteArray rec = request.mid(pos, size);
        if (type == RecordCanTx) {
            com_can_tx_msg m;
            std::memcpy(&m, rec.constData(), sizeof m);
            canCmds.append(m);
        } else if (type == RecordLinTx) {
            com_lin_tx_msg m;
            std::memcpy(&m, rec.constData(), sizeof m);
            linCmds.append(m);
        } else {
            otherRecs.append(rec);
        }
        // The hook sees each whole record, whatever its type.
        if (recordHook)
            recordHook(rec);
        pos += size;
    }
    // A command carrying records is answered, empty, only when answerRecordCommands is set.
    if (answerRecordCommands)
        replyFrame(st, 0x41, QByteArray());
}
