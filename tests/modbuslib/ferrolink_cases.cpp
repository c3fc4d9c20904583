#include "ferrolink_cases.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr int kTimeout = 100; // reply time-out of the test connection
constexpr unsigned short kUntouched = 0xBEEF;

struct Context
{
    const FerrolinkApi &api;
    SlaveSide &slave;
    const CasePorts &ports;
    int id = 0; // the connection most cases use
    int highId = 0;
};

struct Case;
using Run = int (*)(Context &, const Case &, int *detail);

struct Case
{
    const char *name;
    SlaveFault fault;
    int result;
    int detail;
    int address; // register or coil the case works on
    Run run;
    // Where Wine's serial emulation differs from Windows: why, and its figures.
    const char *wineNote = nullptr;
    int wineResult = 0;
    int wineDetail = 0;
};

using Clock = std::chrono::steady_clock;

// Whether a silent slave was waited for: 10 ms per reply byte plus the
// time-out, less a little for timer granularity.
bool waitedFor(Clock::time_point start, int replyBytes, int timeoutMs)
{
    const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return ms >= 10 * replyBytes + timeoutMs - 10;
}

// Registers 20 to 23 read into six slots: how many slots hold the slave's
// values, -1 when a slot holds anything else.
int readInto(Context &c, int id, int *result)
{
    unsigned short out[6];
    std::fill(std::begin(out), std::end(out), kUntouched);
    *result = c.api.readRegisters(id, 20, 4, out);
    int n = 0;
    while (n < 6 && out[n] == slaveInitialHolding(20 + n))
        ++n;
    for (int i = n; i < 6; ++i) {
        if (out[i] != kUntouched)
            return -1;
    }
    return n;
}

// detail: values stored; for a silent slave whether nothing was stored and
// the time-out was waited for.
int readRegisters(Context &c, const Case &k, int *detail)
{
    const auto start = Clock::now();
    int r = 0;
    const int stored = readInto(c, c.id, &r);
    *detail = k.fault == SlaveFault::Silence ? int(stored == 0 && waitedFor(start, 13, kTimeout))
                                             : stored;
    return r;
}

// detail: whether the slave took the value; for a silent slave whether it
// did not and the time-out was waited for.
int writeOne(Context &c, const Case &k, int *detail, int replyBytes, bool coil)
{
    const auto start = Clock::now();
    const int value = coil ? 0xFF00 : 0x4321;
    const int r = coil ? c.api.writeBit(c.id, k.address, value)
                       : c.api.writeRegister(c.id, k.address, value);
    const bool changed = coil ? c.slave.coil(k.address) : c.slave.holding(k.address) == value;
    *detail = k.fault == SlaveFault::Silence
            ? int(!changed && waitedFor(start, replyBytes, kTimeout))
            : int(changed);
    return r;
}

int writeRegister(Context &c, const Case &k, int *detail)
{
    return writeOne(c, k, detail, 8, false);
}

int writeBit(Context &c, const Case &k, int *detail)
{
    return writeOne(c, k, detail, 8, true);
}

int writeRegisters(Context &c, const Case &k, int *detail)
{
    const unsigned short values[3] = {0x5A5A, 0x0102, 0x0304};
    const auto start = Clock::now();
    const int r = c.api.writeRegisters(c.id, k.address, 3, values);
    const bool changed =
            c.slave.holding(k.address) == 0x5A5A && c.slave.holding(k.address + 2) == 0x0304;
    *detail = k.fault == SlaveFault::Silence ? int(!changed && waitedFor(start, 50, kTimeout))
                                             : int(changed);
    return r;
}

// A register write as raw bytes; the slave echoes it. detail: the reply
// length when the reply is the echo, else -1.
int writeReadEcho(Context &c, const Case &, int *detail)
{
    const unsigned char request[8] = {0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0B};
    unsigned char reply[10];
    std::fill(std::begin(reply), std::end(reply), 0xEE);
    int length = 10;
    const int r = c.api.writeRead(c.id, request, 8, reply, &length, 1000);
    *detail = length == 8 && std::memcmp(reply, request, 8) == 0 && reply[8] == 0xEE ? length : -1;
    return r;
}

