#pragma once

// The window-free half of the configuration channel: request frames, the
// search for replies in received bytes, what a good reply carries, the fixed
// texts and time-outs, and which requests each device operation sends. The
// rules page sequences these (one request on the wire at a time).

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

// The reply time-out of a command; 1000 ms for a number no request uses.
int configTimeoutMs(int command);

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

// Length of the reply that starts at `data` (`len` bytes available); 0 when
// none fits. `requested` is what the ReadChunk on the wire asks for (-1 when
// none is): its reply is at most 4 + requested + 2 bytes, fewer at the end of
// the stored table.
//  - Bytes that are CRC-valid as a whole (at least kConfigReplyMinLen) are one
//    reply: a run inside them is valid only by chance.
//  - Else a ReadChunk reply is the longest CRC-valid run that fits its request.
//  - Else the shortest CRC-valid run of at least kConfigReplyMinLen bytes,
//    extended over the 0x00 bytes that directly follow it (a CRC whose high
//    byte is 0x00 is valid one byte early).
int findConfigReply(const unsigned char *data, int len, int requested = -1);

// The reply the page waits for: the command of the request on the wire and,
// for a table read, what the request asks for and what the table's own header
// says is still to come.
struct AwaitedReply
{
    int command = 0; // 0: nothing on the wire
    int requested = -1; // ReadChunk: the length asked for
    bool firstChunk = false; // ReadChunk: nothing of the table read yet
    int tableLeft = -1; // ReadChunk: table bytes still to come; -1 unknown
};

// What the page waits for with `command` on the wire (its request `frame`) and
// `readSoFar` table bytes already taken. The table length comes from the
// header's rule count once it has been read, and counts only while what was
// read fits it (a converter that answers from its whole bank does not).
AwaitedReply awaitedReply(int command, const QByteArray &frame, const QByteArray &readSoFar);

// Length of the awaited reply when one starts at `data` (`len` bytes
// available), else 0. Its length is decided by what the request expects, never
// by the shortest CRC-valid run, so a run that is valid inside a reply by
// chance, a 0x00 the line adds behind it, or half a reply cut by a receive gap
// is never taken for it:
//  - ReadChunk: the bytes still expected (min(requested, table left)), else
//    the full request; for the first chunk also a table shorter than the
//    request by its own header, or an empty reply; an error status carries no
//    payload.
//  - Other commands: their payload length (ReadInfo 9, End and ClearRules 2,
//    the rest none), else the shortest valid run as findConfigReply finds it.
int awaitedReplyLength(const unsigned char *data, int len, const AwaitedReply &awaited);

// Where the first awaited reply stands in `data`; length 0 when none does.
FrameSpan findAwaitedReply(const unsigned char *data, int len, const AwaitedReply &awaited);

// The fields of a reply run of at least kConfigReplyMinLen bytes (CRC
// included). A ReadChunk payload keeps at most `requested` bytes (when not
// -1): a 0x00 the line adds behind a reply is no table byte.
ConfigFrame parseConfigReply(const unsigned char *run, int len, int requested = -1);

// The status byte as the abort message shows it.
QString configStatusText(int status);

// Abort reasons.
QString statusFailureReason(const QString &label, int status);
QString timeoutReason(const QString &label);
QString noLinkReason();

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
// its bytes into `readBuffer`. A payload shorter than that is a success that
// changes no value.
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

// Read: ReadInfo first; its end step queues refreshReadPlan.
QList<PlannedRequest> readInfoPlan();
// The chunks of a stored table of 40 + 32 * ruleCount bytes.
QList<PlannedRequest> refreshReadPlan(int ruleCount);
int storedTableSize(int ruleCount);
// Begin, the Data packets, End.
QList<PlannedRequest> downloadPlan(const QByteArray &image, quint32 wholeImageCrc);
// 73 chunks of 112 bytes from offset 0, no ReadInfo first.
QList<PlannedRequest> verifyPlan();
QList<PlannedRequest> clearRulesPlan();
QList<PlannedRequest> reloadPlan();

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
// The two lines of a verify: sizes and CRCs, then the verdict.
QStringList verifyResultLines(const QByteArray &readBack, quint32 readBackCrc,
                              const QByteArray &localImage, quint32 localCrc);
QString completedLine(const QString &label);
QString completedFileLine(const QString &label); // log file, INFO
QString abortLine(const QString &reason);
QString abortFileLine(const QString &reason); // log file, WARN
