// A full rule table of 200 rules end to end: downloaded from 200 cards (one
// Begin, 58 Data packets, the last of 56 bytes, one End), then read back into
// the cards over ReadInfo and 58 chunks.

#include "rules_device_checks.h"

class TestRulesDeviceFull : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void downloadAndReadBack();

private:
    RulesDeviceFixture f;
};

void TestRulesDeviceFull::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TestRulesDeviceFull::cleanup()
{
    f.tearDown();
}

void TestRulesDeviceFull::downloadAndReadBack()
{
    f.connectLink();
    const QVector<RuleRecord> cards = sampleRules(200);
    setRules(*f.page(), cards);
    CfgTabProbe::setCfgId(*f.page(), 999999);
    f.sim->clearLog();
    checkDownload(f, cards, 999999);
    if (QTest::currentTestFailed())
        return;

    setRules(*f.page(), sampleRules(1));
    CfgTabProbe::setCfgId(*f.page(), 1);
    f.sim->clearLog();
    checkRead(f, 200, 1, 999999, cards);
}

QTEST_MAIN(TestRulesDeviceFull)
#include "tst_rules_device_full_e2e.moc"
