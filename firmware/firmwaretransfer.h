#pragma once

// One image on its way into the boot loader: the image, its header, the
// packets cut from it and the progress. The transfer is driven by the boot
// loader's replies; onReply() says what goes out next. The image is held from
// the press on (it is read once per upgrade), through the enter-boot wait.
//
// One step at a time is awaited (enter boot, header, data, finish), and only
// a reply with that step's sub-command answers it; replies of other steps, and
// any reply while the awaited packet still waits in the link's queue, cannot
// be its answer and change nothing. A step that stays unanswered for its
// reply time-out fails (onTimeout()); the window runs the timer, from the
// moment the packet is queued and again from the moment it is written.
//
// The boot loader may accept less than a packet: the next packet then starts
// where the accepted bytes end, and the finish packet goes only once the whole
// image has been accepted. The bar shows the share of the image accepted, 100
// only once the finish is. A refused header, data packet or finish, and a boot
// loader that keeps accepting nothing, a reply too short for what its step
// reads, and a step left unanswered end the transfer: the image is released,
// nothing is awaited any more, and the step says what failed. The finish
// reply's status is read when it has one; without one the whole image was
// accepted, and the finish is taken as success.

#include "firmware/firmwarechannel.h"
#include "firmware/firmwareheader.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class FirmwareTransfer
{
public:
    struct Step
    {
        enum Kind {
            Ignore, // the reply changes nothing
            LoadImage, // the boot loader is entered: begin the held image, queue the header
            SendData, // queue a data packet: address, offset, length
            SendFinish, // the whole image is accepted: queue the finish packet
            Restart, // the finish was accepted: image released, restart the converter
            AwaitChunk, // timed out in a chunk that may hold the reply: wait one more time-out
            // The transfer has failed; the image is released.
            HeaderRefused, // the header was refused with `status`
            DataRefused, // the data packet at `offset` was refused with `status`
            NothingAccepted, // kNothingAcceptedLimit replies in a row took 0 bytes at `offset`
            FinishFailed, // the finish was refused with `status`
            ShortReply, // the reply to `sub` lacked what it is read for (status, count)
            Unanswered, // `sub` got no reply within its time-out
            NeverQuiet, // `sub` got no reply, and the line never fell silent to hand one on
        };
        Kind kind = Ignore;
        quint32 address = 0;
        int offset = 0;
        int length = 0;
        quint8 status = 0;
        int sub = -1; // the sub-command of the step that failed

        bool failed() const { return kind >= HeaderRefused; }
    };

    // Data replies in a row that accept nothing before the transfer gives up;
    // each of the others sends the same packet again.
    static constexpr int kNothingAcceptedLimit = 10;

    // Reply time-outs per step. The boot loader may first reset into itself,
    // and may erase the flash for the whole image before it answers the
    // header; writing one packet or checking the image takes it far less.
    static constexpr int kEnterBootTimeoutMs = 10000;
    static constexpr int kHeaderTimeoutMs = 15000;
    static constexpr int kDataTimeoutMs = 5000;
    static constexpr int kFinishTimeoutMs = 5000;
    struct Timeouts
    {
        int enterBootMs = kEnterBootTimeoutMs;
        int headerMs = kHeaderTimeoutMs;
        int dataMs = kDataTimeoutMs;
        int finishMs = kFinishTimeoutMs;
    };
    void setTimeouts(const Timeouts &t) { fwTimeouts = t; }
    const Timeouts &timeouts() const { return fwTimeouts; }

    // A new upgrade of `image`, read and checked (not empty): any transfer is
    // abandoned (its image released, the bar back at 0), `image` is held for
    // the transfer, and the reply to the enter-boot command is awaited.
    void awaitEnterBoot(const QByteArray &image);

    // A new transfer of `image` (not empty; the caller has checked it) to
    // `baseAddress`: anything held before is released, the header and the
    // counts are filled and the header reply is awaited.
    void begin(QByteArray image, quint32 baseAddress);
    // Lets the image go and forgets every count of the transfer; nothing is
    // awaited any more. The bar keeps its value.
    void release();
    bool holdsImage() const { return !fwImage.isEmpty(); }

    // The reply to the awaited step; anything else: Ignore.
    Step onReply(const FirmwareReply &reply);

    // `packet`, whose reply is awaited, has been queued: until it is written
    // no reply can answer it.
    void queued(const QByteArray &packet);
    // A frame the link has written; true when it is the awaited packet, whose
    // reply time-out runs from now.
    bool written(const QByteArray &frame);
    // The time-out of the awaited step; 0 when nothing is awaited.
    int replyTimeoutMs() const;
    // A step's reply is awaited: an upgrade is running.
    bool running() const { return fwAwaited >= 0; }
    // The awaited step's time-out has run out, `sinceSentMs` after its packet
    // left (or was queued), while the link gathers a chunk whose first byte
    // came `chunkAgeMs` ago (-1: none). A chunk begun between the two may hold
    // the reply: the first such time-out waits for it (AwaitChunk), for one
    // more time-out at most; the next fails the step (NeverQuiet). Otherwise
    // Unanswered (the image is released), or Ignore when nothing is awaited.
    Step onTimeout(qint64 sinceSentMs = 0, qint64 chunkAgeMs = -1);
    // A chunk has been read. If a time-out waited for it and the step is
    // still unanswered: Unanswered; otherwise Ignore.
    Step onChunkEnded();
    // The sub-command whose reply is awaited; -1 when none.
    int awaitedSub() const { return fwAwaited; }

    // The `length` image bytes from `offset`, with the running CRC continued
    // over them; empty when the range does not lie inside the image.
    QByteArray takeData(int offset, int length);

    const QByteArray &image() const { return fwImage; }
    const FirmwareHeader &header() const { return fwHeader; }
    int remaining() const { return fwRemaining; }
    int offset() const { return fwOffset; }
    quint32 runningCrc() const { return fwRunningCrc; }
    int packetCount() const { return fwPacketCount; }
    // What the progress bar shows: the accepted share of the image in
    // percent, at most 99 until the finish is accepted.
    int progressValue() const { return barValue; }

private:
    Step sendFrom(int offset);
    Step fail(Step::Kind kind, quint8 status);
    Step onDataReply(const FirmwareReply &reply);

    QByteArray fwImage;
    int fwRemaining = 0; // image bytes not yet sent, or after a data reply not yet accepted
    int fwOffset = 0; // image offset of the last data packet
    int fwLastLength = 0; // image bytes in the last data packet
    int fwNothingAccepted = 0; // data replies in a row that accepted 0 bytes
    quint32 fwRunningCrc = 0; // over the data bytes sent so far
    FirmwareHeader fwHeader;
    int fwPacketCount = 0;
    int barValue = 0;
    int fwAwaited = -1; // sub-command of the awaited reply, -1 none
    QByteArray fwPending; // the awaited packet while it waits in the queue
    bool fwAwaitingChunk = false; // timed out; the chunk being gathered is judged first
    Timeouts fwTimeouts;
};

// What the user is told about a failed step (Step::failed()).
QString firmwareFailureText(const FirmwareTransfer::Step &step);
