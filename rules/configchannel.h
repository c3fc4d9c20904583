#pragma once

// The window-free half of the configuration channel: request frames, what
// the page awaits (the search for it is rules/configreceive.h), what a good
// reply carries, the fixed texts and time-outs, and which requests each
// device operation sends. ConfigDialogue sequences these (one request on the
// wire at a time).

#include "link/framefinder.h"
#include "rules/configtypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// ---- Requests -------------------------------------------------------------

// [station][0x45][command][payload][CRC-16 low byte, high byte].
QByteArray buildConfigRequest(quint8 station, quint8 command, const QByteArray &payload);

// Begin: image size (u16) and the CRC-32 of the whole image (u32).
QByteArray beginPayload(quint16 imageSize, quint32 imageCrc);
// Data: offset (u16), length (u8), then the bytes (at most kConfigChunkMax).
QByteArray dataPayload(quint16 offset, const QByteArray &bytes);
// ReadChunk: offset (u16), length (u8).
QByteArray readChunkPayload(quint16 offset, quint8 length);

// The reply time-outs the page runs, one per command. The shipped values;
// tests shorten or lengthen them through CfgTab::setReplyTimeouts.
struct ConfigTimeouts
{
    int readInfoMs = 800;
    int beginMs = 1000;
    int dataMs = 1200;
    int endMs = 3000; // the converter writes its flash first
    int readChunkMs = 1000;
    int clearRulesMs = 3000; // as End
    int reloadMs = 800;

    // Every value times `factor`.
    ConfigTimeouts scaled(int factor) const;
};

// What each command's reply is: the payload a success carries, the reply
// time-out and the page log's label. The one table the reply search, the
// payload taking and the operations read; a command not in it has no reply.
struct ConfigReplyShape
{
    int command = 0;
    int payload = 0; // kPayloadByRequest: a table read, as many as asked
    int ConfigTimeouts::*timeout = nullptr;
    // UTF-8. Data's and ReadChunk's take their position: the end and the
    // size or total; a verify's ReadChunk has its own, with the offset.
    const char *label = nullptr;
    const char *verifyLabel = nullptr;
};
constexpr int kPayloadByRequest = -1;
// Null for a command no request uses.
const ConfigReplyShape *configReplyShape(int command);

// The reply time-out of a command; 1000 ms for a number no request uses.
int configTimeoutMs(int command, const ConfigTimeouts &timeouts = ConfigTimeouts());

// Labels of the page log. Data and ReadChunk carry their position.
QString readInfoLabel();
QString beginLabel();
QString dataLabel(int end, int imageSize);
QString endLabel();
QString refreshChunkLabel(int end, int total);
QString verifyChunkLabel(int offset);
QString clearRulesLabel();
QString reloadLabel();

// "→ " and the first twelve bytes (each as two upper-case digits and a blank),
// "..." when the frame is longer, and the length: "→ 01 45 01 A1 D0 （5 字节）".
QString requestLogLine(const QByteArray &frame);

// ---- Replies --------------------------------------------------------------

// The payload length that the ReadChunk request `frame` asks for; -1 for a
// request of another command.
int requestedChunkLength(const QByteArray &frame);

// The reply the page waits for: the command of the request on the wire and,
// for a table read, what the request asks for and what the table's own header
// says is still to come.
struct AwaitedReply
{
    int command = 0; // 0: nothing on the wire
    int requested = -1; // ReadChunk: the length asked for
    bool firstChunk = false; // ReadChunk: nothing of the table read yet
    int tableLeft = -1; // ReadChunk: table bytes still to come; -1 unknown
    // The bytes of the reply that answered the operation's previous request;
    // beside another reply of the awaited shape the same bytes are a repeat.
    QByteArray previous;
};

// What the page waits for with `command` on the wire (its request `frame`) and
// `readSoFar` table bytes already taken. The table length comes from the
// header's rule count once it has been read, and counts only while what was
// read fits it (a converter that answers from its whole bank does not).
AwaitedReply awaitedReply(int command, const QByteArray &frame, const QByteArray &readSoFar);

// The one rule for that: a success of a fixed-length command whose payload is
// shorter than the command table gives is not the reply, and carries no value.
bool tooShortForValues(int command, int status, int payload);

// What one received chunk held for the page.
struct ChunkReply
{
    bool found = false;
    ConfigFrame reply; // found: the awaited reply as the page takes it
    QByteArray bytes; // found: the reply's frame as received
    bool provisional = false; // found: a table's first chunk that does not start as one
    int shortPayload = -1; // not found: of the first frame found short
    int unanswered = 0; // not found: the configuration frames the chunk held
    bool ambiguous = false; // not found: two different replies answered alike
};

// What the page keeps of the replies of one operation: a table's first chunk
// that does not start as one, held until the request's time-out in case the
// real one follows, and the reply that answered the previous request, which
// again beside another reply is a repeat.
class OperationReplies
{
public:
    // An operation starts: nothing of an earlier one is compared.
    void startOperation();
    // A request leaves: nothing is held for it yet.
    void requestSent() { held = false; }
    // What the request `frame` with `command` awaits, `readSoFar` table bytes
    // read.
    AwaitedReply awaited(int command, const QByteArray &frame, const QByteArray &readSoFar) const;
    // What a chunk held: true with the reply that answers now in `answer`; a
    // provisional one is held instead.
    bool offer(const ChunkReply &chunk, ChunkReply *answer);
    // The request's time-out: true with the held reply, which answers now.
    bool takeHeld(ChunkReply *answer);
    bool holding() const { return held; }
    // A chunk was ambiguous: true when the request is to be asked again,
    // false when it was asked again already and the operation stops.
    bool askAgain();

private:
    bool held = false;
    bool askedAgain = false;
    ChunkReply heldReply;
    QByteArray previous;
};

