#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _modbus; // NOLINT(bugprone-reserved-identifier): libmodbus names it so
struct _modbus_mapping_t; // NOLINT(bugprone-reserved-identifier): libmodbus names it so

// A Modbus RTU slave made with libmodbus on one end of a pty pair, serving a
// register map from its own thread. Switches make it misbehave on purpose.
class ModbusTestSlave
{
public:
    enum class Fault {
        None, // libmodbus's own reply
        Exception, // exception reply (illegal data address), valid CRC
        Silence, // the request is taken, nothing is answered
        CorruptByte, // libmodbus's reply with one data byte flipped
        ShortReply, // libmodbus's reply cut to half its data, with a valid CRC
        Capture // raw bytes are recorded (see captured()), nothing answered
    };

    static constexpr int kHoldingCount = 300;
    static constexpr int kCoilCount = 64;
    // Initial content of holding register i.
    static uint16_t initialHolding(int i) { return uint16_t(0x1000 + i); }

    ModbusTestSlave(std::string path, int slaveId = 1);
    ~ModbusTestSlave();

    bool start(std::string *error);
    void stop();

    // Returns once the serving thread works with the new setting.
    void setFault(Fault fault);

    uint16_t holding(int address);
    bool coil(int address);
    // Bytes received in Capture mode since the last setFault(Capture).
    std::vector<unsigned char> captured();
    int replies();

private:
    void serve();
    void reply(Fault fault, const unsigned char *request, int length);
    std::vector<unsigned char> replyBytes(const unsigned char *request, int length);

    std::string m_path;
    int m_slaveId;
    _modbus *m_ctx = nullptr;
    _modbus_mapping_t *m_map = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    std::mutex m_mutex; // guards everything below and the register map
    std::condition_variable m_changed;
    Fault m_fault = Fault::None;
    unsigned m_generation = 0;
    unsigned m_seenGeneration = 0;
    std::vector<unsigned char> m_captured;
    int m_replies = 0;
};