// detail: whether the reply length was left alone and the time-out waited for.
int writeReadSilent(Context &c, const Case &, int *detail)
{
    const unsigned char request[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    unsigned char reply[12] = {};
    int length = 12;
    const auto start = Clock::now();
    const int r = c.api.writeRead(c.id, request, 8, reply, &length, 200);
    *detail = int(length == 12 && waitedFor(start, 12, 200));
    return r;
}

int openPort(Context &c, const Case &, int *detail)
{
    c.id = c.api.open(c.ports.port.c_str(), 115200, 1);
    *detail = c.api.setSlave(c.id, 1, kTimeout);
    return c.id;
}

int reopenPort(Context &c, const Case &k, int *detail)
{
    return openPort(c, k, detail) > 0 ? 1 : c.id;
}

// detail: Write_Read's result; the entry is closed again.
int entryWithoutPort(Context &c, const Case &, int *detail)
{
    const int id = c.api.open("", 0, 2);
    unsigned char reply[10] = {};
    int length = 10;
    *detail = c.api.writeRead(id, reply, 10, reply, &length, 100) == 0 && length == 10 ? 0 : -1;
    c.api.close(id);
    return id;
}

// detail: the result of Read_Registers with the same id.
int unknownId(Context &c, const Case &, int *detail)
{
    unsigned short out[2] = {kUntouched, kUntouched};
    *detail = c.api.readRegisters(1000000, 0, 2, out);
    return c.api.setSlave(1000000, 1, 100);
}

int doNothing(Context &c, const Case &, int *detail)
{
    *detail = c.api.readBits(c.id, 1, 2, nullptr);
    return c.api.readBits(-7, -1, 1 << 30, nullptr);
}

int closePort(Context &c, const Case &, int *detail)
{
    *detail = 0;
    return c.api.close(c.id);
}

int openMissing(Context &c, const Case &, int *detail)
{
    *detail = 0;
    return c.api.open(c.ports.missingPort.c_str(), 115200, 1);
}

// detail: values read through the new connection.
int openHighPort(Context &c, const Case &, int *detail)
{
    c.highId = c.api.open(c.ports.highPort.c_str(), 115200, 1);
    c.api.setSlave(c.highId, 1, kTimeout);
    int r = 0;
    *detail = readInto(c, c.highId, &r);
    if (r != 0)
        *detail = r;
    return c.highId;
}

// An open that should fail; 1 when it opened all the same (the connection is
// closed again, and its id is not looked at, as it depends on earlier cases).
int openRefused(Context &c, const std::string &port, int baud, int *detail)
{
    *detail = 0;
    const int id = c.api.open(port.c_str(), baud, 1);
    if (id <= 0)
        return id;
    c.api.close(id);
    return 1;
}

// The port is held by the connection of the case before.
int openBusyPort(Context &c, const Case &, int *detail)
{
    return openRefused(c, c.ports.port, 115200, detail);
}

int openAtRateZero(Context &c, const Case &, int *detail)
{
    return openRefused(c, c.ports.port, 0, detail);
}

int openNotTty(Context &c, const Case &, int *detail)
{
    return openRefused(c, c.ports.notTtyPort, 115200, detail);
}

int closeHighPort(Context &c, const Case &, int *detail)
{
    *detail = 0;
    return c.api.close(c.highId);
}

// detail: Read_Registers on the dead line.
int readOnDeadLine(Context &c, const Case &, int *detail)
{
    c.slave.hangUp();
    unsigned char buf[8] = {};
    int length = 8;
    const int r = c.api.writeRead(c.id, buf, 8, buf, &length, 100);
    int read = 0;
    const int stored = readInto(c, c.id, &read);
    *detail = stored == 0 ? read : -100;
    return r;
}

using F = SlaveFault;

// Cases that write use addresses of their own, so that a write taken by an
// earlier case cannot pass for the write of a later one.
const Case kCases[] = {
        {"open the port: the first id", F::None, 1, 0, 0, openPort},
        {"read registers", F::None, 0, 4, 0, readRegisters},
        {"read registers, short reply stores fewer", F::ShortReply, 0, 2, 0, readRegisters},
        {"read registers, exception reply stores none", F::Exception, 0, 0, 0, readRegisters},
        {"read registers, corrupted reply", F::CorruptByte, -9, 0, 0, readRegisters},
        {"read registers, silent slave", F::Silence, -11, 1, 0, readRegisters},
        {"write register", F::None, 0, 1, 40, writeRegister},
        {"write register, exception reply", F::Exception, 0, 0, 43, writeRegister},
        {"write register, corrupted reply", F::CorruptByte, -9, 1, 49, writeRegister},
        {"write register, silent slave", F::Silence, -11, 1, 52, writeRegister},
        {"write registers", F::None, 0, 1, 60, writeRegisters},
        {"write registers, short reply", F::ShortReply, 0, 1, 66, writeRegisters},
        {"write registers, corrupted reply", F::CorruptByte, -9, 1, 69, writeRegisters},
        {"write registers, silent slave", F::Silence, -11, 1, 72, writeRegisters},
        {"write bit", F::None, 0, 1, 5, writeBit},
        {"write bit, corrupted reply", F::CorruptByte, -9, 1, 14, writeBit},
        {"write read, 8-byte echo into 10 bytes", F::None, 0, 8, 0, writeReadEcho},
        {"write read, silent slave", F::Silence, -11, 1, 0, writeReadSilent},
        {"entry without a port: the next id", F::None, 2, 0, 0, entryWithoutPort},
        {"unknown id", F::None, -1, -1, 0, unknownId},
        {"exports that do nothing", F::None, 0, 0, 0, doNothing},
        {"close", F::None, 0, 0, 0, closePort},
        {"close twice", F::None, -1, 0, 0, closePort},
        {"open from COM10 on (device path)", F::None, 3, 4, 0, openHighPort},
        {"close the device-path connection", F::None, 0, 0, 0, closeHighPort},
        {"open a port that does not exist", F::None, -1, 0, 0, openMissing},
        {"open a device that is no serial port", F::None, -2, 0, 0, openNotTty},
        {"open again: failed opens used no id", F::None, 4, 0, 0, openPort},
        // From here on ids are not compared: Wine lets some opens succeed.
        {"open a port in use (1: opened)", F::None, -1, 0, 0, openBusyPort,
         "a COM port opened without sharing opens a second time", 1, 0},
        {"close", F::None, 0, 0, 0, closePort},
        {"open at rate 0 (1: opened)", F::None, -3, 0, 0, openAtRateZero,
         "SetCommState takes the baud rate 0", 1, 0},
        {"open the port once more (1: opened)", F::None, 1, 0, 0, reopenPort},
        {"read on a line that is gone", F::None, -6, -6, 0, readOnDeadLine,
         "ReadFile on a hung-up line waits out its time-out and succeeds with no bytes", -11, -11},
        {"close after the line is gone", F::None, 0, 0, 0, closePort},
};

} // namespace