// The fields of a reply run of at least kConfigReplyMinLen bytes (CRC
// included). A ReadChunk payload keeps at most `requested` bytes (when not
// -1): a 0x00 the line adds behind a lone reply, or more than was asked, is no
// table byte.
ConfigFrame parseConfigReply(const unsigned char *run, int len, int requested = -1);

// The status byte as the abort message shows it.
QString configStatusText(int status);

// Abort reasons.
QString statusFailureReason(const QString &label, int status);
QString timeoutReason(const QString &label);
// The time-out of a request whose reply came too short for its values.
QString shortReplyReason(const QString &label, int payload, int expected);
QString noLinkReason();
// The port failed while the operation ran.
QString linkLostReason();
// A request that could not be written to the port.
QString writeFailedReason(const QString &label);
// The line kept answering for the whole bound of a drain.
QString lineKeepsAnsweringReason(int boundMs);
// The request asked again after an ambiguous reply was answered ambiguously
// again.
QString contradictoryRepliesReason(const QString &label);

// The converter's values as the last reply that carried them reported them.
struct ConverterValues
{
    quint16 protocol = 0;
    int ruleCount = -1; // -1: none read yet
    int bank = -1;
    quint32 cfgId = 0;
};

// Takes what a good reply carries: ReadInfo (at least 9 bytes) all four
// values, End and ClearRules (at least 2 bytes) bank and rule count, ReadChunk
// its bytes into `readBuffer`. A shorter payload changes no value (the search
// never hands one over).
void takeReplyPayload(const ConfigFrame &reply, ConverterValues &values, QByteArray &readBuffer);

// A ReadChunk reply shorter than kConfigChunkMax: the stored table has ended.
bool endsStoredTable(const ConfigFrame &reply);

// ---- Operations -----------------------------------------------------------

// One request of an operation before its frame is built (the station is the
// page's at the time of queuing).
struct PlannedRequest
{
    int command = 0;
    QByteArray payload;
    int timeoutMs = 0;
    QString label;
};

// A verify reads this many chunks of kConfigChunkMax bytes (offsets 0..8064).
constexpr int kVerifyChunks = 73;

// Each request carries its command's time-out of `timeouts`.
// Read: ReadInfo first; its end step queues refreshReadPlan.
QList<PlannedRequest> readInfoPlan(const ConfigTimeouts &timeouts = ConfigTimeouts());
// The chunks of a stored table of 40 + 32 * ruleCount bytes.
QList<PlannedRequest> refreshReadPlan(int ruleCount,
                                      const ConfigTimeouts &timeouts = ConfigTimeouts());
int storedTableSize(int ruleCount);
// Begin, the Data packets, End.
QList<PlannedRequest> downloadPlan(const QByteArray &image, quint32 wholeImageCrc,
                                   const ConfigTimeouts &timeouts = ConfigTimeouts());
// 73 chunks of 112 bytes from offset 0, no ReadInfo first.
QList<PlannedRequest> verifyPlan(const ConfigTimeouts &timeouts = ConfigTimeouts());
QList<PlannedRequest> clearRulesPlan(const ConfigTimeouts &timeouts = ConfigTimeouts());
QList<PlannedRequest> reloadPlan(const ConfigTimeouts &timeouts = ConfigTimeouts());

// ---- Lines of the operations ----------------------------------------------

QString busyLine();
QString bankText(int bank); // "A" for bank 0, "B" for any other value
// "设备：协议 v%1.%2，规则 %3 条，Bank %4，cfgId=%5"
QString deviceInfoLine(const ConverterValues &values);
QString refreshStartLine(int total);
// After End and ClearRules.
QString appliedLine(const ConverterValues &values);
QString downloadCheckFailedLine(const QString &error);
QString verifyCheckFailedLine(const QString &error);
QString downloadStartLine(int imageSize, int ruleCount, quint32 wholeImageCrc);
QString downloadFileLine(int ruleCount, int imageSize); // log file, INFO
QString emptyReadLine();
// The two lines of a verify: sizes and CRCs, then the verdict of `compared`
// (the table the read-back holds, heldRuleTable) against the local image.
// With `readBytes` more than the compared bytes, the first line says so.
QStringList verifyResultLines(const QByteArray &compared, quint32 comparedCrc,
                              const QByteArray &localImage, quint32 localCrc, int readBytes = -1);
// After a time-out the line drains: replies that come meanwhile are dropped,
// and a request waits until it has been quiet for `quietMs`, at most
// kDrainBoundFactor times that in all.
constexpr int kDrainBoundFactor = 3;
QString lateRepliesDroppedLine(int frames);
QString waitForQuietLine(int quietMs);
// A reply gave no verdict: the request goes again once the line is quiet.
QString askAgainLine(const QString &label, int quietMs);
QString completedLine(const QString &label);
QString completedFileLine(const QString &label); // log file, INFO
QString abortLine(const QString &reason);
QString abortFileLine(const QString &reason); // log file, WARN
