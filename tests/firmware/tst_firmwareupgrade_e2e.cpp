// The firmware upgrade end to end: the window offscreen, the simulator's boot
// loader on the far end of a pty pair, the real serial port in between.

#include "upgrade_fixture.h"

#include "common/hextext.h"

class TestFirmwareUpgrade : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row: a fixture that cannot be set up fails that
    // row with the error text that setUp filled in.
    void init();
    void cleanup();

    void chooseImage();
    void upgrade_data();
    void upgrade();
    void rejectedHeaderOrData_data();
    void rejectedHeaderOrData();
    void imageRequestWithoutFile();
    void fileGoneAfterThePressIsSentAsRead();
    void portClosedOnStart();
    void strayReplies_data();
    void strayReplies();

private:
    UpgradeFixture f;
};

void TestFirmwareUpgrade::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TestFirmwareUpgrade::cleanup()
{
    // Runs after each row, so the next init starts from a fresh fixture.
    f.tearDown();
}

void TestFirmwareUpgrade::chooseImage()
{
    // An empty path means the image could not be written, and the row stops here.
    const QString path = f.writeImage(UpgradeFixture::randomImage(64));
    QVERIFY(!path.isEmpty());
    {
        // The braces limit this answerer to the first click. The cancelling answerer below then
        // handles only the second dialog.
        FileDialogAnswerer answer({path});
        f.w<QPushButton>("pb_OpenFirmware")->click();
        QCOMPARE(answer.dialogs(), 1);
        QCOMPARE(answer.captions.value(0), QStringLiteral("打开bin文件"));
        QCOMPARE(answer.filters.value(0), QStringList{QStringLiteral("程序文件(*.bin)")});
    }
    QCOMPARE(f.pathField()->text(), path);
    QVERIFY(f.workspace->logLines().contains(QStringLiteral("[INFO] 选择固件文件：%1").arg(path)));

    // Cancelled: the field keeps its text.
    FileDialogAnswerer cancel({QString()});
    f.w<QPushButton>("pb_OpenFirmware")->click();
    QCOMPARE(cancel.dialogs(), 1);
    QCOMPARE(f.pathField()->text(), path);
}

void TestFirmwareUpgrade::upgrade_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("station");
    QTest::addColumn<QString>("packets");
    QTest::addColumn<QString>("subs");
    QTest::addColumn<QString>("bar");

    // Packets are "offset+length" pairs. Subs are the expected sub-commands in order, ending with
    // 4 and then 6. The bar stops at 99 until the finish is accepted and then shows 100. For 600
    // bytes, 256/600 truncates to 42 and 512/600 to 85.
    QTest::newRow("100 bytes") << 100 << 1 << "0+100"
                               << "1 2 3 4 6"
                               << "99 100";
    QTest::newRow("512 bytes, station 7") << 512 << 7 << "0+256 256+256"
                                          << "1 2 3 3 4 6"
                                          << "50 99 100";
    QTest::newRow("600 bytes") << 600 << 1 << "0+256 256+256 512+88"
                               << "1 2 3 3 3 4 6"
                               << "42 85 99 100";
}

void TestFirmwareUpgrade::upgrade()
{
    QFETCH(int, size);
    QFETCH(int, station);
    QFETCH(QString, packets);
    QFETCH(QString, subs);
    QFETCH(QString, bar);

    const QByteArray image = UpgradeFixture::randomImage(size);
    const QString path = f.writeImage(image);
    QVERIFY(f.connect(station));
    f.choose(path);
    f.clickStart();
    // The restart is the last step, so once its count reaches 1 the whole exchange can be checked.
    QTRY_COMPARE_WITH_TIMEOUT(f.boot->restarts(), 1, 20000);

    QVERIFY(f.workspace->logLines().contains(QStringLiteral("[INFO] 开始固件升级：%1").arg(path)));
    QCOMPARE(f.firmwareSubs(), subs);
    QCOMPARE(f.boot->enterCommands().size(), 1);
    // The single enter-boot command carries the station number as its first byte.
    QCOMPARE(f.boot->enterCommands().first().at(0), char(station));

    QCOMPARE(f.boot->headerSize(), quint32(size));
    // The header carries the bitwise complement of the image's standard CRC-32, not the CRC
    // itself.
    QCOMPARE(f.boot->headerCrc(), ~BootloaderSim::standardCrc32(image));
    // The header base is the same for every row, whatever the size or station.
    QCOMPARE(f.boot->headerBase(), 0x08005000u);
    bool addressesOk = false;
    QCOMPARE(packetList(*f.boot, &addressesOk), packets);
    // addressesOk is filled in by packetList, which also produces the string compared on the line
    // above.
    QVERIFY(addressesOk);
    for (const BootloaderSim::DataPacket &p : f.boot->dataPackets())
        QCOMPARE(int(p.station), station);
    QCOMPARE(f.boot->image(), image);
    QCOMPARE(f.boot->finishStatuses(), QList<quint8>{0});
    QCOMPARE(f.boxes->texts, QStringList());

    // The station is formatted as two hex digits and put in front of FE06 and zero bytes, and
    // withCrc appends the checksum. Station 7, for example, gives "07FE06…".
    const QByteArray restart = withCrc(QStringLiteral("%1FE060000000000000000")
                                               .arg(station, 2, 16, QLatin1Char('0'))
                                               .toLatin1()
                                               .constData());
    QCOMPARE(f.boot->restartPackets().first().toHex(' '), restart.toHex(' '));
    QVERIFY(f.rawLogLines().contains(QStringLiteral("TX (重启进Boot) %1").arg(hexDump(restart))));
    QCOMPARE(joined(f.barValues), bar);

    // No poll during the transfer (the queue was emptied), one poll for the
    // station afterwards.
    const qint64 enteredAt = f.sim->receivedWith(0xFE).first().atMs;
    const qint64 restartAt = f.sim->receivedWith(0xFE).last().atMs;
    // Waiting for four more polls proves that polling resumed after the upgrade.
    QVERIFY(f.passPolls(4));
    const QByteArray poll = makeDeviceFrame(quint8(station), 0x41);
    for (const ConverterSim::Frame &frame : f.sim->receivedWith(0x41)) {
        QVERIFY2(frame.atMs < enteredAt || frame.atMs > restartAt, "poll during the transfer");
        QCOMPARE(frame.bytes.toHex(' '), poll.toHex(' '));
    }
}

