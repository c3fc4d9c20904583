// The library's parts below its exports: the port-name rule, its CRC-16 and
// the serial layer that stands in for the Win32 serial functions on Linux.

#include "frame_crc.h"
#include "port_name.h"
#include "pty_pair.h"
#include "win32/serial_api.h"
#include "../support/testbytes.h"

#include <QElapsedTimer>
#include <QtTest>

#include <asm/termbits.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

// The far end of the pair, opened raw by the test itself.
int openRaw(const std::string &path)
{
    // O_NONBLOCK lets readAll poll without hanging, and O_NOCTTY keeps the pty from becoming the
    // test's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios2 t{};
    ioctl(fd, TCGETS2, &t);
    // Clearing the input, output and local flags removes translation, echo and signal handling on
    // the far end, so any change in the bytes comes from the port side.
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // CLOCAL ignores modem control lines and CREAD enables the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    ioctl(fd, TCSETS2, &t);
    return fd;
}

QByteArray readAll(int fd, int expected, int ms)
{
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    // The loop stops at the expected count or at the deadline, whichever comes first, and returns
    // what it has; a short result is caught by the caller's comparison.
    while (got.size() < expected && timer.elapsed() < ms) {
        char buf[512];
        // On the non-blocking fd an empty line returns -1 with EAGAIN, which leads to the 2 ms
        // sleep rather than to a busy loop.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            got.append(buf, int(n));
        else
            QThread::msleep(2);
    }
    return got;
}

HANDLE openPort(const std::string &path)
{
    // A share mode of 0 asks for exclusive access, which openIsExclusive checks.
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

} // namespace

class TestFerrolinkParts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void portPathFollowsTheComRule_data();
    void portPathFollowsTheComRule();
    void crcMatchesTheModbusForm();

    void openIsExclusive();
    void openMissingPathFails();
    void openingMakesThePortRaw();
    void baudRateRoundTrips_data();
    void baudRateRoundTrips();
    void setCommStateRefusesRateZero();
    void commStateFailsOnANonTty();
    void readEndsAsCommTimeoutsSay_data();
    void readEndsAsCommTimeoutsSay();
    void readJoinsBurstsWithinTheInterval();
    void readFailsWhenTheLineHangsUp();

private:
    // A fresh pty pair is made for each test by init and deleted by cleanup, so a test that stops
    // the pair leaves the others unaffected.
    PtyPair *m_pty = nullptr;
};

void TestFerrolinkParts::init()
{
    m_pty = new PtyPair;
    std::string error;
    QVERIFY2(m_pty->start(&error), error.c_str());
}

void TestFerrolinkParts::cleanup()
{
    delete m_pty;
    m_pty = nullptr;
}

void TestFerrolinkParts::portPathFollowsTheComRule_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("COM3 as given") << QByteArray("COM3") << QByteArray("COM3");
    QTest::newRow("COM9 as given") << QByteArray("COM9") << QByteArray("COM9");
    QTest::newRow("COM10 prefixed") << QByteArray("COM10") << QByteArray("\\\\.\\COM10");
    QTest::newRow("COM12 prefixed") << QByteArray("COM12") << QByteArray("\\\\.\\COM12");
    QTest::newRow("com12 as given") << QByteArray("com12") << QByteArray("com12");
    QTest::newRow("device path as given")
            << QByteArray("\\\\.\\COM12") << QByteArray("\\\\.\\COM12");
    QTest::newRow("blank and sign") << QByteArray("COM +15") << QByteArray("\\\\.\\COM +15");
    // A negative number does not count as 10 or more, so the name stays as given.
    QTest::newRow("negative") << QByteArray("COM-12") << QByteArray("COM-12");
    QTest::newRow("digits then text") << QByteArray("COM11x") << QByteArray("\\\\.\\COM11x");
    QTest::newRow("no number") << QByteArray("COMX") << QByteArray("COMX");
    QTest::newRow("too short") << QByteArray("COM") << QByteArray("COM");
    QTest::newRow("huge number") << QByteArray("COM99999999999999999999")
                                 << QByteArray("\\\\.\\COM99999999999999999999");
    QTest::newRow("linux path") << QByteArray("/dev/ttyUSB0") << QByteArray("/dev/ttyUSB0");
}

void TestFerrolinkParts::portPathFollowsTheComRule()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, path);
    QCOMPARE(QByteArray::fromStdString(ferrolink::portPath(name.constData())), path);
}

