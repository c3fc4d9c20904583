/*
 * Keeps a table of open connections keyed by integer IDs that start at 1 and are never reused.
 * Each entry is either a Windows serial port opened at 8N1 or an entry with no port.
 * openConnection returns the new ID or a negative code, closeConnection closes and removes an
 * entry, and setSlave and findConnection act on an existing one.
 */
#include "connections.h"

#include "port_name.h"

#include <map>

namespace ferrolink {

namespace {

// Created when the library is loaded. Unloading it closes no ports.
std::map<int32_t, Conn> connections;
int32_t nextId = 1;

// Each exchange sets its own time-outs; these hold until the first one.
void setOpenTimeouts(HANDLE port)
{
    COMMTIMEOUTS t{};
    // Example: an 8-byte read gives up after 10 × 8 + 50 = 130 ms in total, or when 50 ms pass
    // between two bytes.
    t.ReadIntervalTimeout = 50;
    t.ReadTotalTimeoutMultiplier = 10;
    t.ReadTotalTimeoutConstant = 50;
    t.WriteTotalTimeoutMultiplier = 10;
    t.WriteTotalTimeoutConstant = 50;
    SetCommTimeouts(port, &t);
}

int addEntry(const Conn &c)
{
    const int id = nextId;
    connections[id] = c;
    // The counter advances only after the insert succeeds, so a failed insert uses up no ID.
    ++nextId;
    return id;
}

int openSerial(const char *portName, int baudRate)
{
    const std::string path = portPath(portName);
    // Share mode 0 opens the port exclusively.
    HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return -1;
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(port, &dcb)) {
        CloseHandle(port);
        return -2;
    }
    dcb.BaudRate = DWORD(baudRate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!SetCommState(port, &dcb)) {
        CloseHandle(port);
        return -3;
    }
    setOpenTimeouts(port);
    Conn c;
    c.slave = 1;
    c.kind = KindSerial;
    c.replyTimeoutMs = 1000;
    c.handle = port;
    try {
        return addEntry(c);
    } catch (...) {
        CloseHandle(port);
        return -1;
    }
}

} // namespace

int openConnection(const char *portName, int baudRate, int kind)
{
    switch (uint8_t(kind)) {
    case KindNoPort: {
        Conn c;
        c.kind = KindNoPort;
        try {
            return addEntry(c);
        } catch (...) {
            return -1;
        }
    }
    case KindSerial:
        return openSerial(portName, baudRate);
    default:
        // 0 is never a valid ID, so it marks an unknown kind.
        return 0;
    }
}

int closeConnection(int id)
{
    const auto it = connections.find(id);
    if (it == connections.end())
        return -1;
    int result = 0;
    // The entry is removed even when CloseHandle fails; only serial entries own a handle.
    if (it->second.kind == KindSerial && !CloseHandle(it->second.handle))
        result = -13;
    connections.erase(it);
    return result;
}

int setSlave(int id, uint8_t slave, int timeoutMs)
{
    Conn *c = findConnection(id);
    if (!c)
        return -1;
    c->slave = slave;
    c->replyTimeoutMs = timeoutMs;
    return 0;
}

Conn *findConnection(int id)
{
    const auto it = connections.find(id);
    // The pointer stays valid until that entry is closed, since std::map does not move its
    // elements.
    return it == connections.end() ? nullptr : &it->second;
}

} // namespace ferrolink
