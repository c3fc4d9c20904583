// The firmware transfer without a window: CRC-32, the channel's packets and
// replies, and the transfer driven by boot-loader replies of every kind.

#include "common/crc32.h"
#include "firmware/firmwarechannel.h"
#include "firmware/firmwaretransfer.h"
#include "link/crc16.h"
#include "../support/testframes.h"

#include <QtTest>

namespace {

// The frame is passed with its two CRC bytes counted in the length, and the fields are read only
// from what lies before them: "01FE03" plus its CRC reads as sub-command 3 with no status.
FirmwareReply reply(const QByteArray &frame)
{
    return readFirmwareReply(bytesOf(frame), frame.size());
}

// Builds a station-1 boot-loader reply of sub-command and status followed by its CRC;
// statusReply(2, 0) is the bytes 01 FE 02 00 and then the CRC.
QByteArray statusReply(quint8 sub, quint8 status)
{
    return withCrc(hexToBytes("01FE") + char(sub) + char(status));
}

// A data reply is one byte longer than a status reply by four count bytes, encoded by encodeLe32
// after the status; the "count" row of replyFields reads 0x01020304 back from it.
QByteArray dataReply(quint8 status, quint32 accepted)
{
    return withCrc(hexToBytes("01FE03") + char(status) + encodeLe32(accepted));
}

// The i / 256 term makes each 256-byte packet differ from the one before it: byte 0 is 0 but byte
// 256 is (1792 + 1) & 0xFF = 1. Bytes put at the wrong offset therefore show up when flash is
// compared with the image.
QByteArray patternImage(int size)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char((i * 7 + i / 256) & 0xFF);
    return image;
}

} // namespace

// Drives the CRC, packet builders, reply parser and FirmwareTransfer state machine directly by
// calls, with no window, link or timer; each _data slot feeds the rows of the slot with the same
// name.
class TestFirmwareTransfer : public QObject
{
    Q_OBJECT

private slots:
    void crc32Update_data();
    void crc32Update();
    void crc32ContinuesAcrossPieces();

    void packets_data();
    void packets();
    void headerPacketCarriesSizeAndCrc();

    void replyFields_data();
    void replyFields();

    void transfer_data();
    void transfer();

    void ignoredReplies_data();
    void ignoredReplies();
    void rejectedLastPacketSendsNoFinish();
    void aNewTransferCountsAnew_data();
    void aNewTransferCountsAnew();
    void finishStatus_data();
    void finishStatus();
    void takeDataStaysInsideTheImage_data();
    void takeDataStaysInsideTheImage();
    void failures_data();
    void failures();
    void timeout_data();
    void timeout();
    void timeoutInAChunk_data();
    void timeoutInAChunk();
    void replyCountsOnlyOnceItsPacketLeft();
    void startAbandonsTheLastUpgrade();
};

void TestFirmwareTransfer::crc32Update_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("start");
    QTest::addColumn<quint32>("expected");

    // crc32Update returns the register without the final inversion: the standard check value
    // 0xCBF43926, complemented, is 0x340BC6D9.
    QTest::newRow("check value") << QByteArray("123456789") << 0xFFFFFFFFu << 0x340BC6D9u;
    // The complement of the standard CRC-32 (0x414FA339) of this text.
    QTest::newRow("sentence") << QByteArray("The quick brown fox jumps over the lazy dog")
                              << 0xFFFFFFFFu << 0xBEB05CC6u;
    // Empty input must return the start register unchanged, whatever it is.
    QTest::newRow("nothing keeps the start") << QByteArray() << 0x12345678u << 0x12345678u;
    // Entry 0 of a CRC table is 0, so a zero byte leaves a zero register at zero.
    QTest::newRow("one zero byte from zero") << QByteArray(1, '\0') << 0u << 0u;
    // 0x80 reaches the low bit after seven shifts and on the eighth is shifted out and XORed with
    // the polynomial, so the result is the reflected polynomial 0xEDB88320 itself, fixing the bit
    // order.
    QTest::newRow("one 0x80 byte from zero") << QByteArray(1, '\x80') << 0u << 0xEDB88320u;
}

void TestFirmwareTransfer::crc32Update()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, start);
    QFETCH(quint32, expected);
    // The leading :: reaches the free function, which this slot's own name hides.
    QCOMPARE(::crc32Update(bytesOf(data), data.size(), start), expected);
}

// The transfer keeps a running register across packets, so feeding 1000 bytes as pieces of 256,
// 256, 256 and 232 must give the same register as feeding them at once.
void TestFirmwareTransfer::crc32ContinuesAcrossPieces()
{
    const QByteArray image = patternImage(1000);
    const quint32 whole = ::crc32Update(bytesOf(image), image.size(), 0xFFFFFFFFu);
    quint32 pieces = 0xFFFFFFFFu;
    for (int at = 0; at < image.size(); at += 256) {
        const QByteArray piece = image.mid(at, 256);
        pieces = ::crc32Update(bytesOf(piece), piece.size(), pieces);
    }
    QCOMPARE(pieces, whole);
}

