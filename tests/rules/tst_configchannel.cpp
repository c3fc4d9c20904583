// The configuration channel without a window: request bytes on the wire, the
// reply search, what good replies carry, the fixed texts, and the requests of
// every device operation. CRCs in the rows were computed independently.

#include "rules/chunkreceive.h"
#include "rules/configchannel.h"
#include "rules/ruleimage.h"
#include "../support/testbytes.h"

#include <QTest>

namespace {

const unsigned char *bytes(const QByteArray &b)
{
    // A view of b's bytes, valid only while b lives unchanged.
    return reinterpret_cast<const unsigned char *>(b.constData());
}

// The reply the page chooses in `chunk`: the walk, then the choice.
FrameSpan chosenReply(const QByteArray &chunk, const AwaitedReply &awaited)
{
    // The walk lists candidate replies for what is awaited, and the choice picks one of them. Only
    // the chosen span is kept; its length is 0 when there is none.
    return chooseAwaitedReply(bytes(chunk), walkAwaitedReplies(bytes(chunk), chunk.size(), awaited),
                              awaited)
            .reply;
}

QByteArray imageOf(int size)
{
    // Byte i is i*7+3, cut to a char, so every offset holds a known value and two images of one
    // size are equal.
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char(i * 7 + 3);
    return image;
}

// The ReadInfo reply of a converter with 3 rules in bank A, cfgId 21506: its
// CRC high byte is 0x00, so it is CRC-valid at 14 bytes already.
const char kReadInfoZeroTail[] = "01 45 01 00 00 03 03 00 00 00 54 02 00 3B 00";

// The first ReadChunk reply (112 bytes at offset 0) of a stored table of three
// rules with cfgId 3506: CRC-valid as a whole and, by chance, at 103 bytes too.
const char kChunkInnerRun[] =
        "01 45 05 00 54 51 52 42 03 00 28 00 03 00 00 00 00 00 00 00 00 00 00 00 b2 0d 00 00"
        " 4b a1 67 be 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 f0 ff ff 1f 00 00 00 00"
        " 00 00 00 00 00 01 00 00 00 01 02 03 04 05 06 07 00 00 00 00 01 01 00 00 00 00 00 00"
        " 05 00 00 00 01 07 00 00 01 03 01 01 01 02 03 04 05 06 07 ff 25 00 65 00 02 00 00 00"
        " 00 00 00 00 4b 3a";
// The same table with cfgId 120: its CRC high byte is 0x00.
const char kChunkZeroTail[] =
        "01 45 05 00 54 51 52 42 03 00 28 00 03 00 00 00 00 00 00 00 00 00 00 00 78 00 00 00"
        " 4b a1 67 be 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 f0 ff ff 1f 00 00 00 00"
        " 00 00 00 00 00 01 00 00 00 01 02 03 04 05 06 07 00 00 00 00 01 01 00 00 00 00 00 00"
        " 05 00 00 00 01 07 00 00 01 03 01 01 01 02 03 04 05 06 07 ff 25 00 65 00 02 00 00 00"
        " 00 00 00 00 1f 00";
// Its second reply: the last 24 bytes of the table.
const char kChunkTail[] = "01 45 05 00 02 00 ff 18 00 00 00 00 02 8e 00 02 02 03 04 05 06 07 ff"
                          " 00 4a 00 ca 00 88 38";
// The End reply that stands as another command's reply in front of or behind the awaited one in
// many rows.
const char kEndReply[] = "01 45 04 00 00 03 8D 34";
// End of bank B with 140 rules: its CRC high byte is 0x00 as well.
const char kEndZeroTail[] = "01 45 04 00 01 8C CD 00";

// A reply as the converter sends it: status and payload behind the command.
QByteArray replyOf(quint8 command, quint8 status, const QByteArray &payload)
{
    // The status goes first in the payload, so a reply is 6 bytes plus its payload: 118 for a full
    // 112-byte chunk, 30 for 24 bytes.
    return buildConfigRequest(1, command, QByteArray(1, char(status)) + payload);
}

// A stored table of seven rules (264 bytes: chunks of 112, 112 and 40) with
// its header written by hand. Its last record starts with two 0x00 bytes, so
// its last chunk, read as a table, would be a header of no rules.
QByteArray sevenRuleTable()
{
    // 10 header bytes and 254 more make 264. Indexes 232 and 233 are 8 bytes into the third chunk,
    // which starts at 224.
    QByteArray table = hexToBytes("54 51 52 42 03 00 28 00 07 00") + imageOf(254);
    table[232] = 0;
    table[233] = 0;
    return table;
}

} // namespace

class TestConfigChannel : public QObject
{
    Q_OBJECT

private slots:
    void requestFrames_data();
    void requestFrames();
    void requestLogLine_data();
    void requestLogLine();
    void replySearch_data();
    void replySearch();
    void chunkSplit_data();
    void chunkSplit();
    void awaitedReplySearch_data();
    void awaitedReplySearch();
    void shortReplies_data();
    void shortReplies();
    void firstChunkHeld_data();
    void firstChunkHeld();
    void unansweredFrames();
    void repeatOfThePreviousReply_data();
    void repeatOfThePreviousReply();
    void successesWithoutPayload_data();
    void successesWithoutPayload();
    void ambiguousFirstChunks_data();
    void ambiguousFirstChunks();
    void ambiguousChunkDivision_data();
    void ambiguousChunkDivision();
    void heldReplyIsThePrevious();
    void answerEndsWhatWasHeldAndAsked();
    void replyHoldingAFrameOfItsCommand_data();
    void replyHoldingAFrameOfItsCommand();
    void operationMemory_data();
    void operationMemory();
    void replyFields();
    void replyPayloads_data();
    void replyPayloads();
    void statusTexts_data();
    void statusTexts();
    void refreshReadPlan_data();
    void refreshReadPlan();
    void downloadPlan_data();
    void downloadPlan();
    void verifyPlan();
    void singleRequestPlans();
    void shippedTimeouts();
    void operationLines();
    void verifyLines();
    void verifyComparesTheHeldTable_data();
    void verifyComparesTheHeldTable();
};

void TestConfigChannel::requestFrames_data()
{
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("wire");

    // Each row pins the whole frame for one command; the ReadInfo row shows a request with no
    // payload is 5 bytes long.
    QTest::newRow("ReadInfo") << 1 << 1 << QByteArray() << hexToBytes("01 45 01 D3 50");
    QTest::newRow("Reload station 247") << 247 << 7 << QByteArray() << hexToBytes("F7 45 07 B3 60");
    QTest::newRow("Begin") << 1 << 2 << beginPayload(40, 0x12345678)
                           << hexToBytes("01 45 02 00 28 12 34 56 78 FB 9D");
    QTest::newRow("Begin of a 40-byte image") << 1 << 2 << beginPayload(40, 0x0DA62E3C)
                                              << hexToBytes("01 45 02 00 28 0D A6 2E 3C 7F 97");
    // Data's payload carries the offset, the length and the bytes, so four data bytes make a
    // 7-byte payload and a 12-byte frame.
    QTest::newRow("Data") << 1 << 3 << dataPayload(0, hexToBytes("11 22 33 44"))
                          << hexToBytes("01 45 03 00 00 04 11 22 33 44 2F 71");
    QTest::newRow("ReadChunk 112 at 112")
            << 1 << 5 << readChunkPayload(112, 112) << hexToBytes("01 45 05 00 70 70 E8 ED");
}

void TestConfigChannel::requestFrames()
{
    QFETCH(int, station);
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, wire);
    // Compared as spaced hex, so a mismatch prints readable bytes.
    QCOMPARE(buildConfigRequest(quint8(station), quint8(command), payload).toHex(' '),
             wire.toHex(' '));
}

void TestConfigChannel::requestLogLine_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("line");

    // Frames of up to 12 bytes are printed whole. Longer ones show their first 12 bytes, then
    // dots, and the count always gives the full length.
    QTest::newRow("no payload: 5 bytes, no dots")
            << hexToBytes("01 45 01 D3 50") << QStringLiteral("→ 01 45 01 D3 50 （5 字节）");
    const QByteArray twelve = hexToBytes("01 45 03 00 00 04 11 22 33 44 2F 71");
    QTest::newRow("exactly twelve bytes")
            << twelve << QStringLiteral("→ 01 45 03 00 00 04 11 22 33 44 2F 71 （12 字节）");
    // 5 frame bytes, 3 of offset and length, and 112 data bytes make 120.
    const QByteArray full = buildConfigRequest(1, 3, dataPayload(0x0070, imageOf(112)));
    QTest::newRow("Data with 112 bytes: 120, cut with dots")
            << full << QStringLiteral("→ 01 45 03 00 70 70 03 0A 11 18 1F 26 ...（120 字节）");
}

void TestConfigChannel::requestLogLine()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, line);
    QCOMPARE(::requestLogLine(frame), line);
}

