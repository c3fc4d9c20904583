// One received chunk through the receive path the window runs (receiveChunk
// and routeFrame): every function code in one chunk, each frame to its
// receiver, the configuration reply to the channel, nothing lost.

#include "link/deviceframe.h"
#include "rules/chunkreceive.h"
#include "rules/configchannel.h"
#include "../support/testbytes.h"

#include <QTest>

namespace {

QByteArray frameOf(quint8 function, const char *payloadHex)
{
    // A device frame from station 1 with the given function code and a hex payload.
    return makeDeviceFrame(1, function, hexToBytes(payloadHex));
}

QByteArray configReply(quint8 command, const QByteArray &payload)
{
    // A configuration reply under kConfigFunction: the command byte, a 0 status byte, then the
    // payload.
    return makeDeviceFrame(1, kConfigFunction, QByteArray(1, char(command)) + char(0) + payload);
}

QByteArray tableChunk()
{
    // A reply payload that begins with a table header and is padded to kConfigChunkMax, each added
    // byte computed from its index.
    QByteArray b = hexToBytes("54 51 52 42 03 00 28 00 07 00");
    while (b.size() < kConfigChunkMax)
        b += char(b.size() * 7 + 3);
    return b;
}

struct Heard
{
    // What each receiver got, in order; frames is receiveChunk's return value.
    QList<QByteArray> modbus, records, firmware;
    QList<ChunkReply> page;
    int frames = 0;
};

Heard receive(const QByteArray &chunk, const AwaitedReply &awaited)
{
    Heard h;
    // keep makes a receiver that appends a copy of each frame to the list given. The list lives in
    // h, which outlasts the receiveChunk call.
    const auto keep = [](QList<QByteArray> *to) {
        return [to](const unsigned char *f, int l) {
            to->append(QByteArray(reinterpret_cast<const char *>(f), l));
        };
    };
    // One receiver per kind, in FrameReceivers order: Modbus, records, firmware.
    const FrameReceivers receivers{keep(&h.modbus), keep(&h.records), keep(&h.firmware)};
    // receiveChunk hands each frame it cuts to routeFrame, which picks the receiver, and gives its
    // one verdict on the configuration reply to the page callback.
    h.frames = receiveChunk(
            reinterpret_cast<const unsigned char *>(chunk.constData()), chunk.size(), awaited,
            [&](const unsigned char *f, int l) { routeFrame(receivers, f, l); },
            [&](const ChunkReply &r) { h.page.append(r); });
    return h;
}

} // namespace

class TestChunkReceive : public QObject
{
    Q_OBJECT

private slots:
    void everyFunctionCodeInOneChunk_data();
    void everyFunctionCodeInOneChunk();
};

void TestChunkReceive::everyFunctionCodeInOneChunk_data()
{
    QTest::addColumn<int>("command"); // on the wire; 0: none
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("at"); // where the reply stands among the others

    // The ReadInfo reply stands at 3 or 0 and the ReadChunk reply at 6, the last of seven frames.
    // In the last row a reply to command 7 comes while nothing is awaited.
    QTest::newRow("ReadInfo awaited, in the middle")
            << int(ConfigCommand::ReadInfo)
            << configReply(1, hexToBytes("00 03 07 00 00 00 00 05 00")) << 3;
    QTest::newRow("ReadInfo awaited, first")
            << int(ConfigCommand::ReadInfo)
            << configReply(1, hexToBytes("00 03 07 00 00 00 00 05 00")) << 0;
    QTest::newRow("a table's first chunk awaited, last")
            << int(ConfigCommand::ReadChunk) << configReply(5, tableChunk()) << 6;
    QTest::newRow("nothing awaited: the reply answers nothing")
            << 0 << configReply(7, QByteArray()) << 2;
}

void TestChunkReceive::everyFunctionCodeInOneChunk()
{
    QFETCH(int, command);
    QFETCH(QByteArray, reply);
    QFETCH(int, at);
    const QList<QByteArray> modbus{frameOf(0x03, "04 00 01 00 02"), frameOf(0x05, "00 01 FF 00"),
                                   frameOf(0x06, "00 10 00 03"), frameOf(0x10, "00 20 00 02")};
    const QByteArray records = frameOf(0x41, "02 11 22 33 44 55 66");
    const QByteArray firmware = frameOf(0xFE, "02 00 00 00 01");
    QList<QByteArray> frames = modbus;
    frames << records << firmware;
    // Four Modbus frames, a 0x41 frame and a 0xFE frame, with the reply inserted at `at`: always
    // seven frames.
    frames.insert(at, reply);
    QByteArray chunk;
    for (const QByteArray &f : frames)
        chunk += f;

    AwaitedReply awaited;
    // ReadChunk is awaited as a 112-byte request at offset 0; the other commands as requests with
    // an empty payload.
    if (command == ConfigCommand::ReadChunk)
        awaited = awaitedReply(command, buildConfigRequest(1, 5, readChunkPayload(0, 112)),
                               QByteArray());
    else if (command != 0)
        awaited = awaitedReply(command, buildConfigRequest(1, quint8(command), QByteArray()),
                               QByteArray());
    const Heard h = receive(chunk, awaited);

    // Every frame, the reply included, is counted. Each other frame reaches its own receiver in
    // order, and the page hears once per chunk.
    QCOMPARE(h.frames, frames.size());
    QCOMPARE(h.modbus, modbus);
    QCOMPARE(h.records, QList<QByteArray>{records});
    QCOMPARE(h.firmware, QList<QByteArray>{firmware});
    QCOMPARE(h.page.size(), 1);
    const ChunkReply &heard = h.page.first();
    // With nothing awaited the reply counts as one unanswered frame. Otherwise it is found whole
    // and names the awaited command.
    if (command == 0) {
        QVERIFY(!heard.found);
        QCOMPARE(heard.unanswered, 1);
    } else {
        QVERIFY(heard.found);
        QCOMPARE(heard.bytes, reply);
        QCOMPARE(int(heard.reply.command), command);
    }
}

QTEST_MAIN(TestChunkReceive)
#include "tst_chunkreceive.moc"