void TestFirmwareTransfer::packets_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("bodyHex"); // without the CRC

    // Enter-boot carries four fixed guard bytes after the sub-command instead of an address and
    // length.
    QTest::newRow("enter boot, guard bytes")
            << enterBootPacket(7) << QByteArray("07fe01") + QByteArray("5aa5c33c");
    // Finish and restart carry eight zero bytes where data packets have their address and length.
    QTest::newRow("finish") << finishPacket(1) << QByteArray("01fe040000000000000000");
    QTest::newRow("restart") << restartPacket(250) << QByteArray("fafe060000000000000000");
    // Address 0x08005100 is sent low byte first as 00 51 00 08, and the length 3 as 03 00 00 00.
    QTest::newRow("data, address and length little-endian")
            << dataPacket(1, 0x08005100, hexToBytes("A1B2C3"))
            << QByteArray("01fe03"
                          "00510008"
                          "03000000"
                          "a1b2c3");
    // A full 256-byte chunk gives the length bytes 00 01 00 00.
    QTest::newRow("data of 256 bytes") << dataPacket(2, 0x08005000, QByteArray(256, '\x5A'))
                                       << QByteArray("02fe03"
                                                     "00500008"
                                                     "00010000")
                    + QByteArray(256, '\x5A').toHex();
}

void TestFirmwareTransfer::packets()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, bodyHex);
    QCOMPARE(packet.left(packet.size() - 2).toHex(), bodyHex);
    // Running crc16 over a packet that includes its own CRC leaves 0 only when that CRC was
    // appended in the byte order crc16 expects; the mask keeps the check to 16 bits.
    QCOMPARE(crc16(bytesOf(packet), packet.size()) & 0xFFFF, 0);
}

void TestFirmwareTransfer::headerPacketCarriesSizeAndCrc()
{
    FirmwareTransfer transfer;
    // Nine bytes, so the header's size and CRC can be checked against the known CRC-32 check
    // value.
    transfer.begin(QByteArray("123456789"), kFirmwareBaseAddress);
    const QByteArray packet = imageHeaderPacket(3, kFirmwareBaseAddress, transfer.header());

    QCOMPARE(packet.size(), kImageHeaderPacketLen);
    // The prefix is station 3, FE, sub-command 2, the base address 0x08005000 low byte first, and
    // 0x34 = 52, the length of the block that follows.
    QCOMPARE(packet.left(11).toHex(),
             QByteArray("03fe02"
                        "00500008"
                        "34000000"));
    // The block runs from byte 11 for 52 bytes, leaving the last two bytes of the packet for the
    // CRC.
    const QByteArray block = packet.mid(11, 52);
    // The block repeats the address, then two zero words, the size 9, and the image CRC 0x340BC6D9
    // low byte first: the uninverted register, as in the "check value" row.
    QCOMPARE(block.left(20).toHex(),
             QByteArray("00500008"
                        "00000000"
                        "00000000"
                        "09000000"
                        "d9c60b34"));
    // The remaining 32 bytes of the block are zero.
    QCOMPARE(block.mid(20), QByteArray(32, '\0'));
    QCOMPARE(crc16(bytesOf(packet), packet.size()) & 0xFFFF, 0);
    // A 9-byte image fits in one 256-byte packet.
    QCOMPARE(transfer.packetCount(), 1);
}

void TestFirmwareTransfer::replyFields_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("sub");
    QTest::addColumn<bool>("hasStatus");
    QTest::addColumn<bool>("hasAccepted");
    QTest::addColumn<quint32>("accepted");

    // Without a sub-command byte the sub reads as -1.
    QTest::newRow("no sub-command") << withCrc("01FE") << -1 << false << false << 0u;
    QTest::newRow("sub-command only") << withCrc("01FE03") << 3 << false << false << 0u;
    QTest::newRow("status") << statusReply(2, 0) << 2 << true << false << 0u;
    // Three count bytes are one short, so the status is read but no count is.
    QTest::newRow("count cut short") << withCrc("01FE0300000100") << 3 << true << false << 0u;
    QTest::newRow("count") << dataReply(0, 0x01020304) << 3 << true << true << 0x01020304u;
}

void TestFirmwareTransfer::replyFields()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, sub);
    QFETCH(bool, hasStatus);
    QFETCH(bool, hasAccepted);
    QFETCH(quint32, accepted);
    const FirmwareReply r = reply(frame);
    QCOMPARE(r.sub, sub);
    QCOMPARE(r.hasStatus, hasStatus);
    QCOMPARE(r.hasAccepted, hasAccepted);
    // The count is compared only when it was present, since it means nothing otherwise.
    if (hasAccepted)
        QCOMPARE(r.accepted, accepted);
}

// The boot loader takes at most `acceptAtMost` bytes of a packet (-1: all) and
// reports `reported` (-1: what it took). Packets are "offset+length".
void TestFirmwareTransfer::transfer_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("acceptAtMost");
    QTest::addColumn<qint64>("reported");
    QTest::addColumn<QString>("packets");
    QTest::addColumn<QString>("bar");

    // Progress is floor(accepted × 100 / size) held at 99 until the finish reply, so even a single
    // byte shows 99.
    QTest::newRow("1 byte") << 1 << -1 << qint64(-1) << "0+1"
                            << "99";
    QTest::newRow("100 bytes") << 100 << -1 << qint64(-1) << "0+100"
                               << "99";
    QTest::newRow("256 bytes, ends exactly") << 256 << -1 << qint64(-1) << "0+256"
                                             << "99";
    // After the first packet 25600 / 257 is 99.6, which floors to 99, the same as the end.
    QTest::newRow("257 bytes") << 257 << -1 << qint64(-1) << "0+256 256+1"
                               << "99 99";
    QTest::newRow("512 bytes") << 512 << -1 << qint64(-1) << "0+256 256+256"
                               << "50 99";
    // 256 × 100 / 600 is 42.7 and 512 × 100 / 600 is 85.3, flooring to 42 and 85.
    QTest::newRow("600 bytes") << 600 << -1 << qint64(-1) << "0+256 256+256 512+88"
                               << "42 85 99";
    // Each packet starts where acceptance ended and is min(256, remaining) long: 384 leaves 216,
    // and 512 leaves 88.
    QTest::newRow("600 bytes, 128 accepted each time")
            << 600 << 128 << qint64(-1) << "0+256 128+256 256+256 384+216 512+88"
            << "21 42 64 85 99";
    QTest::newRow("600 bytes, 100 accepted each time")
            << 600 << 100 << qint64(-1) << "0+256 100+256 200+256 300+256 400+200 500+100"
            << "16 33 50 66 83 99";
    // A count larger than the packet moves the offset only by what was sent, so the packets and
    // bar match the plain 600-byte row.
    QTest::newRow("600 bytes, 1000 reported") << 600 << -1 << qint64(1000) << "0+256 256+256 512+88"
                                              << "42 85 99";
    QTest::newRow("100 bytes, 1000 reported") << 100 << -1 << qint64(1000) << "0+100"
                                              << "99";
}

