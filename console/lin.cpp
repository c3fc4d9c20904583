/*
 * Computes LIN protected identifiers and classic or enhanced checksums from an eight-bit sum whose
 * carry is added back in.
 */
#include "console/lin.h"

namespace {

// Eight-bit add with the ninth bit folded back in as +1.
int addWithCarry(int sum, int byte)
{
    sum += byte & 0xFF;
    // Subtracting 255 drops the 256 and adds the carry: 200 + 100 = 300 gives 45.
    if (sum > 255)
        sum -= 255;
    return sum;
}

int sumWithCarry(const unsigned char *data, int n)
{
    int sum = 0;
    for (int i = 0; i < n; ++i)
        sum = addWithCarry(sum, data[i]);
    return sum;
}

int bit(int value, int k)
{
    return (value >> k) & 1;
}

} // namespace

int Lin::protectedId(int id)
{
    const int p0 = bit(id, 0) ^ bit(id, 1) ^ bit(id, 2) ^ bit(id, 4);
    const int p1 = (bit(id, 1) ^ bit(id, 3) ^ bit(id, 4) ^ bit(id, 5)) ^ 1;
    // Identifier 0x00 gives P0 = 0 and P1 = 1, so 0x80.
    return (id | (p0 << 6) | (p1 << 7)) & 0xFF;
}

int Lin::classicChecksum(const unsigned char *data, int n)
{
    return 255 - sumWithCarry(data, n);
}

int Lin::enhancedChecksum(int id, const unsigned char *data, int n)
{
    const int sum = addWithCarry(sumWithCarry(data, n), protectedId(id & 0xFF));
    return 255 - sum;
}
