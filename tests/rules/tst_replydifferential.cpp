// A few thousand generated chunks through the receive path and the reference
// search side by side (the benchmark runs a million): none may differ.

#include "../support/replydifferential.h"

#include <QtTest>

class TestReplyDifferential : public QObject
{
    Q_OBJECT

private slots:
    void receivePathAgreesWithReference_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::newRow("seed 1") << quint64(1);
        QTest::newRow("seed 20261217") << quint64(20261217);
    }
    void receivePathAgreesWithReference()
    {
        QFETCH(quint64, seed);
        std::array<long, differential::kKinds> kinds{};
        QCOMPARE(differential::run(seed, 3000, &kinds), 0L);
    }
};

QTEST_GUILESS_MAIN(TestReplyDifferential)
#include "tst_replydifferential.moc"