void TestFirmwareTransfer::transfer()
{
    QFETCH(int, size);
    QFETCH(int, acceptAtMost);
    QFETCH(qint64, reported);
    QFETCH(QString, packets);
    QFETCH(QString, bar);

    const QByteArray image = patternImage(size);
    FirmwareTransfer transfer;
    transfer.begin(image, kFirmwareBaseAddress);
    // Nothing is accepted yet, so all of the image remains.
    QCOMPARE(transfer.remaining(), size);
    // One packet per started 256 bytes: 600 gives (600 + 255) / 256 = 3.
    QCOMPARE(transfer.packetCount(), (size + 255) / 256);

    QStringList sent;
    QStringList bars; // after each data reply
    QByteArray flash(size, '\0');
    // The header accepted with status 0 is what yields the first data step.
    FirmwareTransfer::Step step = transfer.onReply(reply(statusReply(2, 0)));
    // Nothing is accepted before the first data reply.
    QCOMPARE(transfer.progressValue(), 0);
    while (step.kind == FirmwareTransfer::Step::SendData) {
        // Guards against a transfer that never stops asking for data.
        QVERIFY(sent.size() < 50);
        sent << QStringLiteral("%1+%2").arg(step.offset).arg(step.length);
        // Each step's flash address is the base plus its image offset.
        QCOMPARE(step.address, kFirmwareBaseAddress + quint32(step.offset));
        QVERIFY(step.length <= kFirmwareMaxChunk);
        const QByteArray data = transfer.takeData(step.offset, step.length);
        QCOMPARE(data.size(), step.length);
        const int taken = acceptAtMost < 0 ? data.size() : qMin(data.size(), acceptAtMost);
        // Stands in for the boot loader writing what it took, so the final comparison proves every
        // byte reached its place even when packets overlap.
        flash.replace(step.offset, taken, data.left(taken));
        // Reports what was taken unless the row forces a count.
        step = transfer.onReply(reply(dataReply(0, reported < 0 ? taken : quint32(reported))));
        bars << QString::number(transfer.progressValue());
    }
    QCOMPARE(sent.join(' '), packets);
    QCOMPARE(bars.join(' '), bar);
    QCOMPARE(step.kind, FirmwareTransfer::Step::SendFinish);
    QCOMPARE(transfer.remaining(), 0);
    QCOMPARE(flash, image);
    // takeData feeds every taken byte into the running CRC, so it matches the header CRC only when
    // no bytes went twice, that is when whole packets were accepted.
    if (acceptAtMost < 0)
        QCOMPARE(transfer.runningCrc(), transfer.header().imageCrc);

    // A finish reply with status 0 ends the transfer: restart, bar 100, image released.
    step = transfer.onReply(reply(statusReply(4, 0)));
    QCOMPARE(step.kind, FirmwareTransfer::Step::Restart);
    QCOMPARE(transfer.progressValue(), 100);
    QVERIFY(!transfer.holdsImage());
    // A late data reply after the end reads nothing.
    QCOMPARE(transfer.onReply(reply(dataReply(0, 256))).kind, FirmwareTransfer::Step::Ignore);
}

void TestFirmwareTransfer::ignoredReplies_data()
{
    QTest::addColumn<bool>("holding");
    QTest::addColumn<QByteArray>("frame");

    // With no image held, replies of every step are ignored.
    QTest::newRow("header reply, no image") << false << statusReply(2, 0);
    QTest::newRow("data reply, no image") << false << dataReply(0, 256);
    QTest::newRow("finish reply, no image") << false << statusReply(4, 0);
    // While the data reply is awaited, a short reply of another step is ignored rather than failed
    // as short: the awaited step is checked before the length.
    QTest::newRow("header reply without status") << true << withCrc("01FE02");
    QTest::newRow("finish reply without status") << true << withCrc("01FE04");
    // Not the step awaited: no header again, no finish before the last packet.
    QTest::newRow("header reply again") << true << statusReply(2, 0);
    QTest::newRow("finish reply in the middle") << true << statusReply(4, 0);
    QTest::newRow("enter-boot reply in the middle") << true << statusReply(1, 0);
    QTest::newRow("sub-command 0") << true << statusReply(0, 0);
    QTest::newRow("sub-command 6") << true << statusReply(6, 0);
    // Keeps the length of a full data reply, so only the sub-command differs from an awaited one.
    QTest::newRow("sub-command 0x7F") << true << dataReply(0, 0).replace(2, 1, "\x7F");
    QTest::newRow("sub-command 0xFF") << true << statusReply(0xFF, 0);
    QTest::newRow("no sub-command") << true << withCrc("01FE");
}

