#pragma once

// The Win32 serial-port functions the library is written against. On Windows
// they come from the system; elsewhere serial_api_linux.cpp provides them on
// top of termios, declaring only what the library and that layer use.

#ifdef _WIN32
#include <windows.h>
#else

#include <cstdint>

typedef uint32_t DWORD;
typedef uint8_t BYTE;
typedef int BOOL;
typedef void *HANDLE;
typedef const char *LPCSTR;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// The all-ones pointer, as on Windows; it is only ever compared with.
inline HANDLE invalidHandleValue()
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a sentinel, never dereferenced
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}
#define INVALID_HANDLE_VALUE (invalidHandleValue())

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD OPEN_EXISTING = 3;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE TWOSTOPBITS = 2;

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;

// Port settings; the flow-control flags only carry the port's setting from
// GetCommState back into SetCommState.
struct DCB
{
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
};

// Read: ends when the buffer is full, when ReadIntervalTimeout ms pass after a
// byte without the next one (0: no such limit), or after
// ReadTotalTimeoutMultiplier * bytes requested + ReadTotalTimeoutConstant ms
// (both 0: no limit). Write: the same total limit for the bytes to write.
struct COMMTIMEOUTS
{
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

struct OVERLAPPED;
struct SECURITY_ATTRIBUTES;

// Opens `path` for exclusive use (shareMode must be 0); the port is raw.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES *security,
                   DWORD creation, DWORD flags, HANDLE templateFile);
BOOL GetCommState(HANDLE port, DCB *dcb);
BOOL SetCommState(HANDLE port, DCB *dcb);
BOOL SetCommTimeouts(HANDLE port, COMMTIMEOUTS *timeouts);
BOOL WriteFile(HANDLE port, const void *data, DWORD count, DWORD *written, OVERLAPPED *overlapped);
// Succeeds with the bytes read so far (none included) when a time-out ends
// the read; fails only on a real read error.
BOOL ReadFile(HANDLE port, void *data, DWORD count, DWORD *read, OVERLAPPED *overlapped);
BOOL CloseHandle(HANDLE port);
DWORD GetLastError();
void SetLastError(DWORD error);

#endif
