/*
 * Checks findFrames, which splits a received chunk into CRC-valid device frames and hands each one
 * to a sink as a pointer and length, against findFramesReference, the straightforward search from
 * framechecks.h. The fixed splits cover noise, stray bytes, trailing zeros and kReadInfo, which is
 * valid both whole and one byte short. A seeded random test compares the two searches over
 * thousands of built chunks. FrameDivision and RunCrc, which answer per position, are compared
 * with the plain functions and with crc16Valid at every position.
 */
#include <QtTest>

#include "framechecks.h"

#include "link/crc16.h"
#include "link/deviceframe.h"
#include "link/framefinder.h"
#include "../support/testbytes.h"

#include <random>

namespace {

using Finder = int (*)(const unsigned char *, int, const FrameSink &);

// Frames found, as (offset, length) pairs.
QVector<QPair<int, int>> runFinder(Finder finder, const QByteArray &chunk, int *count = nullptr)
{
    // Each frame is recorded as its offset from the chunk's start, so the sink must be given
    // pointers into the chunk itself. When count is asked for, it receives the finder's return
    // value.
    QVector<QPair<int, int>> out;
    const auto *base = bytesOf(chunk);
    const int n = finder(base, chunk.size(), [&](const unsigned char *f, int len) {
        out.append({int(f - base), len});
    });
    if (count)
        *count = n;
    return out;
}

QStringList framesAsHex(Finder finder, const QByteArray &chunk)
{
    QStringList out;
    for (const auto &f : runFinder(finder, chunk))
        out << QString::fromLatin1(chunk.mid(f.first, f.second).toHex(' ').toUpper());
    return out;
}

// The ReadInfo reply that is CRC-valid at 14 and at 15 bytes.
const char *const kReadInfo = "01 45 01 00 00 03 03 00 00 00 54 02 00 3B 00";

} // namespace

class TestFrameFinder : public QObject
{
    Q_OBJECT
private slots:
    void splits_data();
    void splits();
    void fixtureIsValidShortOfItsEnd();
    void fastMatchesReferenceOnRandomChunks();
    void constantRunsHoldNoFrame();
    void sinkMaySearchAgain();
    void runsBesideWholeFrames_data();
    void runsBesideWholeFrames();
    void divisionAnswersAsTheFunctions_data();
    void divisionAnswersAsTheFunctions();
    void runCrcAnswersAsTheCrc();
};