void TestConfigChannel::replySearch_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("length");

    // The 6-byte reply is found, but the 5-byte request, though CRC-valid, is shorter than the
    // search accepts.
    QTest::newRow("empty-status reply, 6 bytes") << hexToBytes("01 45 01 00 11 9D") << 0 << 6;
    QTest::newRow("5-byte valid run is no reply") << hexToBytes("01 45 01 D3 50") << 0 << 0;
    // kReadInfoZeroTail is valid at 14 bytes already, yet the run reaches all 15, and 17 with two
    // more zeros.
    QTest::newRow("zero CRC high byte: the whole 15 bytes")
            << hexToBytes(kReadInfoZeroTail) << 0 << 15;
    QTest::newRow("zero tail followed by more zeros taken too")
            << hexToBytes(kReadInfoZeroTail) + hexToBytes("00 00") << 0 << 17;
    // validRunAt looks only at the offset given: at 0 the garbage starts nothing, at 2 the End
    // reply runs 8 bytes.
    QTest::newRow("garbage in front: none at 0")
            << hexToBytes("AA 55") + hexToBytes("01 45 04 00 00 03 8D 34") << 0 << 0;
    QTest::newRow("garbage in front: found at 2")
            << hexToBytes("AA 55") + hexToBytes("01 45 04 00 00 03 8D 34") << 2 << 8;
    // Of two replies back to back, the first ends at its own 8 bytes; the second, started at 8,
    // runs its whole 15.
    QTest::newRow("two replies: the first alone")
            << hexToBytes("01 45 04 00 00 03 8D 34") + hexToBytes(kReadInfoZeroTail) << 0 << 8;
    QTest::newRow("two replies: the zero-tail one behind, whole")
            << hexToBytes("01 45 04 00 00 03 8D 34") + hexToBytes(kReadInfoZeroTail) << 8 << 15;
    // Cut before its last byte, the End reply has no valid run at all.
    QTest::newRow("cut reply") << hexToBytes("01 45 04 00 00 03 8D") << 0 << 0;
}

void TestConfigChannel::replySearch()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, at);
    QFETCH(int, length);
    // A reply of no known length (an error's payload) is its shortest valid
    // run, over the 0x00 bytes behind it.
    const FrameDivision division(bytes(chunk), chunk.size());
    // The result is 0 when no run of at least the minimum length starts at `at`.
    QCOMPARE(division.validRunAt(at, kConfigReplyMinLen), length);
}

void TestConfigChannel::chunkSplit_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("command"); // on the wire
    QTest::addColumn<int>("requested"); // ReadChunk's length; -1 none known
    QTest::addColumn<QByteArray>("readSoFar");
    QTest::addColumn<QByteArray>("payload"); // of the reply taken
    QTest::addColumn<int>("others"); // frames handed on that are not 0x45

    // inner is a 118-byte reply whose 112-byte payload, firstPart, is table bytes 0 to 111; tail
    // is the 30-byte reply with the table's last 24 bytes.
    const QByteArray inner = hexToBytes(kChunkInnerRun);
    const QByteArray firstPart = inner.mid(4, 112);
    const QByteArray tail = hexToBytes(kChunkTail);
    const QByteArray end = hexToBytes(kEndReply);
    const QByteArray zero(1, '\0');
    const QByteArray poll = hexToBytes("01 41 C0 10");
    const QByteArray none;
    // inner is CRC-valid at 103 bytes too, but the 112-byte request is met by its whole payload,
    // with or without a request known.
    QTest::newRow("valid inside, handed whole: whole")
            << inner << 5 << 112 << none << inner.mid(4, 112) << 0;
    QTest::newRow("valid inside, no request known: whole, alone")
            << inner << 5 << -1 << none << inner.mid(4, 112) << 0;
    QTest::newRow("a 0x00 of the line behind: payload stays 112")
            << inner + zero << 5 << 112 << none << inner.mid(4, 112) << 0;
    QTest::newRow("another reply behind: whole within the request, the other passed over")
            << inner + end << 5 << 112 << none << inner.mid(4, 112) << 0;
    QTest::newRow("zero CRC high byte, another reply behind")
            << hexToBytes(kChunkZeroTail) + end << 5 << 112 << none
            << hexToBytes(kChunkZeroTail).mid(4, 112) << 0;
    // With 112 of the 136-byte table read, only 24 bytes remain. The 30-byte tail is taken and the
    // End reply behind it passed over.
    QTest::newRow("fewer at the table's end, another reply behind")
            << tail + end << 5 << 112 << firstPart << tail.mid(4, 24) << 0;
    QTest::newRow("last chunk of a read, a 0x00 behind: payload stays 24")
            << tail + zero << 5 << 24 << firstPart << tail.mid(4, 24) << 0;
    // Awaiting End (4), the End reply in front is taken with its 2-byte payload; awaiting
    // ReadChunk (5), the chunk behind it.
    QTest::newRow("another command's reply in front: alone")
            << end + inner << 4 << -1 << none << end.mid(4, 2) << 0;
    QTest::newRow("another command's reply in front: the chunk behind, whole")
            << end + inner << 5 << 112 << none << inner.mid(4, 112) << 0;
    // The poll answer reaches the sink once, whether it stands in front or behind; the second copy
    // of inner is not handed to the sink.
    QTest::newRow("a poll answer in front goes on")
            << poll + inner << 5 << 112 << none << inner.mid(4, 112) << 1;
    QTest::newRow("a poll answer behind the reply twice goes on")
            << inner + inner + poll << 5 << 112 << none << inner.mid(4, 112) << 1;
    // A lone 122-byte reply with 116 payload bytes is cut to the 112 asked for. A lone reply with
    // 20 of the 24 expected bytes is taken as it is.
    QTest::newRow("a lone reply longer than asked: the bytes asked for")
            << replyOf(5, 0, imageOf(116)) << 5 << 112 << firstPart << imageOf(112) << 0;
    QTest::newRow("a lone reply shorter than the header says: taken")
            << replyOf(5, 0, tail.mid(4, 20)) << 5 << 112 << firstPart << tail.mid(4, 20) << 0;
}

void TestConfigChannel::chunkSplit()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, command);
    QFETCH(int, requested);
    QFETCH(QByteArray, readSoFar);
    // The request on the wire asks at offset 0 whatever readSoFar holds. A known length builds a
    // ReadChunk request, otherwise one with no payload.
    const QByteArray onWire = command == 5 && requested >= 0
            ? buildConfigRequest(1, 5, readChunkPayload(0, quint8(requested)))
            : buildConfigRequest(1, quint8(command), QByteArray());
    QList<ChunkReply> taken;
    int others = 0;
    receiveChunk(
            bytes(chunk), chunk.size(), awaitedReply(command, onWire, readSoFar),
            [&](const unsigned char *, int) { ++others; },
            [&](const ChunkReply &r) { taken << r; });
    // Each chunk here yields exactly one verdict, found and for the command on the wire.
    QCOMPARE(taken.size(), 1);
    QVERIFY(taken.first().found);
    QCOMPARE(int(taken.first().reply.command), command);
    QTEST(taken.first().reply.payload, "payload");
    QTEST(others, "others");
}

