#include "rules/configdialogue.h"

// One request on the wire at a time, written straight to the port while the
// link's send queue is held, each with its own reply time-out.

#include "common/logwriter.h"
#include "rules/chunkreceive.h"
#include "rules/configlink.h"

#include <QTimer>

ConfigDialogue::ConfigDialogue(ConfigLink *link, QObject *parent)
    : QObject(parent)
    , link(link)
{
    replyTimer = new QTimer(this);
    replyTimer->setSingleShot(true);
    connect(replyTimer, &QTimer::timeout, this, [this] { onReplyTimeout(); });
    quietTimer = new QTimer(this);
    quietTimer->setSingleShot(true);
    connect(quietTimer, &QTimer::timeout, this, [this] { onQuiet(); });
    drainBound = new QTimer(this);
    drainBound->setSingleShot(true);
    connect(drainBound, &QTimer::timeout, this, [this] { onDrainBound(); });
}

void ConfigDialogue::start(const QList<PlannedRequest> &plan, int station)
{
    setRunning(true);
    operationReplies.startOperation();
    readBuffer.clear();
    queue(plan, station);
    sendNext();
}

void ConfigDialogue::queue(const QList<PlannedRequest> &plan, int station)
{
    for (const PlannedRequest &r : plan)
        requests.append(
                PendingRequest{buildConfigRequest(quint8(station), quint8(r.command), r.payload),
                               r.command, r.timeoutMs, r.label});
}

void ConfigDialogue::setRunning(bool on)
{
    running = on;
    if (!on) {
        wire = PendingRequest();
        releaseLink();
    }
    emit busyChanged(on);
}

void ConfigDialogue::sendNext()
{
    if (requests.isEmpty()) {
        setRunning(false);
        return;
    }
    // A reply to a request that timed out answers nothing later.
    if (draining()) {
        emit logLine(waitForQuietLine(drainQuietMs));
        return;
    }
    const PendingRequest head = requests.takeFirst();
    if (link && !link->isPaused())
        link->pause();
    emit logLine(requestLogLine(head.frame));
    if (!link || !link->isOpen()) {
        abort(noLinkReason());
        return;
    }
    wire = head;
    shortSuccessPayload = -1;
    operationReplies.requestSent();
    // A request that never left would only show as a time-out a second later.
    if (!link->send(head.frame)) {
        abort(writeFailedReason(head.label));
        return;
    }
    replyTimer->start(head.timeoutMs);
}

AwaitedReply ConfigDialogue::awaited() const
{
    if (!onWire())
        return AwaitedReply{};
    return operationReplies.awaited(wire.command, wire.frame, readBuffer);
}

int ConfigDialogue::receiveChunk(const unsigned char *chunk, int len, const FrameSink &others)
{
    const int found = ::receiveChunk(chunk, len, awaited(), others,
                                     [this](const ChunkReply &heard) { takeChunkReply(heard); });
    if (quietAwaitsChunk) {
        quietAwaitsChunk = false;
        if (!quietTimer->isActive())
            endQuiet();
    }
    return found;
}

void ConfigDialogue::takeChunkReply(const ChunkReply &chunk)
{
    ChunkReply answer;
    if (chunk.ambiguous) {
        askAgainWhenQuiet();
    } else if (operationReplies.offer(chunk, &answer)) {
        takeAwaitedReply(answer.reply);
    } else if (!chunk.found) {
        if (chunk.shortPayload >= 0)
            shortSuccessPayload = chunk.shortPayload;
        if (chunk.unanswered > 0 && draining()) {
            emit logLine(lateRepliesDroppedLine(chunk.unanswered));
            quietTimer->start();
        }
    }
}

void ConfigDialogue::takeAwaitedReply(const ConfigFrame &reply)
{
    if (reply.status != ConfigStatus::Success) {
        abort(statusFailureReason(wire.label, reply.status));
        return;
    }
    takeReplyPayload(reply, values, readBuffer);
    const QString label = wire.label;
    wire = PendingRequest();
    replyTimer->stop();
    // The stored table has ended: the reads behind it are not sent.
    if (endsStoredTable(reply)) {
        requests.clear();
    } else {
        emit logLine(completedLine(label));
        writeLog("INFO", completedFileLine(label));
    }
    if (requests.isEmpty())
        emit lastReplyTaken(reply.command);
    sendNext();
}

void ConfigDialogue::onReplyTimeout()
{
    if (!running || !onWire())
        return;
    // No first chunk that starts as a table came: the one that did not answers.
    ChunkReply held;
    if (operationReplies.takeHeld(&held)) {
        takeAwaitedReply(held.reply);
        return;
    }
    const PendingRequest timedOut = wire;
    // Like a Modbus master, the line drains before the next request: a late
    // reply would otherwise answer it.
    startDrain(timedOut.timeoutMs);
    const ConfigReplyShape *shape = configReplyShape(timedOut.command);
    if (shortSuccessPayload >= 0 && shape)
        abort(shortReplyReason(timedOut.label, shortSuccessPayload, shape->payload));
    else
        abort(timeoutReason(timedOut.label));
}

// No verdict from a guess: the request goes once more after the line has
// been quiet for its time-out (bounded as a drain); a second ambiguous answer
// stops the operation.
void ConfigDialogue::askAgainWhenQuiet()
{
    if (!onWire())
        return;
    if (!operationReplies.askAgain()) {
        abort(contradictoryRepliesReason(wire.label));
        return;
    }
    replyTimer->stop();
    const PendingRequest again = wire;
    wire = PendingRequest();
    requests.prepend(again);
    emit logLine(askAgainLine(again.label, again.timeoutMs));
    startDrain(again.timeoutMs);
}

void ConfigDialogue::startDrain(int quietMs)
{
    drainQuietMs = quietMs;
    quietTimer->start(quietMs);
    drainBound->start(kDrainBoundFactor * quietMs);
}

void ConfigDialogue::onQuiet()
{
    // Bytes still arriving may be a late reply, which handed on after the
    // next request had left would answer it: the quiet time ends once that
    // chunk has come without a configuration frame. The drain's bound still
    // ends a line that keeps answering.
    if (link && link->gathering()) {
        quietAwaitsChunk = true;
        return;
    }
    endQuiet();
}

bool ConfigDialogue::draining() const
{
    return quietTimer->isActive() || quietAwaitsChunk;
}

void ConfigDialogue::endQuiet()
{
    drainBound->stop();
    if (requestHeldForQuiet())
        sendNext();
}

// The line still answers: the drain ends, and an operation that waits for it
// stops rather than wait for ever.
void ConfigDialogue::onDrainBound()
{
    if (!draining())
        return;
    quietTimer->stop();
    quietAwaitsChunk = false;
    if (requestHeldForQuiet())
        abort(lineKeepsAnsweringReason(kDrainBoundFactor * drainQuietMs));
}

void ConfigDialogue::abort(const QString &reason)
{
    requests.clear();
    replyTimer->stop();
    setRunning(false);
    emit logLine(abortLine(reason));
    writeLog("WARN", abortFileLine(reason));
}

void ConfigDialogue::stopOnLostLink()
{
    if (running)
        abort(linkLostReason());
}

void ConfigDialogue::releaseLink()
{
    if (link && link->isPaused())
        link->release();
}
