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
    busy = true;
    setBusy(true);
    enqueuePlan(plan);
}

void CfgTab::sendNext()
{
    if (requests.isEmpty()) {
        busy = false;
        pendingCmd = 0;
        releaseSerial();
        setBusy(false);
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
    if (serial && serial->isOpen()) {
        serial->send(head.frame.constData(), head.frame.size());
        replyTimer->start(head.timeoutMs);
    } else {
        abortOperation(noLinkReason());
    }
}

void CfgTab::handleConfigReply(const unsigned char *data, int length)
{
    if (!data)
        return;
    int pos = 0;
    while (pos < length) {
        // What the request on the wire asked for bounds its reply.
        const int requested = pendingCmd == 0 || requests.isEmpty()
                ? -1
                : requestedChunkLength(requests.first().frame);
        const int run = findConfigReply(data + pos, length - pos, requested);
        if (run == 0) {
            ++pos;
            continue;
        }
        const ConfigFrame reply = parseConfigReply(data + pos, run, requested);
        pos += run;
        // With nothing on the wire no reply is taken, not even one for command 0.
        if (pendingCmd == 0 || reply.command != pendingCmd)
            continue;
        if (reply.status != ConfigStatus::Success) {
            const QString label =
                    requests.isEmpty() ? QString::number(reply.command) : requests.first().label;
            abortOperation(statusFailureReason(label, reply.status));
            return;
        }
        ConverterValues values{devProtocol, devRuleCount, devBank, devCfgId};
        const bool tableEnded = takeReplyPayload(reply, values, readBuffer);
        devProtocol = values.protocol;
        devRuleCount = values.ruleCount;
        devBank = values.bank;
        devCfgId = values.cfgId;
        if (tableEnded)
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
}

void CfgTab::onTimeout()
{
    if (!busy)
        return;
    abortOperation(timeoutReason(requests.isEmpty() ? QString() : requests.first().label));
}

void CfgTab::abortOperation(const QString &reason)
{
    requests.clear();
    replyTimer->stop();
    busy = false;
    pendingCmd = 0;
    releaseSerial();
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
