#include "link/crc16.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

std::array<uint16_t, 256> makeTable()
{
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t r = uint16_t(i);
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? uint16_t((r >> 1) ^ 0xA001) : uint16_t(r >> 1);
        table[std::size_t(i)] = r;
    }
    return table;
}

// Built on first use, so a frame built during static initialisation elsewhere
// does not see an empty table.
const std::array<uint16_t, 256> &table()
{
    static const std::array<uint16_t, 256> t = makeTable();
    return t;
}

} // namespace

int crc16(const unsigned char *data, int len)
{
    if (!data || len <= 0)
        return -1;
    const std::array<uint16_t, 256> &kTable = table();
    uint16_t reg = 0xFFFF;
    for (int i = 0; i < len; ++i)
        reg = uint16_t((reg >> 8) ^ kTable[(reg ^ data[i]) & 0xFF]);
    return ((reg & 0xFF) << 8) | (reg >> 8);
}
