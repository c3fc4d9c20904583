/*
 * Frames Modbus RTU requests for the connection's current slave and sends them through writeRead.
 * Each request looks up the connection, writes its 16-bit fields high byte first, appends the CRC,
 * and passes the frame to exchange with the connection's reply time-out. The size of the reply
 * buffer caps how many bytes are read.
 */
#include "requests.h"

#include "connections.h"
#include "exchange.h"
#include "frame_crc.h"

#include <cstddef>
#include <vector>

namespace ferrolink {

namespace {

void putWord(unsigned char *at, uint16_t v)
{
    at[0] = static_cast<unsigned char>(v >> 8);
    at[1] = static_cast<unsigned char>(v & 0xFF);
}

// The 8-byte requests: slave, function, two 16-bit fields, CRC.
void buildShort(unsigned char (&frame)[8], uint8_t slave, uint8_t function, uint16_t a, uint16_t b)
{
    frame[0] = slave;
    frame[1] = function;
    putWord(frame + 2, a);
    putWord(frame + 4, b);
    putCrc(frame, 6);
}

// Sends a request and checks the reply's CRC; `received` gets its length.
int exchange(int id, const Conn &c, const unsigned char *request, int length, unsigned char *reply,
             int room, int *received)
{
    *received = room;
    // *received goes in as the buffer size and comes back as the number of bytes read. The CRC is
    // checked over exactly those bytes, so a 5-byte exception reply passes.
    const int r = writeRead(id, request, length, reply, received, c.replyTimeoutMs);
    if (r != 0)
        return r;
    return crcValid(reply, *received) ? 0 : -9;
}

int writeSingle(int id, uint8_t function, uint16_t address, uint16_t value)
{
    unsigned char reply[8] = {};
    const Conn *c = findConnection(id);
    if (!c)
        return -1;
    unsigned char request[8];
    buildShort(request, c->slave, function, address, value);
    int received = 0;
    return exchange(id, *c, request, 8, reply, sizeof reply, &received);
}

} // namespace

int readRegisters(int id, uint16_t start, uint16_t count, uint16_t *out)
{
    // Room for a full reply: slave, function, byte count, 2 bytes per register and the CRC. For
    // example, a count of 3 gives 11 bytes.
    std::vector<unsigned char> reply(2 * std::size_t(count) + 5, 0);
    const Conn *c = findConnection(id);
    if (!c)
        return -1;
    unsigned char request[8];
    buildShort(request, c->slave, 0x03, start, count);
    int received = 0;
    const int r = exchange(id, *c, request, 8, reply.data(), int(reply.size()), &received);
    if (r != 0)
        return r;
    // slave, 0x03, byte count, values high byte first, CRC
    const int m = (received - 5) / 2;
    // m counts the values in the reply actually received. An 11-byte reply gives (11 - 5) / 2 = 3;
    // a 5-byte exception reply gives 0, so nothing is stored.
    for (int i = 0; i < m; ++i)
        out[i] = uint16_t(reply[3 + 2 * std::size_t(i)] << 8 | reply[4 + 2 * std::size_t(i)]);
    return 0;
}

int writeBit(int id, uint16_t address, uint16_t value)
{
    return writeSingle(id, 0x05, address, value);
}

int writeRegister(int id, uint16_t address, uint16_t value)
{
    return writeSingle(id, 0x06, address, value);
}

int writeRegisters(int id, uint16_t start, uint16_t n, const uint16_t *values)
{
    // A 7-byte header, 2 bytes per value and a 2-byte CRC, so n = 2 gives 13 bytes.
    std::vector<unsigned char> request(2 * std::size_t(n) + 9);
    unsigned char reply[50] = {};
    const Conn *c = findConnection(id);
    if (!c)
        return -1;
    request[0] = c->slave;
    request[1] = 0x10;
    putWord(&request[2], start);
    putWord(&request[4], n);
    request[6] = static_cast<unsigned char>(2 * n);
    for (std::size_t i = 0; i < n; ++i)
        putWord(&request[7 + 2 * i], values[i]);
    putCrc(request.data(), int(request.size()) - 2);
    int received = 0;
    return exchange(id, *c, request.data(), int(request.size()), reply, sizeof reply, &received);
}

} // namespace ferrolink