void TestConfigChannel::awaitedReplySearch_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("command"); // on the wire; 0 none
    QTest::addColumn<int>("requested"); // ReadChunk's length
    QTest::addColumn<QByteArray>("readSoFar"); // table bytes taken before
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length"); // 0: no awaited reply

    const QByteArray inner = hexToBytes(kChunkInnerRun);
    const QByteArray firstPart = inner.mid(4, 112);
    const QByteArray tail = hexToBytes(kChunkTail);
    const QByteArray poll = hexToBytes("01 41 C0 10"); // an empty report-poll answer
    const QByteArray zero(1, '\0');
    const QByteArray noise = hexToBytes("55");
    // twoRules is a 104-byte payload, so its reply is 110 bytes.
    QByteArray twoRules = hexToBytes("54 51 52 42 03 00 28 00 02 00");
    twoRules += imageOf(104 - twoRules.size());

    // poll is 4 bytes and noise 1; the expected offsets follow from that.
    QTest::newRow("valid inside, a poll reply in front")
            << poll + inner << 5 << 112 << QByteArray() << 4 << 118;
    QTest::newRow("valid inside, noise in front")
            << noise + inner << 5 << 112 << QByteArray() << 1 << 118;
    QTest::newRow("valid inside, noise behind")
            << inner + noise << 5 << 112 << QByteArray() << 0 << 118;
    QTest::newRow("valid inside, a line 0x00 behind")
            << inner + zero << 5 << 112 << QByteArray() << 0 << 118;
    // With 112 of 136 bytes read, the 30-byte tail answers though the request asked for 112.
    QTest::newRow("verify's last chunk, a line 0x00 behind")
            << tail + zero << 5 << 112 << firstPart << 0 << 30;
    QTest::newRow("verify's last chunk, a poll reply behind")
            << tail + poll << 5 << 112 << firstPart << 0 << 30;
    // Neither half of a reply split by a gap in reception is a reply.
    QTest::newRow("cut by a receive gap: the first part")
            << inner.left(60) << 5 << 112 << QByteArray() << 0 << 0;
    QTest::newRow("cut by a receive gap: the rest")
            << inner.mid(60) << 5 << 112 << QByteArray() << 0 << 0;
    QTest::newRow("first chunk of a shorter table, by its header")
            << poll + replyOf(5, 0, twoRules) << 5 << 112 << QByteArray() << 4 << 110;
    QTest::newRow("an empty first chunk")
            << replyOf(5, 0, QByteArray()) + zero << 5 << 112 << QByteArray() << 0 << 6;
    // An empty later chunk is taken when it stands alone, but not behind a poll answer.
    QTest::newRow("an empty later chunk, alone, is taken")
            << replyOf(5, 0, QByteArray()) << 5 << 112 << firstPart << 0 << 6;
    QTest::newRow("an empty later chunk behind a poll answer is no reply")
            << poll + replyOf(5, 0, QByteArray()) << 5 << 112 << firstPart << 0 << 0;
    // Error replies are 6 bytes without payload, and 7 and 8 bytes with one and two payload bytes.
    QTest::newRow("an error status without payload")
            << noise + replyOf(5, 2, QByteArray()) << 5 << 112 << firstPart << 1 << 6;
    QTest::newRow("a table read's error with one payload byte, alone")
            << hexToBytes("01 45 05 01 07 5C 9F") << 5 << 112 << QByteArray() << 0 << 7;
    QTest::newRow("a table read's error with two payload bytes, a poll answer behind")
            << hexToBytes("01 45 05 01 07 33 DF 2C") + poll << 5 << 112 << firstPart << 0 << 8;
    QTest::newRow("End's error with a payload byte")
            << noise + replyOf(4, 4, hexToBytes("00")) << 4 << -1 << QByteArray() << 1 << 7;
    // The late reply is 6 + 10 + 30 = 46 bytes and its leading zeros are no table start, so the
    // first chunk behind it is taken at 46.
    QTest::newRow("a late last chunk in front of the first: no table of its own")
            << replyOf(5, 0, hexToBytes("00 00 00 00 00 00 00 00 00 00") + imageOf(30)) + inner << 5
            << 112 << QByteArray() << 46 << 118;
    // The same late reply in front of a shorter first chunk whose payload is 10 + 62 = 72 bytes, a
    // 78-byte reply at 46.
    QTest::newRow("a late last chunk in front of a shorter first chunk")
            << replyOf(5, 0, hexToBytes("00 00 00 00 00 00 00 00 00 00") + imageOf(30))
                    + replyOf(5, 0, hexToBytes("54 51 52 42 03 00 28 00 01 00") + imageOf(62))
            << 5 << 112 << QByteArray() << 46 << 78;
    // A late empty reply, 6 bytes, puts the first chunk at 6.
    QTest::newRow("a late empty reply in front of the first chunk")
            << replyOf(5, 0, QByteArray()) + inner << 5 << 112 << QByteArray() << 6 << 118;
    QTest::newRow("the first chunk of a shorter table behind another reply")
            << hexToBytes(kEndReply) + replyOf(5, 0, twoRules) << 5 << 112 << QByteArray() << 8
            << 110;
    // A run valid at two expected lengths is taken at the likelier one.
    const QByteArray rest = replyOf(5, 0, imageOf(24));
    // rest is 30 bytes. The outer reply starts with the same 4 bytes, then rest's payload and CRC,
    // so its first 30 bytes are rest itself and valid, as is the whole 118. With 112 of 136 bytes
    // read, 30 is the expected length and wins.
    QTest::newRow("the table's rest, valid at the full request too")
            << replyOf(5, 0, rest.mid(4) + QByteArray(86, '\x5A')) << 5 << 112 << firstPart << 0
            << 30;
    // Its payload is 10 + 126 = 136 bytes, more than the 112 asked for, and with noise behind it
    // nothing is taken.
    QTest::newRow("a first chunk whose header gives more than the request: none")
            << replyOf(5, 0, hexToBytes("54 51 52 42 03 00 28 00 03 00") + imageOf(126)) + noise
            << 5 << 112 << QByteArray() << 0 << 0;
    // With firstPart read, a full 112-byte chunk is still taken whole.
    QTest::newRow("a full chunk past the table's end (whole bank)")
            << replyOf(5, 0, imageOf(112)) << 5 << 112 << firstPart << 0 << 118;
    QTest::newRow("another command's reply in front")
            << hexToBytes(kEndReply) + inner << 5 << 112 << QByteArray() << 8 << 118;
    // ReadInfo is taken at all 15 bytes behind a poll answer; cut at 14, before its 0x00 CRC byte,
    // it is not taken.
    QTest::newRow("ReadInfo, a poll reply in front")
            << poll + hexToBytes(kReadInfoZeroTail) << 1 << -1 << QByteArray() << 4 << 15;
    QTest::newRow("ReadInfo cut before its 0x00 CRC byte: none")
            << hexToBytes(kReadInfoZeroTail).left(14) << 1 << -1 << QByteArray() << 0 << 0;
    // A 10-byte ReadInfo payload makes a 16-byte reply, taken alone and behind a poll answer.
    QTest::newRow("ReadInfo of 10 bytes, alone: taken")
            << replyOf(1, 0, hexToBytes("00 03 03 00 00 00 54 02 00 AA")) << 1 << -1 << QByteArray()
            << 0 << 16;
    QTest::newRow("ReadInfo of 10 bytes behind a poll answer: taken")
            << poll + replyOf(1, 0, hexToBytes("00 03 03 00 00 00 54 02 00 AA")) << 1 << -1
            << QByteArray() << 4 << 16;
    QTest::newRow("End, its 0x00 CRC byte and a line 0x00")
            << hexToBytes(kEndZeroTail) + zero << 4 << -1 << QByteArray() << 0 << 8;
    QTest::newRow("End cut before its 0x00 CRC byte: none")
            << hexToBytes(kEndZeroTail).left(7) << 4 << -1 << QByteArray() << 0 << 0;
    // A Reload reply with a 1-byte payload, 7 bytes, is taken when alone.
    QTest::newRow("Reload answered with a payload, alone")
            << replyOf(7, 0, hexToBytes("01")) << 7 << -1 << QByteArray() << 0 << 7;
    // kChunkZeroTail cut at 117 lacks its last 0x00 CRC byte, and alone it is not taken.
    QTest::newRow("a lone first chunk cut before its 0x00 CRC byte: none")
            << hexToBytes(kChunkZeroTail).left(117) << 5 << 112 << QByteArray() << 0 << 0;
    // The converter writes its previous reply again in front of the new one.
    QTest::newRow("the previous chunk in front of the awaited one")
            << inner + tail << 5 << 112 << firstPart << 118 << 30;
    // The previous ReadInfo is 6 + 9 = 15 bytes, so the awaited one is found at 15. The previous
    // End is 8 bytes, so the awaited End is found at 8.
    QTest::newRow("the previous ReadInfo in front of the awaited one")
            << replyOf(1, 0, hexToBytes("00 03 01 01 00 00 00 05 00"))
                    + hexToBytes(kReadInfoZeroTail)
            << 1 << -1 << QByteArray() << 15 << 15;
    QTest::newRow("the previous End in front of the awaited one")
            << replyOf(4, 0, hexToBytes("01 05")) + hexToBytes(kEndReply) << 4 << -1 << QByteArray()
            << 8 << 8;
    // A late full middle chunk cannot start a table, so the first chunk behind it, at 118, is
    // taken. With the middle chunk behind, the first at 0 still wins.
    QTest::newRow("a late full middle chunk in front of the first")
            << replyOf(5, 0, imageOf(112)) + inner << 5 << 112 << QByteArray() << 118 << 118;
    QTest::newRow("the first chunk in front of a late full middle chunk")
            << inner + replyOf(5, 0, imageOf(112)) << 5 << 112 << QByteArray() << 0 << 118;
    // The real table start at 0 wins over the frame of the same length behind it whose magic is
    // wrong.
    QTest::newRow("a first chunk of the header's length with a wrong magic behind the real one")
            << inner + replyOf(5, 0, hexToBytes("54 51 52 43 03 00 28 00 03 00") + imageOf(102))
            << 5 << 112 << QByteArray() << 0 << 118;
    // Longer than its command's payload, beside whole frames.
    QTest::newRow("ReadInfo of 13 bytes, a poll answer in front")
            << poll + replyOf(1, 0, hexToBytes("00 03 03 00 00 00 54 02 00 AA BB CC DD")) << 1 << -1
            << QByteArray() << 4 << 19;
    QTest::newRow("ReadInfo of 13 bytes, a poll answer behind")
            << replyOf(1, 0, hexToBytes("00 03 03 00 00 00 54 02 00 AA BB CC DD")) + poll << 1 << -1
            << QByteArray() << 0 << 19;
    QTest::newRow("End of 3 bytes, a poll answer in front")
            << poll + replyOf(4, 0, hexToBytes("00 03 07")) << 4 << -1 << QByteArray() << 4 << 9;
    QTest::newRow("End of 3 bytes, a poll answer behind")
            << replyOf(4, 0, hexToBytes("00 03 07")) + poll << 4 << -1 << QByteArray() << 0 << 9;
    QTest::newRow("Begin of 2 bytes between two poll answers")
            << poll + replyOf(2, 0, hexToBytes("AA 55")) + poll << 2 << -1 << QByteArray() << 4
            << 8;
    // The bytes beside it are one frame valid as a whole that is valid at a
    // shorter length too: whole frames, as the splitter cuts them.
    QTest::newRow("ReadInfo of 13 bytes behind a frame valid inside")
            << inner + replyOf(1, 0, hexToBytes("00 03 03 00 00 00 54 02 00 AA BB CC DD")) << 1
            << -1 << QByteArray() << 118 << 19;
    QTest::newRow("ReadInfo of 13 bytes in front of a frame valid inside")
            << replyOf(1, 0, hexToBytes("00 03 03 00 00 00 54 02 00 AA BB CC DD")) + inner << 1
            << -1 << QByteArray() << 0 << 19;
    // Next to noise, or as a 1-byte End beside a poll answer, these replies are not taken.
    QTest::newRow("End of 3 bytes with noise behind: none")
            << replyOf(4, 0, hexToBytes("00 03 07")) + noise << 4 << -1 << QByteArray() << 0 << 0;
    QTest::newRow("End of 1 byte beside a poll answer: none")
            << poll + replyOf(4, 0, hexToBytes("00")) << 4 << -1 << QByteArray() << 0 << 0;
    // Command 9 is in no request, so its reply is never awaited.
    QTest::newRow("a command no request uses")
            << replyOf(9, 0, QByteArray()) << 9 << -1 << QByteArray() << 0 << 0;
    QTest::newRow("End of 3 bytes, noise in front: none")
            << noise + replyOf(4, 0, hexToBytes("00 03 07")) << 4 << -1 << QByteArray() << 0 << 0;
    QTest::newRow("ReadInfo of 13 bytes, noise in front: none")
            << noise + replyOf(1, 0, hexToBytes("00 03 03 00 00 00 54 02 00 AA BB CC DD")) << 1
            << -1 << QByteArray() << 0 << 0;
    // A whole End reply of its usual length is still found behind noise, at 1.
    QTest::newRow("End, noise in front")
            << noise + hexToBytes(kEndReply) << 4 << -1 << QByteArray() << 1 << 8;
    // An End reply is no answer to ReadChunk, and with command 0 nothing is awaited at all.
    QTest::newRow("a reply to another command")
            << hexToBytes(kEndReply) << 5 << 112 << QByteArray() << 0 << 0;
    QTest::newRow("nothing on the wire")
            << hexToBytes(kEndReply) << 0 << -1 << QByteArray() << 0 << 0;
}

