/*
 * Checks Modbus, a master that builds read (0x03) and write (0x10) requests over a register mirror
 * that wraps from 499 to 0. It sends them through sig_data_send, files the read replies fed to
 * onResponse into that mirror, and announces each reply's start address with sig_addr_update.
 * Frames the port reports written come back to it through onFrameWritten, and clearReadOnWire
 * stands for a reopen. replyFiling scripts these calls to check which start address a reply is
 * filed under when replies are lost, late or overlapping. The other tests check bytes on the wire,
 * the wrap, short replies and the accessors.
 */
#include <QtTest>

#include "link/deviceframe.h"
#include "link/modbus.h"
#include "../support/testbytes.h"

namespace {

// Collects what the master sends, freeing each buffer as the main window does.
struct Wire
{
    QList<QByteArray> frames;
    explicit Wire(Modbus &mb)
    {
        // The connection is made in the constructor, so every frame sent after a Wire exists is
        // captured, in order.
        QObject::connect(&mb, &Modbus::sig_data_send, [this](unsigned char *data, int len) {
            frames.append(QByteArray(reinterpret_cast<const char *>(data), len));
            delete[] data;
        });
    }
};

int feed(Modbus &mb, const QByteArray &frame)
{
    return mb.onResponse(bytesOf(frame), frame.size());
}

// A 0x03 reply from station 1 carrying `words`.
QByteArray readReply(const QVector<quint16> &words)
{
    // The first payload byte is the byte count, two for each word; two words give 04.
    QByteArray payload(1, char(words.size() * 2));
    for (quint16 w : words)
        payload.append(encodeBe16(w));
    return makeDeviceFrame(1, 0x03, payload);
}

} // namespace

class TestModbus : public QObject
{
    Q_OBJECT
private slots:
    void requestsOnTheWire_data();
    void requestsOnTheWire();
    void replyFillsMirrorAndAnnounces();
    void mirrorWrapsAt500();
    void shortReplyFilesOnlyWhatItHolds();
    void nonReadRepliesChangeNothing_data();
    void nonReadRepliesChangeNothing();
    void replyFiling_data();
    void replyFiling();
    void accessors();
};

void TestModbus::requestsOnTheWire_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("DIP read") << false << 0x64 << 2 << hexToBytes("01 03 00 64 00 02 85 D4");
    QTest::newRow("SKU read") << false << 0x41 << 16
                              << makeDeviceFrame(1, 0x03, hexToBytes("00 41 00 10"));
    // Registers 0x5E..0x63 hold 0x00000001, 0x00000002, 0x00000003.
    QTest::newRow("parameter write")
            << true << 0x5E << 6
            << makeDeviceFrame(1, 0x10, hexToBytes("00 5E 00 06 0C 0000 0001 0000 0002 0000 0003"));
}

void TestModbus::requestsOnTheWire()
{
    QFETCH(bool, write);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QByteArray, wire);
    Modbus mb;
    Wire w(mb);
    // Each setUInt32 fills two registers, which gives 0x5E..0x63 the three words the write row
    // expects on the wire.
    mb.setUInt32(0x5E, 1);
    mb.setUInt32(0x60, 2);
    mb.setUInt32(0x62, 3);
    if (write) {
        QCOMPARE(mb.writeMultipleRegisters(1, quint16(start), quint16(count)), 0);
        // On a fresh Modbus a write leaves lastReadStart at 0; only a read sets it to its start.
        QCOMPARE(mb.lastReadStart, quint16(0));
    } else {
        mb.readHoldingRegisters(1, quint16(start), quint16(count));
        QCOMPARE(mb.lastReadStart, quint16(start));
    }
    // Each request produces exactly one frame, compared byte for byte.
    QCOMPARE(w.frames, QList<QByteArray>{wire});
}

void TestModbus::replyFillsMirrorAndAnnounces()
{
    Modbus mb;
    Wire w(mb);
    QSignalSpy spy(&mb, &Modbus::sig_addr_update);
    mb.readHoldingRegisters(1, 0x64, 2);
    // The reply carries byte count 4, then 0x0002 and 0x0001, which are filed from the read's
    // start 0x64; a filed reply returns 0.
    QCOMPARE(feed(mb, hexToBytes("01 03 04 00 02 00 01 9A 33")), 0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<unsigned short>(), quint16(0x64));
    QCOMPARE(mb.regs[0x64], quint16(0x0002));
    QCOMPARE(mb.regs[0x65], quint16(0x0001));
    // getUInt32 joins two registers with the first as the high half, so 0x0002 and 0x0001 give
    // 0x00020001.
    QCOMPARE(mb.getUInt32(0x64), quint32(0x00020001));
}

