// Ferrolink's handling of whatever comes back from the port: the raw exchange
// and the four Modbus requests, over a fake port that answers with the input.
//
// Input: [operation][faults][size high][size low][slave] then the reply bytes
// (for the open operation: the port name). Besides the sanitizers, each
// exchange is checked against the library's contract: the result codes it may
// give, the bytes it sends, and what it may store for the caller.

#include "fake_serial_port.h"
#include "ferrolink.h"
#include "frame_crc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sentinel that fills the register buffer before a read, so any slot the library writes without a
// reply byte behind it shows up as changed.
constexpr uint16_t kUntouched = 0xA5A5;

// Aborting turns a broken contract into a crash that the fuzzer records with its input.
[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        broken(what);
}

// The only codes Ferrolink_Write_Read may return here; -10 comes when the time-outs cannot be set,
// and then nothing is sent.
bool isExchangeResult(int r)
{
    return r == 0 || r == -6 || r == -10 || r == -11;
}

// The Modbus requests may also return -9, which the checks below tie to a reply that fails its
// CRC.
bool isRequestResult(int r)
{
    return isExchangeResult(r) || r == -9;
}

// Opened once with an empty script so it cannot fail, then reused by every later input; a failed
// open aborts at once.
int connection()
{
    static int id = 0;
    if (id <= 0) {
        fakeport::setScript({});
        id = Ferrolink_Open("COM1", 9600, 1);
        check(id > 0, "opening the fake port");
    }
    return id;
}

// The reply bytes the library may have seen: as many as its buffer holds.
std::size_t seen(std::size_t available, std::size_t room)
{
    return available < room ? available : room;
}

// The 8-byte request is slave, function, a and b big-endian, then its CRC; for example slave 1,
// function 3, a 7, b 2 gives 01 03 00 07 00 02 and two CRC bytes.
void checkShortRequest(uint8_t slave, uint8_t function, uint16_t a, uint16_t b)
{
    const std::vector<uint8_t> &w = fakeport::written();
    check(w.size() == 8, "request length");
    const uint8_t expected[6] = {slave,      function,        uint8_t(a >> 8),
                                 uint8_t(a), uint8_t(b >> 8), uint8_t(b)};
    check(std::memcmp(w.data(), expected, 6) == 0, "request bytes");
    check(ferrolink::crcValid(w.data(), 8), "request CRC");
}

// Both sizes come from value: for 0x0C0A (3082), room is 3082 % 600 = 82 and the request length is
// (3 % 12) - 2 = 1. Lengths up to 8 take the fixed request, so zero or negative ones go too. A
// length of 9 sends the reply bytes as the request.
void writeRead(int id, uint16_t size, const uint8_t *reply, std::size_t replyLength)
{
    static const unsigned char request[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
    const int room = size % 600;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[std::size_t(room) + 1]);
    int length = room;
    const int requestLength = int(size >> 10) % 12 - 2; // -2 .. 9
    const int r = Ferrolink_Write_Read(id, requestLength <= 8 ? request : reply,
                                       requestLength <= 8 ? requestLength : int(replyLength),
                                       buffer.get(), &length, 10);
    check(isExchangeResult(r), "Write_Read result");
    // With -10 nothing is checked on the wire; otherwise a length below 1 must send no bytes.
    if (r != -10) {
        const std::size_t sent = requestLength <= 8
                ? std::size_t(requestLength > 0 ? requestLength : 0)
                : replyLength;
        check(fakeport::written().size() == sent, "Write_Read request length");
    }
    // On success the stored length must equal min(reply, room) and be positive, so an empty reply
    // can never succeed; on failure the length must stay as given.
    const std::size_t got = seen(replyLength, std::size_t(room));
    if (r == 0) {
        check(length > 0 && std::size_t(length) == got, "Write_Read reply length");
        check(std::memcmp(buffer.get(), reply, got) == 0, "Write_Read reply bytes");
    } else {
        check(length == room, "Write_Read reply length after a failure");
    }
}

void readRegisters(int id, uint8_t slave, uint16_t size, const uint8_t *reply,
                   std::size_t replyLength)
{
    // For value 1000, count is 100 and start is 7000 after truncation; count 0 passes a null
    // buffer.
    const uint16_t count = size % 300;
    const uint16_t start = uint16_t(size * 7);
    std::unique_ptr<uint16_t[]> out(new uint16_t[count ? count : 1]);
    for (int i = 0; i < count; ++i)
        out[std::size_t(i)] = kUntouched;
    const int r = Ferrolink_Read_Registers(id, start, count, count ? out.get() : nullptr);
    check(isRequestResult(r), "Read_Registers result");
    if (r != -10) // nothing is sent when the time-outs cannot be set
        checkShortRequest(slave, 0x03, start, count);
    // A reply for count registers spans 2*count+5 bytes (three header bytes, the data, two CRC
    // bytes). An 11-byte reply to a 3-register read stores (11-5)/2 = 3 values, read big-endian
    // from offset 3.
    const std::size_t got = seen(replyLength, 2 * std::size_t(count) + 5);
    const std::size_t stored = r == 0 && got > 5 ? (got - 5) / 2 : 0;
    if (r == 0)
        check(ferrolink::crcValid(reply, int(got)), "Read_Registers took a reply with a bad CRC");
    if (r == -9)
        check(!ferrolink::crcValid(reply, int(got)), "Read_Registers refused a good CRC");
    for (std::size_t i = 0; i < count; ++i) {
        if (i < stored)
            check(out[i] == uint16_t(reply[3 + 2 * i] << 8 | reply[4 + 2 * i]),
                  "Read_Registers value");
        else
            check(out[i] == kUntouched, "Read_Registers wrote beyond the reply");
    }
}

