// The CAN page end to end: inputs to the record on the wire and the row,
// periodic sending, received records, saving the table.
#include "console_fixture.h"

#include <QComboBox>

// Drives the main window through the fixture f. init calls f.setUp before every test function and
// cleanup calls f.tearDown after it, so rows, timers and simulator commands are not shared between
// test functions.
class TstCanPageE2e : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sendOnce_data();
    void sendOnce();
    void sendWithPortClosedDoesNothing();
    void periodicSending();
    void periodWithPortClosedIsRefused();
    void disconnectStopsPeriodicSending();
    void fastPeriodBuildsNoBacklog();
    void periodicWithBadInputStopsAfterOneMessage_data();
    void periodicWithBadInputStopsAfterOneMessage();
    void receivedRecordsBecomeRows();
    void saveAndClearTable();
    void saveIntoMissingFolderReportsFailure();

private:
    void setPeriod(const QString &text);
    void setValidInputs();
    ConsoleFixture f;
};

void TstCanPageE2e::init()
{
    QString error;
    // A failed setUp ends the test function with the error text the fixture filled in, before any
    // widget is touched.
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TstCanPageE2e::cleanup()
{
    f.tearDown();
}

// The settings load empties the fields when there is no settings file yet.
void TstCanPageE2e::setValidInputs()
{
    f.w<QLineEdit>("le_CanId")->setText("0x123");
    f.w<QLineEdit>("le_CanData")->setText("11 22");
}

// Choosing by shown text keeps the tests independent of the order of the entries in cb_CanPeriod.
// A text missing from the list fails the check rather than selecting index -1.
void TstCanPageE2e::setPeriod(const QString &text)
{
    auto *period = f.w<QComboBox>("cb_CanPeriod");
    const int index = period->findText(text);
    QVERIFY(index >= 0);
    period->setCurrentIndex(index);
}

void TstCanPageE2e::sendOnce_data()
{
    // Each row holds the format and type indices, the ID and data as typed, and the expected error
    // box text, which is empty when the frame must go out. It also holds the 17-byte record
    // expected at the converter and the table cells from the ID onward. In the record, length 0F
    // counts the 15 bytes after it, and the standard flag is 01 for standard and 00 for extended.
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("message"); // empty: sent
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("row"); // ID, type, format, length, data
    const QString def = "11 22 33 44 55 66 77 88";
    //                                                           type len rem std dlc id(le) data
    QTest::newRow("0x123 std") << 0 << 0 << "0x123" << def << ""
                               << QByteArray::fromHex("01 0F 00 01 08 23010000 1122334455667788")
                               << QStringList{"0x123", "数据帧", "标准帧", "8", def};
    // A standard ID keeps only its low 11 bits: 0x800 & 0x7FF is 0, so the record and the row
    // carry 0x0 and no error box appears.
    QTest::newRow("0x800 sent as 0x000")
            << 0 << 0 << "0x800"
            << "01"
            << "" << QByteArray::fromHex("01 0F 00 01 01 00000000 0100000000000000")
            << QStringList{"0x0", "数据帧", "标准帧", "1", "01"};
    // 0x1ABC & 0x7FF = 0x2BC, written little-endian as BC 02 00 00.
    QTest::newRow("0x1ABC as 0x2BC")
            << 0 << 0 << "0x1ABC"
            << "01"
            << "" << QByteArray::fromHex("01 0F 00 01 01 BC020000 0100000000000000")
            << QStringList{"0x2BC", "数据帧", "标准帧", "1", "01"};
    // Decimal 291 is 0x123, giving the same ID bytes as the first row.
    QTest::newRow("291 decimal") << 0 << 0 << "291"
                                 << "01"
                                 << ""
                                 << QByteArray::fromHex("01 0F 00 01 01 23010000 0100000000000000")
                                 << QStringList{"0x123", "数据帧", "标准帧", "1", "01"};
    // A leading zero reads the ID as octal: 0123 is 83, that is 0x53, so the row shows 0x53.
    QTest::newRow("0123 octal") << 0 << 0 << "0123"
                                << "01"
                                << ""
                                << QByteArray::fromHex("01 0F 00 01 01 53000000 0100000000000000")
                                << QStringList{"0x53", "数据帧", "标准帧", "1", "01"};
    // Format index 1 gives an extended frame: standard flag 00, with all 29 bits of the ID kept.
    QTest::newRow("0x1FFFFFFF extended")
            << 1 << 0 << "0x1FFFFFFF"
            << "AA BB"
            << "" << QByteArray::fromHex("01 0F 00 00 02 FFFFFF1F AABB000000000000")
            << QStringList{"0x1FFFFFFF", "数据帧", "扩展帧", "2", "AA BB"};
    // Empty data is accepted, giving DLC 0, zero-filled data bytes and an empty data cell.
    QTest::newRow("empty data") << 0 << 0 << "0x7FF"
                                << ""
                                << ""
                                << QByteArray::fromHex("01 0F 00 01 00 FF070000 0000000000000000")
                                << QStringList{"0x7FF", "数据帧", "标准帧", "0", ""};
    // The digits are joined before being read as bytes, so "1 2 3" becomes 01 23 with DLC 2, and
    // the row shows the normalised "01 23".
    QTest::newRow("1 2 3") << 0 << 0 << "0x1"
                           << "1 2 3"
                           << "" << QByteArray::fromHex("01 0F 00 01 02 01000000 0123000000000000")
                           << QStringList{"0x1", "数据帧", "标准帧", "2", "01 23"};
    // A remote frame still carries the typed bytes and their count in the record, yet its row
    // shows an empty data cell.
    QTest::newRow("remote frame") << 0 << 1 << "0x10"
                                  << "11 22"
                                  << ""
                                  << QByteArray::fromHex("01 0F 01 01 02 10000000 1122000000000000")
                                  << QStringList{"0x10", "远程帧", "标准帧", "2", ""};
    // Rejected inputs expect exactly one error box, and neither a record nor a row.
    QTest::newRow("empty id") << 0 << 0 << "" << def << "CAN ID 非法" << QByteArray()
                              << QStringList();
    QTest::newRow("invalid id") << 0 << 0 << "0xZZ" << def << "CAN ID 非法" << QByteArray()
                                << QStringList();
    // Nine bytes exceed the eight-byte limit, so nothing is sent.
    QTest::newRow("nine bytes") << 0 << 0 << "0x1"
                                << "11 22 33 44 55 66 77 88 99"
                                << "CAN 数据最多 8 字节" << QByteArray() << QStringList();
}

void TstCanPageE2e::sendOnce()
{
    QFETCH(int, format);
    QFETCH(int, type);
    QFETCH(QString, id);
    QFETCH(QString, data);
    QFETCH(QString, message);
    QFETCH(QByteArray, record);
    QFETCH(QStringList, row);

    // The port is opened first, because with the port closed the send button does nothing.
    f.connect();
    QVERIFY(isConnected(*f.window));
    f.w<QComboBox>("cb_CanFrameFormat")->setCurrentIndex(format);
    f.w<QComboBox>("cb_CanFrameType")->setCurrentIndex(type);
    f.w<QLineEdit>("le_CanId")->setText(id);
    f.w<QLineEdit>("le_CanData")->setText(data);
    // Created before the click, so it records the box the click may open.
    ModalAnswerer boxes;
    f.w<QPushButton>("pb_CanSend")->click();
    QTableView *table = f.table("canDataView");

    if (!message.isEmpty()) {
        QCOMPARE(boxes.texts, QStringList({message}));
        QCOMPARE(boxes.titles, QStringList({"错误"}));
        // After an error, two poll rounds pass to show that no command reaches the simulator late.
        QVERIFY(f.passPolls(2));
        QVERIFY(f.sim->canCommands().isEmpty());
        QCOMPARE(table->model()->rowCount(), 0);
        return;
    }
    QVERIFY(boxes.texts.isEmpty());
    // The row is added during the click, before the frame reaches the simulator. It is therefore
    // checked at once, while the converter side is awaited with QTRY below.
    QCOMPARE(table->model()->rowCount(), 1);
    const QStringList cells = rowTexts(table, 0);
    // Cells are the index, starting at 0 for the first frame, the direction, the time as
    // hh:mm:ss.zzz, then the columns given in the data row.
    QCOMPARE(cells.mid(0, 2), QStringList({"0", "TX"}));
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$").match(cells.at(2)).hasMatch());
    QCOMPARE(cells.mid(3), row);

    QTRY_COMPARE_WITH_TIMEOUT(f.sim->canCommands().size(), 1, 10000);
    // Only the record inside the simulator's first CAN command is compared here; the loop below
    // checks the whole frame around it.
    QCOMPARE(recordBytes(f.sim->canCommands().first()).toHex(' '), record.toHex(' '));
    // The whole frame: station, 0x41, the record, CRC.
    bool found = false;
    // One matching frame is enough; other frames with function 0x41 do not fail the check.
    for (const ConverterSim::Frame &frame : f.sim->receivedWith(0x41))
        found = found || frame.bytes == withCrc(("0141" + record.toHex()).constData());
    QVERIFY(found);
}

void TstCanPageE2e::sendWithPortClosedDoesNothing()
{
    // Both checks must hold: a closed port adds no row and shows no box, even for an ID that would
    // otherwise be refused.
    ModalAnswerer boxes;
    f.w<QLineEdit>("le_CanId")->setText("0xZZ"); // not even read
    f.w<QPushButton>("pb_CanSend")->click();
    QCOMPARE(f.table("canDataView")->model()->rowCount(), 0);
    QVERIFY(boxes.texts.isEmpty());
}

void TstCanPageE2e::periodicSending()
{
    f.connect();
    setValidInputs();
    QTableView *table = f.table("canDataView");
    // Timing starts before the period is chosen, so the elapsed time covers the wait for the first
    // frame.
    QElapsedTimer clock;
    clock.start();
    setPeriod("100 ms");
    QCOMPARE(table->model()->rowCount(), 0); // the first frame leaves one period later
    QTRY_VERIFY_WITH_TIMEOUT(table->model()->rowCount() >= 6, 10000);
    // Six frames one 100 ms period apart, the first one period in, take about 600 ms. Requiring at
    // least 500 ms fails if frames came faster than the chosen period, while leaving slack for
    // timer jitter.
    QVERIFY2(clock.elapsed() >= 500, qPrintable(QString::number(clock.elapsed())));
    for (int r = 0; r < 6; ++r)
        QCOMPARE(rowTexts(table, r).at(1), QString("TX"));
    // Rows appear before their frames arrive, so the converter side gets its own wait.
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->canCommands().size() >= 6, 10000);

    // The off entry stops the timer; three poll rounds later the row count must be unchanged.
    setPeriod("关");
    const int rows = table->model()->rowCount();
    QVERIFY(f.passPolls(3));
    QCOMPARE(table->model()->rowCount(), rows);
}