void TestFrameFinder::splits_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("frames");

    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("1 byte") << hexToBytes("01") << QStringList();
    // Fewer than 4 bytes can hold no frame, since the shortest frame here is the 4-byte poll.
    QTest::newRow("3 bytes") << hexToBytes("01 41 C0") << QStringList();
    QTest::newRow("one frame whole")
            << hexToBytes("01 03 00 64 00 02 85 D4") << QStringList{"01 03 00 64 00 02 85 D4"};
    QTest::newRow("two frames in order") << hexToBytes("01 41 C0 10 01 03 00 64 00 02 85 D4")
                                         << QStringList{"01 41 C0 10", "01 03 00 64 00 02 85 D4"};
    QTest::newRow("noise in front") << hexToBytes("AA 01 41 C0 10") << QStringList{"01 41 C0 10"};
    QTest::newRow("1 stray byte behind")
            << hexToBytes("01 41 C0 10 AA") << QStringList{"01 41 C0 10"};
    // Stray bytes behind a frame are left out and not reported, whether there is one of them or
    // three.
    QTest::newRow("3 stray bytes behind")
            << hexToBytes("01 41 C0 10 AA BB CC") << QStringList{"01 41 C0 10"};
    // One byte of the poll's CRC is off, so no length from any position checks and nothing is
    // reported.
    QTest::newRow("no valid run") << hexToBytes("01 41 C1 10") << QStringList();
    QTest::newRow("other station") << hexToBytes("07 03 04 AA BB CC DD 58 97")
                                   << QStringList{"07 03 04 AA BB CC DD 58 97"};
    // A frame whose CRC high byte is 0x00 must not lose it.
    QTest::newRow("ReadInfo alone") << hexToBytes(kReadInfo) << QStringList{kReadInfo};
    // kReadInfo is also valid at 14 bytes. Beside a poll, in either order, it must still be
    // reported as its full 15 bytes, so the search cannot stop at the first valid length it meets.
    QTest::newRow("ReadInfo behind a poll")
            << hexToBytes("01 41 C0 10 01 45 01 00 00 03 03 00 00 00 54 02 00 3B 00")
            << QStringList{"01 41 C0 10", kReadInfo};
    QTest::newRow("ReadInfo before a poll")
            << hexToBytes("01 45 01 00 00 03 03 00 00 00 54 02 00 3B 00 01 41 C0 10")
            << QStringList{kReadInfo, "01 41 C0 10"};
    // Trailing 00 bytes are reported as part of the frame, giving 6 bytes, while AA is dropped.
    QTest::newRow("zeros behind a frame stay with it")
            << hexToBytes("01 41 C0 10 00 00 AA") << QStringList{"01 41 C0 10 00 00"};
    // A reply built with code 0x83 is found and split off like any other frame.
    QTest::newRow("exception reply")
            << makeDeviceFrame(1, 0x83, hexToBytes("02")) + hexToBytes("01 41 C0 10")
            << QStringList{QString::fromLatin1(
                                   makeDeviceFrame(1, 0x83, hexToBytes("02")).toHex(' ').toUpper()),
                           "01 41 C0 10"};
}

void TestFrameFinder::splits()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, frames);
    // Both searches must give the row's frames. The count findFrames returns must also equal the
    // number of frames it passed to the sink.
    QCOMPARE(framesAsHex(findFrames, chunk), frames);
    QCOMPARE(framesAsHex(findFramesReference, chunk), frames);
    int count = -1;
    runFinder(findFrames, chunk, &count);
    QCOMPARE(count, frames.size());
}

void TestFrameFinder::fixtureIsValidShortOfItsEnd()
{
    // Guards the fixture itself: if kReadInfo stopped being valid at both 14 and 15 bytes, the
    // rows that use it would test nothing special.
    const QByteArray f = hexToBytes(kReadInfo);
    const auto *p = bytesOf(f);
    QVERIFY(crc16Valid(p, 14));
    QVERIFY(crc16Valid(p, 15));
}

void TestFrameFinder::fastMatchesReferenceOnRandomChunks()
{
    // The fixed seed makes every run build the same chunks, so a failure repeats, and the failing
    // chunk is printed in full.
    std::mt19937 rng(20261215);
    auto randInt = [&rng](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    const quint8 codes[] = {0x03, 0x05, 0x06, 0x10, 0x41, 0x45, 0xFE, 0x83};

    int framesSeen = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray chunk;
        const int pieces = randInt(0, 12);
        for (int k = 0; k < pieces; ++k) {
            switch (randInt(0, 6)) {
            case 0:
            case 1: { // a frame
                QByteArray payload;
                const int n = randInt(0, 24);
                for (int b = 0; b < n; ++b)
                    payload.append(char(randInt(0, 255)));
                chunk += makeDeviceFrame(quint8(randInt(1, 247)), codes[randInt(0, 7)], payload);
                break;
            }
            case 2: // noise
                for (int b = randInt(1, 8); b > 0; --b)
                    chunk.append(char(randInt(0, 255)));
                break;
            case 3: // stray zeros
                chunk.append(QByteArray(randInt(1, 4), '\0'));
                break;
            case 4: // a stuck line
                // Three times in four this is a run of 4 to 80 bytes, otherwise 500 to 900 bytes;
                // the run is all 00 or all FF.
                chunk.append(QByteArray(randInt(0, 3) ? randInt(4, 80) : randInt(500, 900),
                                        randInt(0, 1) ? '\0' : '\xFF'));
                break;
            case 5: // the frame valid one byte short of its end
                chunk += hexToBytes(kReadInfo);
                break;
            default: // a frame with one byte changed
            {
                QByteArray f = makeDeviceFrame(1, 0x03, hexToBytes("04 00 01 00 02"));
                // One byte of a valid frame is replaced at random. When the new value equals the
                // old one, the frame stays valid.
                f[randInt(0, f.size() - 1)] = char(randInt(0, 255));
                chunk += f;
                break;
            }
            }
        }
        int fastCount = -1;
        int refCount = -1;
        const auto fast = runFinder(findFrames, chunk, &fastCount);
        const auto ref = runFinder(findFramesReference, chunk, &refCount);
        // Offsets, lengths and the returned count must all match the reference.
        if (fast != ref || fastCount != refCount)
            QFAIL(qPrintable(QStringLiteral("round %1 differs on %2")
                                     .arg(round)
                                     .arg(QString::fromLatin1(chunk.toHex(' ')))));
        framesSeen += fastCount;
    }
    // Guards the chunk building: without frames in the chunks, every round would pass without
    // testing the search on one.
    QVERIFY(framesSeen > 1000); // the chunks did hold frames
}

