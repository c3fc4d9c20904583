#include "exchange.h"

#include "connections.h"

namespace ferrolink {

int writeRead(int id, const unsigned char *request, int length, unsigned char *reply,
              int *replyLength, int timeoutMs)
{
    Conn *c = findConnection(id);
    if (!c)
        return -1;
    if (c->kind != KindSerial)
        return 0;

    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = 50;
    t.ReadTotalTimeoutMultiplier = 10;
    t.ReadTotalTimeoutConstant = DWORD(timeoutMs);
    t.WriteTotalTimeoutMultiplier = 10;
    t.WriteTotalTimeoutConstant = DWORD(timeoutMs);
    if (!SetCommTimeouts(c->handle, &t))
        return -10;

    // A negative length would become a huge count: nothing is written or read.
    // Bytes already waiting in the input are not discarded: they are read as
    // the start of the reply.
    DWORD written = 0;
    WriteFile(c->handle, request, length > 0 ? DWORD(length) : 0, &written, nullptr);

    const int room = replyLength && *replyLength > 0 ? *replyLength : 0;
    DWORD got = 0;
    if (!ReadFile(c->handle, reply, DWORD(room), &got, nullptr))
        return GetLastError() == ERROR_SEM_TIMEOUT ? -11 : -6;
    if (got == 0)
        return -11;
    if (replyLength)
        *replyLength = int(got);
    return 0;
}

} // namespace ferrolink
