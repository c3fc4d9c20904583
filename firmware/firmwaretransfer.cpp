/*
 * Runs one boot-loader upload as a state machine keyed on fwAwaited, the sub-command whose reply
 * is awaited. awaitEnterBoot and begin start from release(). onReply turns each matching reply
 * into the next Step, and data replies go through onDataReply. That method moves the offset on by
 * the accepted count and either cuts the next packet with sendFrom or moves to the finish. queued
 * and written block replies while the awaited packet still sits in the link's queue, and onTimeout
 * and onChunkEnded decide when silence fails the step. Each failure goes through fail, and
 * takeData cuts packet bytes while extending the running CRC.
 */
#include "firmware/firmwaretransfer.h"

#include "common/crc32.h"

#include <algorithm>
#include <utility>

namespace {

constexpr quint32 kCrcStart = 0xFFFFFFFFu;
constexpr int kBarBeforeFinish = 99;

} // namespace

void FirmwareTransfer::awaitEnterBoot(const QByteArray &image)
{
    release();
    // The bar drops to 0 at once. The header and packet counts wait for begin(), which the caller
    // reaches through the LoadImage step of the enter-boot reply.
    barValue = 0;
    fwImage = image;
    fwAwaited = FirmwareEnterBoot;
}

void FirmwareTransfer::begin(QByteArray image, quint32 baseAddress)
{
    Q_ASSERT(!image.isEmpty());
    // `image` may be the one held since the enter-boot command: taken by
    // value, it outlives the release.
    release();
    barValue = 0;
    fwImage = std::move(image);
    const int size = fwImage.size();
    // Rounds up: with a chunk limit of 1024, a 2500-byte image gives 2 full packets plus 1 for the
    // 452 bytes left, 3 in all.
    fwPacketCount = size / kFirmwareMaxChunk + (size % kFirmwareMaxChunk != 0 ? 1 : 0);
    fwRemaining = size;

    // Reset first so the zero and reserved words carry their defaults and none of a previous
    // transfer's values.
    fwHeader = FirmwareHeader();
    fwHeader.baseAddress = baseAddress;
    fwHeader.imageSize = quint32(size);
    fwHeader.imageCrc = crc32Update(reinterpret_cast<const unsigned char *>(fwImage.constData()),
                                    size, kCrcStart);
    fwAwaited = FirmwareImageHeader;
}

void FirmwareTransfer::release()
{
    fwImage = QByteArray();
    fwRemaining = 0;
    fwOffset = 0;
    fwLastLength = 0;
    fwNothingAccepted = 0;
    // With -1, onReply matches no reply, because negative subs are turned away before the
    // comparison, and running() reports false.
    fwAwaited = -1;
    fwPending.clear();
    fwAwaitingChunk = false;
}

FirmwareTransfer::Step FirmwareTransfer::onReply(const FirmwareReply &reply)
{
    // A reply of another step, or one that came before the awaited packet
    // left, answers something else (an earlier packet, a repeat).
    if (reply.sub < 0 || reply.sub != fwAwaited || !fwPending.isEmpty())
        return {};
    // The awaited reply has come: no time-out waits for its chunk any more.
    fwAwaitingChunk = false;

    switch (reply.sub) {
    case FirmwareEnterBoot: {
        // The enter-boot reply's status is not read.
        fwAwaited = -1;
        Step load;
        load.kind = Step::LoadImage;
        return load;
    }

    case FirmwareImageHeader:
        if (!reply.hasStatus)
            return fail(Step::ShortReply, 0);
        if (reply.status != 0)
            return fail(Step::HeaderRefused, reply.status);
        // The running CRC restarts just before the first data packet is cut, so it covers only
        // bytes that takeData hands out in this transfer.
        fwRunningCrc = kCrcStart;
        return sendFrom(0);

    case FirmwareData:
        return onDataReply(reply);

    case FirmwareFinish: {
        // Without a status byte nothing was refused: the whole image was
        // accepted before the finish went.
        if (reply.hasStatus && reply.status != 0)
            return fail(Step::FinishFailed, reply.status);
        Step end;
        end.kind = Step::Restart;
        // Set before release(), which leaves the bar alone, so the caller can still show 100.
        barValue = 100;
        release();
        return end;
    }

    default:
        return {};
    }
}

FirmwareTransfer::Step FirmwareTransfer::onDataReply(const FirmwareReply &reply)
{
    if (!reply.hasStatus)
        return fail(Step::ShortReply, 0);
    if (reply.status != 0)
        return fail(Step::DataRefused, reply.status);
    if (!reply.hasAccepted)
        return fail(Step::ShortReply, 0);
    // A count beyond the packet cannot have been accepted from it.
    const int accepted = int(std::min<quint32>(reply.accepted, quint32(fwLastLength)));
    if (accepted > 0)
        fwNothingAccepted = 0;
    else if (++fwNothingAccepted >= kNothingAcceptedLimit)
        return fail(Step::NothingAccepted, 0);
    const int acceptedEnd = fwOffset + accepted;
    fwRemaining = fwImage.size() - acceptedEnd;
    // Widened to qint64 so acceptedEnd * 100 cannot overflow on large images. Example: a 1000-byte
    // image, packet at 900, 100 accepted gives 1000 * 100 / 1000 = 100, held at 99 until the
    // finish reply.
    barValue = std::min(int(qint64(acceptedEnd) * 100 / fwImage.size()), kBarBeforeFinish);
    if (fwRemaining > 0)
        return sendFrom(acceptedEnd);
    fwOffset = fwImage.size();
    fwLastLength = 0;
    fwAwaited = FirmwareFinish;
    Step finish;
    finish.kind = Step::SendFinish;
    return finish;
}