void TestConfigChannel::awaitedReplySearch()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, command);
    QFETCH(int, requested);
    QFETCH(QByteArray, readSoFar);
    // For command 5 the request asks `requested` bytes at offset 0; the other commands get an
    // empty request payload.
    const QByteArray onWire = command == 5
            ? buildConfigRequest(1, 5, readChunkPayload(0, quint8(requested)))
            : buildConfigRequest(1, quint8(command), QByteArray());
    const FrameSpan span = chosenReply(chunk, awaitedReply(command, onWire, readSoFar));
    QTEST(span.length, "length");
    // The offset is checked only for a found span.
    if (span.length > 0)
        QTEST(span.offset, "offset");
}

void TestConfigChannel::shortReplies_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("shortPayload"); // -1: not a short reply

    // A reply cut where a longer payload was due is reported short with the payload bytes it had:
    // 14 - 6 = 8 for ReadInfo, 7 - 6 = 1 for End, 0 for ClearRules.
    QTest::newRow("ReadInfo cut before its 0x00 CRC byte")
            << hexToBytes(kReadInfoZeroTail).left(14) << 1 << false << 8;
    QTest::newRow("End cut before its 0x00 CRC byte")
            << hexToBytes(kEndZeroTail).left(7) << 4 << false << 1;
    QTest::newRow("ClearRules without its values")
            << replyOf(6, 0, QByteArray()) << 6 << false << 0;
    // A whole reply and an error reply are found and not short; a reply to another command is
    // neither.
    QTest::newRow("ReadInfo whole") << hexToBytes(kReadInfoZeroTail) << 1 << true << -1;
    QTest::newRow("an error is not short") << replyOf(4, 3, QByteArray()) << 4 << true << -1;
    QTest::newRow("another command's") << replyOf(6, 0, QByteArray()) << 4 << false << -1;
    QTest::newRow("behind a poll answer")
            << hexToBytes("01 41 C0 10") + hexToBytes(kEndZeroTail).left(7) << 4 << false << 1;
}

void TestConfigChannel::shortReplies()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, command);
    QFETCH(bool, found);
    // Nothing is read before, and a default FrameSink is passed because the other frames do not
    // matter here.
    const AwaitedReply awaited =
            awaitedReply(command, buildConfigRequest(1, quint8(command), QByteArray()), {});
    QList<ChunkReply> heard;
    receiveChunk(bytes(chunk), chunk.size(), awaited, FrameSink(),
                 [&](const ChunkReply &r) { heard << r; });
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.first().found, found);
    if (!found)
        QTEST(heard.first().shortPayload, "shortPayload");
}

void TestConfigChannel::firstChunkHeld_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QByteArray>("readSoFar");
    QTest::addColumn<bool>("provisional"); // found, but kept until the time-out

    const QByteArray inner = hexToBytes(kChunkInnerRun);
    // At offset 0, a real table start, an empty chunk and an error answer at once. A chunk with no
    // table start, a wrong magic or a wrong header length is found but provisional. Once table
    // bytes are read, any chunk answers at once.
    QTest::newRow("a table's first chunk") << inner << QByteArray() << false;
    QTest::newRow("an empty first chunk") << replyOf(5, 0, QByteArray()) << QByteArray() << false;
    QTest::newRow("an error") << replyOf(5, 4, QByteArray()) << QByteArray() << false;
    QTest::newRow("a late full middle chunk alone")
            << replyOf(5, 0, imageOf(112)) << QByteArray() << true;
    QTest::newRow("the header's length with a wrong magic")
            << replyOf(5, 0, hexToBytes("54 51 52 43 03 00 28 00 03 00") + imageOf(102))
            << QByteArray() << true;
    QTest::newRow("the magic with a wrong header length")
            << replyOf(5, 0, hexToBytes("54 51 52 42 03 00 20 00 03 00") + imageOf(102))
            << QByteArray() << true;
    QTest::newRow("a later chunk of any bytes")
            << replyOf(5, 0, imageOf(112)) << inner.mid(4, 112) << false;
}

void TestConfigChannel::firstChunkHeld()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QByteArray, readSoFar);
    // Every row awaits the 112-byte chunk at offset 0.
    const QByteArray onWire = buildConfigRequest(1, 5, readChunkPayload(0, 112));
    QList<ChunkReply> heard;
    receiveChunk(bytes(chunk), chunk.size(), awaitedReply(5, onWire, readSoFar), FrameSink(),
                 [&](const ChunkReply &r) { heard << r; });
    QCOMPARE(heard.size(), 1);
    QVERIFY(heard.first().found);
    QTEST(heard.first().provisional, "provisional");
}

void TestConfigChannel::unansweredFrames()
{
    // With nothing on the wire (the line draining after a time-out) the page
    // hears of the configuration frames a chunk held, and of nothing else.
    const QByteArray late = replyOf(5, 0, imageOf(112));
    const QByteArray poll = hexToBytes("01 41 C0 10");
    QList<ChunkReply> heard;
    int others = 0;
    const auto count = [&](const unsigned char *, int) { ++others; };
    const auto hear = [&](const ChunkReply &r) { heard << r; };
    // A 4-byte poll answer and two 118-byte late replies give one verdict with 2 unanswered
    // frames, and the poll answer goes to the sink.
    const QByteArray chunk = poll + late + late;
    receiveChunk(bytes(chunk), chunk.size(), AwaitedReply{}, count, hear);
    QCOMPARE(heard.size(), 1);
    QVERIFY(!heard.first().found);
    QCOMPARE(heard.first().unanswered, 2);
    QCOMPARE(others, 1);
    // A chunk with no configuration frame gives no verdict, only the sink call.
    receiveChunk(bytes(poll), poll.size(), AwaitedReply{}, count, hear);
    QCOMPARE(heard.size(), 1);
    QCOMPARE(others, 2);
}