void TstCanPageE2e::periodWithPortClosedIsRefused()
{
    // Valid inputs leave the closed port as the only reason for the refusal.
    setValidInputs();
    ModalAnswerer boxes;
    setPeriod("10 ms");
    QCOMPARE(boxes.texts, QStringList({"串口未连接，无法周期发送"}));
    QCOMPARE(boxes.titles, QStringList({"错误"}));
    // The refusal puts the combo back on index 0, the off entry.
    QCOMPARE(f.w<QComboBox>("cb_CanPeriod")->currentIndex(), 0);
    QVERIFY(passTicks(10, 5)); // a stray period timer would have ticked by now
    QCOMPARE(f.table("canDataView")->model()->rowCount(), 0);
    // Still one box, so no tick tried to send and complain again.
    QCOMPARE(boxes.texts.size(), 1);
}

void TstCanPageE2e::disconnectStopsPeriodicSending()
{
    f.connect();
    setValidInputs();
    setPeriod("20 ms");
    QTableView *table = f.table("canDataView");
    QTRY_VERIFY_WITH_TIMEOUT(table->model()->rowCount() >= 3, 10000);
    // The same button that opened the port closes it here.
    f.w<QPushButton>("pb_OpenConnect")->click();
    QVERIFY(!isConnected(*f.window));
    // Closing the port also moves the period back to the off entry, visible in the combo's text.
    QCOMPARE(f.w<QComboBox>("cb_CanPeriod")->currentText(), QString("关"));
    const int rows = table->model()->rowCount();
    QVERIFY(passTicks(20, 5)); // a period timer left running would have ticked by now
    QCOMPARE(table->model()->rowCount(), rows);
}

