// The LIN page end to end: row modes and previews, the records of each row
// mode on the wire, the converter's reports with their verdicts, the device
// mode hints and the LIN table's file.
#include "console_fixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QToolTip>

// Each slot gets a fresh fixture from init and gives it up in cleanup, so no test sees another
// test's rows, port state or simulated device.
class TstLinPageE2e : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowModeLook();
    void row0LivePreview();
    void masterReadGetsSlaveAnswer();
    void masterSendRecordAndRow();
    void slaveResponsePresetAndReport();
    void verdictsOfReceivedFrames();
    void closedPortOnlyHints();
    void tooLongDataRefused();
    void deviceModeHints_data();
    void deviceModeHints();
    void linPageSwitchReadsDipOnce();
    void saveLinTable();

private:
    void setRow(int row, int mode, int id, int crc, const QString &data);
    QPushButton *sendButton(int row);
    ConsoleFixture f;
};

namespace {
// Row 0's widgets carry bare names and rows 1 to 4 add _2 to _5, so a row passed to name must lie
// in 0..4 to stay inside these five entries.
const char *const kSuffix[] = {"", "_2", "_3", "_4", "_5"};
QByteArray name(const char *base, int row)
{
    return QByteArray(base) + kSuffix[row];
}
} // namespace

void TstLinPageE2e::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TstLinPageE2e::cleanup()
{
    f.tearDown();
}

void TstLinPageE2e::setRow(int row, int mode, int id, int crc, const QString &data)
{
    // The checksum is chosen before the mode because the slave response mode forces the enhanced
    // choice. Set afterwards, crc would overwrite that forced value, which
    // slaveResponsePresetAndReport reads back as 1. The identifier is a combo index, so index 0x10
    // gives identifier 0x10 in the table.
    f.w<QComboBox>(name("cb_LinCrc", row))->setCurrentIndex(crc);
    f.w<QComboBox>(name("cb_LinMode", row))->setCurrentIndex(mode);
    f.w<QComboBox>(name("cb_LinId", row))->setCurrentIndex(id);
    // Data is set last. Row 0's preview follows every text change, while the preview of rows 1 to
    // 4 is only seen to change after a mode change or a send.
    f.w<QLineEdit>(name("le_LinData", row))->setText(data);
}

QPushButton *TstLinPageE2e::sendButton(int row)
{
    return f.w<QPushButton>(name("pb_LinSend", row));
}

void TstLinPageE2e::rowModeLook()
{
    auto *mode = f.w<QComboBox>("cb_LinMode_2");
    auto *crc = f.w<QComboBox>("cb_LinCrc_2");
    auto *data = f.w<QLineEdit>("le_LinData_2");
    auto *field = f.w<QLineEdit>("le_LinCrc_2");
    // The table rows and setRow calls use index 0 for a master send, 1 for a master read and 2 for
    // a slave response.
    QCOMPARE(mode->count(), 3);
    QCOMPARE(mode->itemText(2), QString("从机应答"));
    data->setText("11 22 33 44 55 66 77 88");
    mode->setCurrentIndex(0); // refresh after the text change
    // A master read takes no data and has no checksum to preview, so the data field, the checksum
    // combo and the preview field are all disabled, and the preview shows "--".
    mode->setCurrentIndex(1);
    QVERIFY(!crc->isEnabled());
    QVERIFY(!data->isEnabled());
    QCOMPARE(data->placeholderText(), QString("(读取:无需数据)"));
    QCOMPARE(field->text(), QString("--"));
    QVERIFY(!field->isEnabled());

    mode->setCurrentIndex(2);
    // The slave response mode switches the checksum to enhanced and locks the combo, with a
    // tooltip saying the choice has no effect.
    QCOMPARE(crc->currentIndex(), 1);
    QVERIFY(!crc->isEnabled());
    QCOMPARE(crc->toolTip(), QString("从机应答固定使用增强校验（含 PID），此处选择不生效"));
    QVERIFY(data->isEnabled());
    QCOMPARE(data->placeholderText(), QString("从机应答数据(Hex)"));
    // Enhanced over 11..88 adds the PID 0x80 to the data sum: 0x264 + 0x80 = 0x2E4, the carry
    // folded in gives 0xE6, and inverted that is 0x19.
    QCOMPARE(field->text(), QString("0x19")); // enhanced, identifier 0

    mode->setCurrentIndex(0);
    // Leaving slave response unlocks the combo but does not restore a checksum choice made
    // earlier.
    QCOMPARE(crc->currentIndex(), 1); // stays enhanced, free again
    QVERIFY(crc->isEnabled());
    QCOMPARE(crc->toolTip(), QString("校验和类型：经典（仅数据）/ 增强（含 PID）"));
    QCOMPARE(data->placeholderText(), QString("如 11 22 33 44"));
    QCOMPARE(field->text(), QString("0x19"));
    crc->setCurrentIndex(0);
    QCOMPARE(field->text(), QString("0x19")); // a checksum choice refreshes nothing
    // Cycling the mode away and back forces the refresh. Classic sums only the data: 0x264 folds
    // to 0x66, and inverted that is 0x99.
    mode->setCurrentIndex(1);
    mode->setCurrentIndex(0);
    QCOMPARE(field->text(), QString("0x99"));
    // With an empty field the refresh clears the preview rather than showing a checksum over
    // nothing.
    data->setText("");
    mode->setCurrentIndex(1);
    mode->setCurrentIndex(0);
    QCOMPARE(field->text(), QString()); // no bytes: no preview
}