void TestFrameFinder::constantRunsHoldNoFrame()
{
    // A line stuck low holds no valid run at all.
    const QByteArray stuck(65536, '\0');
    // Here only the fast search runs over 65536 zero bytes; the reference is only run on the
    // 4096-byte heads below.
    QVERIFY(runFinder(findFrames, stuck).isEmpty());
    const QByteArray poll = hexToBytes("01 41 C0 10");
    for (const char c : {'\0', '\xFF'}) {
        // 4096 bytes of 00 or FF come before a poll, and the fast search must still find the poll
        // at offset 4096, as the reference does.
        const QByteArray head = QByteArray(4096, c) + poll;
        QCOMPARE(runFinder(findFrames, head), runFinder(findFramesReference, head));
    }
}

void TestFrameFinder::sinkMaySearchAgain()
{
    // Noise long enough for the whole-chunk tables, frames inside it.
    const QByteArray chunk = QByteArray(2000, '\0') + hexToBytes("01 41 C0 10")
            + QByteArray(1000, '\xFF') + hexToBytes("01 03 00 64 00 02 85 D4")
            + QByteArray(700, '\0') + hexToBytes("AA");
    // Each call to the sink runs a whole second search of the same chunk while the outer search is
    // still running. Both searches must give the reference's frames.
    const auto expected = runFinder(findFramesReference, chunk);
    QVector<QPair<int, int>> outer;
    const auto *base = bytesOf(chunk);
    findFrames(base, chunk.size(), [&](const unsigned char *f, int len) {
        outer.append({int(f - base), len});
        QCOMPARE(runFinder(findFrames, chunk), expected); // a nested search of its own
    });
    QCOMPARE(outer, expected);
    // Makes sure the chunk held frames, so the sink and its nested search did run.
    QVERIFY(!expected.isEmpty());
}

void TestFrameFinder::runsBesideWholeFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("divides"); // into whole frames, no byte left over
    QTest::addColumn<int>("minLen");
    QTest::addColumn<int>("runBeforeFrames"); // at offset 0

    const QByteArray poll = hexToBytes("01 41 C0 10");
    const QByteArray info = hexToBytes(kReadInfo);
    // An empty range divides into zero frames, so wholeFrom answers true.
    QTest::newRow("nothing") << QByteArray() << true << 4 << 0;
    // Traced from these rows, validRunBeforeFrames gives the length of a valid run at the
    // position, at least minLen long, behind which the rest divides into whole frames, or 0 if
    // there is none. For example, a poll followed by kReadInfo gives 4.
    QTest::newRow("one frame") << poll << true << 4 << 4;
    QTest::newRow("two frames") << poll + info << true << 4 << 4;
    // The poll is a valid run at 0, but the leftover 55 is no whole frame, so both answers are
    // negative.
    QTest::newRow("a frame and a stray byte") << poll + hexToBytes("55") << false << 4 << 0;
    // With minLen 14 the answer is still 15, because after the 14-byte reading the remaining bytes
    // do not divide into frames.
    QTest::newRow("ReadInfo, a poll behind: its whole 15 bytes") << info + poll << true << 14 << 15;
    QTest::newRow("a run longer than asked for, a poll behind") << info + poll << true << 15 << 15;
    // Two polls make 8 bytes, so no run at 0 reaches 9 and the answer is 0.
    QTest::newRow("no run as long as asked for") << poll + poll << true << 9 << 0;
}