// In the middle of a 600-byte transfer (or with no image), a reply that is not
// the awaited data reply changes nothing: no step, the same counts and progress.
void TestFirmwareTransfer::ignoredReplies()
{
    QFETCH(bool, holding);
    QFETCH(QByteArray, frame);

    FirmwareTransfer transfer;
    // Header accepted and the first packet taken, so the transfer awaits the reply for 0+256.
    if (holding) {
        transfer.begin(patternImage(600), kFirmwareBaseAddress);
        QCOMPARE(transfer.onReply(reply(statusReply(2, 0))).kind, FirmwareTransfer::Step::SendData);
        // Taking the bytes moves the running CRC before the snapshot, so an ignored reply that
        // touched it would be caught.
        QVERIFY(!transfer.takeData(0, 256).isEmpty());
    }
    // Snapshot of every counter the ignored reply must leave alone.
    const int remaining = transfer.remaining();
    const int offset = transfer.offset();
    const int bar = transfer.progressValue();
    const quint32 crc = transfer.runningCrc();

    QCOMPARE(transfer.onReply(reply(frame)).kind, FirmwareTransfer::Step::Ignore);
    QCOMPARE(transfer.holdsImage(), holding);
    QCOMPARE(transfer.remaining(), remaining);
    QCOMPARE(transfer.offset(), offset);
    QCOMPARE(transfer.progressValue(), bar);
    QCOMPARE(transfer.runningCrc(), crc);

    if (holding) {
        // The transfer goes on where it stood.
        const FirmwareTransfer::Step next = transfer.onReply(reply(dataReply(0, 256)));
        QCOMPARE(next.kind, FirmwareTransfer::Step::SendData);
        // The awaited reply still counts after the ignored one: 256 accepted moves the offset to
        // 256.
        QCOMPARE(next.offset, 256);
    }
}

void TestFirmwareTransfer::rejectedLastPacketSendsNoFinish()
{
    FirmwareTransfer transfer;
    transfer.begin(patternImage(100), kFirmwareBaseAddress);
    QCOMPARE(transfer.onReply(reply(statusReply(2, 0))).kind, FirmwareTransfer::Step::SendData);
    // Part of the last packet accepted: its tail goes again, not the finish.
    const FirmwareTransfer::Step tail = transfer.onReply(reply(dataReply(0, 60)));
    QCOMPARE(tail.kind, FirmwareTransfer::Step::SendData);
    // The resent tail is the 40 bytes from 60 to the end of the 100-byte image.
    QCOMPARE(tail.offset, 60);
    QCOMPARE(tail.length, 40);
    // The tail refused: the transfer ends there, and a later accept sends no finish.
    QCOMPARE(transfer.onReply(reply(dataReply(3, 40))).kind, FirmwareTransfer::Step::DataRefused);
    QCOMPARE(transfer.onReply(reply(dataReply(0, 40))).kind, FirmwareTransfer::Step::Ignore);
    // 60 of 100 accepted, so the bar stopped short of 100.
    QVERIFY(transfer.progressValue() <= 99);
}

// What a transfer counted is gone with it: the next one, after a failure or a
// new press, sends the same packets and shows the same bar as the first
// transfer of its image, and its own run of replies accepting nothing starts
// from zero.
void TestFirmwareTransfer::aNewTransferCountsAnew_data()
{
    QTest::addColumn<bool>("byFailure"); // else abandoned by a new press

    QTest::newRow("after a failure") << true;
    QTest::newRow("after a new press") << false;
}

// The limit of replies in a row that accept nothing is 10 in failures_data; this slot uses
// kNothingAcceptedLimit to leave the first transfer one reply short of it.
void TestFirmwareTransfer::aNewTransferCountsAnew()
{
    QFETCH(bool, byFailure);

    FirmwareTransfer transfer;
    transfer.begin(patternImage(1000), kFirmwareBaseAddress);
    FirmwareTransfer::Step step = transfer.onReply(reply(statusReply(2, 0)));
    QVERIFY(!transfer.takeData(step.offset, step.length).isEmpty());
    // An accept of 100 bytes so the next transfer can show whether accepted bytes carry over.
    step = transfer.onReply(reply(dataReply(0, 100)));
    // kNothingAcceptedLimit − 1 replies accepting nothing; each still resends.
    for (int i = 1; i < FirmwareTransfer::kNothingAcceptedLimit; ++i) {
        QVERIFY(!transfer.takeData(step.offset, step.length).isEmpty());
        step = transfer.onReply(reply(dataReply(0, 0)));
        QCOMPARE(step.kind, FirmwareTransfer::Step::SendData);
    }
    // Ends the first transfer either by a failed time-out or by a new press awaiting enter-boot.
    if (byFailure)
        QVERIFY(transfer.onTimeout().failed());
    else
        transfer.awaitEnterBoot(patternImage(600));

    transfer.begin(patternImage(600), kFirmwareBaseAddress);
    step = transfer.onReply(reply(statusReply(2, 0)));
    QCOMPARE(step.offset, 0);
    QVERIFY(!transfer.takeData(step.offset, step.length).isEmpty());
    // One reply that accepts nothing: the packet goes again.
    step = transfer.onReply(reply(dataReply(0, 0)));
    QCOMPARE(step.kind, FirmwareTransfer::Step::SendData);
    // The 100 bytes accepted before are not counted here.
    QCOMPARE(transfer.progressValue(), 0);
    QStringList sent;
    QStringList bars;
    while (step.kind == FirmwareTransfer::Step::SendData) {
        QVERIFY(sent.size() < 10);
        sent << QStringLiteral("%1+%2").arg(step.offset).arg(step.length);
        QVERIFY(!transfer.takeData(step.offset, step.length).isEmpty());
        step = transfer.onReply(reply(dataReply(0, quint32(step.length))));
        bars << QString::number(transfer.progressValue());
    }
    // The same packets and bar as the plain 600-byte row of transfer_data.
    QCOMPARE(sent.join(' '), QStringLiteral("0+256 256+256 512+88"));
    QCOMPARE(bars.join(' '), QStringLiteral("42 85 99"));
    QCOMPARE(step.kind, FirmwareTransfer::Step::SendFinish);
}