void TestFirmwareUpgrade::rejectedHeaderOrData_data()
{
    QTest::addColumn<bool>("rejectHeader");
    QTest::addColumn<QString>("subs");

    QTest::newRow("header") << true << "1 2";
    QTest::newRow("data") << false << "1 2 3";
}

void TestFirmwareUpgrade::rejectedHeaderOrData()
{
    QFETCH(bool, rejectHeader);
    QFETCH(QString, subs);

    // Either the header is answered with status 0x09, or the data packet at offset 0 is refused.
    // The transfer stops at sub-command 2 or 3 respectively.
    if (rejectHeader)
        f.boot->setHeaderStatus(0x09);
    else
        f.boot->setRefuseDataPacket(0);
    const QString path = f.writeImage(UpgradeFixture::randomImage(600));
    QVERIFY(f.connect(1));
    f.choose(path);
    f.clickStart();

    // settleAfter waits until the rejecting reply has gone out, so anything the window sent
    // afterwards would show in firmwareSubs.
    QVERIFY(f.settleAfter(rejectHeader ? withCrc("01FE0209") : withCrc("01FE030100000000")));
    QCOMPARE(f.firmwareSubs(), subs);
    QVERIFY(f.barValues.isEmpty() || f.barValues.last() < 100);
}

void TestFirmwareUpgrade::imageRequestWithoutFile()
{
    QVERIFY(f.connect(7));
    // The boot loader asks for an image while no file has been chosen. Nothing may be sent, and
    // the station must not change.
    f.boot->requestImage(1);
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.firmwareSubs(), QString());
    QCOMPARE(f.w<QSpinBox>("sb_SlaveId")->value(), 7);
    // The station is unchanged: the polls still go to 7.
    QCOMPARE(f.sim->receivedWith(0x41).last().bytes.toHex(' '), withCrc("0741").toHex(' '));
}

// The image is read once, at the press: a file gone by the time the boot
// loader answers changes nothing, and the bytes checked are the bytes sent.
void TestFirmwareUpgrade::fileGoneAfterThePressIsSentAsRead()
{
    const QByteArray image = UpgradeFixture::randomImage(100);
    const QString path = f.writeImage(image);
    QVERIFY(f.connect(1));
    f.choose(path);
    f.clickStart();
    // The enter-boot command waits in the queue until the event loop runs.
    QVERIFY(QFile::remove(path));
    QTRY_COMPARE_WITH_TIMEOUT(f.boot->restarts(), 1, 20000);
    QCOMPARE(f.firmwareSubs(), QStringLiteral("1 2 3 4 6"));
    QCOMPARE(f.boot->image(), image);
    QCOMPARE(f.boxes->texts, QStringList());
}

void TestFirmwareUpgrade::portClosedOnStart()
{
    const QString path = f.writeImage(UpgradeFixture::randomImage(100));
    f.choose(path);
    // The port is not connected yet, so the press must neither log a start nor queue anything for
    // later.
    f.clickStart();
    QVERIFY(!f.workspace->logLines().contains(QStringLiteral("[INFO] 开始固件升级：%1").arg(path)));
    // Nothing was queued either: after connecting only the polls come.
    QVERIFY(f.connect(1));
    QVERIFY(f.passPolls(3));
    QCOMPARE(f.firmwareSubs(), QString());
}

void TestFirmwareUpgrade::strayReplies_data()
{
    QTest::addColumn<QByteArray>("reply");

    // Each reply arrives while no transfer runs. The last row is only four bytes before its CRC
    // and carries no sub-command byte.
    QTest::newRow("header accepted") << withCrc("01FE0200");
    QTest::newRow("data accepted") << withCrc("01FE030000010000");
    QTest::newRow("finish accepted") << withCrc("01FE0400");
    QTest::newRow("sub-command 0") << withCrc("01FE0000");
    QTest::newRow("sub-command 6") << withCrc("01FE0600");
    QTest::newRow("sub-command 0x80") << withCrc("01FE8000");
    QTest::newRow("sub-command 0xFF") << withCrc("01FEFF00");
    QTest::newRow("no sub-command") << withCrc("01FE");
}

// Replies while no transfer runs: nothing is sent, the bar and the poll stay.
void TestFirmwareUpgrade::strayReplies()
{
    QFETCH(QByteArray, reply);
    QVERIFY(f.connect(3));
    // The reply is injected from the simulator's side, unprompted by the window.
    f.sim->writeRaw(reply);
    QVERIFY(f.settleAfter(reply));
    QVERIFY(f.passPolls(2));
    QCOMPARE(f.firmwareSubs(), QString());
    QVERIFY(f.barValues.isEmpty());
    // The last poll still addresses station 3, the connected station.
    QCOMPARE(f.sim->receivedWith(0x41).last().bytes.toHex(' '), withCrc("0341").toHex(' '));
}

QTEST_MAIN(TestFirmwareUpgrade)
#include "tst_firmwareupgrade_e2e.moc"