void FirmwareTransfer::queued(const QByteArray &packet)
{
    // A new packet ends any wait for a chunk. fwPending is set only while a step is awaited, so a
    // packet queued after the end is not tracked.
    fwAwaitingChunk = false;
    if (fwAwaited >= 0)
        fwPending = packet;
}

bool FirmwareTransfer::written(const QByteArray &frame)
{
    // Frames are matched by content. Any other frame, or a write with nothing pending, leaves the
    // timer as it is.
    if (fwPending.isEmpty() || frame != fwPending)
        return false;
    fwPending.clear();
    fwAwaitingChunk = false;
    return true;
}

int FirmwareTransfer::replyTimeoutMs() const
{
    switch (fwAwaited) {
    case FirmwareEnterBoot:
        return fwTimeouts.enterBootMs;
    case FirmwareImageHeader:
        return fwTimeouts.headerMs;
    case FirmwareData:
        return fwTimeouts.dataMs;
    case FirmwareFinish:
        return fwTimeouts.finishMs;
    default:
        return 0;
    }
}

FirmwareTransfer::Step FirmwareTransfer::onTimeout(qint64 sinceSentMs, qint64 chunkAgeMs)
{
    if (fwAwaited < 0)
        return {};
    // A second time-out while a chunk was already waited for means the line kept receiving without
    // ever handing the reply on.
    if (fwAwaitingChunk)
        return fail(Step::NeverQuiet, 0);
    // Only a chunk that began after the packet left and before its time-out
    // ran out can hold the reply.
    const qint64 chunkBeganAfterSend = sinceSentMs - chunkAgeMs;
    // Example: in the data step (5000 ms), a time-out 5200 ms after the send with a chunk begun
    // 300 ms ago means the chunk began 4900 ms after the send, inside the time-out, so it is
    // waited for. A chunkAgeMs of -1 (no chunk) fails.
    if (chunkAgeMs >= 0 && chunkBeganAfterSend >= 0 && chunkBeganAfterSend <= replyTimeoutMs()) {
        fwAwaitingChunk = true;
        Step wait;
        wait.kind = Step::AwaitChunk;
        return wait;
    }
    return fail(Step::Unanswered, 0);
}

FirmwareTransfer::Step FirmwareTransfer::onChunkEnded()
{
    // Had the chunk held the reply, the next step (or the end) would have
    // cleared the wait.
    if (!fwAwaitingChunk || fwAwaited < 0)
        return {};
    return fail(Step::Unanswered, 0);
}

FirmwareTransfer::Step FirmwareTransfer::sendFrom(int offset)
{
    // Only the last packet is shorter: a 2500-byte image at offset 2048 with a 1024 limit gives
    // 452.
    const int length = std::min(fwImage.size() - offset, kFirmwareMaxChunk);
    fwOffset = offset;
    fwLastLength = length;
    // Here this counts bytes not yet sent. onDataReply overwrites it with bytes not yet accepted
    // once the reply comes.
    fwRemaining = fwImage.size() - offset - length;
    fwAwaited = FirmwareData;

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
    // Captured before release() resets fwAwaited to -1 and fwOffset to 0, so the step still names
    // where the transfer failed.
    failed.sub = fwAwaited;
    failed.offset = fwOffset;
    failed.address = fwHeader.baseAddress + quint32(fwOffset);
    release();
    return failed;
}

QByteArray FirmwareTransfer::takeData(int offset, int length)
{
    // Written as offset > size - length so that offset + length cannot overflow. Example: a
    // 100-byte image, offset 90, length 20 gives 90 > 80, so the result is empty.
    if (offset < 0 || length <= 0 || offset > fwImage.size() - length)
        return QByteArray();
    QByteArray data = fwImage.mid(offset, length);
    fwRunningCrc = crc32Update(reinterpret_cast<const unsigned char *>(data.constData()),
                               data.size(), fwRunningCrc);
    return data;
}

// NeverQuiet reuses the Unanswered text for the same sub-command and adds a suffix. The kinds that
// are not failures fall through to an empty string.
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
    case FirmwareTransfer::Step::ShortReply:
        switch (step.sub) {
        case FirmwareImageHeader:
            return QStringLiteral("固件升级失败，设备对固件头的应答过短");
        case FirmwareData:
            return QStringLiteral("固件升级失败，设备对偏移 %1 处数据包的应答过短")
                    .arg(step.offset);
        default:
            return QStringLiteral("固件升级失败，设备对升级结束命令的应答过短");
        }
    case FirmwareTransfer::Step::NeverQuiet: {
        FirmwareTransfer::Step unanswered = step;
        unanswered.kind = FirmwareTransfer::Step::Unanswered;
        return firmwareFailureText(unanswered) + QStringLiteral("，线路一直未静默");
    }
    case FirmwareTransfer::Step::Unanswered:
        switch (step.sub) {
        case FirmwareEnterBoot:
            return QStringLiteral("固件升级失败，设备无应答（进入Boot命令）");
        case FirmwareImageHeader:
            return QStringLiteral("固件升级失败，设备无应答（固件头）");
        case FirmwareData:
            return QStringLiteral("固件升级失败，设备无应答（偏移 %1）").arg(step.offset);
        default:
            return QStringLiteral("固件升级失败，设备无应答（升级结束命令）");
        }
    case FirmwareTransfer::Step::Ignore:
    case FirmwareTransfer::Step::LoadImage:
    case FirmwareTransfer::Step::SendData:
    case FirmwareTransfer::Step::SendFinish:
    case FirmwareTransfer::Step::Restart:
    case FirmwareTransfer::Step::AwaitChunk:
        break;
    }
    return QString();
}