// Row 0 recomputes its preview on each text change, with no mode cycling needed.
void TstLinPageE2e::row0LivePreview()
{
    auto *data = f.w<QLineEdit>("le_LinData");
    auto *field = f.w<QLineEdit>("le_LinCrc");
    auto *crc = f.w<QComboBox>("cb_LinCrc");
    f.w<QComboBox>("cb_LinId")->setCurrentIndex(0);
    crc->setCurrentIndex(0);
    data->setText("11 22 33 44 55 66 77 88");
    QCOMPARE(field->text(), QString("0x99"));
    crc->setCurrentIndex(1);
    // The trailing space still parses to eight bytes, so the enhanced sum 0x19 appears.
    data->setText("11 22 33 44 55 66 77 88 ");
    QCOMPARE(field->text(), QString("0x19"));
    data->setText("11 22 33 44 55 66 77 88 99");
    QCOMPARE(field->text(), QString("0x19")); // a ninth byte leaves it
    // Unlike the empty text below, "zz" still gives a preview: enhanced over no bytes is the PID
    // alone, 0x80, and inverted that is 0x7F.
    data->setText("zz");
    QCOMPARE(field->text(), QString("0x7F")); // no bytes, enhanced: inverted PID of 0
    data->setText("");
    QCOMPARE(field->text(), QString());
}

void TstLinPageE2e::masterReadGetsSlaveAnswer()
{
    f.connect();
    const QByteArray answer = QByteArray::fromHex("1122334455667788");
    f.bus->setSlave(0x10, answer);
    // A master read of identifier 0x10 with classic selected, no data.
    setRow(0, 1, 0x10, 0, "");
    sendButton(0)->click();

    QTableView *table = f.table("linTabView");
    QCOMPARE(table->model()->rowCount(), 1);
    QStringList sent = rowTexts(table, 0);
    // Removing index 2 drops the system time, which differs from run to run. What is left is
    // index, direction, gap, identifier, length, data, checksum and result, so the request row
    // shows length 0, no data, "--" and a wait for the answer.
    sent.removeAt(2);
    QCOMPARE(sent, QStringList({"0", "读", "0", "0x10", "0", "", "--", "等待从机应答"}));
    QCOMPARE(f.w<QLineEdit>("le_LinCrc")->text(), QString("--"));

    // The command record reaches the simulator only after the page's own timing, hence the wait of
    // up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->linCommands().size(), 1, 10000);
    QCOMPARE(recordBytes(f.sim->linCommands().first()).toHex(' '),
             QByteArray::fromHex("03 0C 01 00 10 01 0000000000000000").toHex(' '));

    // The simulated slave's answer appears as a second row.
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 2, 10000);
    QStringList got = rowTexts(table, 1);
    QCOMPARE(got.at(1), QString("RX"));
    // Column 3 is the gap since the request row, which can be any non-negative count.
    QVERIFY(got.at(3).toInt() >= 0);
    // The expected checksum is formatted like the table: two uppercase hex digits after a
    // lowercase 0x.
    QCOMPARE(got.mid(4),
             QStringList({"0x10", "8", "11 22 33 44 55 66 77 88",
                          QStringLiteral("0x%1")
                                  .arg(LinSlaveSim::enhanced(0x10, answer), 2, 16, QChar('0'))
                                  .toUpper()
                                  .replace("0X", "0x"),
                          "增强校验通过"}));
    // The row 0 preview takes on the received frame's checksum: the PID of 0x10 is 0x50, 0x264 +
    // 0x50 = 0x2B4 folds to 0xB6, and inverted that is 0x49.
    QCOMPARE(f.w<QLineEdit>("le_LinCrc")->text(), QString("0x49"));
}

