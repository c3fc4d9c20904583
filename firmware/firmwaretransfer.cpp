#include "firmware/firmwaretransfer.h"

#include "common/crc32.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr quint32 kCrcStart = 0xFFFFFFFFu;
constexpr int kBarBeforeFinish = 99;

} // namespace

bool FirmwareTransfer::begin(const QByteArray &image, quint32 baseAddress)
{
    release();
    barValue = 0;
    fwProgress = 0.0f;
    if (image.isEmpty())
        return false;

    fwImage = image;
    const int size = fwImage.size();
    fwPacketCount = int(std::ceil(size * 0.00390625));
    fwStep = 100.0f / float(fwPacketCount);
    fwRemaining = size;
    fwOffset = 0;
    fwLastLength = 0;

    fwHeader = FirmwareHeader();
    fwHeader.baseAddress = baseAddress;
    fwHeader.imageSize = quint32(size);
    fwHeader.imageCrc = crc32Update(reinterpret_cast<const unsigned char *>(fwImage.constData()),
                                    size, kCrcStart);
    return true;
}

void FirmwareTransfer::release()
{
    fwImage = QByteArray();
    fwRemaining = 0;
    fwLastLength = 0;
}

FirmwareTransfer::Step FirmwareTransfer::onReply(const FirmwareReply &reply)
{
    if (!holdsImage() || !reply.hasStatus)
        return {};

    switch (reply.sub) {
    case FirmwareImageHeader:
        if (reply.status != 0)
            return {};
        fwRunningCrc = kCrcStart;
        return sendFrom(0);

    case FirmwareData: {
        if (!reply.hasAccepted || reply.status != 0)
            return {};
        // A count beyond the packet cannot have been accepted from it.
        const int accepted = int(std::min<quint32>(reply.accepted, quint32(fwLastLength)));
        const int acceptedEnd = fwOffset + accepted;
        fwRemaining = fwImage.size() - acceptedEnd;
        if (fwRemaining > 0)
            return sendFrom(acceptedEnd);
        fwOffset = fwImage.size();
        fwLastLength = 0;
        Step finish;
        finish.kind = Step::SendFinish;
        return finish;
    }

    case FirmwareFinish: {
        Step end;
        end.status = reply.status;
        if (reply.status == 0) {
            end.kind = Step::Restart;
            barValue = 100;
        } else {
            end.kind = Step::FinishFailed;
        }
        release();
        return end;
    }

    default:
        return {};
    }
}

FirmwareTransfer::Step FirmwareTransfer::sendFrom(int offset)
{
    const int length = std::min(fwImage.size() - offset, kFirmwareMaxChunk);
    fwOffset = offset;
    fwLastLength = length;
    fwRemaining = fwImage.size() - offset - length;
    fwProgress += fwStep;
    barValue = std::min(int(fwProgress), kBarBeforeFinish);

    Step send;
    send.kind = Step::SendData;
    send.address = fwHeader.baseAddress + quint32(offset);
    send.offset = offset;
    send.length = length;
    return send;
}

QByteArray FirmwareTransfer::takeData(int offset, int length)
{
    if (offset < 0 || length <= 0 || offset > fwImage.size() - length)
        return QByteArray();
    QByteArray data = fwImage.mid(offset, length);
    fwRunningCrc = crc32Update(reinterpret_cast<const unsigned char *>(data.constData()),
                               data.size(), fwRunningCrc);
    return data;
}
