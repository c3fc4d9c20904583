/*
 * Checks ComMsg, which walks the records packed in a device frame and emits one typed signal for
 * each CAN receive, LIN receive or LIN transmit record, and which packs send records into a frame
 * it hands out through sig_data_send. The walk tests turn the signals that fire into a string of
 * letters, in order, and compare it along with parseRecords's result. Other tests read fields back
 * out of the emitted structs and check that a record survives a queued connection, which relies on
 * initTestCase having run first.
 */
#include <QtTest>

#include "link/commsg.h"
#include "link/deviceframe.h"
#include "../support/testbytes.h"

#include <cstring>

namespace {

// Type 2: standard data frame 0x123, 3 bytes.
const char *const kCanRx = "02 0F 00 01 03 23 01 00 00 AA BB CC 00 00 00 00 00";
// Type 4: enhanced, 4 bytes, id 0x3F, checksum 0x27.
const char *const kLinRx = "04 0C 02 04 3F 27 4A 55 93 E5 00 00 00 00";
// Type 3: slave response reported sent.
const char *const kLinTx = "03 0C 01 02 10 02 11 22 00 00 00 00 00 00";
// Type 1: a CAN send command.
const char *const kCanTx = "01 0F 00 00 08 FF FF FF 1F 01 02 03 04 05 06 07 08";

// Puts records in a device frame made with first argument 1 and code 0x41. sendFrames expects the
// send methods to produce exactly this wrapping, so the parse tests and the send tests share one
// framing.
QByteArray recordFrame(const QByteArray &records)
{
    return makeDeviceFrame(1, 0x41, records);
}

} // namespace

class TestComMsg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void walk_data();
    void walk();
    void recordFields();
    void sendFrames_data();
    void sendFrames();
    void recordsPassQueuedConnections();
};

void TestComMsg::initTestCase()
{
    // Runs once before every test slot, because the spies and the queued connection below carry
    // the record structs as signal arguments.
    registerRecordMetaTypes();
}

void TestComMsg::walk_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("emitted"); // c = CAN rx, l = LIN rx, t = LIN tx
    QTest::addColumn<int>("result");

    // A frame holding no records at all returns -1, so an empty answer counts as a failed walk and
    // not as a walk of zero records.
    QTest::newRow("empty answer") << hexToBytes("01 41 C0 10") << "" << -1;
    QTest::newRow("one LIN rx") << recordFrame(hexToBytes(kLinRx)) << "l" << 0;
    QTest::newRow("CAN rx then LIN rx")
            << recordFrame(hexToBytes(kCanRx) + hexToBytes(kLinRx)) << "cl" << 0;
    QTest::newRow("LIN tx report") << recordFrame(hexToBytes(kLinTx)) << "t" << 0;
    // The walk stops at the first type it does not know. The CAN record before that type is still
    // emitted, the LIN record after it never is, and the result is -1.
    QTest::newRow("unknown type ends the walk")
            << recordFrame(hexToBytes(kCanRx) + hexToBytes("09 0C 00 00") + hexToBytes(kLinRx))
            << "c" << -1;
    // A type 1 record is stepped over without any signal, and the walk still returns 0.
    QTest::newRow("CAN send command passes silently") << recordFrame(hexToBytes(kCanTx)) << "" << 0;
    // Ten bytes of a second 17-byte CAN record end the frame. The whole record before them is
    // emitted, then the cut-off tail makes the walk return -1.
    QTest::newRow("cut-off record")
            << recordFrame(hexToBytes(kCanRx) + hexToBytes(kCanRx).left(10)) << "c" << -1;
    // Only the second byte differs from kLinRx, yet the record is still found whole, so the walk's
    // step does not come from that byte.
    QTest::newRow("len byte not looked at")
            << recordFrame(hexToBytes("04 00 02 04 3F 27 4A 55 93 E5 00 00 00 00")) << "l" << 0;
}

void TestComMsg::walk()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, emitted);
    QFETCH(int, result);
    ComMsg cm;
    QString seen;
    connect(&cm, &ComMsg::sig_can_rx_data, [&seen](com_can_rx_msg) { seen += 'c'; });
    connect(&cm, &ComMsg::sig_lin_rx_data, [&seen](com_lin_rx_msg) { seen += 'l'; });
    connect(&cm, &ComMsg::sig_lin_tx_data, [&seen](com_lin_tx_msg) { seen += 't'; });
    // parseRecords gets the whole frame, header and CRC included, and must find the records inside
    // it by itself.
    QCOMPARE(cm.parseRecords(bytesOf(frame), frame.size()), result);
    QCOMPARE(seen, emitted);
}