void TestFerrolinkParts::crcMatchesTheModbusForm()
{
    const QByteArray check("123456789");
    // The CRC is returned as an int; an empty buffer gives -1.
    QCOMPARE(ferrolink::crc16(bytesOf(check), check.size()), 0x374B);
    QCOMPARE(ferrolink::crc16(nullptr, 0), -1);

    unsigned char frame[8] = {0x01, 0x03, 0x00, 0x64, 0x00, 0x02};
    // The frame array has room for 8 bytes, and putCrc fills bytes 6 and 7 from the CRC of the
    // first 6.
    ferrolink::putCrc(frame, 6);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(frame), 8), hexToBytes("01 03 00 64 00 02 85 D4"));
    QVERIFY(ferrolink::crcValid(frame, 8));
    // Flipping a single bit of a data byte must make the check fail.
    frame[4] ^= 1;
    QVERIFY(!ferrolink::crcValid(frame, 8));
}

void TestFerrolinkParts::openIsExclusive()
{
    HANDLE first = openPort(m_pty->pathA());
    QVERIFY(first != INVALID_HANDLE_VALUE);
    // While the first handle is open a second open is refused; after CloseHandle the port opens
    // again, so closing releases the lock.
    QCOMPARE(openPort(m_pty->pathA()), INVALID_HANDLE_VALUE);
    QCOMPARE(GetLastError(), ERROR_SHARING_VIOLATION);
    QVERIFY(CloseHandle(first));
    HANDLE again = openPort(m_pty->pathA());
    QVERIFY(again != INVALID_HANDLE_VALUE);
    QVERIFY(CloseHandle(again));
}

