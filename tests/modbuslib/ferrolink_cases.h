#pragma once

// One sequence of calls into the library against the libmodbus test slave,
// with the result each call must give. It runs natively (tst_ferrolink_cases)
// and as a Windows program under Wine against the same slave, so the Windows
// serial path is held to the results of the Linux one. Plain C++: it builds
// with mingw-w64 as well.

#include "ferrolink.h"
#include "test_slave_behaviour.h"

#include <string>
#include <vector>

// The exports, however the library was bound (linked, dlsym, GetProcAddress).
struct FerrolinkApi
{
    decltype(&Ferrolink_Open) open;
    decltype(&Ferrolink_Close) close;
    decltype(&Ferrolink_Set_Slave) setSlave;
    decltype(&Ferrolink_Write_Read) writeRead;
    decltype(&Ferrolink_Read_Registers) readRegisters;
    decltype(&Ferrolink_Write_Bit) writeBit;
    decltype(&Ferrolink_Write_Register) writeRegister;
    decltype(&Ferrolink_Write_Registers) writeRegisters;
    decltype(&Ferrolink_Read_Bits) readBits;
};

// The slave's end of the line, in this process or steered over a pipe.
class SlaveSide
{
public:
    virtual ~SlaveSide() = default;
    // Returns once the slave answers in the new way.
    virtual void setFault(SlaveFault fault) = 0;
    virtual int holding(int address) = 0;
    virtual bool coil(int address) = 0;
    // The line goes away: the slave stops and the pty pair is closed.
    virtual void hangUp() = 0;
};

// Port names as the library is to open them.
struct CasePorts
{
    std::string port; // the slave's line
    std::string highPort; // the same line under a name from COM10 on (device path)
    std::string missingPort; // no such port
    std::string notTtyPort; // a device that is no serial port (/dev/null)
};

// `detail` is a second figure each case checks (values stored, reply length,
// whether the slave took a write, whether the time-out was waited for).
struct CaseResult
{
    std::string name;
    int result;
    int detail;
    // Why Wine's serial emulation gives other figures than Windows, where it does.
    std::string wineNote = {};
};

// The expected results, in the order the cases run: on Linux (the figures a
// Windows machine gives too) or under Wine.
enum class CasePlatform { Linux, Wine };
std::vector<CaseResult> expectedCaseResults(CasePlatform platform);
std::vector<CaseResult> runCases(const FerrolinkApi &api, SlaveSide &slave, const CasePorts &ports);

// "result detail name", one line per case; parseCaseLine reads it back.
std::string caseLine(const CaseResult &r);
bool parseCaseLine(const std::string &line, CaseResult *r);
