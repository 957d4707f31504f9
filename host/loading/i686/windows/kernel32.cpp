// The emulated KERNEL32: critical sections, semaphores, events and mutexes
// (one thread: nothing ever waits), TLS slots, the last error, module
// handles, names and exports of the module itself, memory queries and
// protection inside its own image, the module's own resources
// (FindResourceA and family), movable global memory, Sleep, thread and
// process ids, tick count, text conversions of the Western code page;
// RaiseException, TerminateProcess and ExitProcess end the call.
//
// Limits (per module):
//   kMaxGlobalBlock       1 MB     one GlobalAlloc
//   kMaxGlobalMemory      4 MB     all the module's global blocks
//   kMaxGlobalBlocks      256      global blocks held at once
//   kMaxLoadedResources   1024     distinct resources loaded
//   kMaxString            1 MB     a text to convert (MultiByteToWideChar...)
// VirtualProtect never makes a code page writable (it ends the call) nor any
// other page executable (it grants the rest of the request).
#include <algorithm>
#include <chrono>
#include <cstring>

#include "host/loading/i686/windows/support.h"
#include "sound/standin/standin_control.h"

namespace host::i686 {

using windows::end_call;
using windows::kLastError;
using windows::kMaxString;
using windows::lower;
using windows::over_limit;

namespace {

constexpr uint32_t kMaxGlobalBlock = 1u << 20;
constexpr uint32_t kMaxGlobalMemory = 4u << 20;
constexpr std::size_t kMaxGlobalBlocks = 256;
constexpr std::size_t kMaxLoadedResources = 1024;

constexpr uint32_t kTlsSlots = kThreadBlock + 0xE10;
constexpr uint32_t kTlsSlotCount = 64;
// The bitmap of TlsAlloc's slots, kept in the process block.
constexpr uint32_t kTlsSlotsInUse = kProcessBlock + 0x44;

constexpr uint32_t kErrorModuleNotFound = 126;
constexpr uint32_t kErrorProcedureNotFound = 127;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorResourceNotFound = 1813;

// Page protections as Windows numbers them.
uint32_t protection_of_page_flags(uint32_t flags) {
    // Only the low byte is read, so any bits above it are dropped before the match. The two write
    // variants of each pair (0x04/0x08, 0x40/0x80) give the same rights. An unknown value answers
    // 0xFFFFFFFF, which VirtualProtect rejects as an invalid parameter.
    switch (flags & 0xFF) {
        case 0x01: return 0;
        case 0x02: return kRead;
        case 0x04: case 0x08: return kRead | kWrite;
        case 0x10: return kExecute;
        case 0x20: return kRead | kExecute;
        case 0x40: case 0x80: return kRead | kWrite | kExecute;
        default: return 0xFFFFFFFF;
    }
}

// The inverse of protection_of_page_flags, always giving the plain variant. Write without read
// still reports 0x04, since no write-only value exists. Example: kWrite|kExecute gives 0x40, and
// kExecute alone gives 0x10.
uint32_t page_flags_of_protection(uint32_t protection) {
    const bool r = protection & kRead, w = protection & kWrite, x = protection & kExecute;
    if (x) return w ? 0x40 : (r ? 0x20 : 0x10);
    if (w) return 0x04;
    return r ? 0x02 : 0x01;
}

}  // namespace

uint32_t WindowsApi::find_resource(uint32_t module, uint32_t name, uint32_t type) {
    // When standin::enter refuses the step, the lookup answers 0 and leaves the last error as it
    // was.
    if (!standin::enter(standin::Step::FindResource, "FindResourceA")) return 0;
    if (module != image_.base) {
        machine_.write<uint32_t>(kLastError, kErrorResourceNotFound);
        return 0;
    }
    auto resource_name = [&](uint32_t value) {
        pe::ResourceName result;
        // A value up to 0xFFFF is a numeric id, not a pointer. A text of the form "#101" is turned
        // into id 101 with its text cleared. A lone "#" stays text because of the size check.
        if (value <= 0xFFFF) {
            result.id = value;
        } else {
            result.text = machine_.read_string(value, 256);
            if (result.text.size() > 1 && result.text[0] == '#') {
                result.id = uint32_t(std::strtoul(result.text.c_str() + 1, nullptr, 10));
                result.text.clear();
            }
        }
        return result;
    };
    const pe::ResourceName wanted_type = resource_name(type), wanted_name = resource_name(name);
    // Test resources placed on the platform come first, as for a native module.
    const uint8_t* placed = nullptr;
    uint32_t placed_size = 0;
    // Placed resources are looked up only for a type given by name together with a numeric
    // resource id. Every other combination goes straight to the image's own resource table.
    if (!wanted_type.text.empty() && wanted_name.text.empty() &&
        standin::find_placed_resource(wanted_type.text.c_str(), wanted_name.id, &placed, &placed_size)) {
        // The placed bytes are copied into guest memory, charged by their size. A failed
        // allocation answers 0 without setting the last error.
        const uint32_t data = machine_.allocate(placed_size);
        if (!data) return 0;
        machine_.charge_bytes(placed_size);
        machine_.write_bytes(data, std::span<const uint8_t>(placed, placed_size));
        // A 16-byte entry is built in the same shape LoadResource and SizeofResource read: word 0
        // is the data's offset from the image base, word 4 its size. An address below the base
        // wraps, and LoadResource's addition of the base undoes the wrap. Example: base 0x10000000
        // and data 0x00800000 store 0xF0800000, and adding the base gives back 0x00800000.
        const uint32_t entry = machine_.allocate(16);
        machine_.write<uint32_t>(entry, data - image_.base);
        machine_.write<uint32_t>(entry + 4, placed_size);
        return entry;
    }
    const uint8_t* image = machine_.host_pointer(image_.base, image_.size);
    const auto found = pe::find_resource(std::span<const uint8_t>(image, image_.size), image_.resources,
                                         wanted_type, wanted_name);
    if (!found) {
        machine_.write<uint32_t>(kLastError, kErrorResourceNotFound);
        return 0;
    }
    // The answer is the guest address of the image's own entry for the resource. LoadResource then
    // reads the same two words from it.
    return image_.base + found->entry_rva;
}

void WindowsApi::add_kernel32() {
    // The number given to each stub is the bytes of arguments it takes, four per argument.
    // InitializeCriticalSectionAndSpinCount takes 8, CreateSemaphoreA 16.
    constexpr auto std_ = Convention::Stdcall;
    const char* k = "KERNEL32";
    auto nothing = [](StubCall&) {};
    // With a single thread no lock is ever contended, so the critical section calls do nothing.
    // The Try and spin-count forms report success.
    add(k, "InitializeCriticalSection", std_, 4, nothing);
    add(k, "DeleteCriticalSection", std_, 4, nothing);
    add(k, "EnterCriticalSection", std_, 4, nothing);
    add(k, "LeaveCriticalSection", std_, 4, nothing);
    add(k, "InitializeCriticalSectionAndSpinCount", std_, 8, [](StubCall& c) { c.result(1); });
    add(k, "TryEnterCriticalSection", std_, 4, [](StubCall& c) { c.result(1); });
    add(k, "Sleep", std_, 4, nothing);
    add(k, "GetCurrentThreadId", std_, 0, [](StubCall& c) { c.result(1); });
    add(k, "GetCurrentProcessId", std_, 0, [](StubCall& c) { c.result(1); });
    add(k, "GetTickCount", std_, 0, [](StubCall& c) {
        // The count starts from steady_clock's own epoch. Truncating to 32 bits makes it wrap
        // every 2^32 ms, as the native tick count does.
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        c.result(uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    });
    // The last error is a word in guest memory at kLastError, and every stub in this file that
    // fails writes it there.
    add(k, "GetLastError", std_, 0, [this](StubCall& c) { c.result(machine_.read<uint32_t>(kLastError)); });
    add(k, "SetLastError", std_, 4, [this](StubCall& c) { machine_.write<uint32_t>(kLastError, c.argument(0)); });

    // Waitable objects of a process with one thread: nothing ever waits.
    auto new_handle = [this](StubCall& c) {
        // Handles come from one counter shared with GlobalAlloc and step by 4, so no two objects
        // get the same value. CloseHandle never returns a value to the counter.
        c.result(next_handle_);
        next_handle_ += 4;
    };
    add(k, "CreateSemaphoreA", std_, 16, new_handle);
    add(k, "CreateSemaphoreW", std_, 16, new_handle);
    add(k, "CreateEventA", std_, 16, new_handle);
    add(k, "CreateEventW", std_, 16, new_handle);
    add(k, "CreateMutexA", std_, 12, new_handle);
    add(k, "CreateMutexW", std_, 12, new_handle);
    add(k, "ReleaseSemaphore", std_, 12, [](StubCall& c) { c.result(1); });
    add(k, "ReleaseMutex", std_, 4, [](StubCall& c) { c.result(1); });
    add(k, "SetEvent", std_, 4, [](StubCall& c) { c.result(1); });
    add(k, "ResetEvent", std_, 4, [](StubCall& c) { c.result(1); });
    add(k, "WaitForSingleObject", std_, 8, [](StubCall& c) { c.result(0); });  // signalled
    add(k, "CloseHandle", std_, 4, [](StubCall& c) { c.result(1); });
    // These are the fixed pseudo-handles for the current thread and process.
    add(k, "GetCurrentThread", std_, 0, [](StubCall& c) { c.result(0xFFFFFFFE); });
    add(k, "GetCurrentProcess", std_, 0, [](StubCall& c) { c.result(0xFFFFFFFF); });
    add(k, "IsDebuggerPresent", std_, 0, [](StubCall& c) { c.result(0); });
    add(k, "RaiseException", std_, 16, [](StubCall& c) {
        end_call("the module raised Windows exception " + guest_address(c.argument(0)));
    });
    add(k, "TerminateProcess", std_, 8, [](StubCall&) { end_call("the module tried to end the process"); });
    add(k, "ExitProcess", std_, 4, [](StubCall&) { end_call("the module tried to end the process"); });

    // Text conversions, for the byte-wide code page of Western Windows:
    // each byte is the character of the same number.
    add(k, "IsDBCSLeadByteEx", std_, 8, [](StubCall& c) { c.result(0); });
    // Arguments 2 to 5 are the source, its byte length, the output and its room in wide
    // characters. Each byte becomes one unit, so the byte count is also the unit count.
    add(k, "MultiByteToWideChar", std_, 24, [this](StubCall& c) {
        const uint32_t text = c.argument(2), out = c.argument(4), room = c.argument(5);
        int32_t length = int32_t(c.argument(3));
        std::string bytes;
        // A negative length means "up to the terminator", and the terminator is counted and
        // converted too. Example: "abc" with -1 answers 4.
        if (length < 0) {
            bytes = machine_.read_string(text, kMaxString);
            bytes.push_back('\0');
        } else {
            // The limit is checked before guest_pointer covers the range, so no huge length
            // reaches it.
            if (uint32_t(length) > kMaxString) over_limit("a text of " + std::to_string(length) + " bytes", kMaxString, "bytes");
            const uint8_t* at = machine_.guest_pointer(text, uint32_t(length), false);
            if (length) bytes.assign(reinterpret_cast<const char*>(at), std::size_t(length));
        }
        machine_.charge_bytes(bytes.size());
        // A room of 0 is a size query: it answers the units needed and writes nothing.
        if (room == 0) return c.result(uint32_t(bytes.size()));
        if (room < bytes.size()) {
            machine_.write<uint32_t>(kLastError, 122);  // insufficient buffer
            return c.result(0);
        }
        machine_.charge_bytes(bytes.size() * 2);
        uint8_t* wide = machine_.guest_pointer(out, uint32_t(bytes.size() * 2), true);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Each byte is zero-extended into a little-endian 16-bit unit.
            wide[2 * i] = uint8_t(bytes[i]);
            wide[2 * i + 1] = 0;
        }
        c.result(uint32_t(bytes.size()));
    });
    add(k, "WideCharToMultiByte", std_, 32, [this](StubCall& c) {
        const uint32_t text = c.argument(2), out = c.argument(4), room = c.argument(5);
        int32_t length = int32_t(c.argument(3));
        std::string bytes;
        // With a negative length the loop stops after copying the terminator, so the count
        // includes it. Otherwise it reads exactly `length` units. The kMaxString check bounds both
        // cases.
        for (int32_t i = 0; length < 0 || i < length; ++i) {
            if (bytes.size() >= kMaxString) over_limit("a wide string", kMaxString, "characters");
            const uint16_t unit = machine_.read<uint16_t>(text + uint32_t(i) * 2);
            // Units beyond one byte have no character in the code page and become '?'. Example:
            // 0x20AC gives '?'.
            bytes.push_back(unit < 0x100 ? char(unit) : '?');
            if (length < 0 && unit == 0) break;
        }
        machine_.charge_bytes(bytes.size() * 2);
        if (room == 0) return c.result(uint32_t(bytes.size()));
        if (room < bytes.size()) {
            machine_.write<uint32_t>(kLastError, 122);
            return c.result(0);
        }
        // The copy is skipped when nothing was read, so a zero-length output range is never asked
        // for.
        if (!bytes.empty()) std::memcpy(machine_.guest_pointer(out, uint32_t(bytes.size()), true), bytes.data(), bytes.size());
        c.result(uint32_t(bytes.size()));
    });

    // Dynamic TLS slots of the one thread.
    add(k, "TlsAlloc", std_, 0, [this](StubCall& c) {
        // Bit n of the 64-bit bitmap marks slot n in use, and the lowest clear bit is taken.
        // Example: a bitmap of 0b0111 gives slot 3.
        uint64_t in_use = machine_.read<uint64_t>(kTlsSlotsInUse);
        for (uint32_t slot = 0; slot < kTlsSlotCount; ++slot)
            if (!(in_use >> slot & 1)) {
                machine_.write<uint64_t>(kTlsSlotsInUse, in_use | uint64_t(1) << slot);
                // A newly allocated slot is zeroed, so a reused slot never shows an earlier value.
                machine_.write<uint32_t>(kTlsSlots + 4 * slot, 0);
                c.result(slot);
                return;
            }
        // The all-ones value means all 64 slots are taken.
        c.result(0xFFFFFFFF);
    });
    add(k, "TlsFree", std_, 4, [this](StubCall& c) {
        const uint32_t slot = c.argument(0);
        if (slot >= kTlsSlotCount) return c.result(0);
        // Only the bit is cleared, and the stored value stays until TlsAlloc hands the slot out
        // again.
        machine_.write<uint64_t>(kTlsSlotsInUse, machine_.read<uint64_t>(kTlsSlotsInUse) & ~(uint64_t(1) << slot));
        c.result(1);
    });
    add(k, "TlsGetValue", std_, 4, [this](StubCall& c) {
        const uint32_t slot = c.argument(0);
        if (slot >= kTlsSlotCount) {
            machine_.write<uint32_t>(kLastError, kErrorInvalidParameter);
            return c.result(0);
        }
        // The last error is set to 0 on success, so a caller can tell a stored 0 from a failure.
        machine_.write<uint32_t>(kLastError, 0);
        c.result(machine_.read<uint32_t>(kTlsSlots + 4 * slot));
    });
    add(k, "TlsSetValue", std_, 8, [this](StubCall& c) {
        const uint32_t slot = c.argument(0);
        if (slot >= kTlsSlotCount) return c.result(0);
        machine_.write<uint32_t>(kTlsSlots + 4 * slot, c.argument(1));
        c.result(1);
    });

    // Modules: the module itself is the only one there is.
    add(k, "GetModuleHandleA", std_, 4, [this](StubCall& c) {
        const uint32_t name = c.argument(0);
        // A null name means the executable itself, which gets kExecutableHandle rather than the
        // module's base.
        if (name == 0) return c.result(kExecutableHandle);
        // The match ignores case and accepts either the full file name or the name without its
        // extension. Example: "Foo.DLL" and "foo" both match foo.dll.
        const std::string wanted = lower(machine_.read_string(name, 260));
        const std::string file = lower(image_.path.filename().string());
        const std::string stem = lower(image_.path.stem().string());
        if (wanted == file || wanted == stem) return c.result(image_.base);
        machine_.write<uint32_t>(kLastError, kErrorModuleNotFound);
        c.result(0);
    });
    add(k, "LoadLibraryA", std_, 4, [this](StubCall& c) {
        // No other module can be loaded, so every load fails with module not found.
        machine_.write<uint32_t>(kLastError, kErrorModuleNotFound);
        c.result(0);
    });
    add(k, "LoadLibraryW", std_, 4, [this](StubCall& c) {
        machine_.write<uint32_t>(kLastError, kErrorModuleNotFound);
        c.result(0);
    });
    add(k, "GetModuleHandleW", std_, 4, [this](StubCall& c) {
        const uint32_t name = c.argument(0);
        if (name == 0) return c.result(kExecutableHandle);
        std::string wanted;
        for (uint32_t i = 0; i < 260; ++i) {
            const uint16_t unit = machine_.read<uint16_t>(name + i * 2);
            if (!unit) break;
            // Units outside ASCII become '?' before lowering, so only ASCII names can match
            // exactly.
            wanted.push_back(char(std::tolower(unit < 0x80 ? unit : '?')));
        }
        if (wanted == lower(image_.path.filename().string()) || wanted == lower(image_.path.stem().string()))
            return c.result(image_.base);
        machine_.write<uint32_t>(kLastError, kErrorModuleNotFound);
        c.result(0);
    });
    add(k, "FreeLibrary", std_, 4, [](StubCall& c) { c.result(1); });
    add(k, "GetProcAddress", std_, 8, [this](StubCall& c) {
        const uint32_t module = c.argument(0), name = c.argument(1);
        // Only names in this module's own export table are found. Ordinals (values up to 0xFFFF)
        // and other modules fail with procedure not found.
        if (module == image_.base && name > 0xFFFF) {
            const std::string wanted = machine_.read_string(name, 512);
            for (const pe::Export& entry : image_.exports)
                if (entry.name == wanted) return c.result(image_.base + entry.rva);
        }
        machine_.write<uint32_t>(kLastError, kErrorProcedureNotFound);
        c.result(0);
    });
    add(k, "GetModuleFileNameA", std_, 12, [this](StubCall& c) {
        // The room is capped at 32768 bytes, which bounds the host buffer below.
        const uint32_t module = c.argument(0), path = c.argument(1), size = std::min<uint32_t>(c.argument(2), 32768);
        if (size == 0 || path == 0) return c.result(0);
        std::string name;
        uint32_t length = 0;
        if (module == 0 || module == kExecutableHandle) {
            // The executable's name as the platform gives it to native modules.
            std::vector<char> native(size + 1, 0);
            // For the executable, the platform's own answer is used. On truncation its length
            // equals size.
            length = GetModuleFileNameA(nullptr, native.data(), size);
            name.assign(native.data(), std::min<uint32_t>(length, size));
        } else if (module == image_.base) {
            name = image_.path.string();
            length = uint32_t(std::min<std::size_t>(name.size(), size));
        } else {
            machine_.write<uint32_t>(kLastError, kErrorModuleNotFound);
            return c.result(0);
        }
        // At most size bytes are written, and a terminator is added only when the name fits below
        // size. Example: room 10 and a 5-character name write "name" plus 0 and answer 5; a
        // 14-character path fills all 10 bytes with no terminator and answers 10.
        const uint32_t written = uint32_t(std::min<std::size_t>(name.size(), size));
        uint8_t* out = machine_.guest_pointer(path, std::min<uint32_t>(written + 1, size), true);
        std::memcpy(out, name.data(), written);
        if (length < size) out[length] = 0;
        c.result(length);
    });

    // Memory queries and protection changes, inside the module's own image
    // (the C runtime's start-up code patches its image through these).
    add(k, "VirtualQuery", std_, 12, [this](StubCall& c) {
        const uint32_t address = c.argument(0), info = c.argument(1), length = c.argument(2);
        // The record is seven 32-bit words (28 bytes), so smaller room answers 0.
        if (length < 28) return c.result(0);
        uint32_t begin = 0, size = 0, protection = 0;
        // The unsigned subtraction wraps for addresses below the base, so one comparison tests
        // both bounds.
        const bool in_image = address - image_.base < image_.size;
        uint32_t record[7] = {};
        // The words follow the 32-bit MEMORY_BASIC_INFORMATION order: base, allocation base,
        // allocation protection, size, state, protection, type. Image pages report the image base
        // as allocation base, and read-write-execute as allocation protection.
        if (machine_.region_of(address, &begin, &size, &protection)) {
            record[0] = begin;
            record[1] = in_image ? image_.base : begin;
            record[2] = page_flags_of_protection(in_image ? kRead | kWrite | kExecute : protection);
            record[3] = size;
            record[4] = 0x1000;  // committed
            record[5] = page_flags_of_protection(protection);
            record[6] = in_image ? 0x1000000 : 0x20000;  // image or private
        } else {
            // An unmapped address is reported as one free, inaccessible page at the address
            // rounded down to 4096.
            record[0] = address & ~0xFFFu;
            record[3] = 0x1000;
            record[4] = 0x10000;  // free
            record[5] = 0x01;
        }
        std::memcpy(machine_.guest_pointer(info, sizeof record, true), record, sizeof record);
        c.result(28);
    });
    add(k, "VirtualProtect", std_, 16, [this](StubCall& c) {
        const uint32_t address = c.argument(0), size = c.argument(1), flags = c.argument(2), old = c.argument(3);
        const uint32_t protection = protection_of_page_flags(flags);
        // The range must lie wholly in the image. Comparing size with the room left after the
        // offset avoids overflowing address plus size.
        if (protection == 0xFFFFFFFF || size == 0 || address - image_.base >= image_.size ||
            size > image_.size - (address - image_.base)) {
            machine_.write<uint32_t>(kLastError, kErrorInvalidParameter);
            return c.result(0);
        }
        // No page is writable and executable: code stays read-only (its
        // pages may lose execute, never gain write), and a page that is not
        // code never becomes code (a request for both gets write only, which
        // is what the C runtime's start-up code wants when it patches data).
        const uint32_t first = address & ~0xFFFu, last = uint32_t((uint64_t(address) + size - 1) & ~0xFFFull);
        bool code = false;
        // The range counts as code if any one of its pages is executable.
        for (uint64_t page = first; page <= last; page += 0x1000) code = code || machine_.executable(uint32_t(page));
        uint32_t granted = protection;
        if (code && (protection & kWrite))
            end_call("code pages stay read-only: the module asked to make " + guest_address(first) + " writable");
        if (!code) granted &= ~uint32_t(kExecute);
        uint32_t begin = 0, region_size = 0, previous = 0;
        // The old protection reported is that of the region holding the first address only.
        machine_.region_of(address, &begin, &region_size, &previous);
        if (old) {
            const uint32_t flags_before = page_flags_of_protection(previous);
            std::memcpy(machine_.guest_pointer(old, 4, true), &flags_before, 4);
        }
        machine_.protect(address, size, granted);
        c.result(1);
    });

    // The module's resources.
    add(k, "FindResourceA", std_, 12,
        [this](StubCall& c) { c.result(find_resource(c.argument(0), c.argument(1), c.argument(2))); });
    add(k, "LoadResource", std_, 8, [this](StubCall& c) {
        // The handle passed in is the entry FindResourceA answered. Data address and size are read
        // back from its first two words.
        if (!standin::enter(standin::Step::LoadResource, "LoadResource")) return c.result(0);
        const uint32_t entry = c.argument(1);
        if (entry == 0) return c.result(0);
        const uint32_t data = image_.base + machine_.read<uint32_t>(entry);
        const uint32_t size = machine_.read<uint32_t>(entry + 4);
        // At least one byte is checked, so a zero-size resource still needs a mapped address.
        if (!machine_.mapped(data, std::max<uint32_t>(size, 1))) return c.result(0);
        // The count limit applies only to new data addresses, so loading the same resource again
        // never counts twice.
        if (!loaded_resources_.count(data) && loaded_resources_.size() >= kMaxLoadedResources)
            over_limit("the module's count of loaded resources", kMaxLoadedResources, "resources");
        standin::resource_loaded(reinterpret_cast<const void*>(uintptr_t(data)));
        loaded_resources_[data] = size;
        c.result(data);
    });
    add(k, "LockResource", std_, 4, [](StubCall& c) {
        if (!standin::enter(standin::Step::LockResource, "LockResource")) return c.result(0);
        // LoadResource already answers the data's address, so locking returns its argument
        // unchanged.
        c.result(c.argument(0));
    });
    add(k, "SizeofResource", std_, 8, [this](StubCall& c) {
        standin::log("SizeofResource");
        const uint32_t entry = c.argument(1);
        c.result(entry ? machine_.read<uint32_t>(entry + 4) : 0);
    });
    add(k, "FreeResource", std_, 4, [](StubCall& c) {
        standin::log("FreeResource");
        if (c.argument(0)) standin::resource_freed(reinterpret_cast<const void*>(uintptr_t(c.argument(0))));
        // FreeResource always answers 0, whether or not a handle was given.
        c.result(0);
    });

    // Movable global memory, from the platform; the guest's memory for a
    // block is made at its first lock.
    add(k, "GlobalAlloc", std_, 8, [this](StubCall& c) {
        // Each size is at most kMaxGlobalBlock, so the sum below cannot overflow 32 bits.
        const uint32_t flags = c.argument(0), size = c.argument(1);
        if (size > kMaxGlobalBlock) over_limit("a global block of " + std::to_string(size) + " bytes", kMaxGlobalBlock, "bytes");
        if (global_blocks_.size() >= kMaxGlobalBlocks) over_limit("the module's count of global blocks", kMaxGlobalBlocks, "blocks");
        if (global_bytes_ + size > kMaxGlobalMemory)
            over_limit("the module's global memory", kMaxGlobalMemory, "bytes");
        // The size is charged before the native allocation, even if that allocation then fails.
        machine_.charge_bytes(size);
        // The native block carries the module's flags and handles locking and freeing. The guest
        // sees only its own handle from the shared counter.
        HGLOBAL native = GlobalAlloc(flags, size);
        if (!native) return c.result(0);
        global_bytes_ += size;
        const uint32_t handle = next_handle_;
        next_handle_ += 4;
        auto block = std::make_unique<GlobalBlock>();
        block->native = native;
        block->size = size;
        global_blocks_[handle] = std::move(block);
        c.result(handle);
    });
    add(k, "GlobalLock", std_, 4, [this](StubCall& c) {
        auto found = global_blocks_.find(c.argument(0));
        // An unknown handle reaches the native call as null, which fails, so the lock answers 0
        // before the block is touched.
        if (!GlobalLock(found == global_blocks_.end() ? nullptr : found->second->native)) return c.result(0);
        GlobalBlock& block = *found->second;
        // Guest memory is made once, at the first lock, and every later lock answers the same
        // address until GlobalFree.
        if (!block.memory) {
            block.memory = machine_.allocate(block.size, false);
            // Not zeroed, as Windows does not zero it either.
            machine_.charge_bytes(block.size);
            if (block.memory) std::memset(machine_.host_pointer(block.memory, block.size), 0xCD, block.size);
        }
        c.result(block.memory);
    });
    add(k, "GlobalUnlock", std_, 4, [this](StubCall& c) {
        auto found = global_blocks_.find(c.argument(0));
        // The answer is the native GlobalUnlock's answer for the block, or for null when the
        // handle is unknown.
        c.result(uint32_t(GlobalUnlock(found == global_blocks_.end() ? nullptr : found->second->native)));
    });
    add(k, "GlobalFree", std_, 4, [this](StubCall& c) {
        auto found = global_blocks_.find(c.argument(0));
        if (found == global_blocks_.end()) {
            // For an unknown handle the native call still runs on null, and the handle is answered
            // back as the failure value.
            GlobalFree(nullptr);
            return c.result(c.argument(0));
        }
        // If the native free fails, the handle is answered and the block is kept.
        if (GlobalFree(found->second->native)) return c.result(c.argument(0));
        // Releasing the guest memory and subtracting the size frees room under both the memory
        // limit and the block-count limit.
        machine_.release(found->second->memory);
        global_bytes_ -= found->second->size;
        global_blocks_.erase(found);
        c.result(0);
    });
}

}  // namespace host::i686