void TestFerrolinkParts::openMissingPathFails()
{
    QCOMPARE(openPort(m_pty->folder() + "/missing"), INVALID_HANDLE_VALUE);
    QCOMPARE(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Whatever mode the tty was left in, the port carries every byte unchanged
// both ways: no CR/LF translation, no XON/XOFF, no signal characters, no echo.
void TestFerrolinkParts::openingMakesThePortRaw()
{
    {
        const int fd = ::open(m_pty->pathA().c_str(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        termios2 t{};
        QCOMPARE(ioctl(fd, TCGETS2, &t), 0);
        // The tty is first put deliberately into a cooked mode, so that the test shows the open
        // resets these flags rather than relying on the pty's defaults.
        t.c_iflag |= ICRNL | IXON | ISTRIP;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        QCOMPARE(ioctl(fd, TCSETS2, &t), 0);
        ::close(fd);
    }
    HANDLE port = openPort(m_pty->pathA());
    QVERIFY(port != INVALID_HANDLE_VALUE);
    // The fields are the read interval, read multiplier, read constant, write multiplier and write
    // constant, so a 256-byte read may take up to 10 * 256 + 1000 = 3560 ms.
    COMMTIMEOUTS to{50, 10, 1000, 10, 1000};
    QVERIFY(SetCommTimeouts(port, &to));
    const int far = openRaw(m_pty->pathB());
    QVERIFY(far >= 0);

    // All 256 byte values include CR, LF, XON, XOFF and the signal characters, each of which a
    // cooked line would alter or act on.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);

    DWORD written = 0;
    QVERIFY(WriteFile(port, all.constData(), DWORD(all.size()), &written, nullptr));
    QCOMPARE(int(written), 256);
    QCOMPARE(readAll(far, 256, 3000), all);

    QCOMPARE(int(::write(far, all.constData(), size_t(all.size()))), 256);
    // The buffer holds 300 bytes but only 256 are asked for, so the read ends when it has them
    // all.
    QByteArray got(300, '\0');
    DWORD n = 0;
    QVERIFY(ReadFile(port, got.data(), 256, &n, nullptr));
    QCOMPARE(got.left(int(n)), all);
    QCOMPARE(readAll(far, 1, 100), QByteArray()); // nothing echoed

    ::close(far);
    QVERIFY(CloseHandle(port));
}

void TestFerrolinkParts::baudRateRoundTrips_data()
{
    QTest::addColumn<int>("baud");
    // Rates outside the common series (43000, 76800, 250000) must also come back exactly as set.
    for (int baud : {9600, 19200, 38400, 43000, 57600, 76800, 115200, 250000})
        QTest::newRow(QByteArray::number(baud).constData()) << baud;
}

void TestFerrolinkParts::baudRateRoundTrips()
{
    QFETCH(int, baud);
    HANDLE port = openPort(m_pty->pathA());
    QVERIFY(port != INVALID_HANDLE_VALUE);
    DCB dcb{};
    // DCBlength is filled in as Win32 callers do.
    dcb.DCBlength = sizeof dcb;
    QVERIFY(GetCommState(port, &dcb));
    dcb.BaudRate = DWORD(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    QVERIFY(SetCommState(port, &dcb));

    DCB back{};
    QVERIFY(GetCommState(port, &back));
    QCOMPARE(back.BaudRate, DWORD(baud));
    QCOMPARE(int(back.ByteSize), 8);
    QCOMPARE(int(back.Parity), int(NOPARITY));
    QCOMPARE(int(back.StopBits), int(ONESTOPBIT));
    QVERIFY(CloseHandle(port));
}

void TestFerrolinkParts::setCommStateRefusesRateZero()
{
    HANDLE port = openPort(m_pty->pathA());
    QVERIFY(port != INVALID_HANDLE_VALUE);
    DCB dcb{};
    QVERIFY(GetCommState(port, &dcb));
    // A rate of 0 must be refused with ERROR_INVALID_PARAMETER rather than passed through to the
    // line.
    dcb.BaudRate = 0;
    QVERIFY(!SetCommState(port, &dcb));
    QCOMPARE(GetLastError(), ERROR_INVALID_PARAMETER);
    QVERIFY(CloseHandle(port));
}

void TestFerrolinkParts::commStateFailsOnANonTty()
{
    const std::string file = m_pty->folder() + "/plain";
    // CreateFileA opens a plain file, but GetCommState and SetCommState must both fail on it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
    HANDLE port = openPort(file);
    QVERIFY(port != INVALID_HANDLE_VALUE);
    DCB dcb{};
    QVERIFY(!GetCommState(port, &dcb));
    QVERIFY(!SetCommState(port, &dcb));
    QVERIFY(CloseHandle(port));
}

// COMMTIMEOUTS as ReadFile keeps them: the read ends when the buffer is full,
// after the interval without a byte, or at the total time-out, and succeeds
// with what it has. Where the total should not be reached it is a minute, so
// that the upper limit (well under it) holds on a loaded machine and still
// tells the total from the rule that should end the read.
void TestFerrolinkParts::readEndsAsCommTimeoutsSay_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("totalConstant");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    // total limit: 10 ms per requested byte plus the constant
    QTest::newRow("buffer full") << 8 << 8 << 60000 << 8 << 0 << 20000;
    // Two of the ten bytes never come, so the read ends after the 50 ms interval; the minimum of
    // 45 ms leaves room for timer granularity.
    QTest::newRow("gap after 8 of 10") << 8 << 10 << 60000 << 8 << 45 << 20000;
    // Total limit 10 * 10 + 200 = 300 ms with nothing sent, so the read ends at the total with 0
    // bytes and at least 290 ms.
    QTest::newRow("silence") << 0 << 10 << 200 << 0 << 290 << 20000;
    // Bytes are waiting, yet a request for 0 returns 0 at once.
    QTest::newRow("zero bytes asked") << 8 << 0 << 60000 << 0 << 0 << 20000;
}

void TestFerrolinkParts::readEndsAsCommTimeoutsSay()
{
    QFETCH(int, sent);
    QFETCH(int, room);
    QFETCH(int, totalConstant);
    QFETCH(int, expected);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    HANDLE port = openPort(m_pty->pathA());
    QVERIFY(port != INVALID_HANDLE_VALUE);
    COMMTIMEOUTS to{50, 10, DWORD(totalConstant), 10, 1000};
    QVERIFY(SetCommTimeouts(port, &to));
    const int far = openRaw(m_pty->pathB());
    QVERIFY(far >= 0);
    const QByteArray data = hexToBytes("01 06 00 01 00 03 98 0B").left(sent);
    if (sent > 0)
        QCOMPARE(int(::write(far, data.constData(), size_t(sent))), sent);
    if (room == 0)
        QThread::msleep(100); // the bytes are there, yet none are asked for

    // The buffer is filled with 'x' and n is set to 99, so the checks show that ReadFile wrote the
    // count, including a count of 0, and did not overwrite data past it.
    QByteArray buf(16, 'x');
    DWORD n = 99;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(ReadFile(port, buf.data(), DWORD(room), &n, nullptr));
    const qint64 ms = timer.elapsed();
    QCOMPARE(int(n), expected);
    QCOMPARE(buf.left(expected), data.left(expected));
    QVERIFY2(ms >= minMs && ms <= maxMs, QByteArray::number(ms).constData());
    ::close(far);
    QVERIFY(CloseHandle(port));
}

// Bursts closer than the interval make one read; a longer pause ends it. The
// sender's pause of 30 ms can stretch on a loaded machine: an attempt whose
// measured pause came near the 400 ms interval proves nothing and is repeated.
void TestFerrolinkParts::readJoinsBurstsWithinTheInterval()
{
    using Clock = std::chrono::steady_clock;
    HANDLE port = openPort(m_pty->pathA());
    QVERIFY(port != INVALID_HANDLE_VALUE);
    // Interval 400 ms, no per-byte multiplier and a total of 5000 ms.
    COMMTIMEOUTS to{400, 0, 5000, 0, 1000};
    QVERIFY(SetCommTimeouts(port, &to));
    const int far = openRaw(m_pty->pathB());
    QVERIFY(far >= 0);

    char buf[16] = {};
    DWORD n = 0;
    bool judged = false;
    // Up to five attempts are made; only one whose measured pause stayed under 200 ms, half the
    // interval, can show that the bursts were joined.
    for (int attempt = 0; attempt < 5 && !judged; ++attempt) {
        std::atomic<qint64> pauseMs{0};
        std::thread sender([far, &pauseMs] {
            ::write(far, "ab", 2);
            const Clock::time_point wrote = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const Clock::time_point next = Clock::now();
            ::write(far, "cd", 2);
            // The sender sets pauseMs, and the main thread reads it only after join.
            pauseMs = std::chrono::duration_cast<std::chrono::milliseconds>(next - wrote).count();
        });
        n = 0;
        QVERIFY(ReadFile(port, buf, sizeof buf, &n, nullptr));
        QByteArray first(buf, int(n));
        sender.join();
        // A pause of 200 ms or more may legitimately split the read, so such an attempt is not
        // judged.
        judged = pauseMs.load() < 200;
        if (judged) {
            QCOMPARE(first, QByteArray("abcd"));
            break;
        }
        while (first.size() < 4) { // the rest of an attempt that proved nothing
            n = 0;
            QVERIFY(ReadFile(port, buf, sizeof buf, &n, nullptr));
            first.append(buf, int(n));
        }
        QCOMPARE(first, QByteArray("abcd"));
    }
    QVERIFY2(judged, "every pause between the bursts stretched near the interval");

    // A pause well past the interval: the read in progress ends with the first burst.
    std::thread sender([far] {
        ::write(far, "ef", 2);
        // 1500 ms is well past the 400 ms interval, so the first read ends with "ef". The second
        // read starts with no byte waiting and is bounded only by the 5000 ms total, which covers
        // the rest of the pause until "gh" arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::write(far, "gh", 2);
    });
    n = 0;
    QVERIFY(ReadFile(port, buf, sizeof buf, &n, nullptr));
    const QByteArray before(buf, int(n));
    n = 0;
    const bool second = ReadFile(port, buf, sizeof buf, &n, nullptr);
    sender.join();
    QCOMPARE(before, QByteArray("ef"));
    QVERIFY(second);
    QCOMPARE(QByteArray(buf, int(n)), QByteArray("gh"));
    ::close(far);
    QVERIFY(CloseHandle(port));
}

// A port whose line is gone reports a read error of its own, not a time-out.
void TestFerrolinkParts::readFailsWhenTheLineHangsUp()
{
    HANDLE port = openPort(m_pty->pathA());
    QVERIFY(port != INVALID_HANDLE_VALUE);
    COMMTIMEOUTS to{50, 10, 500, 10, 500};
    QVERIFY(SetCommTimeouts(port, &to));
    // Taking the pair down before the read removes the line under an open port.
    m_pty->stop();
    char buf[8];
    DWORD n = 0;
    QVERIFY(!ReadFile(port, buf, sizeof buf, &n, nullptr));
    QVERIFY(GetLastError() != 0);
    // The failure must be a read error, not the time-out the 500 ms total would otherwise produce.
    QVERIFY(GetLastError() != ERROR_SEM_TIMEOUT);
    QCOMPARE(int(n), 0);
    CloseHandle(port);
}

QTEST_GUILESS_MAIN(TestFerrolinkParts)
#include "tst_ferrolink_parts.moc"