void TestFirmwareTransfer::finishStatus_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bar");

    QTest::newRow("accepted") << statusReply(4, 0) << int(FirmwareTransfer::Step::Restart) << 0
                              << 100;
    // Nothing refused: the whole image was accepted before the finish went.
    QTest::newRow("finish reply without status")
            << withCrc("01FE04") << int(FirmwareTransfer::Step::Restart) << 0 << 100;
    // A nonzero finish status fails the finish and keeps the bar at 99, though the image is still
    // released.
    QTest::newRow("status 7") << statusReply(4, 7) << int(FirmwareTransfer::Step::FinishFailed) << 7
                              << 99;
    QTest::newRow("status 0xFF") << statusReply(4, 0xFF)
                                 << int(FirmwareTransfer::Step::FinishFailed) << 0xFF << 99;
}

void TestFirmwareTransfer::finishStatus()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(int, bar);

    // A 200-byte image fits one packet, so one data reply leads straight to the finish.
    FirmwareTransfer transfer;
    transfer.begin(patternImage(200), kFirmwareBaseAddress);
    transfer.onReply(reply(statusReply(2, 0)));
    QVERIFY(!transfer.takeData(0, 200).isEmpty());
    QCOMPARE(transfer.onReply(reply(dataReply(0, 200))).kind, FirmwareTransfer::Step::SendFinish);

    const FirmwareTransfer::Step end = transfer.onReply(reply(frame));
    QCOMPARE(int(end.kind), kind);
    QCOMPARE(int(end.status), status);
    QCOMPARE(transfer.progressValue(), bar);
    QVERIFY(!transfer.holdsImage());
}

void TestFirmwareTransfer::takeDataStaysInsideTheImage_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("given");

    // The image is 300 bytes, so 0+300 is the whole of it.
    QTest::newRow("whole") << 0 << 300 << true;
    // 256 + 44 ends exactly at 300.
    QTest::newRow("tail") << 256 << 44 << true;
    // One byte past the end refuses all of it, not just the overrun.
    QTest::newRow("past the end") << 256 << 45 << false;
    QTest::newRow("beyond") << 1000 << 256 << false;
    QTest::newRow("negative offset") << -1 << 10 << false;
    // A zero length gives nothing even at a valid offset.
    QTest::newRow("nothing") << 0 << 0 << false;
    // 10 + 0x7FFFFFFF is past the int range, so this row covers a bound check that adds offset and
    // length.
    QTest::newRow("huge length") << 10 << 0x7FFFFFFF << false;
}

void TestFirmwareTransfer::takeDataStaysInsideTheImage()
{
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(bool, given);

    const QByteArray image = patternImage(300);
    FirmwareTransfer transfer;
    transfer.begin(image, kFirmwareBaseAddress);
    const quint32 before = transfer.runningCrc();
    const QByteArray data = transfer.takeData(offset, length);
    if (given) {
        QCOMPARE(data, image.mid(offset, length));
        // The running CRC moves by exactly the bytes handed out.
        QCOMPARE(transfer.runningCrc(), ::crc32Update(bytesOf(data), data.size(), before));
    } else {
        QVERIFY(data.isEmpty());
        // Refused requests must leave the running CRC where it was.
        QCOMPARE(transfer.runningCrc(), before);
    }
}

void TestFirmwareTransfer::failures_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("sub");

    const QByteArray headerOk = statusReply(2, 0);
    // Nine data replies accepting nothing, one short of the limit.
    const QList<QByteArray> nineNothing = QVector<QByteArray>(9, dataReply(0, 0)).toList();

    QTest::newRow("header refused") << QList<QByteArray>{statusReply(2, 9)}
                                    << int(FirmwareTransfer::Step::HeaderRefused) << 0 << 9 << 2;
    // The failure names the packet that was refused: offset 256, after one full packet.
    QTest::newRow("second data packet refused")
            << QList<QByteArray>{headerOk, dataReply(0, 256), dataReply(5, 0)}
            << int(FirmwareTransfer::Step::DataRefused) << 256 << 5 << 3;
    // A status is enough to refuse a packet; the missing count is not reported as short.
    QTest::newRow("data refused without a count")
            << QList<QByteArray>{headerOk, withCrc("01FE0305")}
            << int(FirmwareTransfer::Step::DataRefused) << 0 << 5 << 3;
    // The tenth reply in a row accepting nothing fails at offset 0, where nothing was ever taken.
    QTest::newRow("10 data replies in a row accept nothing")
            << (QList<QByteArray>{headerOk} + nineNothing + QList<QByteArray>{dataReply(0, 0)})
            << int(FirmwareTransfer::Step::NothingAccepted) << 0 << 0 << 3;
    // The single accepted byte restarts the count, so failure needs ten more zero replies and is
    // named at offset 1.
    QTest::newRow("an accept in between starts the count again")
            << (QList<QByteArray>{headerOk} + nineNothing + QList<QByteArray>{dataReply(0, 1)}
                + nineNothing + QList<QByteArray>{dataReply(0, 0)})
            << int(FirmwareTransfer::Step::NothingAccepted) << 1 << 0 << 3;
    // The finish fails at offset 600, the end of the image.
    QTest::newRow("finish refused")
            << QList<QByteArray>{headerOk, dataReply(0, 256), dataReply(0, 256), dataReply(0, 88),
                                 statusReply(4, 0x12)}
            << int(FirmwareTransfer::Step::FinishFailed) << 600 << 0x12 << 4;

    // Replies too short for what their step reads.
    QTest::newRow("header reply without status")
            << QList<QByteArray>{withCrc("01FE02")} << int(FirmwareTransfer::Step::ShortReply) << 0
            << 0 << 2;
    // A data reply with no status is short, since the status decides refusal.
    QTest::newRow("data reply without status")
            << QList<QByteArray>{headerOk, withCrc("01FE03")}
            << int(FirmwareTransfer::Step::ShortReply) << 0 << 0 << 3;
    // Status 0 with no count in the middle of the image is short, named at offset 256.
    QTest::newRow("second data reply without count")
            << QList<QByteArray>{headerOk, dataReply(0, 256), statusReply(3, 0)}
            << int(FirmwareTransfer::Step::ShortReply) << 256 << 0 << 3;
    // Three count bytes are one short of a count.
    QTest::newRow("data reply with 3 count bytes")
            << QList<QByteArray>{headerOk, withCrc("01FE0300000100")}
            << int(FirmwareTransfer::Step::ShortReply) << 0 << 0 << 3;
}

