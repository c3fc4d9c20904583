#include "link/crc16.h"

#include <cstddef>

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

} // namespace

// Built on first use, so a frame built during static initialisation elsewhere
// does not see an empty table.
const std::array<uint16_t, 256> &crc16Table()
{
    static const std::array<uint16_t, 256> t = makeTable();
    return t;
}

int crc16(const unsigned char *data, int len)
{
    if (!data || len <= 0)
        return -1;
    const std::array<uint16_t, 256> &table = crc16Table();
    uint16_t reg = 0xFFFF;
    for (int i = 0; i < len; ++i)
        reg = crc16Step(table, reg, data[i]);
    return ((reg & 0xFF) << 8) | (reg >> 8);
}
