// Loading: what the files of the emulated Windows libraries (windows/*.cpp)
// share: the records behind handles, the thread block's fields, and how a
// host function ends a call or refuses what passes a limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/loading/i686/machine.h"
#include "host/loading/i686/windows_api.h"
#include "sound/standin/windows_api.h"

namespace host::i686 {

// A movable global block: the platform's handle and the guest's copy of its
// memory, made at the first lock.
struct WindowsApi::GlobalBlock {
    HGLOBAL native = nullptr;
    uint32_t size = 0;
    uint32_t memory = 0;
};

// An open memory file: the platform's handle over a copy of the guest bytes.
struct WindowsApi::MemoryFile {
    HMMIO native = nullptr;
    std::vector<uint8_t> bytes;
};

namespace windows {

// Thread block fields.
constexpr uint32_t kLastError = kThreadBlock + 0x34;

// Most one string argument may hold (strlen, atoi, a wide string...).
constexpr std::size_t kMaxString = 1u << 20;

// Ends the running call; the machine puts the function's name in front.
[[noreturn]] inline void end_call(const std::string& why) { throw std::runtime_error(why); }

// Ends the running call because `what` is over `limit` (of `unit`).
[[noreturn]] inline void over_limit(const std::string& what, uint64_t limit, const char* unit) {
    end_call(what + " is over the limit of " + std::to_string(limit) + " " + unit);
}

std::string lower(std::string text);

}  // namespace windows
}  // namespace host::i686