// Every reply before the last keeps the transfer going; the last ends it with
// the failure named, the image released and the bar below 100. A data reply
// after that sends nothing.
void TestFirmwareTransfer::failures()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(int, kind);
    QFETCH(int, offset);
    QFETCH(int, status);
    QFETCH(int, sub);

    FirmwareTransfer transfer;
    transfer.begin(patternImage(600), kFirmwareBaseAddress);
    // Every reply but the last must keep the transfer going.
    for (int i = 0; i + 1 < replies.size(); ++i) {
        const FirmwareTransfer::Step step = transfer.onReply(reply(replies.at(i)));
        QVERIFY2(step.kind == FirmwareTransfer::Step::SendData
                         || step.kind == FirmwareTransfer::Step::SendFinish,
                 qPrintable(QString::number(i)));
        QVERIFY(!step.failed());
    }

    const FirmwareTransfer::Step end = transfer.onReply(reply(replies.last()));
    QCOMPARE(int(end.kind), kind);
    QVERIFY(end.failed());
    QCOMPARE(end.offset, offset);
    QCOMPARE(int(end.status), status);
    QCOMPARE(end.sub, sub);
    QVERIFY(!transfer.holdsImage());
    QVERIFY(transfer.progressValue() < 100);
    QVERIFY(!firmwareFailureText(end).isEmpty());
    // After a failure no step is awaited and no time-out runs, so a late reply or time-out finds
    // nothing to act on.
    QCOMPARE(transfer.awaitedSub(), -1);
    QCOMPARE(transfer.replyTimeoutMs(), 0);
    QCOMPARE(transfer.onReply(reply(dataReply(0, 256))).kind, FirmwareTransfer::Step::Ignore);
    QCOMPARE(transfer.onTimeout().kind, FirmwareTransfer::Step::Ignore);
}

namespace {

// The standard run of a 600-byte image, reply by reply.
const QList<QByteArray> &standardReplies()
{
    // Header, then packets of 256, 256 and 88: the three packets of a 600-byte image.
    static const QList<QByteArray> replies{statusReply(2, 0), dataReply(0, 256), dataReply(0, 256),
                                           dataReply(0, 88)};
    return replies;
}

} // namespace

// The step awaited when the time-out runs out: after `answered` replies of
// the standard run (-1: the enter-boot reply is awaited). It has its own
// time-out, fails as unanswered with the step and offset named, and the reply
// that comes after that starts nothing.
void TestFirmwareTransfer::timeout_data()
{
    // answered counts replies of standardReplies given before the time-out.
    QTest::addColumn<int>("answered");
    // The built-in time-out of the awaited step: 10000 for enter-boot, 15000 for the header, 5000
    // for data and finish.
    QTest::addColumn<int>("defaultMs");
    QTest::addColumn<int>("customMs"); // with the time-outs 11, 12, 13, 14 ms
    QTest::addColumn<int>("sub");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("late");

    // awaitEnterBoot leaves the enter-boot reply as the awaited one, sub-command 1.
    QTest::newRow("enter boot") << -1 << 10000 << 11 << 1
                                << "固件升级失败，设备无应答（进入Boot命令）" << statusReply(1, 0);
    QTest::newRow("header") << 0 << 15000 << 12 << 2 << "固件升级失败，设备无应答（固件头）"
                            << statusReply(2, 0);
    // Header and two data replies leave the third packet, at 512, awaited.
    QTest::newRow("third data packet")
            << 3 << 5000 << 13 << 3 << "固件升级失败，设备无应答（偏移 512）" << dataReply(0, 88);
    // All four replies given, so the finish is awaited.
    QTest::newRow("finish") << 4 << 5000 << 14 << 4 << "固件升级失败，设备无应答（升级结束命令）"
                            << statusReply(4, 0);
}

