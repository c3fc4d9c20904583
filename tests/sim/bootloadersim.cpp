/*
 * Simulates a boot loader behind the converter simulator, answering function 0xFE frames by their
 * sub-command byte: an enter frame carrying the guard puts it in boot mode, a header sets base,
 * size and CRC and empties the image, data packets fill the image, and a finish checks that every
 * byte arrived and the CRC matches. Header, data and finish frames are ignored until an enter (or
 * requestImage) has set boot mode. The test thread's setters and getters take the simulator's
 * mutex for every field shared with the simulator's thread. The fault settings change the status,
 * length, timing or presence of each answer.
 */
#include "bootloadersim.h"

#include "convertersim.h"
#include "link/deviceframe.h"
#include "../support/referencecrc32.h"
#include "../support/testbytes.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

constexpr quint8 kFunction = 0xFE;
constexpr quint32 kFlashLimit = 1u << 20; // the flash this boot loader can write

} // namespace

const QByteArray &BootloaderSim::expectedGuard()
{
    // The four bytes an enter frame must carry at offset 3.
    static const QByteArray guard = hexToBytes("5AA5C33C");
    return guard;
}

BootloaderSim::BootloaderSim(ConverterSim *sim)
    : sim(sim)
{
    // Every 0xFE frame the simulator takes in is routed to onFrame from then on.
    sim->setHandler(kFunction, [this](const QByteArray &frame) { onFrame(frame); });
}

// The simulator's thread must not call into a boot loader that is gone.
BootloaderSim::~BootloaderSim()
{
    sim->setHandler(kFunction, ConverterSim::Handler());
}

template<typename T>
T BootloaderSim::underLock(const T &value) const
{
    // The value is copied out while the lock is still held.
    QMutexLocker locked(sim->mutex());
    return value;
}

// A list of the caller's own, not one sharing its data with the list the
// simulator's thread goes on appending to.
template<typename T>
QList<T> BootloaderSim::underLock(const QList<T> &list) const
{
    QMutexLocker locked(sim->mutex());
    QList<T> copy;
    copy.reserve(list.size());
    for (const T &item : list)
        copy.append(item);
    return copy;
}

template<typename T>
void BootloaderSim::setUnderLock(T *field, const T &value)
{
    QMutexLocker locked(sim->mutex());
    *field = value;
}

void BootloaderSim::setHeaderStatus(quint8 status)
{
    setUnderLock(&headerStatus, status);
}

void BootloaderSim::setAcceptAtMost(int bytes)
{
    setUnderLock(&acceptAtMost, bytes);
}

void BootloaderSim::setReportAccepted(qint64 count)
{
    setUnderLock(&reportAccepted, count);
}

void BootloaderSim::setRefuseDataPacket(int index, quint8 status)
{
    QMutexLocker locked(sim->mutex());
    refuseDataPacket = index;
    refuseStatus = status;
}

void BootloaderSim::setAcceptNothingFrom(int index)
{
    setUnderLock(&acceptNothingFrom, index);
}

void BootloaderSim::setFinishStatus(int status)
{
    setUnderLock(&finishStatus, status);
}

void BootloaderSim::setShortReply(int sub, int keeps)
{
    QMutexLocker locked(sim->mutex());
    shortReplySub = sub;
    shortReplyKeeps = keeps;
}

// Resetting the count makes a new setting apply from the next matching request.
void BootloaderSim::setSilent(int sub, int after)
{
    QMutexLocker locked(sim->mutex());
    silentSub = sub;
    silentAfter = after;
    silentCount = 0;
}

void BootloaderSim::setReplyDelay(int ms, int sub)
{
    QMutexLocker locked(sim->mutex());
    delayMs = ms;
    delaySub = sub;
}

bool BootloaderSim::inBoot() const
{
    return underLock(booted);
}

QList<QByteArray> BootloaderSim::enterCommands() const
{
    return underLock(enters);
}

QList<QByteArray> BootloaderSim::headerPackets() const
{
    return underLock(headers);
}

quint32 BootloaderSim::headerBase() const
{
    return underLock(base);
}

quint32 BootloaderSim::headerSize() const
{
    return underLock(size);
}

quint32 BootloaderSim::headerCrc() const
{
    return underLock(crc);
}

QList<BootloaderSim::DataPacket> BootloaderSim::dataPackets() const
{
    return underLock(data);
}

QList<QByteArray> BootloaderSim::finishPackets() const
{
    return underLock(finishes);
}

QList<quint8> BootloaderSim::finishStatuses() const
{
    return underLock(finishAnswers);
}

QList<QByteArray> BootloaderSim::restartPackets() const
{
    return underLock(restartFrames);
}

int BootloaderSim::restarts() const
{
    return restartPackets().size();
}

void BootloaderSim::requestImage(quint8 station)
{
    {
        QMutexLocker locked(sim->mutex());
        // Boot mode is set without an enter frame, so the header and data that follow are handled.
        booted = true;
    }
    // An unsolicited frame with sub-command 0x05 and status 0, sent to the host.
    sim->replyFrame(station, kFunction, hexToBytes("0500"));
}

QByteArray BootloaderSim::image() const
{
    QMutexLocker locked(sim->mutex());
    return flash.left(int(size));
}

bool BootloaderSim::complete() const
{
    QMutexLocker locked(sim->mutex());
    // Complete only when every byte up to the header's size was written at least once; a gap left
    // by a refused or partial packet stays zero in taken.
    return taken.size() >= int(size) && !taken.left(int(size)).contains('\0');
}

