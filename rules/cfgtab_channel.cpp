#include "rules/cfgtab.h"

// Configuration channel: one request on the wire at a time, written straight
// to the port while the serial link's send queue is held paused, each with its
// own reply time-out. Any failure ends the whole operation.

#include "link/serial.h"
#include "common/logwriter.h"
#include "rules/configchannel.h"

#include <QThread>
#include <QTimer>

QByteArray CfgTab::buildFrame(quint8 station, quint8 command, const QByteArray &payload) const
{
    return buildConfigRequest(station, command, payload);
}

void CfgTab::enqueueRequest(quint8 station, int command, const QByteArray &payload, int timeoutMs,
                            const QString &label)
{
    requests.append(PendingRequest{buildFrame(station, quint8(command), payload), command,
                                   timeoutMs, label});
}

void CfgTab::enqueuePlan(const QList<PlannedRequest> &plan)
{
    for (const PlannedRequest &r : plan)
        enqueueRequest(quint8(stationId), r.command, r.payload, r.timeoutMs, r.label);
}

void CfgTab::startOperation(const QList<PlannedRequest> &plan)
{
    setBusy(true);
    operationReplies.startOperation();
    enqueuePlan(plan);
}

void CfgTab::sendNext()
{
    if (requests.isEmpty()) {
        setBusy(false);
        return;
    }
    // A reply to a request that timed out answers nothing later.
    if (quietTimer->isActive()) {
        pendingCmd = 0;
        appendLog(waitForQuietLine(quietTimer->interval()));
        return;
    }
    const PendingRequest head = requests.first();
    pendingCmd = head.command;
    if (serial && !serialPaused) {
        serial->setPaused(true);
        // Lets a frame the link is still writing leave before ours.
        QThread::msleep(30);
        serialPaused = true;
    }
    appendLog(requestLogLine(head.frame));
    if (!serial || !serial->isOpen()) {
        abortOperation(noLinkReason());
        return;
    }
    shortSuccessPayload = -1;
    operationReplies.requestSent();
    // A request that never left would only show as a time-out a second later.
    if (serial->send(head.frame.constData(), head.frame.size()) < 0) {
        abortOperation(writeFailedReason(head.label));
        return;
    }
    replyTimer->start(head.timeoutMs);
}

AwaitedReply CfgTab::awaited() const
{
    if (pendingCmd == 0 || requests.isEmpty())
        return AwaitedReply{};
    return operationReplies.awaited(pendingCmd, requests.first().frame, readBuffer);
}

int CfgTab::receiveChunk(const unsigned char *chunk, int len, const FrameSink &others)
{
    return ::receiveChunk(chunk, len, awaited(), others,
                          [this](const ChunkReply &heard) { takeChunkReply(heard); });
}

void CfgTab::takeChunkReply(const ChunkReply &chunk)
{
    ChunkReply answer;
    if (chunk.ambiguous) {
        askAgainWhenQuiet();
    } else if (operationReplies.offer(chunk, &answer)) {
        takeAwaitedReply(answer.reply);
    } else if (!chunk.found) {
        if (chunk.shortPayload >= 0)
            shortSuccessPayload = chunk.shortPayload;
        if (chunk.unanswered > 0 && quietTimer->isActive()) {
            appendLog(lateRepliesDroppedLine(chunk.unanswered));
            quietTimer->start();
        }
    }
}

void CfgTab::takeAwaitedReply(const ConfigFrame &reply)
{
    if (reply.status != ConfigStatus::Success) {
        abortOperation(statusFailureReason(requests.first().label, reply.status));
        return;
    }
    ConverterValues values{devProtocol, devRuleCount, devBank, devCfgId};
    takeReplyPayload(reply, values, readBuffer);
    devProtocol = values.protocol;
    devRuleCount = values.ruleCount;
    devBank = values.bank;
    devCfgId = values.cfgId;
    if (endsStoredTable(reply))
        requests.clear();
    if (!requests.isEmpty()) {
        const QString label = requests.takeFirst().label;
        appendLog(completedLine(label));
        writeLog("INFO", completedFileLine(label));
    }
    replyTimer->stop();
    if (requests.isEmpty())
        runEndStep(reply.command);
    sendNext();
}

void CfgTab::onTimeout()
{
    if (!busy)
        return;
    // No first chunk that starts as a table came: the one that did not answers.
    ChunkReply held;
    if (operationReplies.takeHeld(&held)) {
        takeAwaitedReply(held.reply);
        return;
    }
    const QString label = requests.isEmpty() ? QString() : requests.first().label;
    // Like a Modbus master, the line drains before the next request: a late
    // reply would otherwise answer it.
    startDrain(replyTimer->interval());
    const ConfigReplyShape *shape = configReplyShape(pendingCmd);
    if (shortSuccessPayload >= 0 && shape)
        abortOperation(shortReplyReason(label, shortSuccessPayload, shape->payload));
    else
        abortOperation(timeoutReason(label));
}

// No verdict from a guess: the request goes once more after the line has
// been quiet for its time-out (bounded as a drain); a second ambiguous answer
// stops the operation.
void CfgTab::askAgainWhenQuiet()
{
    if (requests.isEmpty())
        return;
    const PendingRequest &head = requests.first();
    if (!operationReplies.askAgain()) {
        abortOperation(contradictoryRepliesReason(head.label));
        return;
    }
    replyTimer->stop();
    pendingCmd = 0;
    appendLog(askAgainLine(head.label, head.timeoutMs));
    startDrain(head.timeoutMs);
}

void CfgTab::startDrain(int quietMs)
{
    quietTimer->start(quietMs);
    drainBound->start(kDrainBoundFactor * quietMs);
}

void CfgTab::onQuiet()
{
    drainBound->stop();
    if (requestHeldForQuiet())
        sendNext();
}

// The line still answers: the drain ends, and an operation that waits for it
// stops rather than wait for ever.
void CfgTab::onDrainBound()
{
    if (!quietTimer->isActive())
        return;
    quietTimer->stop();
    if (requestHeldForQuiet())
        abortOperation(lineKeepsAnsweringReason(drainBound->interval()));
}

void CfgTab::abortOperation(const QString &reason)
{
    requests.clear();
    replyTimer->stop();
    setBusy(false);
    appendLog(abortLine(reason));
    writeLog("WARN", abortFileLine(reason));
}

void CfgTab::releaseSerial()
{
    if (serialPaused && serial)
        serial->setPaused(false);
    serialPaused = false;
}