void TstLinPageE2e::masterSendRecordAndRow()
{
    f.connect();
    // Row 2, whose widgets end in _3, sends identifier 1 with enhanced chosen: the PID is 0xC1,
    // 0x264 + 0xC1 = 0x325 folds to 0x28, and inverted that is 0xD7.
    setRow(2, 0, 0x01, 1, "11 22 33 44 55 66 77 88");
    QCOMPARE(sendButton(2)->isEnabled(), true);
    sendButton(2)->click();
    QTableView *table = f.table("linTabView");
    QCOMPARE(table->model()->rowCount(), 1);
    QStringList row = rowTexts(table, 0);
    row.removeAt(2);
    QCOMPARE(row,
             QStringList(
                     {"0", "TX", "0", "0x01", "8", "11 22 33 44 55 66 77 88", "0xD7", "已发送"}));
    QCOMPARE(f.w<QLineEdit>("le_LinCrc_3")->text(), QString("0xD7"));
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->linCommands().size(), 1, 10000);
    QCOMPARE(recordBytes(f.sim->linCommands().first()).toHex(' '),
             QByteArray::fromHex("03 0C 02 08 01 00 1122334455667788").toHex(' '));

    // An empty data field is no error: length 0, the checksum over no bytes.
    setRow(3, 0, 0x00, 0, "");
    // Row 3 sends identifier 0 with classic chosen and no bytes: the sum is 0, inverted 0xFF.
    // mid(5) starts at the length column.
    sendButton(3)->click();
    QCOMPARE(rowTexts(table, 1).mid(5), QStringList({"0", "", "0xFF", "已发送"}));
}

void TstLinPageE2e::slaveResponsePresetAndReport()
{
    f.connect();
    // Row 4 asks for classic, but the slave response mode forces enhanced. The PID of 0x3C is 0x3C
    // itself, so 0x3C + 0x01 + 0x02 = 0x3F, and inverted that is 0xC0.
    setRow(4, 2, 0x3C, 0, "01 02");
    QCOMPARE(f.w<QComboBox>("cb_LinCrc_5")->currentIndex(), 1);
    sendButton(4)->click();
    QTableView *table = f.table("linTabView");
    QStringList row = rowTexts(table, 0);
    row.removeAt(2);
    QCOMPARE(row,
             QStringList({"0", "预置", "0", "0x3C", "2", "01 02", "0xC0", "已写入设备应答表"}));
    // A slave response is not sent as a frame; it lands in the simulated bus's answer table, read
    // back below as the two data bytes.
    QTRY_VERIFY_WITH_TIMEOUT(f.bus->hasPreset(0x3C), 10000);
    QCOMPARE(recordBytes(f.sim->linCommands().first()).toHex(' '),
             QByteArray::fromHex("03 0C 02 02 3C 02 0102000000000000").toHex(' '));
    QCOMPARE(f.bus->preset(0x3C), QByteArray::fromHex("0102"));

    // headerArrives is false for 0x3D, which has no preset, and true for 0x3C. Only 0x3C's header
    // brings the automatic answer row.
    QVERIFY(!f.bus->headerArrives(0x3D));
    QVERIFY(f.bus->headerArrives(0x3C));
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 2, 10000);
    QStringList report = rowTexts(table, 1);
    // The first removal drops the system time.
    report.removeAt(2);
    report.removeAt(2); // the gap
    QCOMPARE(
            report,
            QStringList({"1", "自动应答", "0x3C", "2", "01 02", "0xC0", "设备已应答（增强校验）"}));
}

