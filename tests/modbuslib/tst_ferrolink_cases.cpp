// The case sequence that also runs under Wine, here against the Linux build:
// both must give the results of one table.

#include "ferrolink.h"
#include "ferrolink_cases.h"
#include "modbus_test_slave.h"
#include "pty_pair.h"

#include <QtTest>

#include <memory>

namespace {

// Lets runCases steer the in-process slave through SlaveSide, in the same way the Wine runner
// steers it over a pipe.
class LocalSlave : public SlaveSide
{
public:
    LocalSlave(PtyPair &pty, ModbusTestSlave &slave)
        : m_pty(pty)
        , m_slave(slave)
    {}
    void setFault(SlaveFault fault) override { m_slave.setFault(fault); }
    int holding(int address) override { return m_slave.holding(address); }
    bool coil(int address) override { return m_slave.coil(address); }
    void hangUp() override
    {
        // The slave is stopped before socat, so its thread no longer uses the pty when the line
        // goes away.
        m_slave.stop();
        m_pty.stop();
    }

private:
    PtyPair &m_pty;
    ModbusTestSlave &m_slave;
};

} // namespace

class TestFerrolinkCases : public QObject
{
    Q_OBJECT

private slots:
    void resultsFollowTheTable();
};

void TestFerrolinkCases::resultsFollowTheTable()
{
    PtyPair pty;
    std::string error;
    QVERIFY2(pty.start(&error), error.c_str());
    // The slave serves end B; the library is given end A through the ports below.
    ModbusTestSlave slave(pty.pathB());
    QVERIFY2(slave.start(&error), error.c_str());
    LocalSlave side(pty, slave);

    // Aggregate initialisation by position, so the order must follow the fields of FerrolinkApi.
    const FerrolinkApi api{
            Ferrolink_Open,           Ferrolink_Close,           Ferrolink_Set_Slave,
            Ferrolink_Write_Read,     Ferrolink_Read_Registers,  Ferrolink_Write_Bit,
            Ferrolink_Write_Register, Ferrolink_Write_Registers, Ferrolink_Read_Bits};
    // Linux has no COM names: the high port is the same pty.
    const CasePorts ports{pty.pathA(), pty.pathA(), pty.folder() + "/missing", "/dev/null"};
    const std::vector<CaseResult> actual = runCases(api, side, ports);
    const std::vector<CaseResult> expected = expectedCaseResults(CasePlatform::Linux);
    // The sizes are compared first, so the loop below indexes both vectors within range.
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        // Only name, result and detail are compared; wineNote plays no part on Linux.
        QVERIFY(actual[i].name == expected[i].name);
        QVERIFY2(actual[i].result == expected[i].result && actual[i].detail == expected[i].detail,
                 ("got \"" + caseLine(actual[i]) + "\", want \"" + caseLine(expected[i]) + '"')
                         .c_str());
    }
}

QTEST_GUILESS_MAIN(TestFerrolinkCases)
#include "tst_ferrolink_cases.moc"
