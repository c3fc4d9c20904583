#pragma once

// One image on its way into the boot loader: the image, its header, the
// packets cut from it and the progress. The transfer is driven by the boot
// loader's replies alone; onReply() says what goes out next.
//
// The boot loader may accept less than a packet: the next packet then starts
// where the accepted bytes end, and the finish packet goes only once the whole
// image has been accepted. A refused header, data packet or finish, and a boot
// loader that keeps accepting nothing, end the transfer: the image is released
// and the step says what failed.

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
            SendData, // queue a data packet: address, offset, length
            SendFinish, // the whole image is accepted: queue the finish packet
            Restart, // the finish was accepted: image released, restart the converter
            // The transfer has failed; the image is released.
            HeaderRefused, // the header was refused with `status`
            DataRefused, // the data packet at `offset` was refused with `status`
            NothingAccepted, // kNothingAcceptedLimit replies in a row took 0 bytes at `offset`
            FinishFailed, // the finish was refused with `status`
        };
        Kind kind = Ignore;
        quint32 address = 0;
        int offset = 0;
        int length = 0;
        quint8 status = 0;

        bool failed() const { return kind >= HeaderRefused; }
    };

    // Data replies in a row that accept nothing before the transfer gives up;
    // each of the others sends the same packet again.
    static constexpr int kNothingAcceptedLimit = 10;

    // Holds `image` for a new transfer to `baseAddress` (releasing any image
    // still held) and fills the header and the counts. An empty image is
    // refused and leaves no image held.
    bool begin(const QByteArray &image, quint32 baseAddress);
    void release();
    bool holdsImage() const { return !fwImage.isEmpty(); }

    // Header, data and finish replies; any other sub-command, a reply too
    // short for what it is read for, or one while no image is held: Ignore.
    Step onReply(const FirmwareReply &reply);

    // The `length` image bytes from `offset`, with the running CRC continued
    // over them; empty when the range does not lie inside the image.
    QByteArray takeData(int offset, int length);

    const QByteArray &image() const { return fwImage; }
    const FirmwareHeader &header() const { return fwHeader; }
    int remaining() const { return fwRemaining; }
    int offset() const { return fwOffset; }
    quint32 runningCrc() const { return fwRunningCrc; }
    int packetCount() const { return fwPacketCount; }
    float step() const { return fwStep; }
    float progress() const { return fwProgress; }
    // What the progress bar shows: at most 99 until the finish is accepted.
    int progressValue() const { return barValue; }

private:
    Step sendFrom(int offset);
    Step fail(Step::Kind kind, quint8 status);

    QByteArray fwImage;
    int fwRemaining = 0; // image bytes not yet sent, or after a data reply not yet accepted
    int fwOffset = 0; // image offset of the last data packet
    int fwLastLength = 0; // image bytes in the last data packet
    int fwNothingAccepted = 0; // data replies in a row that accepted 0 bytes
    quint32 fwRunningCrc = 0; // over the data bytes sent so far
    FirmwareHeader fwHeader;
    int fwPacketCount = 0;
    float fwStep = 0.0f; // percent per data packet
    float fwProgress = 0.0f;
    int barValue = 0;
};

// What the user is told about a failed step (Step::failed()).
QString firmwareFailureText(const FirmwareTransfer::Step &step);
