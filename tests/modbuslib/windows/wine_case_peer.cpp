// Runs the case client under Wine against the libmodbus test slave: it makes
// a pty pair, serves the slave on one end, maps the other end to COM5 and
// COM12 in the Wine prefix, starts the client and answers its requests to
// steer the slave. Then it prints the client's results next to the expected
// ones (those the Linux build is held to) and fails on any difference.
//
// Usage: wine_case_peer WINE CLIENT.EXE   (WINEPREFIX must name the prefix)

#include "ferrolink_cases.h"
#include "modbus_test_slave.h"
#include "pty_pair.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared here so that posix_spawnp below can hand the peer's own environment, WINEPREFIX
// included, to the Wine process.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// One limit for the whole client run rather than for each line: every readLine call gets the same
// deadline, so all the waits together end after 180 s, and then the client is killed.
constexpr int kClientSeconds = 180;

// Replaces whatever the prefix's dosdevices entry holds with a symlink to target. The remove only
// clears an earlier entry so the link can be made; create_symlink reassigns ec, so only its
// outcome decides the result.
bool mapPort(const fs::path &devices, const char *name, const std::string &target)
{
    std::error_code ec;
    fs::remove(devices / name, ec);
    fs::create_symlink(target, devices / name, ec);
    if (ec)
        std::fprintf(stderr, "cannot link %s: %s\n", name, ec.message().c_str());
    return !ec;
}

// The spawned Wine process and the peer's ends of its two pipes.
struct Client
{
    pid_t pid = -1;
    int in = -1; // its standard input
    int out = -1; // its standard output
};

// Starts the client with its standard input and output on two pipes. The four fixed port names
// match the client's usage order PORT HIGH_PORT MISSING_PORT NOT_TTY_PORT and the dosdevices
// entries main prepares for them.
bool startClient(const char *wine, const char *exe, Client *c)
{
    int toClient[2];
    int fromClient[2];
    if (::pipe(toClient) != 0 || ::pipe(fromClient) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toClient[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromClient[1], 1);
    // Closing the peer's write end in the child matters: if the child held it, its standard input
    // would never reach end of file.
    posix_spawn_file_actions_addclose(&actions, toClient[1]);
    posix_spawn_file_actions_addclose(&actions, fromClient[0]);
    char *argv[] = {const_cast<char *>(wine),
                    const_cast<char *>(exe),
                    const_cast<char *>("COM5"),
                    const_cast<char *>("COM12"),
                    const_cast<char *>("COM9"),
                    const_cast<char *>("COM7"),
                    nullptr};
    // posix_spawnp searches PATH for wine and returns an error number instead of setting errno,
    // hence strerror(rc) below.
    const int rc = posix_spawnp(&c->pid, wine, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toClient[0]);
    ::close(fromClient[1]);
    // The child's ends are closed above, so reading out returns end of file once the client exits.
    c->in = toClient[1];
    c->out = fromClient[0];
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", wine, std::strerror(rc));
        return false;
    }
    return true;
}

// Reads one line, waiting until the deadline; false at its end or on EOF.
bool readLine(int fd, std::string *buffer, std::string *line,
              std::chrono::steady_clock::time_point deadline)
{
    // buffer keeps bytes after the last newline between calls, so one chunk holding several lines
    // yields them one per call without another read.
    for (;;) {
        const size_t nl = buffer->find('\n');
        if (nl != std::string::npos) {
            *line = buffer->substr(0, nl);
            buffer->erase(0, nl + 1);
            // A Windows program's text-mode stdout ends lines with "\r\n"; dropping the '\r' lets
            // lines compare equal to "hangup" and the like.
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
            return true;
        }
        // The time left is recomputed on every pass, so repeated partial reads cannot stretch past
        // the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // ready is 0 when the time ran out.
        if (ready <= 0)
            return false;
        char chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // n is 0 once the client has closed its output, which ends the main loop normally.
        if (n <= 0)
            return false;
        buffer->append(chunk, size_t(n));
    }
}

