#pragma once

#include <cstdint>

// How the libmodbus test slave answers and what its registers hold at the
// start; shared with programs that steer it from elsewhere (the case runner
// under Wine), so it needs nothing but C++.
enum class SlaveFault {
    None, // libmodbus's own reply
    Exception, // exception reply (illegal data address), valid CRC
    Silence, // the request is taken, nothing is answered
    CorruptByte, // libmodbus's reply with one data byte flipped
    ShortReply, // libmodbus's reply cut to half its data, with a valid CRC
    Capture // raw bytes are recorded (see ModbusTestSlave::captured()), nothing answered
};

// Initial content of holding register i.
inline uint16_t slaveInitialHolding(int i)
{
    return uint16_t(0x1000 + i);
}