void TestConfigChannel::repeatOfThePreviousReply_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QByteArray>("previous"); // what answered the request before
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");

    const QByteArray table = sevenRuleTable();
    // r0 and r1 are the 118-byte replies of chunks 0 and 1; the request awaits the chunk at 112
    // with the first 112 bytes read.
    const QByteArray r0 = replyOf(5, 0, table.mid(0, 112));
    const QByteArray r1 = replyOf(5, 0, table.mid(112, 112));
    // With r0 as the previous reply, r1 is taken wherever r0 stands. r0 alone, or only copies of
    // it, still answer, the newest one at 118.
    QTest::newRow("the repeat behind the reply") << r1 + r0 << r0 << 0 << 118;
    QTest::newRow("the repeat in front of the reply") << r0 + r1 << r0 << 118 << 118;
    QTest::newRow("the repeat alone answers") << r0 << r0 << 0 << 118;
    QTest::newRow("only repeats: the newest answers") << r0 + r0 << r0 << 118 << 118;
    // With no previous reply, the newer of the two, r0 at 118, is taken.
    QTest::newRow("nothing before: the newest answers") << r1 + r0 << QByteArray() << 118 << 118;
    // The same first bytes as the previous reply, the rest its own: no repeat.
    const QByteArray alike = replyOf(5, 0, table.mid(0, 8) + table.mid(120, 104));
    // alike shares its first 8 payload bytes with r0 but is not a repeat, so it is taken at 0.
    QTest::newRow("alike in front, the repeat behind") << alike + r0 << r0 << 0 << 118;
}

void TestConfigChannel::repeatOfThePreviousReply()
{
    QFETCH(QByteArray, chunk);
    const QByteArray onWire = buildConfigRequest(1, 5, readChunkPayload(112, 112));
    AwaitedReply awaited = awaitedReply(5, onWire, sevenRuleTable().left(112));
    QFETCH(QByteArray, previous);
    // previous is set by hand on the awaited reply, as OperationReplies would after an answer.
    awaited.previous = previous;
    const FrameSpan span = chosenReply(chunk, awaited);
    QTEST(span.offset, "offset");
    QTEST(span.length, "length");
}

void TestConfigChannel::successesWithoutPayload_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("before"); // successes in front of the last one
    QTest::addColumn<bool>("errorInFront");

    // Every success of Begin, Data and Reload is the same six bytes, so the
    // answer looks like the previous request's: it still answers, newest first.
    QTest::newRow("Begin: an error, then two successes") << 2 << 1 << true;
    QTest::newRow("Data: an error, then two successes") << 3 << 1 << true;
    QTest::newRow("Reload: an error, then two successes") << 7 << 1 << true;
    QTest::newRow("Data: an error, then one success") << 3 << 0 << true;
    QTest::newRow("Data: two successes") << 3 << 1 << false;
}

void TestConfigChannel::successesWithoutPayload()
{
    QFETCH(int, command);
    QFETCH(int, before);
    QFETCH(bool, errorInFront);
    const QByteArray success = replyOf(quint8(command), 0, QByteArray());
    // An optional 6-byte error, `before` successes, then the last success. The last 6 bytes are
    // chosen: for an error and two successes that is 18 bytes, offset 12.
    QByteArray chunk = errorInFront ? replyOf(quint8(command), 1, QByteArray()) : QByteArray();
    for (int k = 0; k < before; ++k)
        chunk += success;
    chunk += success;
    AwaitedReply awaited = awaitedReply(command, buildConfigRequest(1, quint8(command), {}), {});
    // The success is also the previous reply, yet its newest copy answers.
    awaited.previous = success;
    const FrameSpan span = chosenReply(chunk, awaited);
    QCOMPARE(span.offset, int(chunk.size()) - 6);
    QCOMPARE(span.length, 6);
}

void TestConfigChannel::ambiguousFirstChunks_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QByteArray>("readSoFar");
    QTest::addColumn<QByteArray>("previous"); // what answered the request before
    QTest::addColumn<bool>("ambiguous");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");

    const QByteArray inner = hexToBytes(kChunkInnerRun);
    QByteArray twoRules = hexToBytes("54 51 52 42 03 00 28 00 02 00");
    twoRules += imageOf(104 - twoRules.size());
    const QByteArray shorter = replyOf(5, 0, twoRules);
    const QByteArray none;
    // Two different table starts with nothing read give an ambiguous verdict, not found, with
    // empty bytes (span 0, 0). A poll answer between them, or equal lengths (twoRules plus 8 makes
    // 112), changes nothing.
    QTest::newRow("two different table starts")
            << inner + shorter << none << none << true << 0 << 0;
    QTest::newRow("two different table starts, the other way round")
            << shorter + inner << none << none << true << 0 << 0;
    QTest::newRow("two different table starts around a poll answer")
            << inner + hexToBytes("01 41 C0 10") + shorter << none << none << true << 0 << 0;
    QTest::newRow("two different table starts of one length")
            << inner + replyOf(5, 0, twoRules + imageOf(8)) << none << none << true << 0 << 0;
    // The same start twice is no conflict, and the newer copy at 118 answers. When one of two
    // starts is the previous reply, the other, inner at 0, answers.
    QTest::newRow("the same table start twice")
            << inner + inner << none << none << false << 118 << 118;
    QTest::newRow("one of them the previous reply")
            << inner + shorter << none << shorter << false << 0 << 118;
    // With table bytes already read, the newest chunk answers.
    QTest::newRow("a later chunk: the newest answers")
            << inner + replyOf(5, 0, imageOf(112)) << inner.mid(4, 112) << none << false << 118
            << 118;
}

void TestConfigChannel::ambiguousFirstChunks()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QByteArray, readSoFar);
    QFETCH(QByteArray, previous);
    QFETCH(bool, ambiguous);
    const QByteArray onWire = buildConfigRequest(1, 5, readChunkPayload(0, 112));
    AwaitedReply awaited = awaitedReply(5, onWire, readSoFar);
    awaited.previous = previous;
    QList<ChunkReply> heard;
    receiveChunk(bytes(chunk), chunk.size(), awaited, FrameSink(),
                 [&](const ChunkReply &r) { heard << r; });
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.first().ambiguous, ambiguous);
    QCOMPARE(heard.first().found, !ambiguous);
    QFETCH(int, offset);
    QFETCH(int, length);
    // Offset and length pick the expected bytes out of the chunk; the 0, 0 rows expect empty
    // bytes.
    QCOMPARE(heard.first().bytes, chunk.mid(offset, length));
}

void TestConfigChannel::ambiguousChunkDivision_data()
{
    QTest::addColumn<QByteArray>("front");
    QTest::addColumn<QByteArray>("between");
    QTest::addColumn<QByteArray>("behind");

    // The first table start is CRC-valid at 103 bytes too, and from its 114th
    // byte a run is valid through the register read's answer behind it: cut
    // by the shortest-run rule, the answer would be lost.
    const QByteArray read = hexToBytes("01 03 04 59 A4 B3 15 1D B3");
    const QByteArray poll = hexToBytes("01 41 C0 10");
    QTest::newRow("a register read's answer between them, runs valid inside")
            << QByteArray() << read << QByteArray();
    QTest::newRow("a poll answer in front and behind") << poll << QByteArray() << poll;
}

void TestConfigChannel::ambiguousChunkDivision()
{
    // Two different table starts answer nothing, but they are whole frames:
    // what shares the chunk is divided around them.
    QFETCH(QByteArray, front);
    QFETCH(QByteArray, between);
    QFETCH(QByteArray, behind);
    const QByteArray inner = hexToBytes(kChunkInnerRun);
    QByteArray twoRules = hexToBytes("54 51 52 42 03 00 28 00 02 00");
    twoRules += imageOf(104 - twoRules.size());
    const QByteArray shorter = replyOf(5, 0, twoRules);
    // front, inner, between, shorter and behind in that order; empty parts drop out of the
    // expected list below.
    const QByteArray chunk = front + inner + between + shorter + behind;
    const AwaitedReply awaited =
            awaitedReply(5, buildConfigRequest(1, 5, readChunkPayload(0, 112)), {});
    QList<QByteArray> others;
    QList<ChunkReply> heard;
    receiveChunk(
            bytes(chunk), chunk.size(), awaited,
            [&](const unsigned char *f, int l) {
                others << QByteArray(reinterpret_cast<const char *>(f), l);
            },
            [&](const ChunkReply &r) { heard << r; });
    QList<QByteArray> expected;
    for (const QByteArray &frame : {front, between, behind}) {
        if (!frame.isEmpty())
            expected << frame;
    }
    // The non-configuration frames must come out whole and in order.
    QCOMPARE(others, expected);
    QCOMPARE(heard.size(), 1);
    QVERIFY(heard.first().ambiguous);
    QCOMPARE(heard.first().unanswered, 2);
    // A ConfigChunk built from the same bytes shows the spans it claims: inner at front.size(),
    // then shorter.
    const ConfigChunk received(bytes(chunk), chunk.size(), awaited);
    const FrameSpans &claimed = received.claimed();
    QCOMPARE(int(claimed.size()), 2);
    QCOMPARE(claimed.front().offset, int(front.size()));
    QCOMPARE(claimed.front().length, int(inner.size()));
    QCOMPARE(claimed.back().length, int(shorter.size()));
}