// A period shorter than the queue's turn must not pile frames up: every row
// stands for a frame that reached the converter (or is on the wire, or next
// in line), and
// switching off stops the traffic at once rather than minutes later.
void TstCanPageE2e::fastPeriodBuildsNoBacklog()
{
    f.connect();
    setValidInputs();
    QTableView *table = f.table("canDataView");
    setPeriod("10 ms");
    // Several turns of the queue, in which the period has fallen due many times.
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->canCommands().size() >= 5, 20000);
    QVERIFY(passTicks(10, 20));
    // At least two rows show that sending went on during the wait.
    QVERIFY(table->model()->rowCount() >= 2);
    QVERIFY2(table->model()->rowCount() - f.sim->canCommands().size() <= 2,
             qPrintable(QString("%1 rows, %2 frames received")
                                .arg(table->model()->rowCount())
                                .arg(f.sim->canCommands().size())));
    setPeriod("关");
    const int rows = table->model()->rowCount();
    QVERIFY(f.passPolls(3));
    // After switching off and three polls, the outstanding frames have arrived and none were
    // added, so received commands and rows match one for one.
    QCOMPARE(f.sim->canCommands().size(), rows);
}

void TstCanPageE2e::periodicWithBadInputStopsAfterOneMessage_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("message");
    // Each row spoils one input that was valid while periodic sending ran, and expects its own
    // error text.
    QTest::newRow("bad id") << "0xZZ"
                            << "11"
                            << "CAN ID 非法";
    QTest::newRow("nine bytes") << "0x1"
                                << "11 22 33 44 55 66 77 88 99"
                                << "CAN 数据最多 8 字节";
}

