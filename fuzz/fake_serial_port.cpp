/*
 * Stands in for the Win32 serial calls: one global Script decides which calls fail and which reply
 * bytes ReadFile hands out, while WriteFile collects every written byte for fakeport::written().
 * setScript resets the read position and the written bytes, so it goes before each run. Every
 * opened port shares one handle, the address of portToken. Any other handle fails with
 * ERROR_INVALID_HANDLE through isPort, and GetLastError reports the last stored code.
 */
#include "fake_serial_port.h"

#include <cstring>

namespace {

fakeport::Script script;
std::size_t readPos = 0;
std::vector<uint8_t> writtenBytes;
DWORD lastError = 0;
int portToken = 0; // its address is the handle of every fake port

bool isPort(HANDLE h)
{
    if (h != &portToken) {
        lastError = ERROR_INVALID_HANDLE;
        return false;
    }
    return true;
}

} // namespace

namespace fakeport {

void setScript(const Script &s)
{
    script = s;
    readPos = 0;
    writtenBytes.clear();
}

const std::vector<uint8_t> &written()
{
    return writtenBytes;
}

} // namespace fakeport

HANDLE CreateFileA(LPCSTR path, DWORD, DWORD, SECURITY_ATTRIBUTES *, DWORD, DWORD, HANDLE)
{
    if (!path || script.failOpen) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    return &portToken;
}

BOOL GetCommState(HANDLE port, DCB *dcb)
{
    if (!isPort(port) || !dcb || script.failGetState)
        return FALSE;
    // Only the baud rate and byte size are filled; the other DCB fields keep what the caller
    // passed.
    dcb->BaudRate = 9600;
    dcb->ByteSize = 8;
    return TRUE;
}

BOOL SetCommState(HANDLE port, DCB *dcb)
{
    return isPort(port) && dcb && !script.failSetState;
}

BOOL SetCommTimeouts(HANDLE port, COMMTIMEOUTS *timeouts)
{
    return isPort(port) && timeouts && !script.failTimeouts;
}

BOOL WriteFile(HANDLE port, const void *data, DWORD count, DWORD *written, OVERLAPPED *)
{
    if (!isPort(port))
        return FALSE;
    const auto *bytes = static_cast<const uint8_t *>(data);
    // Touch every byte the caller claims to hand over, so that a count larger
    // than its buffer shows as an overflow.
    writtenBytes.insert(writtenBytes.end(), bytes, bytes + count);
    if (written)
        *written = count;
    return TRUE;
}

BOOL ReadFile(HANDLE port, void *data, DWORD count, DWORD *read, OVERLAPPED *)
{
    if (!isPort(port))
        return FALSE;
    if (script.failRead) {
        lastError = script.readError;
        if (read)
            *read = 0;
        return FALSE;
    }
    // The reply is served in order across calls. Example: with replyLength 10, readPos 8 and count
    // 4, 2 bytes are copied, and later reads succeed with 0 bytes.
    const std::size_t left = script.replyLength - readPos;
    const std::size_t n = count < left ? count : left;
    if (n > 0)
        std::memcpy(data, script.reply + readPos, n);
    readPos += n;
    if (read)
        *read = DWORD(n);
    return TRUE;
}

BOOL CloseHandle(HANDLE port)
{
    return isPort(port);
}

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}