void TestModbus::mirrorWrapsAt500()
{
    Modbus mb;
    Wire w(mb);
    // A read of 4 from 498 covers 498 and 499, then wraps to 0 and 1.
    mb.readHoldingRegisters(1, 498, 4);
    feed(mb, readReply({0x1111, 0x2222, 0x3333, 0x4444}));
    QCOMPARE(mb.regs[498], quint16(0x1111));
    QCOMPARE(mb.regs[499], quint16(0x2222));
    QCOMPARE(mb.regs[0], quint16(0x3333));
    QCOMPARE(mb.regs[1], quint16(0x4444));

    // A write takes its values through the same wrap.
    mb.writeMultipleRegisters(1, 499, 2);
    // Register 499 is 01 F3. The write of 2 sends regs[499] and then regs[0], which are 0x2222 and
    // 0x3333.
    QCOMPARE(w.frames.last(), makeDeviceFrame(1, 0x10, hexToBytes("01 F3 00 02 04 2222 3333")));
}

void TestModbus::shortReplyFilesOnlyWhatItHolds()
{
    Modbus mb;
    Wire w(mb);
    // Preset so the test can see that 0x42 is left alone.
    mb.regs[0x42] = 0xBEEF;
    mb.readHoldingRegisters(1, 0x41, 2);
    // Byte count 4, but only one word before the CRC.
    feed(mb, makeDeviceFrame(1, 0x03, hexToBytes("04 12 34")));
    QCOMPARE(mb.regs[0x41], quint16(0x1234));
    // 0x42 keeps 0xBEEF, because the filing stops at the bytes the frame holds and does not go by
    // the byte count.
    QCOMPARE(mb.regs[0x42], quint16(0xBEEF));
}

void TestModbus::nonReadRepliesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("0x10 reply") << makeDeviceFrame(1, 0x10, hexToBytes("00 5E 00 06"));
    QTest::newRow("0x06 reply") << makeDeviceFrame(1, 0x06, hexToBytes("00 64 00 01"));
    QTest::newRow("0x05 reply") << makeDeviceFrame(1, 0x05, hexToBytes("00 01 FF 00"));
}

void TestModbus::nonReadRepliesChangeNothing()
{
    QFETCH(QByteArray, frame);
    Modbus mb;
    Wire w(mb);
    // A read is pending, so the non-read reply arrives while a reply is expected. It must neither
    // fire sig_addr_update nor change any register.
    mb.readHoldingRegisters(1, 0x00, 2);
    QSignalSpy spy(&mb, &Modbus::sig_addr_update);
    QCOMPARE(feed(mb, frame), 0);
    QCOMPARE(spy.count(), 0);
    for (int i = 0; i < Modbus::kRegCount; ++i)
        QCOMPARE(mb.regs[i], quint16(0));
}

// A script of what happens on the line, one step a string:
//   "read 5A 2"   a read of 2 registers from 0x5A is built (it waits in the queue)
//   "write"       the oldest built frame not yet written goes on the wire
//   "drop"        the oldest built frame is dropped unwritten (port closed)
//   "poll"        a report poll goes on the wire
//   "regs"        a parameter write (0x10) is built and goes on the wire
//   "reopen"      the port is closed and opened again
//   "reply 2 5A"  a reply of 2 words arrives and must be filed under 0x5A
void TestModbus::replyFiling_data()
{
    QTest::addColumn<QStringList>("script");

    // The 0x5A read's reply never comes, so the reply after the later 0x64 read must be filed
    // under 0x64.
    QTest::newRow("lost reply, then a read of the same size") << QStringList{
            "read 5A 2", "write", "poll", "reopen", "poll", "read 64 2", "write", "reply 2 64"};
    QTest::newRow("lost reply, then a read of the same size at once")
            << QStringList{"read 5A 2", "write", "read 64 2", "write", "reply 2 64"};
    QTest::newRow("lost reply, then a read of another size")
            << QStringList{"read 41 16", "write",      "poll",  "read 64 2",  "write",
                           "reply 2 64", "read 41 16", "write", "reply 16 41"};
    QTest::newRow("read dropped with the port closed")
            << QStringList{"read 5A 2", "drop", "reopen", "read 64 2", "write", "reply 2 64"};
    // A poll written between a read and its reply does not change where the reply is filed.
    QTest::newRow("report poll between a read and its late reply")
            << QStringList{"read 41 16", "write", "poll", "reply 16 41"};
    // The late reply goes under the read built last, as before.
    QTest::newRow("late reply after a poll, another read built meanwhile")
            << QStringList{"read 64 2", "write", "read 41 16", "poll", "reply 2 41"};
    QTest::newRow("parameter write between a read and its late reply")
            << QStringList{"read 5E 8", "write", "regs", "reply 8 5E"};
    // Rules tab, then firmware tab at once: the DIP read and the chain overlap.
    QTest::newRow("device information chain overlapping a DIP read")
            << QStringList{"read 64 2", "read 41 16", "poll",        "write",     "reply 2 64",
                           "poll",      "write",      "reply 16 41", "read 51 9", "poll",
                           "write",     "reply 9 51", "read 5A 2",   "write",     "reply 2 5A"};
    // Only the 0x64 read of 2 went on the wire, yet the 16-word reply is filed under 0x41, the
    // read of 16 that was built.
    QTest::newRow("reply of another size than the read on the wire")
            << QStringList{"read 64 2", "read 41 16", "write", "reply 16 41"};
}