namespace {

// What the page hears of `chunk` with `awaited` on the wire.
ChunkReply heardOf(const QByteArray &chunk, const AwaitedReply &awaited)
{
    ChunkReply heard;
    receiveChunk(bytes(chunk), chunk.size(), awaited, FrameSink(),
                 [&](const ChunkReply &r) { heard = r; });
    return heard;
}

} // namespace

void TestConfigChannel::heldReplyIsThePrevious()
{
    // A first chunk that does not start as a table is held and taken at the
    // request's time-out: beside the next reply it is a repeat.
    const QByteArray held = replyOf(5, 0, imageOf(112));
    // next holds bytes 1 to 112 of a 113-byte image, so its payload differs from held.
    const QByteArray next = replyOf(5, 0, imageOf(113).mid(1));
    OperationReplies replies;
    replies.startOperation();
    const QByteArray first = buildConfigRequest(1, 5, readChunkPayload(0, 112));
    ChunkReply answer;
    // offer returns false while the chunk is held; takeHeld then yields it, as a time-out would.
    QVERIFY(!replies.offer(heardOf(held, replies.awaited(5, first, {})), &answer));
    QVERIFY(replies.takeHeld(&answer));
    QCOMPARE(answer.bytes, held);
    replies.requestSent();
    const QByteArray second = buildConfigRequest(1, 5, readChunkPayload(112, 112));
    // The next request is awaited with the held payload as the bytes read. In next + held the held
    // reply, behind, is passed over as a repeat and next is found.
    const ChunkReply heard = heardOf(next + held, replies.awaited(5, second, answer.reply.payload));
    QVERIFY(heard.found);
    QCOMPARE(heard.bytes, next);
}

void TestConfigChannel::answerEndsWhatWasHeldAndAsked()
{
    const QByteArray frame = buildConfigRequest(1, 5, readChunkPayload(0, 112));
    const QByteArray notATable = replyOf(5, 0, imageOf(112));
    const QByteArray table = replyOf(5, 0, sevenRuleTable().left(112));
    OperationReplies replies;
    replies.startOperation();
    ChunkReply answer;
    // A held first chunk, then the real one in a later chunk of the same
    // request: nothing is held any more for a time-out to take.
    QVERIFY(!replies.offer(heardOf(notATable, replies.awaited(5, frame, {})), &answer));
    QVERIFY(replies.holding());
    QVERIFY(replies.offer(heardOf(table, replies.awaited(5, frame, {})), &answer));
    QCOMPARE(answer.bytes, table);
    QVERIFY(!replies.holding());
    QVERIFY(!replies.takeHeld(&answer));
    // An ambiguous chunk is asked again once; an answer ends that, so a later
    // request of the operation is asked again too.
    QVERIFY(replies.askAgain());
    QVERIFY(replies.offer(heardOf(table, replies.awaited(5, frame, {})), &answer));
    replies.requestSent();
    // After requestSent one more ask is allowed, but a second ask for the same request is refused.
    QVERIFY(replies.askAgain());
    QVERIFY(!replies.askAgain());
}

void TestConfigChannel::replyHoldingAFrameOfItsCommand_data()
{
    QTest::addColumn<QByteArray>("readSoFar");
    QTest::addColumn<QByteArray>("payload");

    // A 6-byte error frame of ReadChunk in the rule data: the walk steps over
    // the reply it found, so the frame inside it is no reply.
    const QByteArray error = replyOf(5, 1, QByteArray());
    const QByteArray table = sevenRuleTable();
    // 60 + 6 + 46 and 20 + 6 + 86 both make 112 payload bytes, so each reply is 118 bytes; the
    // error frame sits at payload offsets 60 and 20.
    QTest::newRow("a table's first chunk")
            << QByteArray() << table.left(60) + error + table.mid(66, 46);
    QTest::newRow("a later chunk")
            << table.left(112) << table.mid(112, 20) + error + table.mid(138, 86);
}

void TestConfigChannel::replyHoldingAFrameOfItsCommand()
{
    QFETCH(QByteArray, readSoFar);
    QFETCH(QByteArray, payload);
    const QByteArray onWire =
            buildConfigRequest(1, 5, readChunkPayload(quint16(readSoFar.size()), 112));
    const QByteArray reply = replyOf(5, 0, payload);
    QCOMPARE(reply.size(), 118);
    const ChunkReply heard = heardOf(reply, awaitedReply(5, onWire, readSoFar));
    QVERIFY(heard.found);
    QCOMPARE(heard.bytes, reply);
    // What is found is the whole outer frame with status 0, not the error frame inside it.
    QCOMPARE(int(heard.reply.status), 0);
}

void TestConfigChannel::operationMemory_data()
{
    QTest::addColumn<bool>("newOperation"); // between the two requests
    QTest::addColumn<bool>("ambiguous");

    // The table is unchanged: the same first chunk answers both verifies, and
    // another table's first chunk comes behind it.
    QTest::newRow("a new operation: no repeat of the last one's reply") << true << true;
    QTest::newRow("within one operation: a repeat") << false << false;
}

void TestConfigChannel::operationMemory()
{
    QFETCH(bool, newOperation);
    const QByteArray inner = hexToBytes(kChunkInnerRun);
    QByteArray twoRules = hexToBytes("54 51 52 42 03 00 28 00 02 00");
    twoRules += imageOf(104 - twoRules.size());
    // stale is the 110-byte reply of a shorter table.
    const QByteArray stale = replyOf(5, 0, twoRules);
    const QByteArray first = buildConfigRequest(1, 5, readChunkPayload(0, 112));
    OperationReplies replies;
    replies.startOperation();
    ChunkReply answer;
    // The first request is answered by inner. The repeated request hears inner again, then stale.
    // Within one operation inner is the previous reply and stale is taken; after startOperation
    // that memory is gone, two different starts remain, and the verdict is ambiguous.
    QVERIFY(replies.offer(heardOf(inner, replies.awaited(5, first, {})), &answer));
    if (newOperation)
        replies.startOperation();
    replies.requestSent();
    const ChunkReply heard = heardOf(inner + stale, replies.awaited(5, first, {}));
    QTEST(heard.ambiguous, "ambiguous");
    if (!heard.ambiguous)
        QCOMPARE(heard.bytes, stale);
}

void TestConfigChannel::replyFields()
{
    const QByteArray run = hexToBytes(kReadInfoZeroTail);
    // The 15-byte reply parses to station 1, command 1, status 0 and a 9-byte payload.
    const ConfigFrame f = parseConfigReply(bytes(run), run.size());
    QCOMPARE(int(f.station), 1);
    QCOMPARE(int(f.command), 1);
    QCOMPARE(int(f.status), 0);
    QCOMPARE(f.payload, hexToBytes("00 03 03 00 00 00 54 02 00"));

    // Cut at its first valid length the payload has 8 bytes: the values stay.
    const ConfigFrame cut = parseConfigReply(bytes(run), 14);
    QCOMPARE(cut.payload.size(), 8);
    // ConverterValues starts with ruleCount -1, and the 8-byte payload leaves it so; neither reply
    // ends a stored table.
    ConverterValues values;
    QByteArray buffer;
    takeReplyPayload(cut, values, buffer);
    QVERIFY(!endsStoredTable(cut));
    QCOMPARE(values.ruleCount, -1);
    takeReplyPayload(f, values, buffer);
    QVERIFY(!endsStoredTable(f));
    QCOMPARE(values.protocol, quint16(3));
    QCOMPARE(values.ruleCount, 3);
    QCOMPARE(values.bank, 0);
    QCOMPARE(values.cfgId, quint32(21506));
    // ReadInfo adds nothing to the table buffer.
    QVERIFY(buffer.isEmpty());
}