void TestComMsg::recordFields()
{
    ComMsg cm;
    QSignalSpy can(&cm, &ComMsg::sig_can_rx_data);
    QSignalSpy lin(&cm, &ComMsg::sig_lin_rx_data);
    const QByteArray frame = recordFrame(hexToBytes(kCanRx) + hexToBytes(kLinRx));
    cm.parseRecords(bytesOf(frame), frame.size());
    QCOMPARE(can.count(), 1);
    QCOMPARE(lin.count(), 1);
    // Each spy entry is the list of the signal's arguments; the record is argument 0, taken out of
    // its QVariant.
    const auto c = can.at(0).at(0).value<com_can_rx_msg>();
    // The values are the ones kCanRx's comment names: type 2, standard, 3 data bytes and id 0x123.
    // The data bytes are AA BB CC, so data[2] is CC.
    QCOMPARE(int(c.type), 2);
    QCOMPARE(int(c.standard), 1);
    QCOMPARE(int(c.dlc), 3);
    QCOMPARE(quint32(c.id), quint32(0x123));
    QCOMPARE(int(c.data[2]), 0xCC);
    const auto l = lin.at(0).at(0).value<com_lin_rx_msg>();
    // checksumType 2 stands for enhanced, and the id and checksum are the ones kLinRx's comment
    // names. data[3] is E5, the last of the four data bytes 4A 55 93 E5.
    QCOMPARE(int(l.checksumType), 2);
    QCOMPARE(int(l.id), 0x3F);
    QCOMPARE(int(l.checksum), 0x27);
    QCOMPARE(int(l.data[3]), 0xE5);
}

void TestComMsg::sendFrames_data()
{
    QTest::addColumn<bool>("lin");
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("LIN master read of 0x10")
            << true << hexToBytes("03 0C 01 00 10 01 00 00 00 00 00 00 00 00");
    QTest::newRow("CAN extended 0x1FFFFFFF") << false << hexToBytes(kCanTx);
}

void TestComMsg::sendFrames()
{
    QFETCH(bool, lin);
    QFETCH(QByteArray, record);
    ComMsg cm;
    QList<QByteArray> wire;
    // The slot copies each buffer and then frees it with delete[], taking ownership of what the
    // signal hands over.
    connect(&cm, &ComMsg::sig_data_send, [&wire](unsigned char *data, int len) {
        wire.append(QByteArray(reinterpret_cast<const char *>(data), len));
        delete[] data;
    });
    if (lin) {
        com_lin_tx_msg m;
        // The struct is filled byte for byte from the record. The wire comparison below can only
        // hold if the struct's layout in memory is exactly those bytes.
        std::memcpy(&m, record.constData(), sizeof m);
        QCOMPARE(cm.sendLinRecords(1, &m, 1), 0);
    } else {
        com_can_tx_msg m;
        std::memcpy(&m, record.constData(), sizeof m);
        QCOMPARE(cm.sendCanRecords(1, &m, 1), 0);
    }
    QCOMPARE(wire.size(), 1);
    // The framing adds 4 bytes, as the 4-byte empty answer shows, so the 14-byte LIN record goes
    // out as 18 bytes.
    QCOMPARE(wire.first().size(), record.size() + 4);
    QCOMPARE(wire.first(), recordFrame(record));
}

void TestComMsg::recordsPassQueuedConnections()
{
    ComMsg cm;
    // got starts zeroed, so the comparison below can only pass once the queued slot has copied the
    // record in.
    com_lin_rx_msg got{};
    QObject receiver;
    connect(
            &cm, &ComMsg::sig_lin_rx_data, &receiver, [&got](com_lin_rx_msg m) { got = m; },
            Qt::QueuedConnection);
    const QByteArray frame = recordFrame(hexToBytes(kLinRx));
    cm.parseRecords(bytesOf(frame), frame.size());
    // QTRY_COMPARE spins the event loop, and that is what delivers a queued signal; a plain
    // QCOMPARE would run before the slot does.
    QTRY_COMPARE(int(got.checksum), 0x27);
    // A dlc of 4 shows that the whole struct crossed the queue, not just the field that was waited
    // on.
    QCOMPARE(int(got.dlc), 4);
}

QTEST_MAIN(TestComMsg)
#include "tst_commsg.moc"
