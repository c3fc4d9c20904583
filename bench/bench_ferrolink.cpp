// One Read_Registers of 16 registers through Ferrolink against libmodbus's own
// modbus_read_registers, on the same pty pair and the same libmodbus slave,
// alternating request by request. Prints the ratio of the median times
// (Ferrolink / libmodbus; the aim is at most 1.1).

#include "ferrolink.h"
#include "modbus_test_slave.h"
#include "pty_pair.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <modbus.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double medianUs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main()
{
    PtyPair pty;
    std::string error;
    if (!pty.start(&error)) {
        std::fprintf(stderr, "bench_ferrolink: %s\n", error.c_str());
        return 1;
    }
    ModbusTestSlave slave(pty.pathB());
    if (!slave.start(&error)) {
        std::fprintf(stderr, "bench_ferrolink: %s\n", error.c_str());
        return 1;
    }

    // libmodbus opens the port first: Ferrolink's exclusive open keeps out
    // later opens only.
    modbus_t *master = modbus_new_rtu(pty.pathA().c_str(), 115200, 'N', 8, 1);
    if (!master || modbus_connect(master) != 0) {
        std::fprintf(stderr, "bench_ferrolink: libmodbus cannot open %s\n", pty.pathA().c_str());
        return 1;
    }
    modbus_set_slave(master, 1);
    modbus_set_response_timeout(master, 1, 0);
    const int id = Ferrolink_Open(pty.pathA().c_str(), 115200, 1);
    if (id <= 0) {
        std::fprintf(stderr, "bench_ferrolink: Ferrolink_Open gave %d\n", id);
        return 1;
    }
    Ferrolink_Set_Slave(id, 1, 1000);

    unsigned short ours[16];
    uint16_t theirs[16];
    std::vector<double> oursUs, theirsUs;
    int failures = 0;
    const auto budget = Clock::now() + std::chrono::seconds(8);
    const int rounds = 3000;
    for (int i = 0; i < rounds && Clock::now() < budget; ++i) {
        // Alternate which goes first so neither gains from the order.
        for (int k = 0; k < 2; ++k) {
            const bool ferrolinkTurn = (k == 0) == (i % 2 == 0);
            const auto t0 = Clock::now();
            const bool ok = ferrolinkTurn ? Ferrolink_Read_Registers(id, 0, 16, ours) == 0
                                          : modbus_read_registers(master, 0, 16, theirs) == 16;
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            if (!ok) {
                ++failures;
                continue;
            }
            (ferrolinkTurn ? oursUs : theirsUs).push_back(us);
        }
    }
    Ferrolink_Close(id);
    modbus_close(master);
    modbus_free(master);
    slave.stop();

    const bool same = std::equal(ours, ours + 16, theirs);
    const double a = medianUs(oursUs);
    const double b = medianUs(theirsUs);
    std::printf(
            "read 16 registers, median of %zu / %zu requests: Ferrolink %.1f us, libmodbus %.1f us\n",
            oursUs.size(), theirsUs.size(), a, b);
    std::printf("ratio Ferrolink/libmodbus: %.3f (aim: at most 1.1)%s\n", b > 0 ? a / b : 0.0,
                same ? "" : "  [values differ!]");
    if (failures)
        std::printf("failed requests: %d\n", failures);
    return same && failures == 0 ? 0 : 1;
}
