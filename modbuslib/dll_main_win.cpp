// Windows start-up: the library loads only when Windows Sockets can be
// initialised (no export uses them, but clients rely on them being ready).

#include <winsock2.h>
#include <windows.h>

namespace {
bool socketsStarted = false;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH: {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return FALSE;
        socketsStarted = true;
        return TRUE;
    }
    case DLL_PROCESS_DETACH:
        if (socketsStarted)
            WSACleanup();
        socketsStarted = false;
        return TRUE;
    default:
        return TRUE;
    }
}
