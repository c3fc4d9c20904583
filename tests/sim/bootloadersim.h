#pragma once

// BootloaderSim: the converter's boot loader behind the simulator, on the
// firmware channel (function 0xFE), for the upgrade tests.
//
//     ConverterSim sim;  BootloaderSim boot(&sim);
//     boot.setAcceptAtMost(128);        // takes at most 128 bytes of a data packet
//     boot.setAcceptNothingFrom(1);     // from the second data packet on, takes none
//     ... the program enters the boot loader, sends header, data, finish, restart ...
//     boot.image() == file bytes, boot.finishStatuses() == {0}, boot.restarts() == 1
//     boot.requestImage();              // the boot loader asks for an image on its own
//     boot.setSilent(3, 2);             // answers two data packets, then falls silent
//     boot.setReplyDelay(800, 1);       // answers the enter-boot command 800 ms late
//
// Protocol, program to boot loader: [station][0xFE][sub][body][CRC-16]
//   01 enter boot   body: the four guard bytes; answered only when they match
//   02 header       body: base, 52, the 52-byte header (size at 12, CRC at 16)
//   03 data         body: address, n, n bytes
//   04 finish       body: 8 zero bytes
//   06 restart      body: 8 zero bytes; leaves the boot loader, no answer
// Answers: [station][0xFE][sub][status] (+ u32 accepted count for 03) [CRC-16].
// Header, data and finish are answered only inside the boot loader. The finish
// is answered 0 when the bytes taken cover the header's size and their CRC
// matches the header's, kSizeMismatch or kCrcMismatch otherwise.
//
// The CRC-32 here is computed with its own table, independently of the
// program's routine.
//
// Threads: the simulator's thread runs the handler; the test thread calls the
// setters and accessors. The simulator's lock (ConverterSim::mutex()) guards
// every member below: the handler runs under it, the setters and accessors
// take it, and the accessors hand out copies of their own.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

class ConverterSim;

class BootloaderSim
{
public:
    static constexpr quint8 kSizeMismatch = 0x11;
    static constexpr quint8 kCrcMismatch = 0x12;
    static constexpr quint8 kBadAddress = 0x13;

    // The guard bytes this boot loader requires in the enter-boot command.
    static const QByteArray &expectedGuard();

    struct DataPacket
    {
        quint8 station;
        quint32 address;
        QByteArray bytes;
    };

    explicit BootloaderSim(ConverterSim *sim);
    ~BootloaderSim();
    BootloaderSim(const BootloaderSim &) = delete;
    BootloaderSim &operator=(const BootloaderSim &) = delete;

    // Behaviour, changeable at any time; each takes effect from the next
    // request the simulator handles.
    void setHeaderStatus(quint8 status); // answer to the header, 0 at first
    void setAcceptAtMost(int bytes); // bytes taken from one data packet; -1 (at first) all
    void setReportAccepted(qint64 count); // count reported instead of the bytes taken; -1 the truth
    // This data packet (0-based) is refused with `status`, nothing taken; -1 none.
    void setRefuseDataPacket(int index, quint8 status = 0x01);
    void setAcceptNothingFrom(int index); // from this data packet (0-based) on, 0 bytes taken
    void setFinishStatus(int status); // -1 (at first): from the size and CRC check
    // Replies to `sub` are cut behind the sub-command byte, keeping `keeps`
    // bytes after it (1: the status); -1 none.
    void setShortReply(int sub, int keeps);
    // Replies to `sub` stop after `after` of them; -1 none.
    void setSilent(int sub, int after);
    // Replies to `sub` (-1: every reply) leave `ms` after the request was taken.
    void setReplyDelay(int ms, int sub = -1);

    // The boot loader asks for an image (sub-command 5) and enters itself.
    void requestImage(quint8 station = 1);
    bool inBoot() const;

    // What it has seen (read under the simulator's lock: its thread writes them).
    QList<QByteArray> enterCommands() const;
    QList<QByteArray> headerPackets() const;
    quint32 headerBase() const;
    quint32 headerSize() const;
    quint32 headerCrc() const;
    QList<DataPacket> dataPackets() const;
    QList<QByteArray> finishPackets() const;
    QList<quint8> finishStatuses() const;
    QList<QByteArray> restartPackets() const;
    int restarts() const;

    // The image as taken into flash: the header's size from the base address.
    QByteArray image() const;
    // Every byte of the header's size has been taken.
    bool complete() const;

    // The standard CRC-32 (with final inversion) of `bytes`.
    static quint32 standardCrc32(const QByteArray &bytes);

private:
    template<typename T>
    T underLock(const T &value) const;
    template<typename T>
    QList<T> underLock(const QList<T> &list) const;
    template<typename T>
    void setUnderLock(T *field, const T &value);
    void onFrame(const QByteArray &frame);
    void answer(const QByteArray &request, quint8 status, const QByteArray &tail = QByteArray());
    void onEnter(const QByteArray &frame);
    void onHeader(const QByteArray &frame);
    void onData(const QByteArray &frame);
    void onFinish(const QByteArray &frame);

    ConverterSim *sim;
    quint8 headerStatus = 0;
    int acceptAtMost = -1;
    qint64 reportAccepted = -1;
    int refuseDataPacket = -1;
    quint8 refuseStatus = 0x01;
    int acceptNothingFrom = -1;
    int finishStatus = -1;
    int shortReplySub = -1;
    int shortReplyKeeps = 0;
    int silentSub = -1;
    int silentAfter = 0;
    int delayMs = 0;
    int delaySub = -1;
    bool booted = false;
    quint32 base = 0;
    quint32 size = 0;
    quint32 crc = 0;
    QByteArray flash;
    QByteArray taken; // 1 where flash holds a byte taken from a data packet
    QList<QByteArray> enters;
    QList<QByteArray> headers;
    QList<DataPacket> data;
    QList<QByteArray> finishes;
    QList<quint8> finishAnswers;
    QList<QByteArray> restartFrames;
    int silentCount = 0; // replies to silentSub so far, sent or not
};
