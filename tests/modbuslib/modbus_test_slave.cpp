/*
 * Runs a libmodbus RTU slave on one pty path from a background thread, with a fault switch that
 * changes how each request is answered. start() creates and connects the context, fills the
 * holding registers and launches serve(); stop() joins that thread before freeing the map and
 * context, so the thread never works on freed state. setFault() hands a new mode to serve()
 * through a generation counter and waits until the loop has taken it up. The register map, fault,
 * capture buffer and reply count are shared between the test thread and the serving thread under
 * m_mutex.
 */
#include "modbus_test_slave.h"

#include "pty_pair.h"

#include <cerrno>
#include <cstdlib>
#include <modbus.h>
#include <poll.h>
#include <unistd.h>

ModbusTestSlave::ModbusTestSlave(std::string path, int slaveId)
    : m_path(std::move(path))
    , m_slaveId(slaveId)
{}

ModbusTestSlave::~ModbusTestSlave()
{
    stop();
}

bool ModbusTestSlave::start(std::string *error)
{
    m_ctx = modbus_new_rtu(m_path.c_str(), 115200, 'N', 8, 1);
    if (!m_ctx) {
        *error = "modbus_new_rtu failed";
        return false;
    }
    modbus_set_slave(m_ctx, m_slaveId);
    if (getenv("FERROLINK_MODBUS_DEBUG"))
        modbus_set_debug(m_ctx, 1);
    // Wake up regularly to follow the switches and to stop.
    modbus_set_indication_timeout(m_ctx, 0, 20000);
    if (modbus_connect(m_ctx) != 0) {
        *error = std::string("modbus_connect: ") + modbus_strerror(errno);
        modbus_free(m_ctx);
        m_ctx = nullptr;
        return false;
    }
    // Only coils and holding registers get tables; discrete inputs and input registers are mapped
    // with size zero.
    m_map = modbus_mapping_new(kCoilCount, 0, kHoldingCount, 0);
    for (int i = 0; i < kHoldingCount; ++i)
        m_map->tab_registers[i] = initialHolding(i);
    // Cleared before the thread starts, so a slave that was stopped can be started and serve
    // again.
    m_stop = false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void ModbusTestSlave::stop()
{
    // The thread is joined first because serve() uses m_ctx and m_map until it notices m_stop
    // after its current wait (a 20 ms indication time-out or poll).
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    if (m_map) {
        modbus_mapping_free(m_map);
        m_map = nullptr;
    }
    if (m_ctx) {
        modbus_close(m_ctx);
        modbus_free(m_ctx);
        m_ctx = nullptr;
    }
}

void ModbusTestSlave::setFault(Fault fault)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_fault = fault;
    // Cleared under the lock, so captured() afterwards holds only bytes read once this call has
    // run.
    if (fault == Fault::Capture)
        m_captured.clear();
    if (!m_thread.joinable())
        return; // stopped: no serving thread to wait for
    // serve() copies m_generation into m_seenGeneration at the top of each pass, under the same
    // lock in which it reads m_fault; equality means the loop has the new mode. For example,
    // generation 3 is waited for until a pass stores 3. After 5 s the call returns anyway.
    const unsigned generation = ++m_generation;
    m_changed.wait_for(lock, std::chrono::seconds(5),
                       [&] { return m_seenGeneration == generation; });
}

uint16_t ModbusTestSlave::holding(int address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The address indexes the table directly, so it must lie in 0..kHoldingCount-1 (0..299).
    return m_map->tab_registers[address];
}

bool ModbusTestSlave::coil(int address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The address must lie in 0..kCoilCount-1 (0..63).
    return m_map->tab_bits[address] != 0;
}

std::vector<unsigned char> ModbusTestSlave::captured()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy is returned, so the caller can read it while serve() keeps appending.
    return m_captured;
}

int ModbusTestSlave::replies()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_replies;
}

void ModbusTestSlave::serve()
{
    const int fd = modbus_get_socket(m_ctx);
    while (!m_stop) {
        Fault fault;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            fault = m_fault;
            m_seenGeneration = m_generation;
        }
        m_changed.notify_all();

        // Capture mode reads the descriptor itself instead of calling modbus_receive, so frames
        // for other slaves or with bad CRCs are recorded as well; the 20 ms poll keeps the loop
        // checking m_stop and m_fault.
        if (fault == Fault::Capture) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                unsigned char buf[512];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_captured.insert(m_captured.end(), buf, buf + n);
                }
            }
            continue;
        }
        unsigned char request[MODBUS_RTU_MAX_ADU_LENGTH];
        const int length = modbus_receive(m_ctx, request);
        if (length <= 0)
            continue; // time-out, a request for another slave, or a bad frame
        reply(fault, request, length);
    }
}

// libmodbus's reply to `request`, taken from a pipe instead of the port.
std::vector<unsigned char> ModbusTestSlave::replyBytes(const unsigned char *request, int length)
{
    // The context's socket is pointed at the pipe's write end so that modbus_reply's frame can be
    // altered before it is sent; the port is restored afterwards, and closing the write end lets
    // the read loop stop at end of file.
    std::vector<unsigned char> bytes;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return bytes;
    const int port = modbus_get_socket(m_ctx);
    modbus_set_socket(m_ctx, pipeFds[1]);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Locked because a write request makes modbus_reply change the map, which holding() and
        // coil() read from the test thread.
        modbus_reply(m_ctx, request, length, m_map);
    }
    modbus_set_socket(m_ctx, port);
    ::close(pipeFds[1]);
    unsigned char buf[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    ::close(pipeFds[0]);
    return bytes;
}

void ModbusTestSlave::reply(Fault fault, const unsigned char *request, int length)
{
    const int port = modbus_get_socket(m_ctx);
    switch (fault) {
    case Fault::None: {
        std::lock_guard<std::mutex> lock(m_mutex);
        modbus_reply(m_ctx, request, length, m_map);
        break;
    }
    case Fault::Exception:
        // The map is not touched, so a write in this mode leaves every register and coil as it
        // was.
        modbus_reply_exception(m_ctx, request, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
        break;
    case Fault::Silence:
    case Fault::Capture:
        return;
    case Fault::CorruptByte: {
        std::vector<unsigned char> bytes = replyBytes(request, length);
        // In a read reply, index 3 is the first data byte after slave id, function code and byte
        // count; the CRC is not recomputed, so the frame fails its check.
        if (bytes.size() > 3)
            bytes[3] ^= 0x5A;
        // Written straight to the port, past libmodbus, so no fresh CRC is added.
        if (!bytes.empty() && ::write(port, bytes.data(), bytes.size()) < 0)
            return;
        break;
    }
    case Fault::ShortReply: {
        // Keep the header and half the data; libmodbus adds a valid CRC.
        const std::vector<unsigned char> bytes = replyBytes(request, length);
        if (bytes.size() < 5)
            return;
        // data counts the bytes between the 3-byte header and the 2-byte CRC; half of it, rounded
        // down to an even number, is kept so registers stay whole. A 10-register read reply is 3 +
        // 20 + 2 = 25 bytes: data is 20, 10 are kept, and 13 bytes go out before the CRC. The byte
        // count in the header is left as it was.
        const size_t data = bytes.size() - 2 - 3;
        std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + 3 + long(data / 2 / 2 * 2));
        modbus_send_raw_request(m_ctx, cut.data(), int(cut.size()));
        break;
    }
    }
    // Counts each request that got an answer of some kind, corrupt or cut ones included; Silence,
    // Capture, a failed write and a reply too short to cut return before this point.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_replies;
}