void TestFirmwareTransfer::timeout()
{
    QFETCH(int, answered);
    QFETCH(int, defaultMs);
    QFETCH(int, customMs);
    QFETCH(int, sub);
    QFETCH(QString, text);
    QFETCH(QByteArray, late);

    FirmwareTransfer transfer;
    if (answered < 0) {
        transfer.awaitEnterBoot(patternImage(600));
    } else {
        transfer.begin(patternImage(600), kFirmwareBaseAddress);
        for (int i = 0; i < answered; ++i) {
            const FirmwareTransfer::Step step = transfer.onReply(reply(standardReplies().at(i)));
            QVERIFY(!step.failed());
            // Bytes are taken for each data step as sending would, so the state matches a real
            // run.
            if (step.kind == FirmwareTransfer::Step::SendData)
                QVERIFY(!transfer.takeData(step.offset, step.length).isEmpty());
        }
    }
    QCOMPARE(transfer.awaitedSub(), sub);
    QCOMPARE(transfer.replyTimeoutMs(), defaultMs);
    // Time-outs are given in step order: enter-boot, header, data, finish. The awaited step takes
    // its new one at once.
    transfer.setTimeouts({11, 12, 13, 14});
    QCOMPARE(transfer.replyTimeoutMs(), customMs);

    const FirmwareTransfer::Step end = transfer.onTimeout();
    QCOMPARE(end.kind, FirmwareTransfer::Step::Unanswered);
    QCOMPARE(end.sub, sub);
    QCOMPARE(firmwareFailureText(end), text);
    QVERIFY(!transfer.holdsImage());
    QVERIFY(transfer.progressValue() < 100);
    // A time-out of 0 means nothing is waited for after the failure.
    QCOMPARE(transfer.replyTimeoutMs(), 0);

    QCOMPARE(transfer.onReply(reply(late)).kind, FirmwareTransfer::Step::Ignore);
    QCOMPARE(transfer.onTimeout().kind, FirmwareTransfer::Step::Ignore);
}

namespace {

// What the test does after the first time-out, to reach the second step kind.
enum AfterTimeout { NothingMore, TimeoutAgain, ChunkEnds, ReplyComes, WrittenThenChunkEnds };

} // namespace

// The first data packet's 1000 ms time-out runs out `sinceSentMs` after the
// packet left, while the link gathers a chunk begun `chunkAgeMs` ago. Only a
// chunk begun after the packet left and before the time-out is waited for,
// and for one more time-out at most; then the chunk ends, the time-out comes
// again, or the reply comes.
void TestFirmwareTransfer::timeoutInAChunk_data()
{
    QTest::addColumn<int>("sinceSentMs");
    QTest::addColumn<int>("chunkAgeMs");
    QTest::addColumn<int>("then");
    QTest::addColumn<int>("first"); // Step::Kind
    QTest::addColumn<int>("second"); // Step::Kind of what `then` gives
    QTest::addColumn<QString>("text"); // of the failure, if any

    using S = FirmwareTransfer::Step;
    const QString unanswered = QStringLiteral("固件升级失败，设备无应答（偏移 0）");
    // The packet left 1100 ms ago, so the 1000 ms time-out ran out 100 ms ago; a chunk counts only
    // if its age is between 100 and 1100 inclusive.
    QTest::newRow("no chunk") << 1100 << -1 << int(NothingMore) << int(S::Unanswered)
                              << int(S::Ignore) << unanswered;
    // 1150 ms is older than the packet, so the chunk cannot hold its reply.
    QTest::newRow("chunk began before the packet left")
            << 1100 << 1150 << int(NothingMore) << int(S::Unanswered) << int(S::Ignore)
            << unanswered;
    // 99 ms is younger than the time-out, so the reply was already late when the chunk began.
    QTest::newRow("chunk began after the time-out")
            << 1100 << 99 << int(NothingMore) << int(S::Unanswered) << int(S::Ignore) << unanswered;
    // Age 100 is the time-out moment itself, included; a chunk that ends without the reply then
    // fails as unanswered.
    QTest::newRow("chunk began at the time-out, then ends without the reply")
            << 1100 << 100 << int(ChunkEnds) << int(S::AwaitChunk) << int(S::Unanswered)
            << unanswered;
    // Age 1100 is the send moment, included; the second time-out, at 2100 ms, fails because the
    // line never went quiet.
    QTest::newRow("chunk began at the send, line never falls silent")
            << 1100 << 1100 << int(TimeoutAgain) << int(S::AwaitChunk) << int(S::NeverQuiet)
            << unanswered + QStringLiteral("，线路一直未静默");
    // The reply inside the chunk goes on as usual: 256 accepted sends the next packet.
    QTest::newRow("chunk holds the reply")
            << 1100 << 300 << int(ReplyComes) << int(S::AwaitChunk) << int(S::SendData) << "";
    // The packet waited in a paused queue past its time-out, counted from its
    // queuing; once written, its reply gets a whole time-out of its own, so
    // the chunk being gathered ends nothing.
    QTest::newRow("packet still queued at the time-out, then written in the chunk")
            << 1100 << 300 << int(WrittenThenChunkEnds) << int(S::AwaitChunk) << int(S::Ignore)
            << "";
}

void TestFirmwareTransfer::timeoutInAChunk()
{
    QFETCH(int, sinceSentMs);
    QFETCH(int, chunkAgeMs);
    QFETCH(int, then);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QString, text);

    FirmwareTransfer transfer;
    // 1000 ms for every step, so the rows' times are counted against one value.
    transfer.setTimeouts({1000, 1000, 1000, 1000});
    transfer.begin(patternImage(600), kFirmwareBaseAddress);
    const FirmwareTransfer::Step data = transfer.onReply(reply(statusReply(2, 0)));
    QCOMPARE(data.kind, FirmwareTransfer::Step::SendData);
    const QByteArray bytes = transfer.takeData(data.offset, data.length);
    QVERIFY(!bytes.isEmpty());
    // Built as sending would, so queued and written can match the awaited packet by its bytes.
    const QByteArray packet = dataPacket(1, data.address, bytes);
    if (then == WrittenThenChunkEnds)
        transfer.queued(packet);

    // Both ages are counted back from now, in ms.
    FirmwareTransfer::Step step = transfer.onTimeout(sinceSentMs, chunkAgeMs);
    QCOMPARE(int(step.kind), first);
    if (then == WrittenThenChunkEnds) {
        // Once written, the packet's reply gets its own full time-out, so the chunk's end is
        // ignored.
        QVERIFY(transfer.written(packet));
        step = transfer.onChunkEnded();
    } else if (then == TimeoutAgain)
        step = transfer.onTimeout(sinceSentMs + 1000, chunkAgeMs + 1000);
    else if (then == ChunkEnds)
        step = transfer.onChunkEnded();
    else if (then == ReplyComes)
        step = transfer.onReply(reply(dataReply(0, 256)));
    if (then != NothingMore)
        QCOMPARE(int(step.kind), second);
    QCOMPARE(firmwareFailureText(step), text);
    // The image is kept exactly when nothing failed.
    QCOMPARE(transfer.holdsImage(), text.isEmpty());
    // What ended the wait leaves nothing for a later chunk to fail.
    QCOMPARE(transfer.onChunkEnded().kind, FirmwareTransfer::Step::Ignore);
}