void writeSingle(int id, uint8_t slave, bool coil, uint16_t size, const uint8_t *reply,
                 std::size_t replyLength)
{
    // The address is value*13 truncated to 16 bits, and value itself is written; function 0x05
    // goes with Write_Bit, 0x06 with Write_Register.
    const uint16_t address = uint16_t(size * 13);
    const int r = coil ? Ferrolink_Write_Bit(id, address, size)
                       : Ferrolink_Write_Register(id, address, size);
    check(isRequestResult(r), "single write result");
    if (r != -10)
        checkShortRequest(slave, coil ? 0x05 : 0x06, address, size);
    // Only results 0 and -9 are judged: 0 exactly when the first up to 8 reply bytes pass the CRC.
    const std::size_t got = seen(replyLength, 8);
    if (r == 0 || r == -9)
        check((r == 0) == ferrolink::crcValid(reply, int(got)), "single write CRC verdict");
}

void writeRegisters(int id, uint8_t slave, uint16_t size, const uint8_t *reply,
                    std::size_t replyLength)
{
    // The request must be 9 + 2n bytes, with the byte count at index 6 truncated to 8 bits: n =
    // 200 gives 400, stored as 0x90.
    const uint16_t n = size % 300;
    std::unique_ptr<uint16_t[]> values(new uint16_t[n ? n : 1]);
    for (uint16_t i = 0; i < n; ++i)
        values[i] = uint16_t(i * 0x0101 + size);
    const int r = Ferrolink_Write_Registers(id, 0x30, n, values.get());
    check(isRequestResult(r), "Write_Registers result");
    const std::vector<uint8_t> &w = fakeport::written();
    if (r != -10) {
        check(w.size() == 2 * std::size_t(n) + 9, "Write_Registers request length");
        check(w[0] == slave && w[1] == 0x10 && w[6] == uint8_t(2 * n), "Write_Registers header");
        check(ferrolink::crcValid(w.data(), int(w.size())), "Write_Registers request CRC");
    }
    const std::size_t got = seen(replyLength, 50);
    if (r == 0 || r == -9)
        check((r == 0) == ferrolink::crcValid(reply, int(got)), "Write_Registers CRC verdict");
}

// The name may hold a zero byte, and then c_str() ends it there; a positive id is closed at once
// so connections do not pile up.
void openAndClose(uint8_t kind, const uint8_t *name, std::size_t nameLength)
{
    const std::string text(reinterpret_cast<const char *>(name), nameLength);
    const int r = Ferrolink_Open(text.c_str(), 9600, kind);
    check(r > 0 || r == 0 || r == -1 || r == -2 || r == -3, "Open result");
    if (r > 0)
        check(Ferrolink_Close(r) == 0, "Close after Open");
}

} // namespace

// Inputs under 5 bytes are skipped; value is read big-endian from bytes 2 and 3, and faults bit
// 0x04 picks which error a failed read reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    const uint8_t operation = data[0] % 6;
    const uint8_t faults = data[1];
    const uint16_t value = uint16_t(data[2] << 8 | data[3]);
    const uint8_t slave = data[4];
    const uint8_t *reply = data + 5;
    const std::size_t replyLength = size - 5;

    const int id = connection();
    check(Ferrolink_Set_Slave(id, slave, 10) == 0, "Set_Slave");

    fakeport::Script script;
    script.reply = reply;
    script.replyLength = replyLength;
    script.failTimeouts = faults & 0x01;
    script.failRead = faults & 0x02;
    script.readError = (faults & 0x04) ? ERROR_SEM_TIMEOUT : ERROR_GEN_FAILURE;
    script.failOpen = faults & 0x08;
    script.failGetState = faults & 0x10;
    script.failSetState = faults & 0x20;
    // Only operation 5 opens a port, so the open, get-state and set-state faults are kept for it
    // alone.
    if (operation != 5)
        script.failOpen = script.failGetState = script.failSetState = false;
    fakeport::setScript(script);

    // Operation 2 writes a coil and 3 a register through the same function.
    switch (operation) {
    case 0:
        writeRead(id, value, reply, replyLength);
        break;
    case 1:
        readRegisters(id, slave, value, reply, replyLength);
        break;
    case 2:
    case 3:
        writeSingle(id, slave, operation == 2, value, reply, replyLength);
        break;
    case 4:
        writeRegisters(id, slave, value, reply, replyLength);
        break;
    default:
        openAndClose(slave, reply, replyLength);
        break;
    }
    return 0;
}
