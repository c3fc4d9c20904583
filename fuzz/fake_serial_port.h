#pragma once

// A serial layer for the fuzzer: the Win32 port functions that Ferrolink calls,
// answering from a script instead of a tty. Every port it opens is the same
// fake port; a read hands out the scripted reply bytes, never more than asked.

#include "win32/serial_api.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fakeport {

struct Script
{
    const uint8_t *reply = nullptr; // bytes the next reads hand out
    std::size_t replyLength = 0;
    bool failOpen = false; // CreateFileA
    bool failGetState = false; // GetCommState
    bool failSetState = false; // SetCommState
    bool failTimeouts = false; // SetCommTimeouts
    bool failRead = false; // ReadFile, with readError
    DWORD readError = ERROR_SEM_TIMEOUT;
};

// Replaces the script; the reply bytes must stay valid until the next call.
void setScript(const Script &script);

// What the library wrote since the last setScript.
const std::vector<uint8_t> &written();

} // namespace fakeport
