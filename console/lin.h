#pragma once

#include <QObject>

// LIN 2.x identifier and checksum rules. Never instantiated; every operation
// is static. Results are int; callers use their low 8 bits.
class Lin : public QObject
{
    Q_OBJECT

public:
    // Protected identifier: the identifier with parity bits P0 (bit 6) and
    // P1 (bit 7) from its bits 0..5. Bits 6 and 7 of the argument are kept
    // and OR-ed with the parity (0x40 -> 0xC0, 0xFF -> 0xFF).
    static int protectedId(int id);

    // Inverted 8-bit sum with carry over data[0..n-1]; 0xFF for n <= 0.
    static int classicChecksum(const unsigned char *data, int n);

    // As classicChecksum, with protectedId(id & 0xFF) added to the sum.
    static int enhancedChecksum(int id, const unsigned char *data, int n);
};