// A reply counts only once its packet has left the link: the reply that
// arrives while the packet still waits in the queue (a repeat of the last
// reply, in the same chunk) answers something earlier. Only the awaited
// packet's own bytes count as written.
void TestFirmwareTransfer::replyCountsOnlyOnceItsPacketLeft()
{
    FirmwareTransfer transfer;
    transfer.begin(patternImage(600), kFirmwareBaseAddress);
    const QByteArray header = imageHeaderPacket(1, kFirmwareBaseAddress, transfer.header());
    // The header waits in the link's queue, not yet written.
    transfer.queued(header);
    // This header reply arrives while its packet is still queued, so it answers something earlier
    // and is ignored.
    QCOMPARE(transfer.onReply(reply(statusReply(2, 0))).kind, FirmwareTransfer::Step::Ignore);
    // A poll frame is not the awaited packet and does not count as written.
    QVERIFY(!transfer.written(withCrc("0141")));
    QVERIFY(transfer.written(header));
    // Written is true only once per queued packet.
    QVERIFY(!transfer.written(header));

    // Now that the header has left, the same reply counts.
    FirmwareTransfer::Step step = transfer.onReply(reply(statusReply(2, 0)));
    QCOMPARE(step.kind, FirmwareTransfer::Step::SendData);
    const QByteArray first = dataPacket(1, step.address, transfer.takeData(0, step.length));
    transfer.queued(first);
    // The data reply before its packet is written moves nothing: the offset stays at 0.
    QCOMPARE(transfer.onReply(reply(dataReply(0, 256))).kind, FirmwareTransfer::Step::Ignore);
    QCOMPARE(transfer.offset(), 0);
    QVERIFY(transfer.written(first));
    step = transfer.onReply(reply(dataReply(0, 256)));
    QCOMPARE(step.kind, FirmwareTransfer::Step::SendData);
    // Once written, the reply moves on to the packet at 256.
    QCOMPARE(step.offset, 256);
}

// Every start abandons what ran before: the bar goes back to 0 from the 100
// of a finished upgrade, an image in transfer is released, and only the
// enter-boot reply is taken, once.
void TestFirmwareTransfer::startAbandonsTheLastUpgrade()
{
    FirmwareTransfer transfer;
    transfer.begin(patternImage(100), kFirmwareBaseAddress);
    QCOMPARE(transfer.onReply(reply(statusReply(2, 0))).kind, FirmwareTransfer::Step::SendData);
    QCOMPARE(transfer.onReply(reply(dataReply(0, 100))).kind, FirmwareTransfer::Step::SendFinish);
    QCOMPARE(transfer.onReply(reply(statusReply(4, 0))).kind, FirmwareTransfer::Step::Restart);
    // The finished upgrade leaves the bar at 100.
    QCOMPARE(transfer.progressValue(), 100);

    transfer.awaitEnterBoot(patternImage(100));
    // A new start resets the bar before anything is sent.
    QCOMPARE(transfer.progressValue(), 0);
    // Only the enter-boot reply is awaited after a start, so a header reply is ignored.
    QCOMPARE(transfer.onReply(reply(statusReply(2, 0))).kind, FirmwareTransfer::Step::Ignore);
    // Its status is not read: three bytes are a whole enter-boot reply.
    QCOMPARE(transfer.onReply(reply(withCrc("01FE01"))).kind, FirmwareTransfer::Step::LoadImage);
    // The enter-boot reply is taken once; a repeat is ignored.
    QCOMPARE(transfer.onReply(reply(statusReply(1, 0))).kind, FirmwareTransfer::Step::Ignore);
    // After LoadImage no reply is awaited, so no time-out runs.
    QCOMPARE(transfer.replyTimeoutMs(), 0);

    // Pressed again in the middle of a transfer.
    transfer.begin(patternImage(600), kFirmwareBaseAddress);
    QCOMPARE(transfer.onReply(reply(statusReply(2, 0))).kind, FirmwareTransfer::Step::SendData);
    // The new press's image is held for its transfer; the old one is gone.
    const QByteArray next = patternImage(300);
    transfer.awaitEnterBoot(next);
    QCOMPARE(transfer.image(), next);
    // The new image is held, but no transfer has begun on it, so nothing remains to send.
    QCOMPARE(transfer.remaining(), 0);
    QCOMPARE(transfer.progressValue(), 0);
    // A data reply for the abandoned transfer finds nothing.
    QCOMPARE(transfer.onReply(reply(dataReply(0, 256))).kind, FirmwareTransfer::Step::Ignore);
    // The new press waits for the enter-boot reply, sub-command 1.
    QCOMPARE(transfer.awaitedSub(), 1);
}

// No application object is created; FirmwareTransfer is driven only by direct calls here.
QTEST_APPLESS_MAIN(TestFirmwareTransfer)
#include "tst_firmwaretransfer.moc"
