// Protocol of the CAN and LIN pages without a window: send records from the
// inputs (wire bytes), table rows, checksum previews and verdicts.
#include "console/canframe.h"
#include "console/linframe.h"

#include <QtTest>

#include <cstring>

// Registers the enum with the meta-type system so that addColumn and QFETCH can carry it in data
// rows.
Q_DECLARE_METATYPE(CanInputError)

namespace {
// Returns the raw bytes of a record as laid out in memory. Comparing them with a 17-byte CAN
// record or a 14-byte LIN record only passes when the struct has exactly that size.
template<typename T>
QByteArray wire(const T &r)
{
    return QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
}

// Zero-fills first and copies at most sizeof(T) bytes. Shorter input such as "04 0C 02 00 10 55
// 1122" leaves the rest of the data zero, and longer input is cut off.
template<typename T>
T fromHex(const char *hex)
{
    const QByteArray b = QByteArray::fromHex(hex);
    T r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(&r, b.constData(), size_t(qMin<int>(b.size(), sizeof r)));
    return r;
}

// Turns a row's cells into their string forms so that whole rows compare as string lists.
QStringList texts(const QList<QVariant> &values)
{
    QStringList out;
    for (const QVariant &v : values)
        out << v.toString();
    return out;
}
} // namespace

// Tests the free functions behind the CAN and LIN pages; with no window, QTEST_APPLESS_MAIN runs
// them without an application object.
class TstConsoleProtocol : public QObject
{
    Q_OBJECT
private slots:
    void canSendRecord_data();
    void canSendRecord();
    void canRows_data();
    void canRows();
    void linCommandRecord_data();
    void linCommandRecord();
    void linHeaderRecord();
    void linPreview_data();
    void linPreview();
    void linVerdict_data();
    void linVerdict();
    void linRows();
    void linModeWarning_data();
    void linModeWarning();
    void sweepProgress();
};

void TstConsoleProtocol::canSendRecord_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("data");
    QTest::addColumn<CanInputError>("error");
    QTest::addColumn<QByteArray>("record");
    const auto none = CanInputError::None;
    //                                                             type len rem std dlc id(le) data
    QTest::newRow("0x123 std") << true << false << "0x123"
                               << "11 22 33 44 55 66 77 88" << none
                               << QByteArray::fromHex("01 0F 00 01 08 23010000 1122334455667788");
    // Standard IDs are masked to 11 bits without an error: 0x800 & 0x7FF = 0.
    QTest::newRow("0x800 std -> 0")
            << true << false << "0x800"
            << "01" << none << QByteArray::fromHex("01 0F 00 01 01 00000000 0100000000000000");
    QTest::newRow("0x1ABC std -> 0x2BC")
            << true << false << "0x1ABC"
            << "" << none << QByteArray::fromHex("01 0F 00 01 00 BC020000 0000000000000000");
    QTest::newRow("291 decimal") << true << false << "291"
                                 << "" << none
                                 << QByteArray::fromHex("01 0F 00 01 00 23010000 0000000000000000");
    QTest::newRow("0123 octal") << true << false << "0123"
                                << "" << none
                                << QByteArray::fromHex("01 0F 00 01 00 53000000 0000000000000000");
    QTest::newRow("0x1FFFFFFF ext")
            << false << false << "0x1FFFFFFF"
            << "AA" << none << QByteArray::fromHex("01 0F 00 00 01 FFFFFF1F AA00000000000000");
    // An extended frame keeps the ID unmasked even when it fits in 11 bits; only the standard flag
    // tells the two apart.
    QTest::newRow("0x123 ext") << false << false << "0x123"
                               << "" << none
                               << QByteArray::fromHex("01 0F 00 00 00 23010000 0000000000000000");
    // Extended IDs are not cut to 29 bits: all four ID bytes stay FF.
    QTest::newRow("ext above 29 bits kept")
            << false << false << "0xFFFFFFFF"
            << "" << none << QByteArray::fromHex("01 0F 00 00 00 FFFFFFFF 0000000000000000");
    QTest::newRow("1 2 3 -> 01 23")
            << true << false << "1"
            << "1 2 3" << none << QByteArray::fromHex("01 0F 00 01 02 01000000 0123000000000000");
    // Remote flag 01, yet data 11 22 and DLC 2 remain in the record.
    QTest::newRow("remote keeps data")
            << true << true << "0x10"
            << "11 22" << none << QByteArray::fromHex("01 0F 01 01 02 10000000 1122000000000000");
    QTest::newRow("empty id") << true << false << ""
                              << "" << CanInputError::BadId << QByteArray();
    QTest::newRow("0xZZ") << true << false << "0xZZ"
                          << "" << CanInputError::BadId << QByteArray();
    // 0x100000000 needs 33 bits and cannot fit the four ID bytes, so it is rejected rather than
    // truncated.
    QTest::newRow("above 32 bits") << false << false << "0x100000000"
                                   << "" << CanInputError::BadId << QByteArray();
    QTest::newRow("nine bytes") << true << false << "1"
                                << "11 22 33 44 55 66 77 88 99" << CanInputError::DataTooLong
                                << QByteArray();
}