void TestModbus::replyFiling()
{
    QFETCH(QStringList, script);
    Modbus mb;
    Wire w(mb);
    QSignalSpy spy(&mb, &Modbus::sig_addr_update);
    int unwritten = 0; // index into w.frames of the oldest frame not yet written
    int replies = 0;
    for (const QString &step : script) {
        const QStringList word = step.split(QLatin1Char(' '));
        if (word[0] == QLatin1String("read")) {
            // The start is given in hex and the count in decimal, as in "read 41 16".
            mb.readHoldingRegisters(1, quint16(word[1].toUShort(nullptr, 16)),
                                    quint16(word[2].toUShort()));
        } else if (word[0] == QLatin1String("write")) {
            QVERIFY2(unwritten < w.frames.size(), qPrintable(step));
            // Built frames are reported written one at a time, in the order they were built.
            mb.onFrameWritten(w.frames.at(unwritten++));
        } else if (word[0] == QLatin1String("drop")) {
            QVERIFY2(unwritten < w.frames.size(), qPrintable(step));
            // A dropped frame is skipped without ever being reported to mb.
            ++unwritten;
        } else if (word[0] == QLatin1String("poll")) {
            // The poll is built here and not by mb, so it never appears in w.frames and does not
            // move unwritten.
            mb.onFrameWritten(makeDeviceFrame(1, 0x41));
        } else if (word[0] == QLatin1String("regs")) {
            mb.writeMultipleRegisters(1, 0x5E, 6);
            // The write is reported as soon as it is built, and the index moves past it so later
            // "write" steps stay in step.
            mb.onFrameWritten(w.frames.at(unwritten++));
        } else if (word[0] == QLatin1String("reopen")) {
            mb.clearReadOnWire();
        } else if (word[0] == QLatin1String("reply")) {
            QVector<quint16> words;
            for (int k = 0; k < word[1].toInt(); ++k)
                words.append(quint16(0x100 * (replies + 1) + k));
            feed(mb, readReply(words));
            const int expected = word[2].toInt(nullptr, 16);
            // Each reply must fire exactly one more sig_addr_update.
            QCOMPARE(spy.count(), replies + 1);
            QVERIFY2(
                    int(spy.at(replies).at(0).value<unsigned short>()) == expected,
                    qPrintable(QStringLiteral("%1: filed under 0x%2")
                                       .arg(step)
                                       .arg(spy.at(replies).at(0).value<unsigned short>(), 0, 16)));
            // The first word must sit at the expected start and not merely be announced there.
            QCOMPARE(mb.regs[expected], words.first());
            ++replies;
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

void TestModbus::accessors()
{
    Modbus mb;
    mb.setUInt32(0x5E, 0x12345678);
    // setUInt32 stores the high half first, so 0x12345678 gives 0x1234 and then 0x5678.
    QCOMPARE(mb.regs[0x5E], quint16(0x1234));
    QCOMPARE(mb.regs[0x5F], quint16(0x5678));
    QCOMPARE(mb.getUInt32(0x5E), quint32(0x12345678));

    for (int k = 0; k < 8; ++k)
        mb.regs[0x41 + k] = quint16(((0x41 + 2 * k) << 8) | (0x42 + 2 * k)); // "ABCDEFGHIJKLMNOP"
    unsigned char out[16] = {};
    // Each register gives its high byte and then its low byte. Asking for 15 bytes stops after O,
    // and the 16th byte of out stays 0.
    mb.getBytes(0x41, out, 15);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 16), QByteArray("ABCDEFGHIJKLMNO\0", 16));

    mb.regs[499] = 0x5859;
    mb.regs[0] = 0x5A21;
    // Reading from 499 wraps to register 0, so 0x5859 and 0x5A21 give X, Y, Z and !.
    mb.getBytes(499, out, 4);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 4), QByteArray("XYZ!"));
}

QTEST_MAIN(TestModbus)
#include "tst_modbus.moc"
