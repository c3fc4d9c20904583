#pragma once

// The configuration channel (function 0x45) as one dialogue with the
// converter: the requests of the running operation, one on the wire at a
// time with its reply time-out, the reply memory of the operation, the drain
// of the line after a time-out or an ambiguous reply, and the converter's
// values as its replies report them. It reaches the link through ConfigLink
// and shows itself through its signals; any failure ends the whole operation.

#include "link/framefinder.h"
#include "rules/configchannel.h"
#include "rules/configtypes.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class ConfigLink;
class QTimer;

class ConfigDialogue : public QObject
{
    Q_OBJECT

public:
    // `link` may be null (no link: an operation stops at its first request).
    explicit ConfigDialogue(ConfigLink *link, QObject *parent = nullptr);

    bool busy() const { return running; }
    // An operation starts with `plan` at `station` and its first request
    // leaves (or waits for a draining line). The table read so far is dropped.
    void start(const QList<PlannedRequest> &plan, int station);
    // More requests behind the queued ones (an end step's next stage).
    void queue(const QList<PlannedRequest> &plan, int station);
    // Ends the operation with `reason` in the log, the link handed back.
    void abort(const QString &reason);
    // The port failed while open: a running operation stops now.
    void stopOnLostLink();

    // One received chunk (receiveChunk with the reply awaited): the reply is
    // taken, every other frame goes to `others`. Returns the frames found.
    int receiveChunk(const unsigned char *chunk, int len, const FrameSink &others);
    // The reply the request on the wire awaits; empty when none is.
    AwaitedReply awaited() const;

    const ConverterValues &converter() const { return values; }
    const QByteArray &tableRead() const { return readBuffer; }

signals:
    // An operation starts or ends (then nothing is on the wire and the
    // link's queue is handed back).
    void busyChanged(bool running);
    // A line for the page log.
    void logLine(const QString &line);
    // The operation's last queued request was answered by `command`'s
    // reply; a handler may queue more, which then go on.
    void lastReplyTaken(int command);

private:
    friend struct ConfigDialogueProbe;

    void setRunning(bool on);
    void sendNext();
    // What a received chunk held for the request on the wire.
    void takeChunkReply(const ChunkReply &chunk);
    // A reply to the request on the wire: aborts on a bad status, else takes
    // its payload and sends the next request.
    void takeAwaitedReply(const ConfigFrame &reply);
    void onReplyTimeout();
    // After a time-out: the line drains for `quietMs` of quiet, and at most
    // kDrainBoundFactor times as long in all.
    void startDrain(int quietMs);
    // An ambiguous reply: asked again once the line is quiet, or the end.
    void askAgainWhenQuiet();
    void onQuiet();
    void endQuiet();
    // After a time-out or an ambiguous reply, until the line is quiet.
    bool draining() const;
    void onDrainBound();
    void releaseLink();
    bool onWire() const { return wire.command != 0; }
    // A request due while the line drains waits, with nothing on the wire.
    bool requestHeldForQuiet() const { return running && !onWire() && !requests.isEmpty(); }

    ConfigLink *link = nullptr;
    bool running = false;
    // The request on the wire (command 0: none), and the requests behind it.
    PendingRequest wire;
    QList<PendingRequest> requests;
    // The request on the wire was answered by a success too short for its
    // values: its payload length; -1 none.
    int shortSuccessPayload = -1;
    OperationReplies operationReplies;
    QByteArray readBuffer;
    ConverterValues values;
    QTimer *replyTimer = nullptr;
    // The quiet time of the drain under way: the drained request's time-out.
    int drainQuietMs = 0;
    // Runs while the line has not been quiet for drainQuietMs; restarts on
    // every late reply.
    QTimer *quietTimer = nullptr;
    // The quiet time ran out while the link gathered a chunk: it ends when
    // that chunk has come without a configuration frame.
    bool quietAwaitsChunk = false;
    // Ends a drain of a line that never falls quiet: the held operation stops.
    QTimer *drainBound = nullptr;
};