void TstConsoleProtocol::canSendRecord()
{
    QFETCH(bool, standard);
    QFETCH(bool, remote);
    QFETCH(QString, id);
    QFETCH(QString, data);
    QFETCH(CanInputError, error);
    QFETCH(QByteArray, record);
    const CanSendBuild built = buildCanSendRecord(standard, remote, id, data);
    QCOMPARE(built.error, error);
    // The record is compared only when no error is expected.
    if (error == CanInputError::None)
        QCOMPARE(wire(built.record).toHex(' '), record.toHex(' '));
}

void TstConsoleProtocol::canRows_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("received");
    // Index 7 and time "T" are passed through unchanged into the first and third cells.
    QTest::addColumn<QStringList>("row");
    QTest::newRow("rx data ext") << QByteArray::fromHex("02 0F 00 00 03 23010000 0102030000000000")
                                 << true << QStringList{"7",      "RX",     "T", "0x123",
                                                        "数据帧", "扩展帧", "3", "01 02 03"};
    QTest::newRow("rx remote") << QByteArray::fromHex("02 0F 01 01 02 FF070000 1122000000000000")
                               << true
                               << QStringList{"7", "RX", "T", "0x7FF", "远程帧", "标准帧", "2", ""};
    // DLC 0x0C shows as 12 in the length cell, while the data cell lists only the eight bytes the
    // record holds.
    QTest::newRow("rx dlc above 8")
            << QByteArray::fromHex("02 0F 00 01 0C 00000000 0102030405060708") << true
            << QStringList{"7",      "RX",     "T",  "0x0",
                           "数据帧", "标准帧", "12", "01 02 03 04 05 06 07 08"};
    QTest::newRow("tx empty data")
            << QByteArray::fromHex("01 0F 00 00 00 FFFFFF1F 0000000000000000") << false
            << QStringList{"7", "TX", "T", "0x1FFFFFFF", "数据帧", "扩展帧", "0", ""};
}

void TstConsoleProtocol::canRows()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, received);
    QFETCH(QStringList, row);
    // Both directions are built from the hex through fromHex; received records go to canRxRow and
    // sent ones to canTxRow.
    const QList<QVariant> values = received
            ? canRxRow(7, fromHex<com_can_rx_msg>(record.toHex().constData()), "T")
            : canTxRow(7, fromHex<com_can_tx_msg>(record.toHex().constData()), "T");
    QCOMPARE(texts(values), row);
}

void TstConsoleProtocol::linCommandRecord_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("enhanced");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QByteArray>("record");
    // LIN command records have type 03 and length 0C, which counts the 12 bytes after it. The
    // checksum type is 01 for classic and 02 for enhanced. Mode is 0 for send, 1 for read and 2
    // for slave response.
    QTest::addColumn<QStringList>("row"); // direction, id, length, data, checksum, result
    //                                              type len ct dlc id mode data
    QTest::newRow("master read 0x10") << 1 << 0x10 << false << "11 22"
                                      << QByteArray::fromHex("03 0C 01 00 10 01 0000000000000000")
                                      << QStringList{"读", "0x10", "0", "", "--", "等待从机应答"};
    QTest::newRow("master read enhanced")
            << 1 << 0x10 << true << "" << QByteArray::fromHex("03 0C 02 00 10 01 0000000000000000")
            << QStringList{"读", "0x10", "0", "", "--", "等待从机应答"};
    // Classic checksum of 11 to 88: the sum 0x264 folds its carry back in, 0x64 + 0x02 = 0x66, and
    // inverts to 0x99.
    QTest::newRow("master send classic")
            << 0 << 0x00 << false << "11 22 33 44 55 66 77 88"
            << QByteArray::fromHex("03 0C 01 08 00 00 1122334455667788")
            << QStringList{"TX", "0x00", "8", "11 22 33 44 55 66 77 88", "0x99", "已发送"};
    // Enhanced adds the protected ID first. The PID of 0x01 is 0xC1, so 0x264 + 0xC1 = 0x325,
    // folds to 0x25 + 0x03 = 0x28, and inverts to 0xD7.
    QTest::newRow("master send enhanced")
            << 0 << 0x01 << true << "11 22 33 44 55 66 77 88"
            << QByteArray::fromHex("03 0C 02 08 01 00 1122334455667788")
            << QStringList{"TX", "0x01", "8", "11 22 33 44 55 66 77 88", "0xD7", "已发送"};
    // An empty send still gets a checksum: nothing is summed, and 0 inverts to 0xFF.
    QTest::newRow("master send empty")
            << 0 << 0x00 << false << "" << QByteArray::fromHex("03 0C 01 00 00 00 0000000000000000")
            << QStringList{"TX", "0x00", "0", "", "0xFF", "已发送"};
    // A slave response is marked enhanced (02) though enhanced is false: 01 + 02 + 0x3C = 0x3F,
    // which inverts to 0xC0.
    QTest::newRow("slave response 0x3C")
            << 2 << 0x3C << false << "01 02"
            << QByteArray::fromHex("03 0C 02 02 3C 02 0102000000000000")
            << QStringList{"预置", "0x3C", "2", "01 02", "0xC0", "已写入设备应答表"};
}