void TestFrameFinder::runsBesideWholeFrames()
{
    QFETCH(QByteArray, bytes);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    // The division is built once over all the bytes and then asked by position.
    const FrameDivision division(data, bytes.size());
    QTEST(division.wholeFrom(0), "divides");
    QFETCH(int, minLen);
    QTEST(division.validRunBeforeFrames(0, minLen), "runBeforeFrames");
    // A frame whose CRC high byte is 0x00 is valid one byte short of its end.
    const QByteArray info = hexToBytes(kReadInfo);
    const auto *cut = reinterpret_cast<const unsigned char *>(info.constData());
    // The answer is true only for a cut at 14 with the end at 15, which is kReadInfo's real shape.
    // An end at 16 or a cut at 13 both answer false.
    QVERIFY(cutBeforeZeroCrcByte(cut, 14, 15));
    QVERIFY(!cutBeforeZeroCrcByte(cut, 14, 16));
    QVERIFY(!cutBeforeZeroCrcByte(cut, 13, 14));
}

QTEST_APPLESS_MAIN(TestFrameFinder)
#include "tst_framefinder.moc"

void TestFrameFinder::divisionAnswersAsTheFunctions_data()
{
    QTest::addColumn<QByteArray>("chunk");
    const QByteArray poll = hexToBytes("01 41 C0 10");
    const QByteArray info = hexToBytes(kReadInfo); // valid at 14 and at 15 bytes
    const QByteArray end = makeDeviceFrame(1, 0x45, hexToBytes("04 00 00 03"));
    QTest::newRow("frames end to end") << poll + info + end + poll;
    // Both copies are valid one byte short and also whole, so the positions inside them test both
    // readings.
    QTest::newRow("a CRC high byte of 0x00 at a prefix's end") << info + info + poll;
    QTest::newRow("0x00 bytes behind frames")
            << poll + QByteArray(3, '\0') + end + QByteArray(2, '\0');
    // A 16-byte frame carries a poll and an 8-byte frame as its payload. Only the whole 16 bytes
    // are valid at 0, while frames seem to start at offsets 2 and 6.
    QTest::newRow("valid as a whole only") << makeDeviceFrame(1, 0x45, poll + end);
    // Valid at 4 bytes (a poll) and as a whole, its bytes behind the poll no frame.
    const QByteArray pollInside = makeDeviceFrame(1, 0x41, hexToBytes("C0 10 55 66"));
    // pollInside is 8 bytes whose first 4 are the poll. A division that took the poll would be
    // left with 4 bytes that are no frame.
    QTest::newRow("valid as a whole and at a shorter length") << pollInside + end + pollInside;
    QTest::newRow("noise between frames") << end + hexToBytes("55 AA") + end + poll;
    // 40 copies of a reply's first four bytes come before a frame, giving many positions where a
    // search has to try and reject.
    QTest::newRow("repeated reply headers") << hexToBytes("01 45 01 00").repeated(40) + end;
    QTest::newRow("short tails") << poll + hexToBytes("01 41 C0");
    std::mt19937 rng(41);
    QByteArray mixed;
    while (mixed.size() < 300) {
        QByteArray payload(int(rng() % 12), '\0');
        for (char &c : payload)
            c = char(rng() % 3 == 0 ? 0 : rng() & 0xFF);
        mixed += makeDeviceFrame(quint8(rng() % 3), rng() & 1 ? 0x45 : 0x41, payload);
        if (rng() % 4 == 0)
            mixed += char(rng() & 0xFF);
    }
    QTest::newRow("random frames, zeros and stray bytes") << mixed;
}

