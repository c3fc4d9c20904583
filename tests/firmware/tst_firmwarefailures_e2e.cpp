// A failed firmware upgrade ends visibly and gives the link back, end to end
// through the window: refusals by the boot loader, a boot loader that accepts
// nothing, and image files that cannot be sent.

#include "upgrade_fixture.h"

#include <QDir>

class TestFirmwareFailures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failure_data();
    void failure();

private:
    UpgradeFixture f;
};

void TestFirmwareFailures::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TestFirmwareFailures::cleanup()
{
    f.tearDown();
}

namespace {

enum Trigger { StartButton, ImageRequest };
enum File { Image600, EmptyFile, MissingFile, FolderAsFile };

} // namespace

void TestFirmwareFailures::failure_data()
{
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("file");
    QTest::addColumn<int>("headerStatus");
    QTest::addColumn<int>("refuseData");
    QTest::addColumn<int>("acceptNothingFrom");
    QTest::addColumn<QString>("text"); // "{path}" stands for the image's path
    QTest::addColumn<QString>("subs");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<int>("pollStation");

    QTest::newRow("header refused") << int(StartButton) << int(Image600) << 9 << -1 << -1
                                    << "固件升级失败，设备拒绝了固件头，状态 9"
                                    << "1 2"
                                    << "" << 3;
    QTest::newRow("data packet refused in the middle")
            << int(StartButton) << int(Image600) << 0 << 1 << -1
            << "固件升级失败，设备拒绝了偏移 256 处的数据包，状态 5"
            << "1 2 3 3"
            << "42" << 3;
    // The bar shows what was accepted, not what was sent.
    QTest::newRow("10 replies in a row accept nothing")
            << int(StartButton) << int(Image600) << 0 << -1 << 1
            << "固件升级失败，设备连续 10 次未接收数据，偏移 256"
            << "1 2 3 3 3 3 3 3 3 3 3 3 3"
            << "42" << 3;
    // The start reads the image before the enter-boot command goes.
    QTest::newRow("start, missing file") << int(StartButton) << int(MissingFile) << 0 << -1 << -1
                                         << "固件文件不存在，未开始升级：{path}"
                                         << ""
                                         << "" << 3;
    QTest::newRow("start, empty file") << int(StartButton) << int(EmptyFile) << 0 << -1 << -1
                                       << "固件文件为空，未开始升级：{path}"
                                       << ""
                                       << "" << 3;
    QTest::newRow("start, unreadable file") << int(StartButton) << int(FolderAsFile) << 0 << -1
                                            << -1 << "固件文件读取失败，未开始升级：{path}"
                                            << ""
                                            << "" << 3;
    // The boot loader's own request runs with station 1, and so does the poll
    // afterwards; no poll of the connection's station is left over.
    // The converter has left its firmware: it waits in its boot loader.
    QTest::newRow("image request, empty file")
            << int(ImageRequest) << int(EmptyFile) << 0 << -1 << -1
            << "固件文件为空，设备正在Boot中等待，未开始传输：{path}"
            << ""
            << "" << 1;
    QTest::newRow("image request, missing file")
            << int(ImageRequest) << int(MissingFile) << 0 << -1 << -1
            << "固件文件不存在，设备正在Boot中等待，未开始传输：{path}"
            << ""
            << "" << 1;
    QTest::newRow("image request, unreadable file")
            << int(ImageRequest) << int(FolderAsFile) << 0 << -1 << -1
            << "固件文件读取失败，设备正在Boot中等待，未开始传输：{path}"
            << ""
            << "" << 1;
}

// The warning box and the ERROR line name the failure, the bar stays below
// 100, the report poll circulates again (one, for the station now in use),
// and nothing more goes to the boot loader, not even on a late data reply.
void TestFirmwareFailures::failure()
{
    QFETCH(int, trigger);
    QFETCH(int, file);
    QFETCH(int, headerStatus);
    QFETCH(int, refuseData);
    QFETCH(int, acceptNothingFrom);
    QFETCH(QString, text);
    QFETCH(QString, subs);
    QFETCH(QString, bar);
    QFETCH(int, pollStation);

    f.boot->setHeaderStatus(quint8(headerStatus));
    f.boot->setRefuseDataPacket(refuseData, 5);
    f.boot->setAcceptNothingFrom(acceptNothingFrom);

    QString path;
    switch (file) {
    case Image600:
        path = f.writeImage(UpgradeFixture::randomImage(600));
        break;
    case EmptyFile:
        path = f.writeImage(QByteArray(), QStringLiteral("empty.bin"));
        break;
    case MissingFile:
        path = f.workspace->path() + QStringLiteral("/gone.bin");
        break;
    case FolderAsFile:
        path = f.workspace->path() + QStringLiteral("/folder.bin");
        QVERIFY(QDir().mkdir(path));
        break;
    }
    QVERIFY(!path.isEmpty());
    text.replace(QLatin1String("{path}"), path);

    QVERIFY(f.connect(3));
    f.choose(path);
    if (trigger == StartButton)
        f.clickStart();
    else
        f.boot->requestImage(1);

    QTRY_COMPARE_WITH_TIMEOUT(f.boxes->texts.size(), 1, 30000);
    QCOMPARE(f.boxes->titles, QStringList{QStringLiteral("固件升级")});
    QCOMPARE(f.boxes->texts.first(), text);
    QVERIFY2(f.workspace->logLines().contains(QStringLiteral("[ERROR] ") + text),
             qPrintable(f.workspace->logLines().join('\n')));

    // The polls that follow the failure (the first may have left before it).
    const int pollsAtBox = f.sim->receivedWith(0x41).size();
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->receivedWith(0x41).size() >= pollsAtBox + 3, 20000);
    const QByteArray poll = makeDeviceFrame(quint8(pollStation), 0x41);
    const QList<ConverterSim::Frame> polls = f.sim->receivedWith(0x41);
    for (int i = pollsAtBox + 1; i < polls.size(); ++i)
        QCOMPARE(polls.at(i).bytes.toHex(' '), poll.toHex(' '));

    // A late data reply finds no image to go on with.
    const QByteArray late = withCrc("01FE030000010000");
    f.sim->writeRaw(late);
    const QString lateHex = hexDump(late);
    QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QString &line : f.rawLogLines())
                    if (line.startsWith(QLatin1String("RX ")) && line.contains(lateHex))
                        return true;
                return false;
            }(),
            20000);
    const int pollsAtLate = f.sim->receivedWith(0x41).size();
    QTRY_VERIFY_WITH_TIMEOUT(f.sim->receivedWith(0x41).size() >= pollsAtLate + 2, 20000);

    QCOMPARE(f.firmwareSubs(), subs);
    QCOMPARE(f.boot->restarts(), 0);
    QCOMPARE(joined(f.barValues), bar);
    QVERIFY(f.bar()->value() < 100);
    QCOMPARE(f.boxes->texts.size(), 1);
}

QTEST_MAIN(TestFirmwareFailures)
#include "tst_firmwarefailures_e2e.moc"