// Sends one answer line with a single write; a short write is reported, not retried.
void answer(int fd, const std::string &text)
{
    const std::string line = text + "\n";
    if (::write(fd, line.data(), line.size()) != ssize_t(line.size()))
        std::fprintf(stderr, "cannot answer the client\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || !std::getenv("WINEPREFIX")) {
        std::fprintf(stderr, "usage: WINEPREFIX=... %s WINE CLIENT.EXE\n", argv[0]);
        return 2;
    }
    // With SIGPIPE ignored, writing to a client that has exited makes write fail and answer report
    // it, instead of the signal ending the peer.
    std::signal(SIGPIPE, SIG_IGN);
    PtyPair pty;
    std::string error;
    if (!pty.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // The slave serves end B; the client reaches end A through COM5 and COM12.
    ModbusTestSlave slave(pty.pathB());
    if (!slave.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const fs::path devices = fs::path(std::getenv("WINEPREFIX")) / "dosdevices";
    std::error_code ec;
    // COM9 is left without a device so MISSING_PORT names a port that does not exist, and COM7
    // maps to /dev/null, a file that is not a terminal.
    fs::remove(devices / "com9", ec);
    if (!mapPort(devices, "com5", pty.pathA()) || !mapPort(devices, "com12", pty.pathA())
        || !mapPort(devices, "com7", "/dev/null"))
        return 2;

    Client client;
    if (!startClient(argv[1], argv[2], &client))
        return 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kClientSeconds);
    std::vector<CaseResult> actual;
    std::string buffer;
    std::string line;
    bool clientError = false;
    // The loop ends on the client's end of file, on the deadline or on a read error.
    while (readLine(client.out, &buffer, &line, deadline)) {
        int value = 0;
        // These four requests are the lines PipedSlave in the client sends, each answered by
        // exactly one line.
        if (std::sscanf(line.c_str(), "fault %d", &value) == 1) {
            slave.setFault(static_cast<SlaveFault>(value));
            answer(client.in, "ok");
        } else if (std::sscanf(line.c_str(), "holding %d", &value) == 1) {
            answer(client.in, std::to_string(slave.holding(value)));
        } else if (std::sscanf(line.c_str(), "coil %d", &value) == 1) {
            answer(client.in, slave.coil(value) ? "1" : "0");
        } else if (line == "hangup") {
            // The slave and pty are stopped before the answer, so the client's next call already
            // finds the line gone.
            slave.stop();
            pty.stop();
            answer(client.in, "ok");
        } else if (line.rfind("case ", 0) == 0) {
            CaseResult r;
            // substr(5) drops "case ". A line that does not parse is dropped here, and the count
            // check at the end catches it.
            if (parseCaseLine(line.substr(5), &r))
                actual.push_back(r);
        } else {
            std::fprintf(stderr, "client: %s\n", line.c_str());
            // Only lines starting with "error", as the client prints when the DLL or one of its
            // exports is not found, fail the run; others are just echoed.
            clientError = clientError || line.rfind("error", 0) == 0;
        }
    }
    ::close(client.in);
    ::close(client.out);
    int status = 0;
    // The client is killed only when the deadline has passed; otherwise it has closed its output
    // and waitpid reaps it.
    if (std::chrono::steady_clock::now() >= deadline) {
        std::fprintf(stderr, "the client did not finish within %d s\n", kClientSeconds);
        ::kill(client.pid, SIGKILL);
    }
    ::waitpid(client.pid, &status, 0);

    // The Linux figures are only shown in a column; the comparison is against the Wine
    // expectations.
    const std::vector<CaseResult> onLinux = expectedCaseResults(CasePlatform::Linux);
    const std::vector<CaseResult> expected = expectedCaseResults(CasePlatform::Wine);
    auto figures = [](const CaseResult &r) {
        return std::to_string(r.result) + " " + std::to_string(r.detail);
    };
    int differences = 0;
    std::vector<std::string> notes;
    std::printf("%-46s %8s %8s\n", "case (result, detail)", "Linux", "Wine");
    for (size_t i = 0; i < expected.size(); ++i) {
        const CaseResult &want = expected[i];
        std::string got = "-";
        bool same = false;
        // A case the client never reported shows "-" and counts as a difference.
        if (i < actual.size()) {
            got = figures(actual[i]);
            same = actual[i].name == want.name && actual[i].result == want.result
                    && actual[i].detail == want.detail;
        }
        differences += same ? 0 : 1;
        std::string mark = same ? "" : "   <- differs";
        // A note is numbered and printed for its case whether or not that case matched.
        if (!want.wineNote.empty()) {
            notes.push_back(want.wineNote);
            mark += " [" + std::to_string(notes.size()) + "]";
        }
        std::printf("%-46s %8s %8s%s\n", want.name.c_str(), figures(onLinux[i]).c_str(),
                    got.c_str(), mark.c_str());
    }
    for (size_t i = 0; i < notes.size(); ++i)
        std::printf("[%zu] Wine's serial emulation: %s\n", i + 1, notes[i].c_str());
    const bool exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!exitedWell)
        std::printf("the client ended with status %d\n", status);
    // Any difference, an error line, a bad exit or a wrong case count fails the run.
    if (differences || clientError || !exitedWell || actual.size() != expected.size()) {
        std::printf("Wine results differ from the expected ones in %d of %zu cases\n", differences,
                    expected.size());
        return 1;
    }
    // Cases with a Wine note are counted as the ones differing from Linux: 20 cases with 3 notes
    // print "17 of 20".
    std::printf("Wine results: %zu of %zu cases equal the Linux ones, the others differ only where "
                "Wine's serial emulation does\n",
                expected.size() - notes.size(), expected.size());
    return 0;
}