// Each tick used to open another box inside the last one; now the first
// failed check shows its message once and ends periodic sending.
void TstCanPageE2e::periodicWithBadInputStopsAfterOneMessage()
{
    QFETCH(QString, id);
    QFETCH(QString, data);
    QFETCH(QString, message);
    f.connect();
    setValidInputs();
    setPeriod("10 ms");
    QTableView *table = f.table("canDataView");
    // At least two rows prove that the period is sending before the inputs turn bad.
    QTRY_VERIFY_WITH_TIMEOUT(table->model()->rowCount() >= 2, 10000);

    ModalAnswerer boxes;
    f.w<QLineEdit>("le_CanId")->setText(id);
    f.w<QLineEdit>("le_CanData")->setText(data);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 10000);
    // The box must be gone before the inputs change again.
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(boxes.texts.first(), message);
    // The failure reset the period to index 0, the off entry.
    QCOMPARE(f.w<QComboBox>("cb_CanPeriod")->currentIndex(), 0);

    // Valid input again: nothing is sent until a period is chosen anew.
    f.w<QLineEdit>("le_CanId")->setText("0x1");
    f.w<QLineEdit>("le_CanData")->setText("01");
    const int rows = table->model()->rowCount();
    QVERIFY(passTicks(10, 10)); // the stopped period would have ticked by now
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(table->model()->rowCount(), rows);
    // Choosing a period again restarts sending with the corrected inputs.
    setPeriod("10 ms");
    QTRY_VERIFY_WITH_TIMEOUT(table->model()->rowCount() > rows, 10000);
    // Switching off leaves no timer running into cleanup.
    setPeriod("关");
}