void TstLinPageE2e::verdictsOfReceivedFrames()
{
    f.connect();
    // The five records are queued as received frames in this order, and the table rows are
    // expected in the same order.
    const char *records[] = {
            "04 0C 02 08 00 19 1122334455667788", // enhanced pass
            "04 0C 02 08 00 99 1122334455667788", // classic, device marks enhanced
            "04 0C 02 08 00 12 1122334455667788", // failure
            "04 0C 02 00 10 55 0000000000000000", // no data
            "04 0C 01 0B 00 99 1122334455667788", // length byte above 8
    };
    for (const char *hex : records) {
        com_lin_rx_msg rx;
        std::memcpy(&rx, QByteArray::fromHex(hex).constData(), sizeof rx);
        f.sim->queueLinRx(rx);
    }
    QTableView *table = f.table("linTabView");
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 5, 10000);
    // Each expected list starts at the identifier column. The failed check names the sum it
    // expected, and the fifth row shows its length of 11 as received while the data still holds
    // eight bytes.
    const QList<QStringList> expected{
            {"0x00", "8", "11 22 33 44 55 66 77 88", "0x19", "增强校验通过"},
            {"0x00", "8", "11 22 33 44 55 66 77 88", "0x99", "经典校验通过（设备标注增强）"},
            {"0x00", "8", "11 22 33 44 55 66 77 88", "0x12", "增强校验失败(期望 0x19)"},
            {"0x10", "0", "", "0x55", "无数据"},
            {"0x00", "11", "11 22 33 44 55 66 77 88", "0x99", "经典校验通过"},
    };
    for (int r = 0; r < 5; ++r) {
        QCOMPARE(rowTexts(table, r).at(1), QString("RX"));
        QCOMPARE(rowTexts(table, r).mid(4), expected.at(r));
    }
    QCOMPARE(f.w<QLineEdit>("le_LinCrc")->text(), QString("0x99")); // the last one received
}

void TstLinPageE2e::closedPortOnlyHints()
{
    // Without f.connect the port stays closed, so the click only shows a tooltip hint and adds no
    // row.
    setRow(0, 0, 1, 0, "11");
    sendButton(0)->click();
    QCOMPARE(QToolTip::text(), QString("串口未连接，请先点击“打开连接”"));
    QCOMPARE(f.table("linTabView")->model()->rowCount(), 0);
}

void TstLinPageE2e::tooLongDataRefused()
{
    f.connect();
    // Row 1 gets nine bytes. Row 0's preview merely ignores a ninth byte, but a send refuses it
    // with an error box before any row or command appears.
    setRow(1, 0, 1, 0, "11 22 33 44 55 66 77 88 99");
    ModalAnswerer boxes;
    sendButton(1)->click();
    QCOMPARE(boxes.texts, QStringList({"LIN 数据最多 8 字节"}));
    QCOMPARE(boxes.titles, QStringList({"错误"}));
    QCOMPARE(f.table("linTabView")->model()->rowCount(), 0);
    // Letting polls pass first gives a late command time to reach the simulator before the empty
    // check.
    QVERIFY(f.passPolls(2));
    QVERIFY(f.sim->linCommands().isEmpty());
}

void TstLinPageE2e::deviceModeHints_data()
{
    // Each case gives the device mode value, the row mode tried, the group box title, the tooltip
    // expected on every send button and the tooltip a click shows, which is empty when there is
    // none.
    QTest::addColumn<int>("dip");
    QTest::addColumn<int>("rowMode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("buttonTip");
    QTest::addColumn<QString>("warning");
    QTest::newRow("slave, master send") << 0 << 0 << "LIN配置（设备拨码：从机）"
                                        << "设备拨码为从机：仅“从机应答”生效，主机发送/读取无效"
                                        << "设备拨码为从机，主机发送/读取不会生效";
    QTest::newRow("master, slave response") << 1 << 2 << "LIN配置（设备拨码：主机）"
                                            << "设备拨码为主机：主机发送/读取生效，从机应答无效"
                                            << "设备拨码为主机，从机应答不会生效";
    QTest::newRow("master, master send") << 1 << 0 << "LIN配置（设备拨码：主机）"
                                         << "设备拨码为主机：主机发送/读取生效，从机应答无效"
                                         << "";
    // A mode value other than 0 or 1 leaves the plain title, no button tooltips and no warning.
    QTest::newRow("mode byte 2") << 2 << 0 << "LIN配置"
                                 << ""
                                 << "";
}

// The known device mode names itself on the page; a row that does not suit
// it is only warned about and sent all the same.
void TstLinPageE2e::deviceModeHints()
{
    QFETCH(int, dip);
    QFETCH(int, rowMode);
    QFETCH(QString, title);
    QFETCH(QString, buttonTip);
    QFETCH(QString, warning);
    // Only the low byte differs between cases. It is ORed onto 0x0300 and stored in register 0x65
    // before connecting, so the read that follows the connection sees it.
    f.sim->setRegister(0x65, quint16(0x0300 | dip));
    f.connect();
    QTRY_COMPARE_WITH_TIMEOUT(f.w<QGroupBox>("groupBox_3")->title(), title, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->receivedWith(0x03).size() >= 1, 10000);
    // Waiting further polls checks that the title holds rather than being reset by a later poll.
    QVERIFY(f.passPolls(1));
    QCOMPARE(f.w<QGroupBox>("groupBox_3")->title(), title);
    for (int row = 0; row < 5; ++row)
        QCOMPARE(sendButton(row)->toolTip(), buttonTip);

    // Any tooltip left from earlier is hidden so that the check after the click sees only what the
    // click itself showed.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    setRow(0, rowMode, 5, 0, "01");
    sendButton(0)->click();
    if (warning.isEmpty())
        QVERIFY(!QToolTip::isVisible());
    else
        QCOMPARE(QToolTip::text(), warning);
    QTableView *table = f.table("linTabView");
    QCOMPARE(table->model()->rowCount(), 1);
    // A mismatched row is still logged and sent: a slave response logs 预置 and the other modes log
    // TX.
    QCOMPARE(rowTexts(table, 0).at(1), rowMode == 2 ? QString("预置") : QString("TX"));
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->linCommands().size(), 1, 10000);
}