void TstConsoleProtocol::linCommandRecord()
{
    QFETCH(int, mode);
    QFETCH(int, id);
    QFETCH(bool, enhanced);
    QFETCH(QString, data);
    QFETCH(QByteArray, record);
    QFETCH(QStringList, row);
    const QByteArray bytes = linDataFromText(data);
    const com_lin_tx_msg r = buildLinCommand(mode, id, enhanced, bytes);
    QCOMPARE(wire(r).toHex(' '), record.toHex(' '));
    // Slave responses always use the enhanced sum, matching the 02 in their record.
    const int checksum = linChecksum(mode == LinSlaveResponse || enhanced, id, bytes);
    const QStringList values = texts(linCommandRow(3, r, checksum, "T"));
    // The first four cells are index 3, direction, time "T" and a constant "0"; the rest follow
    // the data row from the ID on.
    QCOMPARE(values.mid(0, 4), QStringList({"3", row.at(0), "T", "0"}));
    QCOMPARE(values.mid(4), row.mid(1));
}

void TstConsoleProtocol::linHeaderRecord()
{
    // A header for 0x2A has checksum type 02, DLC 0 and mode 01, the same fields as an enhanced
    // read without data.
    QCOMPARE(wire(buildLinHeader(0x2A)).toHex(' '),
             QByteArray::fromHex("03 0C 02 00 2A 01 0000000000000000").toHex(' '));
    QCOMPARE(texts(linHeaderRow(5, 0x3F, "T")),
             QStringList({"5", "TX", "T", "0", "0x3F", "0", "", "0x00", "校验成功"}));
}

// The preview is the checksum as hex when the input parses to 1 to 8 bytes, and an empty string
// otherwise.
void TstConsoleProtocol::linPreview_data()
{
    QTest::addColumn<bool>("enhanced");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("preview");
    QTest::newRow("classic 8") << false << 0 << "11 22 33 44 55 66 77 88"
                               << "0x99";
    QTest::newRow("enhanced id 0") << true << 0 << "11 22 33 44 55 66 77 88"
                                   << "0x19";
    // The PID of 0x10 is 0x50: 0x264 + 0x50 = 0x2B4 folds to 0xB6 and inverts to 0x49.
    QTest::newRow("enhanced id 0x10") << true << 0x10 << "11 22 33 44 55 66 77 88"
                                      << "0x49";
    QTest::newRow("enhanced id 0x3C") << true << 0x3C << "11 22 33 44 55 66 77 88"
                                      << "0x5D";
    // 0xFF + 0xFF = 0x1FE folds to 0xFF and inverts to 0x00.
    QTest::newRow("FF FF carry") << false << 0 << "FF FF"
                                 << "0x00";
    QTest::newRow("no bytes") << false << 0 << ""
                              << "";
    // "zz" holds no hex digits, so there are no bytes and no preview.
    QTest::newRow("no hex digits") << true << 0 << "zz"
                                   << "";
    QTest::newRow("nine bytes") << false << 0 << "11 22 33 44 55 66 77 88 99"
                                << "";
}

void TstConsoleProtocol::linPreview()
{
    QFETCH(bool, enhanced);
    QFETCH(int, id);
    QFETCH(QString, data);
    QFETCH(QString, preview);
    QCOMPARE(linPreviewText(enhanced, id, data), preview);
}