void TestConfigChannel::replyPayloads_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("ruleCount");
    QTest::addColumn<int>("bank");
    QTest::addColumn<uint>("cfgId");
    QTest::addColumn<int>("bufferGrowth");
    QTest::addColumn<bool>("tableEnded");

    // Start values: protocol 7, 5 rules, bank 1, cfgId 9, 10 buffered bytes.
    QTest::newRow("ReadInfo 9 bytes") << 1 << hexToBytes("01 02 C8 00 00 0F 42 3F 00") << 0x0102
                                      << 200 << 0 << 999999u << 0 << false;
    // Past 9 bytes the rest is ignored; with 8 bytes nothing changes.
    QTest::newRow("ReadInfo 12 bytes, rest ignored")
            << 1 << hexToBytes("00 03 00 01 12 34 56 78 00 AA BB CC") << 3 << 0 << 1 << 0x12345678u
            << 0 << false;
    QTest::newRow("ReadInfo 8 bytes keeps the values")
            << 1 << hexToBytes("00 03 03 00 00 00 54 02") << 7 << 5 << 1 << 9u << 0 << false;
    // End with 2 bytes sets the rule count, 3 here; with 1 byte it keeps everything. ClearRules
    // with 2 bytes sets count and bank to 0.
    QTest::newRow("End 2 bytes") << 4 << hexToBytes("01 03") << 7 << 3 << 1 << 9u << 0 << false;
    QTest::newRow("End 1 byte keeps") << 4 << hexToBytes("00") << 7 << 5 << 1 << 9u << 0 << false;
    QTest::newRow("ClearRules 2 bytes")
            << 6 << hexToBytes("00 00") << 7 << 0 << 0 << 9u << 0 << false;
    // Only ReadChunk grows the buffer, by its payload. A 112-byte chunk leaves the table open; 40
    // bytes or none end it.
    QTest::newRow("ReadChunk 112 goes on")
            << 5 << imageOf(112) << 7 << 5 << 1 << 9u << 112 << false;
    QTest::newRow("ReadChunk 40 ends") << 5 << imageOf(40) << 7 << 5 << 1 << 9u << 40 << true;
    QTest::newRow("ReadChunk empty ends") << 5 << QByteArray() << 7 << 5 << 1 << 9u << 0 << true;
    QTest::newRow("Begin takes nothing")
            << 2 << hexToBytes("01 02") << 7 << 5 << 1 << 9u << 0 << false;
    QTest::newRow("Reload takes nothing")
            << 7 << hexToBytes("00 03 03 00 00 00 54 02 00") << 7 << 5 << 1 << 9u << 0 << false;
}

void TestConfigChannel::replyPayloads()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    ConfigFrame reply;
    reply.command = quint8(command);
    reply.payload = payload;
    ConverterValues values{7, 5, 1, 9};
    QByteArray buffer(10, 'x');
    QFETCH(bool, tableEnded);
    takeReplyPayload(reply, values, buffer);
    QCOMPARE(endsStoredTable(reply), tableEnded);
    QTEST(int(values.protocol), "protocol");
    QTEST(values.ruleCount, "ruleCount");
    QTEST(values.bank, "bank");
    QTEST(uint(values.cfgId), "cfgId");
    QTEST(buffer.size() - 10, "bufferGrowth");
    // The 10 bytes in front stay; only a ReadChunk payload is appended behind them.
    QCOMPARE(buffer.mid(10), command == 5 ? payload : QByteArray());
}

void TestConfigChannel::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QStringLiteral("成功");
    QTest::newRow("1") << 1 << QStringLiteral("长度非法");
    QTest::newRow("2") << 2 << QStringLiteral("分片顺序错误");
    QTest::newRow("3") << 3 << QStringLiteral("整块CRC不符");
    QTest::newRow("4") << 4 << QStringLiteral("配置结构非法");
    QTest::newRow("5") << 5 << QStringLiteral("Flash写入失败");
    QTest::newRow("6") << 6 << QStringLiteral("无下载会话");
    // Status 7 and above share one text that carries the number.
    QTest::newRow("7") << 7 << QStringLiteral("未知状态7");
    QTest::newRow("9") << 9 << QStringLiteral("未知状态9");
    QTest::newRow("255") << 255 << QStringLiteral("未知状态255");
}

void TestConfigChannel::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(configStatusText(status), text);
    // statusFailureReason puts the label in front of the same text.
    QCOMPARE(statusFailureReason(QStringLiteral("BEGIN"), status),
             QStringLiteral("BEGIN 失败：") + text);
}

void TestConfigChannel::refreshReadPlan_data()
{
    QTest::addColumn<int>("ruleCount");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("lastOffset");
    QTest::addColumn<int>("lastLength");
    QTest::addColumn<QString>("firstLabel");
    QTest::addColumn<QString>("lastLabel");
    // The table is 40 + 32 × rules bytes. 0 rules give 40 bytes in one chunk; 3 give 136, chunks
    // at 0 and 112, the last of 24; 200 give 6440, 58 chunks, the last at 57 × 112 = 6384 with 56
    // bytes; 255 give 8200, 74 chunks, the last at 8176 with 24.
    QTest::newRow("0 rules") << 0 << 1 << 0 << 40 << QStringLiteral("读取配置 40/40")
                             << QStringLiteral("读取配置 40/40");
    QTest::newRow("3 rules") << 3 << 2 << 112 << 24 << QStringLiteral("读取配置 112/136")
                             << QStringLiteral("读取配置 136/136");
    QTest::newRow("200 rules") << 200 << 58 << 6384 << 56 << QStringLiteral("读取配置 112/6440")
                               << QStringLiteral("读取配置 6440/6440");
    QTest::newRow("255 rules (a u8 count)")
            << 255 << 74 << 8176 << 24 << QStringLiteral("读取配置 112/8200")
            << QStringLiteral("读取配置 8200/8200");
}

void TestConfigChannel::refreshReadPlan()
{
    QFETCH(int, ruleCount);
    const QList<PlannedRequest> plan = ::refreshReadPlan(ruleCount);
    QTEST(plan.size(), "chunks");
    for (int k = 0; k < plan.size(); ++k) {
        // Each request is a ReadChunk with a 3-byte payload and 1000 ms; all but the last ask 112
        // bytes at k × 112.
        QCOMPARE(plan[k].command, int(ConfigCommand::ReadChunk));
        QCOMPARE(plan[k].timeoutMs, 1000);
        QCOMPARE(plan[k].payload.size(), 3);
        if (k + 1 < plan.size())
            QCOMPARE(plan[k].payload, readChunkPayload(quint16(k * 112), 112));
    }
    QFETCH(int, lastOffset);
    QFETCH(int, lastLength);
    QCOMPARE(plan.last().payload, readChunkPayload(quint16(lastOffset), quint8(lastLength)));
    // Labels count the bytes read so far over the total.
    QTEST(plan.first().label, "firstLabel");
    QTEST(plan.last().label, "lastLabel");
    // A negative rule count gives no plan.
    QVERIFY(::refreshReadPlan(-1).isEmpty());
}

void TestConfigChannel::downloadPlan_data()
{
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<int>("dataPackets");
    QTest::addColumn<int>("lastPacket");
    QTest::newRow("no rules") << 40 << 1 << 40;
    QTest::newRow("3 rules") << 136 << 2 << 24;
    QTest::newRow("200 rules") << 6440 << 58 << 56;
}

void TestConfigChannel::downloadPlan()
{
    QFETCH(int, imageSize);
    QFETCH(int, dataPackets);
    QFETCH(int, lastPacket);
    const QByteArray image = imageOf(imageSize);
    const QList<PlannedRequest> plan = ::downloadPlan(image, 0xCAFE0102);
    // Begin, one Data per 112-byte piece, then End: 136 bytes make pieces of 112 and 24 and a plan
    // of 4 requests.
    QCOMPARE(plan.size(), dataPackets + 2);

    QCOMPARE(plan.first().command, int(ConfigCommand::Begin));
    QCOMPARE(plan.first().payload, beginPayload(quint16(imageSize), 0xCAFE0102));
    QCOMPARE(plan.first().timeoutMs, 1000);
    QCOMPARE(plan.first().label, QStringLiteral("BEGIN"));

    QByteArray joined;
    for (int k = 1; k <= dataPackets; ++k) {
        const PlannedRequest &r = plan[k];
        QCOMPARE(r.command, int(ConfigCommand::Data));
        QCOMPARE(r.timeoutMs, 1200);
        // The offset is read big-endian from payload bytes 0 and 1, the length from byte 2.
        const int offset = (quint8(r.payload.at(0)) << 8) | quint8(r.payload.at(1));
        const int length = quint8(r.payload.at(2));
        QCOMPARE(offset, (k - 1) * 112);
        QCOMPARE(length, k == dataPackets ? lastPacket : 112);
        QCOMPARE(r.payload.size(), 3 + length);
        QCOMPARE(r.label, dataLabel(offset + length, imageSize));
        joined += r.payload.mid(3);
    }
    // The pieces joined in order give back the image.
    QCOMPARE(joined, image);
    QCOMPARE(plan.last().command, int(ConfigCommand::End));
    QVERIFY(plan.last().payload.isEmpty());
    QCOMPARE(plan.last().timeoutMs, 3000);
    QCOMPARE(plan.last().label, QStringLiteral("END（写Flash并生效）"));
    // The first Data label counts min(112, size) bytes: 40/40 for the empty table.
    QCOMPARE(plan[1].label, QStringLiteral("数据 %1/%2").arg(qMin(112, imageSize)).arg(imageSize));
}

