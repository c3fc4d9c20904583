// The Win32 serial-port functions on Linux: a port is a tty opened
// exclusively, always raw, with the baud rate set through termios2 so that
// rates without a B-constant (43000, 76800, ...) work; reads wait with poll()
// under COMMTIMEOUTS rules.

#include "win32/serial_api.h"

#include <asm/termbits.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

thread_local DWORD lastError = 0;

struct Port
{
    int fd = -1;
    COMMTIMEOUTS timeouts{};
};

using Clock = std::chrono::steady_clock;

Port *portOf(HANDLE h)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return static_cast<Port *>(h);
}

DWORD errorFromErrno(int e, DWORD fallback)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EBUSY:
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    default:
        return fallback;
    }
}

void makeRaw(termios2 &t)
{
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

// The opening of GetCommState and SetCommState: the port behind `h` with its
// settings read into `t`. A handle that is no port, a DCB found not valid
// (refused only once the handle is known good) or a failed read gives null,
// with the error set.
Port *portWithSettings(HANDLE h, bool dcbValid, termios2 &t)
{
    Port *port = portOf(h);
    if (!port)
        return nullptr;
    if (!dcbValid) {
        lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (::ioctl(port->fd, TCGETS2, &t) != 0) {
        lastError = errorFromErrno(errno, ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return port;
}

// Milliseconds left until `deadline`, clamped for poll(); -1 means no limit.
int msLeft(bool limited, Clock::time_point deadline)
{
    if (!limited)
        return -1;
    const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > 1000000 ? 1000000 : int(left);
}

Clock::time_point after(uint64_t ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

// The total time-out of one read or write under COMMTIMEOUTS: multiplier
// times the bytes asked for, plus constant; none when both are 0.
struct TotalTimeout
{
    bool limited = false;
    Clock::time_point deadline{};
};

TotalTimeout totalTimeout(DWORD multiplier, DWORD constant, DWORD count)
{
    return {multiplier != 0 || constant != 0, after(uint64_t(multiplier) * count + constant)};
}

} // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES *,
                   DWORD creation, DWORD, HANDLE)
{
    if (!path || creation != OPEN_EXISTING || (access & (GENERIC_READ | GENERIC_WRITE)) == 0) {
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    int mode = O_RDWR;
    if (!(access & GENERIC_WRITE))
        mode = O_RDONLY;
    else if (!(access & GENERIC_READ))
        mode = O_WRONLY;
    // Non-blocking so that opening does not wait for carrier; every read and
    // write waits with poll() instead.
    const int fd = ::open(path, mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lastError = errorFromErrno(errno, ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    if (shareMode == 0) {
        // The lock keeps out other users of this layer and of lock-aware
        // tools; TIOCEXCL keeps out further opens of the tty altogether.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            lastError = ERROR_SHARING_VIOLATION;
            ::close(fd);
            return INVALID_HANDLE_VALUE;
        }
        ::ioctl(fd, TIOCEXCL);
    }
    // A Linux tty starts with XON/XOFF on, which would swallow 0x11 and 0x13
    // of binary frames; a Windows port starts without it.
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) == 0) {
        makeRaw(t);
        t.c_iflag &= ~tcflag_t(IXON | IXOFF);
        ::ioctl(fd, TCSETS2, &t);
    }
    Port *port = new (std::nothrow) Port;
    if (!port) {
        ::close(fd);
        lastError = ERROR_NOT_ENOUGH_MEMORY;
        return INVALID_HANDLE_VALUE;
    }
    port->fd = fd;
    return port;
}

BOOL GetCommState(HANDLE h, DCB *dcb)
{
    termios2 t{};
    if (!portWithSettings(h, dcb != nullptr, t))
        return FALSE;
    switch (t.c_cflag & CSIZE) {
    case CS5:
        dcb->ByteSize = 5;
        break;
    case CS6:
        dcb->ByteSize = 6;
        break;
    case CS7:
        dcb->ByteSize = 7;
        break;
    default:
        dcb->ByteSize = 8;
        break;
    }
    dcb->BaudRate = t.c_ospeed;
    dcb->Parity = !(t.c_cflag & PARENB) ? NOPARITY : (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    dcb->StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    dcb->fOutxCtsFlow = (t.c_cflag & CRTSCTS) ? 1 : 0;
    dcb->fOutX = (t.c_iflag & IXON) ? 1 : 0;
    dcb->fInX = (t.c_iflag & IXOFF) ? 1 : 0;
    return TRUE;
}

BOOL SetCommState(HANDLE h, DCB *dcb)
{
    // A rate of 0 would hang the line up on a tty; a driver refuses it.
    const bool valid = dcb && dcb->BaudRate != 0 && dcb->ByteSize >= 5 && dcb->ByteSize <= 8
            && dcb->Parity <= EVENPARITY
            && (dcb->StopBits == ONESTOPBIT || dcb->StopBits == TWOSTOPBITS);
    termios2 t{};
    Port *port = portWithSettings(h, valid, t);
    if (!port)
        return FALSE;
    makeRaw(t);
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ospeed = dcb->BaudRate;
    t.c_ispeed = dcb->BaudRate;
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE)) | sizes[dcb->ByteSize - 5];
    t.c_cflag &= ~tcflag_t(PARENB | PARODD | CSTOPB | CRTSCTS);
    if (dcb->Parity != NOPARITY)
        t.c_cflag |= PARENB | (dcb->Parity == ODDPARITY ? PARODD : 0);
    if (dcb->StopBits == TWOSTOPBITS)
        t.c_cflag |= CSTOPB;
    if (dcb->fOutxCtsFlow)
        t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | INPCK);
    if (dcb->fOutX)
        t.c_iflag |= IXON;
    if (dcb->fInX)
        t.c_iflag |= IXOFF;
    if (dcb->Parity != NOPARITY)
        t.c_iflag |= INPCK;
    if (::ioctl(port->fd, TCSETS2, &t) != 0) {
        lastError = errorFromErrno(errno, ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS *timeouts)
{
    Port *port = portOf(h);
    if (!port)
        return FALSE;
    if (!timeouts) {
        lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    port->timeouts = *timeouts;
    return TRUE;
}

BOOL WriteFile(HANDLE h, const void *data, DWORD count, DWORD *written, OVERLAPPED *)
{
    DWORD done = 0;
    if (written)
        *written = 0;
    Port *port = portOf(h);
    if (!port)
        return FALSE;
    const COMMTIMEOUTS &to = port->timeouts;
    const TotalTimeout total =
            totalTimeout(to.WriteTotalTimeoutMultiplier, to.WriteTotalTimeoutConstant, count);
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (done < count) {
        const ssize_t n = ::write(port->fd, bytes + done, count - done);
        if (n > 0) {
            done += DWORD(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            lastError = ERROR_WRITE_FAULT;
            if (written)
                *written = done;
            return FALSE;
        }
        pollfd p{port->fd, POLLOUT, 0};
        const int wait = msLeft(total.limited, total.deadline);
        if (wait == 0)
            break; // write time-out: succeeds with what went out
        if (::poll(&p, 1, wait) < 0 && errno != EINTR) {
            lastError = ERROR_WRITE_FAULT;
            break;
        }
    }
    if (written)
        *written = done;
    return TRUE;
}

BOOL ReadFile(HANDLE h, void *data, DWORD count, DWORD *read, OVERLAPPED *)
{
    DWORD got = 0;
    if (read)
        *read = 0;
    Port *port = portOf(h);
    if (!port)
        return FALSE;
    const COMMTIMEOUTS &to = port->timeouts;
    const TotalTimeout total =
            totalTimeout(to.ReadTotalTimeoutMultiplier, to.ReadTotalTimeoutConstant, count);
    Clock::time_point gapEnd{};
    auto *bytes = static_cast<unsigned char *>(data);
    while (got < count) {
        int wait = msLeft(total.limited, total.deadline);
        // The interval limit runs from the last byte received.
        if (got > 0 && to.ReadIntervalTimeout != 0) {
            const int gap = msLeft(true, gapEnd);
            if (wait < 0 || gap < wait)
                wait = gap;
        }
        pollfd p{port->fd, POLLIN, 0};
        const int ready = wait == 0 ? 0 : ::poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            lastError = ERROR_READ_FAULT;
            if (read)
                *read = got;
            return FALSE;
        }
        if (ready == 0)
            break; // time-out: the read succeeds with what it has
        const ssize_t n = ::read(port->fd, bytes + got, count - got);
        if (n > 0) {
            got += DWORD(n);
            gapEnd = after(to.ReadIntervalTimeout);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // End of file or an error: the line is gone (device removed, pty
        // hung up); a Windows port reports such a failure as an error.
        lastError = ERROR_READ_FAULT;
        if (read)
            *read = got;
        return FALSE;
    }
    if (read)
        *read = got;
    return TRUE;
}

BOOL CloseHandle(HANDLE h)
{
    Port *port = portOf(h);
    if (!port)
        return FALSE;
    const int fd = port->fd;
    delete port;
    if (::close(fd) != 0 && errno != EINTR) {
        lastError = errorFromErrno(errno, ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