quint32 BootloaderSim::standardCrc32(const QByteArray &bytes)
{
    return referenceCrc32(bytes);
}

void BootloaderSim::answer(const QByteArray &request, quint8 status, const QByteArray &tail)
{
    const quint8 sub = quint8(request.at(2));
    // With silentAfter 2, the first two requests of silentSub are answered (count 0 and 1) and
    // every later one is dropped.
    if (int(sub) == silentSub && silentCount++ >= silentAfter)
        return;
    QByteArray body(1, char(status));
    body.append(tail);
    // Keeping 0 bytes leaves only the sub-command in the payload, without even a status.
    if (int(sub) == shortReplySub)
        body = body.left(shortReplyKeeps);
    const quint8 station = quint8(request.at(0));
    const QByteArray payload = QByteArray(1, char(sub)) + body;
    if (delayMs > 0 && (delaySub < 0 || delaySub == int(sub))) {
        // The lambda copies the simulator pointer and payload, so the delayed reply does not reach
        // into this object.
        ConverterSim *to = sim;
        sim->runLater(delayMs,
                      [to, station, payload] { to->replyFrame(station, kFunction, payload); });
        return;
    }
    sim->replyFrame(station, kFunction, payload);
}

void BootloaderSim::onFrame(const QByteArray &frame)
{
    if (frame.size() < 5)
        return;
    switch (quint8(frame.at(2))) {
    case 0x01:
        onEnter(frame);
        break;
    case 0x02:
        onHeader(frame);
        break;
    case 0x03:
        onData(frame);
        break;
    case 0x04:
        onFinish(frame);
        break;
    case 0x06:
        // A restart is recorded and leaves boot mode, but no answer is sent.
        if (frame.size() == 13) {
            restartFrames << frame;
            booted = false;
        }
        break;
    default:
        break;
    }
}

void BootloaderSim::onEnter(const QByteArray &frame)
{
    enters << frame;
    // The frame is recorded before the check, so malformed enters show in enterCommands too.
    if (frame.size() != 9 || frame.mid(3, 4) != expectedGuard())
        return;
    booted = true;
    answer(frame, 0);
}

void BootloaderSim::onHeader(const QByteArray &frame)
{
    headers << frame;
    // A header frame is 65 bytes, its length field at offset 7 must read 52, and the 52-byte block
    // follows from offset 11.
    if (!booted || frame.size() != 65 || decodeLe32(frame, 7) != 52)
        return;
    const QByteArray block = frame.mid(11, 52);
    base = decodeLe32(frame, 3);
    size = decodeLe32(block, 12);
    crc = decodeLe32(block, 16);
    // A new header drops any image written before it.
    flash.clear();
    taken.clear();
    // A status set by the test takes precedence over the address and size checks.
    if (headerStatus == 0 && (decodeLe32(block, 0) != base || size > kFlashLimit)) {
        answer(frame, kBadAddress);
        return;
    }
    answer(frame, headerStatus);
}

void BootloaderSim::onData(const QByteArray &frame)
{
    if (!booted || frame.size() < 13)
        return;
    const quint32 address = decodeLe32(frame, 3);
    const int n = int(decodeLe32(frame, 7));
    if (n < 0 || frame.size() != n + 13)
        return;
    const QByteArray bytes = frame.mid(11, n);
    const int index = data.size();
    // Every well-formed packet is recorded, including one refused below.
    data << DataPacket{quint8(frame.at(0)), address, bytes};

    if (index == refuseDataPacket) {
        answer(frame, refuseStatus, encodeLe32(0));
        return;
    }
    // address below base is rejected first, so address - base cannot wrap.
    if (address < base || address - base + quint32(n) > kFlashLimit) {
        answer(frame, kBadAddress, encodeLe32(0));
        return;
    }
    int takenCount = acceptAtMost < 0 ? n : std::min(n, acceptAtMost);
    if (acceptNothingFrom >= 0 && index >= acceptNothingFrom)
        takenCount = 0;
    const int at = int(address - base);
    // E.g. base 0x1000, address 0x1010, n 16, acceptAtMost 8: at is 16, takenCount 8, flash grows
    // to 24 bytes padded with 0xFF, and bytes 16 to 23 are marked taken.
    if (flash.size() < at + takenCount) {
        flash.append(QByteArray(at + takenCount - flash.size(), char(0xFF)));
        taken.append(QByteArray(at + takenCount - taken.size(), '\0'));
    }
    flash.replace(at, takenCount, bytes.left(takenCount));
    taken.replace(at, takenCount, QByteArray(takenCount, '\1'));
    // A set reportAccepted lets the answer claim a count that differs from what was stored.
    const quint32 reported = reportAccepted < 0 ? quint32(takenCount) : quint32(reportAccepted);
    answer(frame, 0, encodeLe32(reported));
}

void BootloaderSim::onFinish(const QByteArray &frame)
{
    if (!booted || frame.size() != 13)
        return;
    finishes << frame;
    quint8 status = 0;
    // A forced status replaces both checks; otherwise a gap reports a size mismatch before any CRC
    // is computed.
    if (finishStatus >= 0)
        status = quint8(finishStatus);
    else if (!complete())
        status = kSizeMismatch;
    else if ((~standardCrc32(image()) & 0xFFFFFFFFu) != crc)
        status = kCrcMismatch;
    finishAnswers << status;
    answer(frame, status);
}