void TestFrameFinder::divisionAnswersAsTheFunctions()
{
    // Found once per chunk, the division answers every prefix, suffix and
    // position as the functions do on that part alone.
    QFETCH(QByteArray, chunk);
    const auto *data = bytesOf(chunk);
    const int n = chunk.size();
    const FrameDivision division(data, n);
    // at runs up to n inclusive, so empty prefixes and empty suffixes are checked too.
    for (int at = 0; at <= n; ++at) {
        QCOMPARE(division.wholeBefore(at), dividesIntoFrames(data, at));
        QCOMPARE(division.wholeFrom(at), dividesIntoFrames(data + at, n - at));
        // A minLen of 15 reaches kReadInfo's full length, where the 14-byte reading no longer
        // qualifies.
        for (const int minLen : {4, 6, 8, 15}) {
            QCOMPARE(division.validRunBeforeFrames(at, minLen),
                     validRunBeforeFrames(data + at, n - at, minLen));
            QCOMPARE(division.validRunAt(at, minLen), validRunAt(data + at, n - at, minLen));
        }
    }
}

void TestFrameFinder::runCrcAnswersAsTheCrc()
{
    // Frames of lengths on both sides of the direct check, with noise between,
    // asked at every position and at more lengths than are kept, out of order;
    // the first one kept is over 512 bytes long.
    std::mt19937 rng(53);
    // Three leading bytes move the first frame off offset 0.
    QByteArray chunk("\x11\x22\x33", 3);
    QList<int> lengths;
    // The 600-byte payload plus 4 bytes of framing makes the 604-byte frame.
    chunk += makeDeviceFrame(1, 0x45, QByteArray(600, '\x5A'));
    lengths << 604;
    for (int k = 0; k < 14; ++k) {
        const int payload = int(rng() % 150);
        chunk += makeDeviceFrame(1, 0x45, QByteArray(payload, char(rng() & 0xFF)));
        lengths << payload + 4;
        // One to three filler bytes, all of one random value, sit between frames.
        chunk += QByteArray(1 + int(rng() % 3), char(rng() & 0xFF));
    }
    // Lengths that most frames do not have, plus the whole chunk's length, make runs.valid give
    // false answers as well, including for a length that ends exactly at the chunk's end.
    lengths << 1 << 4 << 24 << 25 << chunk.size();
    const auto *data = reinterpret_cast<const unsigned char *>(chunk.constData());
    RunCrc runs(data, chunk.size());
    int valid = 0;
    // The first pass goes backwards in steps of 7 and the second forwards at every position, so
    // the answers must not depend on the order of the queries.
    for (int at = chunk.size() - 1; at >= 0; at -= 7) {
        for (const int length : lengths) {
            // A length that runs past the chunk's end must answer false.
            const bool expected = at + length <= chunk.size() && crc16Valid(data + at, length);
            QCOMPARE(runs.valid(at, length), expected);
            valid += expected;
        }
    }
    for (int at = 0; at < chunk.size(); ++at) {
        for (const int length : lengths) {
            const bool expected = at + length <= chunk.size() && crc16Valid(data + at, length);
            QCOMPARE(runs.valid(at, length), expected);
            valid += expected;
        }
    }
    // The forward pass asks each of the 15 built frames at its own start with its own length, so
    // at least 15 answers are true.
    QVERIFY(valid >= 15);
    // A negative position and a zero length both answer false.
    QVERIFY(!runs.valid(-1, 6));
    QVERIFY(!runs.valid(0, 0));
}