void TstConsoleProtocol::linVerdict_data()
{
    // Received records have type 04 and carry the marked checksum type, DLC, ID, received checksum
    // byte and data. The verdict compares that byte with both the classic and the enhanced sum.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("verdict");
    //                                     type len ct dlc id crc data
    QTest::newRow("enhanced pass")
            << QByteArray::fromHex("04 0C 02 08 00 19 1122334455667788") << "增强校验通过";
    // 0x99 is the classic sum while the record is marked enhanced, so the classic check passes
    // with a note on the device's marking.
    QTest::newRow("classic marked enhanced")
            << QByteArray::fromHex("04 0C 02 08 00 99 1122334455667788")
            << "经典校验通过（设备标注增强）";
    // 0x12 matches neither sum, and the verdict names the expected enhanced value 0x19.
    QTest::newRow("enhanced failure") << QByteArray::fromHex("04 0C 02 08 00 12 1122334455667788")
                                      << "增强校验失败(期望 0x19)";
    QTest::newRow("classic pass") << QByteArray::fromHex("04 0C 01 08 00 99 1122334455667788")
                                  << "经典校验通过";
    // Marked type 00 counts as classic; 0x19 passes the enhanced sum, so the verdict notes that
    // the device marked classic.
    QTest::newRow("type 0 is classic") << QByteArray::fromHex("04 0C 00 08 00 19 1122334455667788")
                                       << "增强校验通过（设备标注经典）";
    // A shortened record holding data 01 alone: the classic sum inverts 0x01 to 0xFE.
    QTest::newRow("classic failure")
            << QByteArray::fromHex("04 0C 01 01 00 00 01") << "经典校验失败(期望 0xFE)";
    // DLC 0 gives the no-data verdict whatever the checksum byte.
    QTest::newRow("no data") << QByteArray::fromHex("04 0C 02 00 10 55") << "无数据";
    // DLC 0x0B is capped at 8 bytes, which still sum to 0x19 enhanced for ID 0.
    QTest::newRow("length above 8 uses 8 bytes")
            << QByteArray::fromHex("04 0C 02 0B 00 19 1122334455667788") << "增强校验通过";
}

void TstConsoleProtocol::linVerdict()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, verdict);
    QCOMPARE(::linVerdict(fromHex<com_lin_rx_msg>(record.toHex().constData())), verdict);
}

void TstConsoleProtocol::linRows()
{
    const auto rx = fromHex<com_lin_rx_msg>("04 0C 02 0B 21 19 1122334455667788");
    // DLC 0x0B shows as 11 in the length cell while the data cell lists eight bytes. The last cell
    // is whatever linVerdict returns for the same record.
    QCOMPARE(texts(linRxRow(1, rx, "T")),
             QStringList({"1", "RX", "T", "0", "0x21", "11", "11 22 33 44 55 66 77 88", "0x19",
                          ::linVerdict(rx)}));
    const auto none = fromHex<com_lin_rx_msg>("04 0C 02 00 10 55 1122");
    // Cells 5 to 8 are length, data, checksum byte and verdict; with DLC 0 the data cell stays
    // empty although the record holds 11 22.
    QCOMPARE(texts(linRxRow(1, none, "T")).mid(5, 4), QStringList({"0", "", "0x55", "无数据"}));
    // Reported slave response: the enhanced checksum computed here, whatever type it marks.
    const auto report = fromHex<com_lin_tx_msg>("03 0C 01 02 3C 02 0102");
    QCOMPARE(texts(linSlaveReportRow(2, report, "T")),
             QStringList({"2", "自动应答", "T", "0", "0x3C", "2", "01 02", "0xC0",
                          "设备已应答（增强校验）"}));
}

void TstConsoleProtocol::linModeWarning_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("dip");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("warning");
    // Dip 0 is a device switched to slave and dip 1 one switched to master. A warning appears only
    // when the mode cannot take effect on that device; an unknown state or any other dip value
    // gives none.
    const QString slaveDev = "设备拨码为从机，主机发送/读取不会生效";
    const QString masterDev = "设备拨码为主机，从机应答不会生效";
    QTest::newRow("slave dev, send") << true << 0 << 0 << slaveDev;
    QTest::newRow("slave dev, read") << true << 0 << 1 << slaveDev;
    QTest::newRow("slave dev, response") << true << 0 << 2 << "";
    QTest::newRow("master dev, response") << true << 1 << 2 << masterDev;
    QTest::newRow("master dev, send") << true << 1 << 0 << "";
    QTest::newRow("unknown") << false << 0 << 0 << "";
    QTest::newRow("mode byte 2") << true << 2 << 2 << "";
}

void TstConsoleProtocol::linModeWarning()
{
    QFETCH(bool, known);
    QFETCH(int, dip);
    QFETCH(int, mode);
    QFETCH(QString, warning);
    QCOMPARE(::linModeWarning(known, dip, mode), warning);
}

void TstConsoleProtocol::sweepProgress()
{
    // Expected values equal n * 100 / 64 rounded down: 1 gives 1, 2 gives 3, 5 gives 7, 63 gives
    // 98 and 64 gives 100.
    const QList<int> expected{1, 3, 4, 6, 7};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(linSweepProgress(i + 1), expected.at(i));
    QCOMPARE(linSweepProgress(32), 50);
    QCOMPARE(linSweepProgress(63), 98);
    QCOMPARE(linSweepProgress(64), 100);
}

QTEST_APPLESS_MAIN(TstConsoleProtocol)
#include "tst_consoleprotocol.moc"
