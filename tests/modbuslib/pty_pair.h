#pragma once

#include <string>
#include <sys/types.h>

// A pair of linked ptys made by socat in a temporary folder: bytes written to
// one link come out of the other. socat is stopped and the folder removed on
// destruction.
class PtyPair
{
public:
    PtyPair() = default;
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Starts socat and waits (up to 10 s) until both links exist.
    bool start(std::string *error);
    // Ends socat; the ptys hang up.
    void stop();

    const std::string &pathA() const { return m_a; }
    const std::string &pathB() const { return m_b; }
    const std::string &folder() const { return m_dir; }

private:
    std::string m_dir;
    std::string m_a;
    std::string m_b;
    pid_t m_pid = -1;
};

// CRC-16/MODBUS of `len` bytes as it goes on the wire: low byte, high byte.
void appendModbusCrc(unsigned char *frame, int len);
bool modbusCrcValid(const unsigned char *frame, int len);