void TstCanPageE2e::receivedRecordsBecomeRows()
{
    f.connect();
    // Value-initialised, then overwritten with one whole received record of type 02, 17 bytes
    // long.
    com_can_rx_msg rx{};
    std::memcpy(&rx, QByteArray::fromHex("02 0F 00 00 03 23010000 0102030000000000").constData(),
                17);
    f.sim->queueCanRx(rx);
    std::memcpy(&rx, QByteArray::fromHex("02 0F 01 01 0C FF070000 0102030405060708").constData(),
                17);
    f.sim->queueCanRx(rx);
    QTableView *table = f.table("canDataView");
    // Rows appear only after the simulator delivers the queued records, so the count is awaited.
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 2, 10000);
    QStringList first = rowTexts(table, 0);
    // The time column, at index 2, varies between runs and is dropped before comparing.
    first.removeAt(2);
    // Standard flag 00 makes this an extended frame although 0x123 fits in 11 bits; DLC 3 shows
    // three bytes.
    QCOMPARE(first, QStringList({"0", "RX", "0x123", "数据帧", "扩展帧", "3", "01 02 03"}));
    QStringList second = rowTexts(table, 1);
    second.removeAt(2);
    // Remote flag 01 and DLC 0x0C: the row shows length 12 as received, with empty data as remote
    // rows have.
    QCOMPARE(second, QStringList({"1", "RX", "0x7FF", "远程帧", "标准帧", "12", ""}));
}

void TstCanPageE2e::saveAndClearTable()
{
    f.connect();
    f.w<QLineEdit>("le_CanId")->setText("0x123");
    f.w<QLineEdit>("le_CanData")->setText("01 02");
    f.w<QPushButton>("pb_CanSend")->click();
    QTableView *table = f.table("canDataView");
    QCOMPARE(table->model()->rowCount(), 1);
    // The time cell is read back so that the expected file can include it.
    const QString time = rowTexts(table, 0).at(2);

    const QString path = f.workspace->path() + "/can.txt";
    {
        // The answerer supplies this path as the chosen file, and records each dialog's caption
        // and filters.
        FileDialogAnswerer dialog({path});
        ModalAnswerer boxes;
        f.w<QPushButton>("pb_SaveCanDataFile")->click();
        QCOMPARE(dialog.dialogs(), 1);
        QCOMPARE(dialog.captions.value(0), QString("保存数据"));
        QCOMPARE(dialog.filters.value(0), QStringList({"Text Files (*.txt)"}));
        QCOMPARE(boxes.titles, QStringList({"成功"}));
        QCOMPARE(boxes.texts, QStringList({"保存成功"}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file starts with the UTF-8 byte order mark, separates cells with tabs and ends each
        // line with CRLF. The header line comes first, then one line per row.
        QCOMPARE(
                file.readAll(),
                QByteArray("\xEF\xBB\xBF")
                        + QString("序号\t传输方向\t系统时间\tID(Hex)\t帧类型\t帧格式\t长度\t数据(Hex)\r\n"
                                  "0\tTX\t%1\t0x123\t数据帧\t标准帧\t2\t01 02\r\n")
                                  .arg(time)
                                  .toUtf8());
    }

    // A cancelled dialog writes nothing and shows nothing.
    FileDialogAnswerer cancel({QString()});
    ModalAnswerer none;
    f.w<QPushButton>("pb_SaveCanDataFile")->click();
    QCOMPARE(cancel.dialogs(), 1);
    QVERIFY(none.texts.isEmpty());

    // Clearing empties the table and restarts numbering, so the next sent frame is index 0 again.
    f.w<QPushButton>("pb_ClearCanTab")->click();
    QCOMPARE(table->model()->rowCount(), 0);
    f.w<QPushButton>("pb_CanSend")->click();
    QCOMPARE(rowTexts(table, 0).at(0), QString("0"));
}

void TstCanPageE2e::saveIntoMissingFolderReportsFailure()
{
    // No connection is needed to save: the table is empty and the failure comes only from the
    // missing folder.
    const QString path = f.workspace->path() + "/no/such/folder/can.txt";
    FileDialogAnswerer dialog({path});
    ModalAnswerer boxes;
    f.w<QPushButton>("pb_SaveCanDataFile")->click();
    QCOMPARE(dialog.dialogs(), 1);
    QCOMPARE(boxes.titles, QStringList({"失败"}));
    QCOMPARE(boxes.texts, QStringList({"保存失败"}));
    // A failed save must leave no file behind.
    QVERIFY(!QFile::exists(path));
}

// QTEST_MAIN creates the application object the widgets need.
QTEST_MAIN(TstCanPageE2e)
#include "tst_canpage_e2e.moc"
