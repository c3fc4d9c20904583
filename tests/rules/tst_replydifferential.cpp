// The receive path against the rows of a seeded corpus of generated chunks
// (replyrows.txt): every chunk must hand the page and the router what its row
// says. The benchmark checks the same rows and the invariants on a million.

#include "../support/replydifferential.h"

#include <QtTest>

class TestReplyDifferential : public QObject
{
    Q_OBJECT

private slots:
    void receivePathGivesTheRows()
    {
        long rows = 0;
        QCOMPARE(differential::checkRows(QString::fromUtf8(TARNWICK_REPLY_ROWS), &rows), 0L);
        QVERIFY(rows >= 1000);
    }
    void invariantsHoldOnGeneratedChunks()
    {
        differential::Generator generator(1);
        QByteArray chunk;
        AwaitedReply awaited;
        for (int n = 0; n < 3000; ++n) {
            generator.next(&chunk, &awaited);
            const char *broken = differential::brokenInvariant(
                    chunk, awaited, differential::receivedOutcome(chunk, awaited));
            QVERIFY2(!broken,
                     qPrintable(QString::fromLatin1(broken) + QStringLiteral(": ")
                                + QString::fromLatin1(chunk.toHex())));
        }
    }
};

QTEST_GUILESS_MAIN(TestReplyDifferential)
#include "tst_replydifferential.moc"
