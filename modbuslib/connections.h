#pragma once

#include "win32/serial_api.h"

#include <cstdint>

namespace ferrolink {

enum ConnKind : uint8_t { KindSerial = 1, KindNoPort = 2 };

struct Conn
{
    uint8_t slave = 1;
    uint8_t kind = KindNoPort;
    int32_t replyTimeoutMs = 1000;
    HANDLE handle = INVALID_HANDLE_VALUE; // serial connections only
};

// The process-wide connection table; ids count up from 1 and are never reused.
int openConnection(const char *portName, int baudRate, int kind);
int closeConnection(int id);
int setSlave(int id, uint8_t slave, int timeoutMs);
// The entry for `id`, or nullptr; valid until the entry is closed.
Conn *findConnection(int id);

} // namespace ferrolink
