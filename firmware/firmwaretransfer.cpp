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
    fwNothingAccepted = 0;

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
    fwNothingAccepted = 0;
}

FirmwareTransfer::Step FirmwareTransfer::onReply(const FirmwareReply &reply)
{
    if (!holdsImage() || !reply.hasStatus)
        return {};

    switch (reply.sub) {
    case FirmwareImageHeader:
        if (reply.status != 0)
            return fail(Step::HeaderRefused, reply.status);
        fwRunningCrc = kCrcStart;
        return sendFrom(0);

    case FirmwareData: {
        if (reply.status != 0)
            return fail(Step::DataRefused, reply.status);
        if (!reply.hasAccepted)
            return {};
        // A count beyond the packet cannot have been accepted from it.
        const int accepted = int(std::min<quint32>(reply.accepted, quint32(fwLastLength)));
        if (accepted > 0)
            fwNothingAccepted = 0;
        else if (++fwNothingAccepted >= kNothingAcceptedLimit)
            return fail(Step::NothingAccepted, 0);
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
        if (reply.status != 0)
            return fail(Step::FinishFailed, reply.status);
        Step end;
        end.kind = Step::Restart;
        barValue = 100;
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

FirmwareTransfer::Step FirmwareTransfer::fail(Step::Kind kind, quint8 status)
{
    Step failed;
    failed.kind = kind;
    failed.status = status;
    failed.offset = fwOffset;
    failed.address = fwHeader.baseAddress + quint32(fwOffset);
    release();
    return failed;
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

QString firmwareFailureText(const FirmwareTransfer::Step &step)
{
    switch (step.kind) {
    case FirmwareTransfer::Step::HeaderRefused:
        return QStringLiteral("固件升级失败，设备拒绝了固件头，状态 %1").arg(int(step.status));
    case FirmwareTransfer::Step::DataRefused:
        return QStringLiteral("固件升级失败，设备拒绝了偏移 %1 处的数据包，状态 %2")
                .arg(step.offset)
                .arg(int(step.status));
    case FirmwareTransfer::Step::NothingAccepted:
        return QStringLiteral("固件升级失败，设备连续 %1 次未接收数据，偏移 %2")
                .arg(FirmwareTransfer::kNothingAcceptedLimit)
                .arg(step.offset);
    case FirmwareTransfer::Step::FinishFailed:
        return QStringLiteral("固件升级失败，设备返回状态 %1").arg(int(step.status));
    case FirmwareTransfer::Step::Ignore:
    case FirmwareTransfer::Step::SendData:
    case FirmwareTransfer::Step::SendFinish:
    case FirmwareTransfer::Step::Restart:
        break;
    }
    return QString();
}