void TestConfigChannel::verifyPlan()
{
    const QList<PlannedRequest> plan = ::verifyPlan();
    // Always 73 chunks of 112, 8176 bytes, whatever the table holds; the last is at 72 × 112 =
    // 8064.
    QCOMPARE(plan.size(), 73);
    for (int k = 0; k < plan.size(); ++k) {
        QCOMPARE(plan[k].command, int(ConfigCommand::ReadChunk));
        QCOMPARE(plan[k].payload, readChunkPayload(quint16(k * 112), 112));
        QCOMPARE(plan[k].label, QStringLiteral("回读偏移 %1").arg(k * 112));
        QCOMPARE(plan[k].timeoutMs, 1000);
    }
    QCOMPARE(plan.last().label, QStringLiteral("回读偏移 8064"));
}

void TestConfigChannel::singleRequestPlans()
{
    const auto check = [](const QList<PlannedRequest> &plan, int command, int timeout,
                          const QString &label) {
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan.first().command, command);
        QVERIFY(plan.first().payload.isEmpty());
        QCOMPARE(plan.first().timeoutMs, timeout);
        QCOMPARE(plan.first().label, label);
    };
    check(readInfoPlan(), 1, 800, QStringLiteral("读取信息"));
    check(clearRulesPlan(), 6, 3000, QStringLiteral("清空设备规则"));
    check(reloadPlan(), 7, 800, QStringLiteral("重新加载配置"));
}

void TestConfigChannel::shippedTimeouts()
{
    // The values the program ships, per command, and a set of other values
    // reaching every plan.
    const int shipped[] = {800, 1000, 1200, 3000, 1000, 3000, 800};
    // In `other` each command's timeout is 10 plus its number, so a mix-up between commands shows.
    const ConfigTimeouts other{11, 12, 13, 14, 15, 16, 17};
    for (int command = 1; command <= 7; ++command) {
        QCOMPARE(configTimeoutMs(command), shipped[command - 1]);
        QCOMPARE(configTimeoutMs(command, other), 10 + command);
        // scaled(4) multiplies every shipped value by 4.
        QCOMPARE(configTimeoutMs(command, ConfigTimeouts().scaled(4)), 4 * shipped[command - 1]);
    }
    // Commands outside 1 to 7 get 1000 ms, even with `other`.
    QCOMPARE(configTimeoutMs(0), 1000);
    QCOMPARE(configTimeoutMs(8, other), 1000);
    QCOMPARE(readInfoPlan(other).first().timeoutMs, 11);
    // In a 136-byte download, Begin, Data and End take the values of commands 2, 3 and 4; refresh
    // and verify take ReadChunk's.
    const QList<PlannedRequest> download = ::downloadPlan(imageOf(136), 1, other);
    QCOMPARE(download.at(0).timeoutMs, 12);
    QCOMPARE(download.at(1).timeoutMs, 13);
    QCOMPARE(download.last().timeoutMs, 14);
    QCOMPARE(::refreshReadPlan(3, other).last().timeoutMs, 15);
    QCOMPARE(::verifyPlan(other).last().timeoutMs, 15);
    QCOMPARE(clearRulesPlan(other).first().timeoutMs, 16);
    QCOMPARE(reloadPlan(other).first().timeoutMs, 17);
}

void TestConfigChannel::operationLines()
{
    // The protocol prints as high byte, dot, low byte (0x0003 as v0.3, 0x0102 as v1.2); bank 0
    // reads A, banks 1 and 7 read B.
    QCOMPARE(deviceInfoLine({0x0003, 3, 0, 21506}),
             QStringLiteral("设备：协议 v0.3，规则 3 条，Bank A，cfgId=21506"));
    QCOMPARE(deviceInfoLine({0x0102, 0, 7, 4294967295u}),
             QStringLiteral("设备：协议 v1.2，规则 0 条，Bank B，cfgId=4294967295"));
    QCOMPARE(appliedLine({3, 200, 1, 0}), QStringLiteral("生效：规则 200 条，当前 Bank B"));
    QCOMPARE(refreshStartLine(136), QStringLiteral("开始回读设备配置：136 字节"));
    // The download line prints the CRC in upper-case hex without leading zeros, unlike the eight
    // lower-case digits of the verify lines.
    QCOMPARE(downloadStartLine(40, 0, 0x0DA62E3C),
             QStringLiteral("开始下载：40 字节（规则 0 条），整块CRC32=0xDA62E3C"));
    QCOMPARE(downloadFileLine(3, 136), QStringLiteral("下发转换规则到控制器：3 条规则，136 字节"));
    QCOMPARE(timeoutReason(QStringLiteral("数据 112/136")),
             QStringLiteral("等待应答超时（数据 112/136）"));
    QCOMPARE(abortLine(noLinkReason()), QStringLiteral("操作中止：串口未连接"));
    QCOMPARE(abortFileLine(noLinkReason()), QStringLiteral("配置操作中止：串口未连接"));
    QCOMPARE(completedLine(beginLabel()), QStringLiteral("BEGIN 完成"));
    QCOMPARE(completedFileLine(beginLabel()), QStringLiteral("配置操作完成：BEGIN"));
    QCOMPARE(downloadCheckFailedLine(QStringLiteral("x")), QStringLiteral("配置检查失败：x"));
    QCOMPARE(verifyCheckFailedLine(QStringLiteral("x")), QStringLiteral("本地配置检查失败：x"));
}

void TestConfigChannel::verifyLines()
{
    const QByteArray local = imageOf(136);
    QStringList lines = verifyResultLines(local, 0x00ABCDEF, local, 0x00ABCDEF);
    QCOMPARE(lines,
             QStringList({QStringLiteral("回读 136 字节，CRC32=0x00abcdef；本地 136 字节，"
                                         "CRC32=0x00abcdef"),
                          QStringLiteral("回读与本地配置完全一致")}));
    QByteArray other = local;
    // One flipped bit at 100, with different CRCs, reads as a different configuration.
    other[100] = char(other.at(100) ^ 1);
    lines = verifyResultLines(other, 1, local, 2);
    QCOMPARE(lines.last(), QStringLiteral("回读与本地配置不同（设备内是另一份配置）"));
    // 73 full chunks against a shorter local image: lengths differ.
    lines = verifyResultLines(imageOf(8176), 0xFFFFFFFF, local, 0);
    QCOMPARE(lines.first(),
             QStringLiteral("回读 8176 字节，CRC32=0xffffffff；本地 136 字节，"
                            "CRC32=0x00000000"));
    QCOMPARE(lines.last(), QStringLiteral("回读与本地配置不同（设备内是另一份配置）"));
}

QTEST_GUILESS_MAIN(TestConfigChannel)
#include "tst_configchannel.moc"

void TestConfigChannel::verifyComparesTheHeldTable_data()
{
    QTest::addColumn<QByteArray>("readBack");
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<int>("compared"); // bytes of the read-back compared
    QTest::addColumn<bool>("equal");

    // Three rules with distinct source IDs and first byte-map entries; five repeats the first and
    // the last. buildRuleImage makes 136 and 200 bytes of them.
    QVector<RuleRecord> three(3);
    for (int i = 0; i < 3; ++i) {
        three[i].srcId = quint32(0x100 + i);
        three[i].byteMap[0] = quint8(i);
    }
    QVector<RuleRecord> five = three;
    five.append(three.first());
    five.append(three.last());
    const QByteArray local = buildRuleImage(three, 7);
    // An 8176-byte bank of 0xFF bytes holds no header.
    const QByteArray bank(8176, '\xFF');
    QTest::newRow("a bank with no valid header: compared whole") << bank << local << 8176 << false;
    QByteArray noHeader = bank;
    noHeader.replace(0, local.size(), local);
    // The local table written in with its first byte changed: the header no longer holds and the
    // whole bank is compared.
    noHeader[0] = 'X';
    QTest::newRow("the local table behind a bad magic: compared whole")
            << noHeader << local << 8176 << false;
    QByteArray held = bank;
    held.replace(0, local.size(), local);
    QTest::newRow("the local table, its bank behind") << held << local << 136 << true;
    const QByteArray more = buildRuleImage(five, 7);
    QByteArray moreHeld = bank;
    moreHeld.replace(0, more.size(), more);
    // The bank with five rules is cut at its own 200 bytes, not the local 136, and differs.
    QTest::newRow("the converter holds more rules: its own length")
            << moreHeld << local << 200 << false;
}

void TestConfigChannel::verifyComparesTheHeldTable()
{
    QFETCH(QByteArray, readBack);
    QFETCH(QByteArray, local);
    // heldRuleTable cuts the read-back at the length its header gives, or keeps it whole without a
    // valid header; the full read-back size goes to the verify lines as well.
    const QByteArray held = heldRuleTable(readBack);
    QTEST(int(held.size()), "compared");
    const QStringList lines =
            verifyResultLines(held, crc32Image(held), local, crc32Image(local), readBack.size());
    QFETCH(bool, equal);
    QCOMPARE(lines.last() == QStringLiteral("回读与本地配置完全一致"), equal);
}
