/*
 * Starts socat to make two linked ptys as symlinks in a fresh temporary folder, and provides the
 * Modbus RTU CRC that tests use to build and check frames by hand. start() spawns socat with its
 * messages logged in that folder and polls until both links exist or socat exits; stop() sends
 * SIGTERM and reaps the process, and the destructor also removes the folder.
 */
#include "pty_pair.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

PtyPair::~PtyPair()
{
    stop();
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

bool PtyPair::start(std::string *error)
{
    const char *tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ferrolink-pty-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        *error = "mkdtemp failed";
        return false;
    }
    m_dir = buf.data();
    m_a = m_dir + "/a";
    m_b = m_dir + "/b";
    const std::string log = m_dir + "/socat.log";
    const std::string addrA = "pty,raw,echo=0,link=" + m_a;
    const std::string addrB = "pty,raw,echo=0,link=" + m_b;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // socat's stdout and stderr (its -d -d messages) both go to socat.log, and stdin reads from
    // /dev/null.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char *argv[] = {const_cast<char *>("socat"),       const_cast<char *>("-d"),
                    const_cast<char *>("-d"),          const_cast<char *>(addrA.c_str()),
                    const_cast<char *>(addrB.c_str()), nullptr};
    const int rc = posix_spawnp(&m_pid, "socat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_pid = -1;
        *error = "cannot start socat";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat st;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::stat(m_a.c_str(), &st) == 0 && ::stat(m_b.c_str(), &st) == 0)
            return true;
        int status = 0;
        // Reaping here tells an early exit apart from a slow start; m_pid is reset so stop() never
        // signals a process already reaped.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            *error = "socat ended early, see " + log;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *error = "socat made no pty links within 10 s";
    return false;
}

void PtyPair::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // waitpid is retried only when a signal interrupted it.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {}
    m_pid = -1;
}

void appendModbusCrc(unsigned char *frame, int len)
{
    uint16_t reg = 0xFFFF;
    for (int i = 0; i < len; ++i) {
        reg ^= frame[i];
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) ? uint16_t((reg >> 1) ^ 0xA001) : uint16_t(reg >> 1);
    }
    // The buffer must have room for len + 2 bytes.
    frame[len] = uint8_t(reg & 0xFF);
    frame[len + 1] = uint8_t(reg >> 8);
}

bool modbusCrcValid(const unsigned char *frame, int len)
{
    // Fewer than three bytes cannot hold even one byte of payload plus the CRC.
    if (len < 3)
        return false;
    unsigned char tail[2];
    // The copy is sized len, so appendModbusCrc writes into its last two slots and the caller's
    // frame stays untouched.
    std::vector<unsigned char> copy(frame, frame + len - 2);
    copy.resize(size_t(len));
    appendModbusCrc(copy.data(), len - 2);
    tail[0] = copy[size_t(len - 2)];
    tail[1] = copy[size_t(len - 1)];
    return tail[0] == frame[len - 2] && tail[1] == frame[len - 1];
}