std::vector<CaseResult> expectedCaseResults(CasePlatform platform)
{
    std::vector<CaseResult> results;
    for (const Case &k : kCases) {
        if (platform == CasePlatform::Wine && k.wineNote)
            results.push_back({k.name, k.wineResult, k.wineDetail, k.wineNote});
        else
            results.push_back({k.name, k.result, k.detail});
    }
    return results;
}

std::vector<CaseResult> runCases(const FerrolinkApi &api, SlaveSide &slave, const CasePorts &ports)
{
    Context c{api, slave, ports};
    std::vector<CaseResult> results;
    for (const Case &k : kCases) {
        slave.setFault(k.fault);
        int detail = 0;
        const int r = k.run(c, k, &detail);
        results.push_back({k.name, r, detail});
    }
    return results;
}

std::string caseLine(const CaseResult &r)
{
    return std::to_string(r.result) + ' ' + std::to_string(r.detail) + ' ' + r.name;
}

bool parseCaseLine(const std::string &line, CaseResult *r)
{
    int used = 0;
    if (std::sscanf(line.c_str(), "%d %d %n", &r->result, &r->detail, &used) < 2 || used == 0)
        return false;
    r->name = line.substr(size_t(used));
    while (!r->name.empty() && (r->name.back() == '\r' || r->name.back() == '\n'))
        r->name.pop_back();
    return !r->name.empty();
}