void TstLinPageE2e::linPageSwitchReadsDipOnce()
{
    auto *tabs = f.w<QTabWidget>("tw_RecvSend");
    // The LIN page is tab 1 and is current from the start, so connecting alone triggers the first
    // read.
    QCOMPARE(tabs->currentIndex(), 1);
    f.connect();
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedWith(0x03).size(), 1,
                              10000); // the read after connecting
    // While another tab is current, three polls bring no further read.
    tabs->setCurrentIndex(0);
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.sim->receivedWith(0x03).size(), 1);
    tabs->setCurrentIndex(1);
    // Coming back to the LIN page brings exactly one more read, with the same request bytes as
    // compared below.
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedWith(0x03).size(), 2, 10000);
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.sim->receivedWith(0x03).size(), 2);
    QCOMPARE(f.sim->receivedWith(0x03).last().bytes, withCrc("0103 0064 0002"));
}

void TstLinPageE2e::saveLinTable()
{
    f.connect();
    // A master read request gives exactly one row to save.
    setRow(0, 1, 0x10, 0, "");
    sendButton(0)->click();
    const QStringList row = rowTexts(f.table("linTabView"), 0);
    const QString path = f.workspace->path() + "/lin.txt";
    {
        FileDialogAnswerer dialog({path});
        ModalAnswerer boxes;
        f.w<QPushButton>("pb_SaveLinList")->click();
        QCOMPARE(dialog.captions.value(0), QString("保存数据"));
        QCOMPARE(boxes.texts, QStringList({"保存成功"}));
    }
    // The file holds a UTF-8 byte order mark, the tab-separated header line and then the displayed
    // row joined by tabs, each line ending in CRLF.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(
            file.readAll(),
            QByteArray("\xEF\xBB\xBF")
                    + QString("序号\t传输方向\t系统时间\t帧间隔(ms)\tID(Hex)\t长度\t数据(Hex)\t校验和(Hex)\t校验结果\r\n")
                              .toUtf8()
                    + row.join('\t').toUtf8() + "\r\n");

    // The folder "gone" does not exist, so saving fails, reports failure in a box and leaves no
    // file behind.
    const QString missing = f.workspace->path() + "/gone/lin.txt";
    {
        FileDialogAnswerer dialog({missing});
        ModalAnswerer boxes;
        f.w<QPushButton>("pb_SaveLinList")->click();
        QCOMPARE(boxes.titles, QStringList({"失败"}));
        QCOMPARE(boxes.texts, QStringList({"保存失败"}));
    }
    QVERIFY(!QFile::exists(missing));

    // Clearing empties the LIN table.
    f.w<QPushButton>("pb_ClearLinList")->click();
    QCOMPARE(f.table("linTabView")->model()->rowCount(), 0);
}

QTEST_MAIN(TstLinPageE2e)
#include "tst_linpage_e2e.moc"
