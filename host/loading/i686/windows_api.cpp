#include "host/loading/i686/windows_api.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "sound/standin/standin_control.h"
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

namespace {

// Thread block fields.
constexpr uint32_t kLastError = kThreadBlock + 0x34;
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

uint32_t page_flags_of_protection(uint32_t protection) {
    const bool r = protection & kRead, w = protection & kWrite, x = protection & kExecute;
    if (x) return w ? 0x40 : (r ? 0x20 : 0x10);
    if (w) return 0x04;
    return r ? 0x02 : 0x01;
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "KERNEL32.dll" -> "kernel32".
std::string dll_key(const std::string& dll) {
    std::string key = lower(dll);
    if (key.size() > 4 && key.ends_with(".dll")) key.resize(key.size() - 4);
    return key;
}

[[noreturn]] void end_call(const std::string& why) { throw std::runtime_error(why); }

// Most of one string call may read: a module's strings are short.
constexpr std::size_t kMaxString = 1u << 20;
// Most one output call may add to the module's output log, and the log's size.
constexpr std::size_t kMaxPrint = 4096;
constexpr std::size_t kMaxOutput = 64 * 1024;
// Largest memory file or read the host copies for a module.
constexpr uint32_t kMaxMemoryFile = 64u << 20;

// The module's _initterm, run on the emulated CPU so that the functions it
// calls (static constructors) run there too:
//   push esi; push edi; mov esi, [esp+12]; mov edi, [esp+16]
//   next: cmp esi, edi; jae done; mov eax, [esi]; test eax, eax; jz skip
//         call eax
//   skip: add esi, 4; jmp next
//   done: pop edi; pop esi; ret
constexpr uint8_t kInitterm[] = {0x56, 0x57, 0x8B, 0x74, 0x24, 0x0C, 0x8B, 0x7C, 0x24, 0x10, 0x39, 0xFE,
                                 0x73, 0x0D, 0x8B, 0x06, 0x85, 0xC0, 0x74, 0x02, 0xFF, 0xD0, 0x83, 0xC6,
                                 0x04, 0xEB, 0xEF, 0x5F, 0x5E, 0xC3};

}  // namespace

WindowsApi::WindowsApi(Machine& machine, ModuleImage image) : machine_(machine), image_(std::move(image)) {
    iob_ = machine_.add_data(3 * 32);
    // C runtime data: one byte per character, errno, the "C" locale.
    mb_cur_max_ = machine_.add_data(4);
    machine_.write<uint32_t>(mb_cur_max_, 1);
    errno_ = machine_.add_data(4);
    auto text = [this](const std::string& value) {
        const uint32_t address = machine_.add_data(uint32_t(value.size() + 1));
        machine_.write_bytes(address, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(value.c_str()),
                                                               value.size() + 1));
        return address;
    };
    error_text_ = text("error");
    locale_name_ = text("C");
    // struct lconv: decimal_point ".", the other strings empty.
    const uint32_t point = text("."), empty = text("");
    locale_conventions_ = machine_.add_data(10 * 4 + 8);
    for (uint32_t i = 0; i < 10; ++i) machine_.write<uint32_t>(locale_conventions_ + i * 4, i == 0 ? point : empty);
    initterm_ = machine_.add_routine(kInitterm);
    add_kernel32();
    add_msvcrt();
    add_user32();
    add_winmm();
    add_dsound();
}

WindowsApi::~WindowsApi() = default;

void WindowsApi::add(const char* dll, const char* name, Convention convention, uint32_t bytes,
                     Machine::StubHandler handler) {
    const std::string label = std::string(dll) + "!" + name;
    functions_[dll_key(dll) + "!" + name] = machine_.add_stub(label, convention, bytes, std::move(handler));
}

uint32_t WindowsApi::address_of(const std::string& dll, const std::string& name, bool* implemented) {
    const std::string key = dll_key(dll) + "!" + name;
    auto found = functions_.find(key);
    *implemented = found != functions_.end();
    if (found != functions_.end()) return found->second;
    // One stub per missing function, made on first use: calling it ends the call.
    const std::string label = dll + "!" + name;
    const uint32_t address =
        machine_.add_stub(label, Convention::Cdecl, 0, [](StubCall&) { end_call("not implemented by the host"); });
    functions_[key] = address;
    return address;
}

std::vector<std::string> WindowsApi::bind(const std::vector<pe::Import>& imports) {
    std::vector<std::string> missing;
    for (const pe::Import& import : imports) {
        const std::string key = dll_key(import.dll);
        const std::string name = import.name.empty() ? "#" + std::to_string(import.ordinal) : import.name;
        uint32_t address = 0;
        bool implemented = true;
        if (key == "msvcrt" && name == "_iob")
            address = iob_;
        else if (key == "msvcrt" && name == "__mb_cur_max")
            address = mb_cur_max_;
        else if (key == "msvcrt" && name == "_initterm")
            address = initterm_;
        else
            address = address_of(import.dll, name, &implemented);
        if (!implemented) missing.push_back(import.dll + "!" + name);
        machine_.write<uint32_t>(image_.base + import.slot_rva, address);
    }
    return missing;
}

void WindowsApi::print(const std::string& text) {
    if (output_.size() >= kMaxOutput) return;
    output_ += text.substr(0, std::min(kMaxPrint, kMaxOutput - output_.size()));
}

// printf formatting of a module's text: %d %i %u %x %X %o %c %s %p %e %f %g
// with flags, width, precision and the h/l/ll length letters; arguments read
// from the module's stack at `arguments`.
std::string WindowsApi::format(uint32_t format_address, uint32_t arguments) const {
    const std::string pattern = machine_.read_string(format_address, kMaxPrint);
    std::string out;
    for (std::size_t i = 0; i < pattern.size() && out.size() < kMaxPrint; ++i) {
        if (pattern[i] != '%') {
            out.push_back(pattern[i]);
            continue;
        }
        std::string spec = "%";
        std::size_t j = i + 1;
        while (j < pattern.size() && std::strchr("-+ #0123456789.*", pattern[j])) {
            if (pattern[j] == '*') {
                spec += std::to_string(int32_t(machine_.read<uint32_t>(arguments)));
                arguments += 4;
            } else {
                spec.push_back(pattern[j]);
            }
            ++j;
        }
        bool wide = false;
        while (j < pattern.size() && std::strchr("hlLqjzt", pattern[j])) {
            if (pattern[j] == 'l' && j + 1 < pattern.size() && pattern[j + 1] == 'l') wide = true;
            if (pattern[j] == 'q' || pattern[j] == 'j') wide = true;
            ++j;
        }
        if (j >= pattern.size()) break;
        const char conversion = pattern[j];
        i = j;
        char piece[512];
        switch (conversion) {
            case '%': out.push_back('%'); continue;
            case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c': {
                uint64_t value = machine_.read<uint32_t>(arguments);
                if (wide) value |= uint64_t(machine_.read<uint32_t>(arguments + 4)) << 32;
                arguments += wide ? 8 : 4;
                spec += "ll";
                spec.push_back(conversion == 'c' ? 'u' : conversion);
                if (conversion == 'c') {
                    out.push_back(char(value));
                    continue;
                }
                if (conversion == 'd' || conversion == 'i') {
                    const int64_t signed_value = wide ? int64_t(value) : int64_t(int32_t(uint32_t(value)));
                    std::snprintf(piece, sizeof piece, spec.c_str(), static_cast<long long>(signed_value));
                } else {
                    std::snprintf(piece, sizeof piece, spec.c_str(), static_cast<unsigned long long>(value));
                }
                break;
            }
            case 'p':
                std::snprintf(piece, sizeof piece, "%08X", machine_.read<uint32_t>(arguments));
                arguments += 4;
                break;
            case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': {
                const double value = machine_.read<double>(arguments);
                arguments += 8;
                spec.push_back(conversion);
                std::snprintf(piece, sizeof piece, spec.c_str(), value);
                break;
            }
            case 's': {
                const uint32_t text = machine_.read<uint32_t>(arguments);
                arguments += 4;
                spec.push_back('s');
                const std::string value = text ? machine_.read_string(text, kMaxPrint) : "(null)";
                std::snprintf(piece, sizeof piece, spec.c_str(), value.c_str());
                break;
            }
            default: out += spec; out.push_back(conversion); continue;
        }
        out += piece;
    }
    return out.substr(0, kMaxPrint);
}

// ---------------------------------------------------------------- KERNEL32

uint32_t WindowsApi::find_resource(uint32_t module, uint32_t name, uint32_t type) {
    if (!standin::enter(standin::Step::FindResource, "FindResourceA")) return 0;
    if (module != image_.base) {
        machine_.write<uint32_t>(kLastError, kErrorResourceNotFound);
        return 0;
    }
    auto resource_name = [&](uint32_t value) {
        pe::ResourceName result;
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
    if (!wanted_type.text.empty() && wanted_name.text.empty() &&
        standin::find_placed_resource(wanted_type.text.c_str(), wanted_name.id, &placed, &placed_size)) {
        const uint32_t data = machine_.allocate(placed_size);
        if (!data) return 0;
        machine_.write_bytes(data, std::span<const uint8_t>(placed, placed_size));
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
    return image_.base + found->entry_rva;
}

void WindowsApi::add_kernel32() {
    constexpr auto std_ = Convention::Stdcall;
    const char* k = "KERNEL32";
    auto nothing = [](StubCall&) {};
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
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        c.result(uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    });
    add(k, "GetLastError", std_, 0, [this](StubCall& c) { c.result(machine_.read<uint32_t>(kLastError)); });
    add(k, "SetLastError", std_, 4, [this](StubCall& c) { machine_.write<uint32_t>(kLastError, c.argument(0)); });

    // Waitable objects of a process with one thread: nothing ever waits.
    auto new_handle = [this](StubCall& c) {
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
    add(k, "MultiByteToWideChar", std_, 24, [this](StubCall& c) {
        const uint32_t text = c.argument(2), out = c.argument(4), room = c.argument(5);
        int32_t length = int32_t(c.argument(3));
        std::string bytes;
        if (length < 0) {
            bytes = machine_.read_string(text, kMaxString);
            bytes.push_back('\0');
        } else {
            const uint8_t* at = machine_.host_pointer(text, uint32_t(length));
            if (length && !at) end_call("the text at " + guest_address(text) + " is not mapped");
            if (length) bytes.assign(reinterpret_cast<const char*>(at), std::size_t(length));
        }
        if (room == 0) return c.result(uint32_t(bytes.size()));
        if (room < bytes.size()) {
            machine_.write<uint32_t>(kLastError, 122);  // insufficient buffer
            return c.result(0);
        }
        for (std::size_t i = 0; i < bytes.size(); ++i)
            machine_.write<uint16_t>(out + uint32_t(i * 2), uint8_t(bytes[i]));
        c.result(uint32_t(bytes.size()));
    });
    add(k, "WideCharToMultiByte", std_, 32, [this](StubCall& c) {
        const uint32_t text = c.argument(2), out = c.argument(4), room = c.argument(5);
        int32_t length = int32_t(c.argument(3));
        std::string bytes;
        for (int32_t i = 0; length < 0 || i < length; ++i) {
            if (bytes.size() >= kMaxString) end_call("a wide string has no end within the host's bound");
            const uint16_t unit = machine_.read<uint16_t>(text + uint32_t(i) * 2);
            bytes.push_back(unit < 0x100 ? char(unit) : '?');
            if (length < 0 && unit == 0) break;
        }
        if (room == 0) return c.result(uint32_t(bytes.size()));
        if (room < bytes.size()) {
            machine_.write<uint32_t>(kLastError, 122);
            return c.result(0);
        }
        machine_.write_bytes(out, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        c.result(uint32_t(bytes.size()));
    });

    // Dynamic TLS slots of the one thread.
    add(k, "TlsAlloc", std_, 0, [this](StubCall& c) {
        uint64_t in_use = machine_.read<uint64_t>(kTlsSlotsInUse);
        for (uint32_t slot = 0; slot < kTlsSlotCount; ++slot)
            if (!(in_use >> slot & 1)) {
                machine_.write<uint64_t>(kTlsSlotsInUse, in_use | uint64_t(1) << slot);
                machine_.write<uint32_t>(kTlsSlots + 4 * slot, 0);
                c.result(slot);
                return;
            }
        c.result(0xFFFFFFFF);
    });
    add(k, "TlsFree", std_, 4, [this](StubCall& c) {
        const uint32_t slot = c.argument(0);
        if (slot >= kTlsSlotCount) return c.result(0);
        machine_.write<uint64_t>(kTlsSlotsInUse, machine_.read<uint64_t>(kTlsSlotsInUse) & ~(uint64_t(1) << slot));
        c.result(1);
    });
    add(k, "TlsGetValue", std_, 4, [this](StubCall& c) {
        const uint32_t slot = c.argument(0);
        if (slot >= kTlsSlotCount) {
            machine_.write<uint32_t>(kLastError, kErrorInvalidParameter);
            return c.result(0);
        }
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
        if (name == 0) return c.result(kExecutableHandle);
        const std::string wanted = lower(machine_.read_string(name, 260));
        const std::string file = lower(image_.path.filename().string());
        const std::string stem = lower(image_.path.stem().string());
        if (wanted == file || wanted == stem) return c.result(image_.base);
        machine_.write<uint32_t>(kLastError, kErrorModuleNotFound);
        c.result(0);
    });
    add(k, "LoadLibraryA", std_, 4, [this](StubCall& c) {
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
        if (module == image_.base && name > 0xFFFF) {
            const std::string wanted = machine_.read_string(name, 512);
            for (const pe::Export& entry : image_.exports)
                if (entry.name == wanted) return c.result(image_.base + entry.rva);
        }
        machine_.write<uint32_t>(kLastError, kErrorProcedureNotFound);
        c.result(0);
    });
    add(k, "GetModuleFileNameA", std_, 12, [this](StubCall& c) {
        const uint32_t module = c.argument(0), path = c.argument(1), size = std::min<uint32_t>(c.argument(2), 32768);
        if (size == 0 || path == 0) return c.result(0);
        std::string name;
        uint32_t length = 0;
        if (module == 0 || module == kExecutableHandle) {
            // The executable's name as the platform gives it to native modules.
            std::vector<char> native(size + 1, 0);
            length = GetModuleFileNameA(nullptr, native.data(), size);
            name.assign(native.data(), std::min<uint32_t>(length, size));
        } else if (module == image_.base) {
            name = image_.path.string();
            length = uint32_t(std::min<std::size_t>(name.size(), size));
        } else {
            machine_.write<uint32_t>(kLastError, kErrorModuleNotFound);
            return c.result(0);
        }
        machine_.write_bytes(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()),
                                                            std::min<std::size_t>(name.size(), size)));
        if (length < size) machine_.write<uint8_t>(path + length, 0);
        c.result(length);
    });

    // Memory queries and protection changes, inside the module's own image
    // (the C runtime's start-up code patches its image through these).
    add(k, "VirtualQuery", std_, 12, [this](StubCall& c) {
        const uint32_t address = c.argument(0), info = c.argument(1), length = c.argument(2);
        if (length < 28) return c.result(0);
        uint32_t begin = 0, size = 0, protection = 0;
        const bool in_image = address - image_.base < image_.size;
        uint32_t record[7] = {};
        if (machine_.region_of(address, &begin, &size, &protection)) {
            record[0] = begin;
            record[1] = in_image ? image_.base : begin;
            record[2] = page_flags_of_protection(in_image ? kRead | kWrite | kExecute : protection);
            record[3] = size;
            record[4] = 0x1000;  // committed
            record[5] = page_flags_of_protection(protection);
            record[6] = in_image ? 0x1000000 : 0x20000;  // image or private
        } else {
            record[0] = address & ~0xFFFu;
            record[3] = 0x1000;
            record[4] = 0x10000;  // free
            record[5] = 0x01;
        }
        machine_.write_bytes(info, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(record), sizeof record));
        c.result(28);
    });
    add(k, "VirtualProtect", std_, 16, [this](StubCall& c) {
        const uint32_t address = c.argument(0), size = c.argument(1), flags = c.argument(2), old = c.argument(3);
        const uint32_t protection = protection_of_page_flags(flags);
        if (protection == 0xFFFFFFFF || size == 0 || address - image_.base >= image_.size ||
            size > image_.size - (address - image_.base)) {
            machine_.write<uint32_t>(kLastError, kErrorInvalidParameter);
            return c.result(0);
        }
        uint32_t begin = 0, region_size = 0, previous = 0;
        machine_.region_of(address, &begin, &region_size, &previous);
        if (old) machine_.write<uint32_t>(old, page_flags_of_protection(previous));
        machine_.protect(address, size, protection);
        c.result(1);
    });

    // The module's resources.
    add(k, "FindResourceA", std_, 12,
        [this](StubCall& c) { c.result(find_resource(c.argument(0), c.argument(1), c.argument(2))); });
    add(k, "LoadResource", std_, 8, [this](StubCall& c) {
        if (!standin::enter(standin::Step::LoadResource, "LoadResource")) return c.result(0);
        const uint32_t entry = c.argument(1);
        if (entry == 0) return c.result(0);
        const uint32_t data = image_.base + machine_.read<uint32_t>(entry);
        const uint32_t size = machine_.read<uint32_t>(entry + 4);
        if (!machine_.mapped(data, std::max<uint32_t>(size, 1))) return c.result(0);
        standin::resource_loaded(reinterpret_cast<const void*>(uintptr_t(data)));
        loaded_resources_[data] = size;
        c.result(data);
    });
    add(k, "LockResource", std_, 4, [](StubCall& c) {
        if (!standin::enter(standin::Step::LockResource, "LockResource")) return c.result(0);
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
        c.result(0);
    });

    // Movable global memory, from the platform; the guest's memory for a
    // block is made at its first lock.
    add(k, "GlobalAlloc", std_, 8, [this](StubCall& c) {
        const uint32_t flags = c.argument(0), size = c.argument(1);
        HGLOBAL native = GlobalAlloc(flags, size);
        if (!native) return c.result(0);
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
        if (!GlobalLock(found == global_blocks_.end() ? nullptr : found->second->native)) return c.result(0);
        GlobalBlock& block = *found->second;
        if (!block.memory) {
            block.memory = machine_.allocate(block.size, false);
            // Not zeroed, as Windows does not zero it either.
            if (block.memory) std::memset(machine_.host_pointer(block.memory, block.size), 0xCD, block.size);
        }
        c.result(block.memory);
    });
    add(k, "GlobalUnlock", std_, 4, [this](StubCall& c) {
        auto found = global_blocks_.find(c.argument(0));
        c.result(uint32_t(GlobalUnlock(found == global_blocks_.end() ? nullptr : found->second->native)));
    });
    add(k, "GlobalFree", std_, 4, [this](StubCall& c) {
        auto found = global_blocks_.find(c.argument(0));
        if (found == global_blocks_.end()) {
            GlobalFree(nullptr);
            return c.result(c.argument(0));
        }
        if (GlobalFree(found->second->native)) return c.result(c.argument(0));
        machine_.release(found->second->memory);
        global_blocks_.erase(found);
        c.result(0);
    });
}

// ---------------------------------------------------------------- msvcrt

void WindowsApi::add_msvcrt() {
    constexpr auto cdecl_ = Convention::Cdecl;
    const char* m = "msvcrt";
    auto nothing = [](StubCall&) {};
    add(m, "_lock", cdecl_, 0, nothing);
    add(m, "_unlock", cdecl_, 0, nothing);
    add(m, "abort", cdecl_, 0, [](StubCall&) { end_call("the module called abort()"); });
    add(m, "_amsg_exit", cdecl_, 0, [](StubCall& c) {
        end_call("the module's C runtime stopped with runtime error " + std::to_string(c.argument(0)));
    });
    add(m, "exit", cdecl_, 0, [](StubCall& c) { end_call("the module called exit(" + std::to_string(c.argument(0)) + ")"); });
    add(m, "_exit", cdecl_, 0, [](StubCall& c) { end_call("the module called _exit(" + std::to_string(c.argument(0)) + ")"); });

    add(m, "malloc", cdecl_, 0, [this](StubCall& c) { c.result(machine_.allocate(c.argument(0), false)); });
    add(m, "calloc", cdecl_, 0, [this](StubCall& c) {
        const uint64_t bytes = uint64_t(c.argument(0)) * c.argument(1);
        c.result(bytes > 0xFFFFFFFFu ? 0 : machine_.allocate(uint32_t(bytes), true));
    });
    add(m, "realloc", cdecl_, 0, [this](StubCall& c) { c.result(machine_.reallocate(c.argument(0), c.argument(1))); });
    add(m, "free", cdecl_, 0, [this](StubCall& c) { machine_.release(c.argument(0)); });

    auto bytes_at = [this](uint32_t address, uint32_t size) -> uint8_t* {
        if (size == 0) return nullptr;
        uint8_t* at = machine_.host_pointer(address, size);
        if (!at) end_call("a range of " + std::to_string(size) + " bytes at " + guest_address(address) + " is not mapped");
        return at;
    };
    add(m, "memcpy", cdecl_, 0, [bytes_at](StubCall& c) {
        const uint32_t size = c.argument(2);
        if (size) std::memmove(bytes_at(c.argument(0), size), bytes_at(c.argument(1), size), size);
        c.result(c.argument(0));
    });
    add(m, "memmove", cdecl_, 0, [bytes_at](StubCall& c) {
        const uint32_t size = c.argument(2);
        if (size) std::memmove(bytes_at(c.argument(0), size), bytes_at(c.argument(1), size), size);
        c.result(c.argument(0));
    });
    add(m, "memset", cdecl_, 0, [bytes_at](StubCall& c) {
        const uint32_t size = c.argument(2);
        if (size) std::memset(bytes_at(c.argument(0), size), int(c.argument(1) & 0xFF), size);
        c.result(c.argument(0));
    });
    add(m, "memchr", cdecl_, 0, [bytes_at](StubCall& c) {
        const uint32_t size = c.argument(2);
        if (!size) return c.result(0);
        const uint8_t* begin = bytes_at(c.argument(0), size);
        const auto* found = static_cast<const uint8_t*>(std::memchr(begin, int(c.argument(1) & 0xFF), size));
        c.result(found ? c.argument(0) + uint32_t(found - begin) : 0);
    });
    add(m, "memcmp", cdecl_, 0, [bytes_at](StubCall& c) {
        const uint32_t size = c.argument(2);
        c.result(size ? uint32_t(std::memcmp(bytes_at(c.argument(0), size), bytes_at(c.argument(1), size), size)) : 0);
    });
    add(m, "strlen", cdecl_, 0,
        [this](StubCall& c) { c.result(uint32_t(machine_.read_string(c.argument(0), kMaxString).size())); });
    add(m, "strcmp", cdecl_, 0, [this](StubCall& c) {
        c.result(uint32_t(std::strcmp(machine_.read_string(c.argument(0), kMaxString).c_str(),
                                      machine_.read_string(c.argument(1), kMaxString).c_str())));
    });
    add(m, "strncmp", cdecl_, 0, [this](StubCall& c) {
        const uint32_t limit = c.argument(2);
        // Compares at most `limit` bytes, stopping at a terminator, as the C
        // function does: neither string needs a terminator past the limit.
        for (uint32_t i = 0; i < limit; ++i) {
            const uint8_t a = machine_.read<uint8_t>(c.argument(0) + i), b = machine_.read<uint8_t>(c.argument(1) + i);
            if (a != b) return c.result(a < b ? 0xFFFFFFFF : 1);
            if (a == 0) break;
        }
        c.result(0);
    });
    add(m, "strcspn", cdecl_, 0, [this](StubCall& c) {
        const std::string text = machine_.read_string(c.argument(0), kMaxString);
        const std::string reject = machine_.read_string(c.argument(1), kMaxString);
        c.result(uint32_t(std::strcspn(text.c_str(), reject.c_str())));
    });
    add(m, "strchr", cdecl_, 0, [this](StubCall& c) {
        const std::string text = machine_.read_string(c.argument(0), kMaxString);
        const char wanted = char(c.argument(1) & 0xFF);
        const std::size_t at = wanted ? text.find(wanted) : text.size();
        c.result(at == std::string::npos ? 0 : c.argument(0) + uint32_t(at));
    });
    add(m, "_splitpath", cdecl_, 0, [this](StubCall& c) {
        const std::string path = machine_.read_string(c.argument(0), 4 * MAX_PATH);
        // Each part can be as long as the path.
        std::vector<char> parts[4];
        char* native[4] = {};
        for (int i = 0; i < 4; ++i)
            if (c.argument(1 + i)) {
                parts[i].assign(path.size() + 1, 0);
                native[i] = parts[i].data();
            }
        _splitpath(path.c_str(), native[0], native[1], native[2], native[3]);
        for (int i = 0; i < 4; ++i)
            if (native[i]) {
                const std::string part = native[i];
                machine_.write_bytes(c.argument(1 + i), std::span<const uint8_t>(
                                                            reinterpret_cast<const uint8_t*>(part.c_str()), part.size() + 1));
            }
    });

    // Output goes to the module's log.
    add(m, "fwrite", cdecl_, 0, [this, bytes_at](StubCall& c) {
        const uint64_t size = uint64_t(c.argument(1)) * c.argument(2);
        const uint32_t shown = uint32_t(std::min<uint64_t>(size, kMaxPrint));
        if (shown) print(std::string(reinterpret_cast<const char*>(bytes_at(c.argument(0), shown)), shown));
        c.result(c.argument(2));
    });
    add(m, "vfprintf", cdecl_, 0, [this](StubCall& c) {
        const std::string text = format(c.argument(1), c.argument(2));
        print(text);
        c.result(uint32_t(text.size()));
    });
    add(m, "fprintf", cdecl_, 0, [this](StubCall& c) {
        const std::string text = format(c.argument(1), c.argument_address(2));
        print(text);
        c.result(uint32_t(text.size()));
    });
    add(m, "printf", cdecl_, 0, [this](StubCall& c) {
        const std::string text = format(c.argument(0), c.argument_address(1));
        print(text);
        c.result(uint32_t(text.size()));
    });
    add(m, "puts", cdecl_, 0, [this](StubCall& c) {
        print(machine_.read_string(c.argument(0), kMaxPrint) + "\n");
        c.result(0);
    });
    add(m, "fflush", cdecl_, 0, [](StubCall& c) { c.result(0); });
    add(m, "fputs", cdecl_, 0, [this](StubCall& c) {
        print(machine_.read_string(c.argument(0), kMaxPrint));
        c.result(0);
    });
    add(m, "fputc", cdecl_, 0, [this](StubCall& c) {
        print(std::string(1, char(c.argument(0))));
        c.result(c.argument(0) & 0xFF);
    });
    add(m, "_errno", cdecl_, 0, [this](StubCall& c) { c.result(errno_); });
    add(m, "strerror", cdecl_, 0, [this](StubCall& c) { c.result(error_text_); });
    add(m, "atoi", cdecl_, 0, [this](StubCall& c) {
        c.result(uint32_t(std::atoi(machine_.read_string(c.argument(0), kMaxString).c_str())));
    });
    add(m, "wcslen", cdecl_, 0, [this](StubCall& c) {
        uint32_t length = 0;
        while (machine_.read<uint16_t>(c.argument(0) + length * 2) != 0)
            if (++length > kMaxString) end_call("a wide string has no end within the host's bound");
        c.result(length);
    });
    // The "C" locale: setlocale answers its name, localeconv its decimal point.
    add(m, "setlocale", cdecl_, 0, [this](StubCall& c) { c.result(locale_name_); });
    add(m, "localeconv", cdecl_, 0, [this](StubCall& c) { c.result(locale_conventions_); });
    // No files: reading and closing a descriptor fail.
    add(m, "_read", cdecl_, 0, [](StubCall& c) { c.result(0xFFFFFFFF); });
    add(m, "_close", cdecl_, 0, [](StubCall& c) { c.result(0xFFFFFFFF); });
}

// ---------------------------------------------------------------- USER32

void WindowsApi::add_user32() {
    add("USER32", "FindWindowA", Convention::Stdcall, 8, [this](StubCall& c) {
        const uint32_t class_name = c.argument(0), window_name = c.argument(1);
        std::string class_text, window_text;
        if (class_name > 0xFFFF) class_text = machine_.read_string(class_name, 256);
        if (window_name) window_text = machine_.read_string(window_name, 256);
        HWND native = FindWindowA(class_name > 0xFFFF ? class_text.c_str() : nullptr,
                                  window_name ? window_text.c_str() : nullptr);
        if (!native) return c.result(0);
        for (const auto& [handle, known] : windows_)
            if (known == native) return c.result(handle);
        const uint32_t handle = next_handle_;
        next_handle_ += 4;
        windows_[handle] = native;
        c.result(handle);
    });
}

// ---------------------------------------------------------------- WINMM

namespace {

// MMIOINFO as a 32-bit module lays it out (72 bytes).
constexpr uint32_t kMmioInfoSize = 72;
constexpr uint32_t kMmioIoProcedure = 4, kMmioIoFunction = 8, kMmioBufferSize = 20, kMmioBuffer = 24;

void read_chunk(const Machine& machine, uint32_t address, MMCKINFO& chunk) {
    chunk.ckid = machine.read<uint32_t>(address);
    chunk.cksize = machine.read<uint32_t>(address + 4);
    chunk.fccType = machine.read<uint32_t>(address + 8);
    chunk.dwDataOffset = machine.read<uint32_t>(address + 12);
    chunk.dwFlags = machine.read<uint32_t>(address + 16);
}

void write_chunk(Machine& machine, uint32_t address, const MMCKINFO& chunk) {
    machine.write<uint32_t>(address, chunk.ckid);
    machine.write<uint32_t>(address + 4, chunk.cksize);
    machine.write<uint32_t>(address + 8, chunk.fccType);
    machine.write<uint32_t>(address + 12, chunk.dwDataOffset);
    machine.write<uint32_t>(address + 16, chunk.dwFlags);
}

// A procedure address the platform may hold but never call: the stand-in
// refuses files with their own I/O procedure.
LONG foreign_io_procedure(LPSTR, UINT, intptr_t, intptr_t) { return 0; }

}  // namespace

void WindowsApi::add_winmm() {
    constexpr auto std_ = Convention::Stdcall;
    const char* w = "WINMM";
    add(w, "mmioOpenA", std_, 12, [this](StubCall& c) {
        const uint32_t name = c.argument(0), info_address = c.argument(1), flags = c.argument(2);
        std::string file_name;
        if (name) file_name = machine_.read_string(name, 260);
        auto file = std::make_unique<MemoryFile>();
        MMIOINFO info = {};
        if (info_address) {
            if (!machine_.mapped(info_address, kMmioInfoSize)) end_call("its MMIOINFO is not mapped");
            info.dwFlags = machine_.read<uint32_t>(info_address);
            info.fccIOProc = machine_.read<uint32_t>(info_address + kMmioIoProcedure);
            if (machine_.read<uint32_t>(info_address + kMmioIoFunction)) info.pIOProc = foreign_io_procedure;
            info.cchBuffer = int32_t(machine_.read<uint32_t>(info_address + kMmioBufferSize));
            const uint32_t buffer = machine_.read<uint32_t>(info_address + kMmioBuffer);
            if (buffer && info.cchBuffer > 0) {
                const uint32_t size = std::min<uint32_t>(uint32_t(info.cchBuffer), kMaxMemoryFile);
                const uint8_t* bytes = machine_.host_pointer(buffer, size);
                if (!bytes) end_call("the memory file at " + guest_address(buffer) + " is not mapped");
                file->bytes.assign(bytes, bytes + size);
                info.cchBuffer = LONG(size);
                info.pchBuffer = reinterpret_cast<HPSTR>(file->bytes.data());
            }
        }
        file->native = mmioOpenA(name ? file_name.data() : nullptr, info_address ? &info : nullptr, flags);
        if (!file->native) return c.result(0);
        const uint32_t handle = next_handle_;
        next_handle_ += 4;
        memory_files_[handle] = std::move(file);
        c.result(handle);
    });
    auto native_file = [this](uint32_t handle) -> HMMIO {
        auto found = memory_files_.find(handle);
        return found == memory_files_.end() ? nullptr : found->second->native;
    };
    add(w, "mmioDescend", std_, 16, [this, native_file](StubCall& c) {
        MMCKINFO chunk = {}, parent = {};
        const uint32_t chunk_address = c.argument(1), parent_address = c.argument(2);
        if (chunk_address) read_chunk(machine_, chunk_address, chunk);
        if (parent_address) read_chunk(machine_, parent_address, parent);
        const MMRESULT result = mmioDescend(native_file(c.argument(0)), chunk_address ? &chunk : nullptr,
                                            parent_address ? &parent : nullptr, c.argument(3));
        if (chunk_address) write_chunk(machine_, chunk_address, chunk);
        c.result(result);
    });
    add(w, "mmioRead", std_, 12, [this, native_file](StubCall& c) {
        const uint32_t buffer = c.argument(1);
        const int32_t wanted = int32_t(c.argument(2));
        std::vector<uint8_t> bytes(std::size_t(std::clamp<int32_t>(wanted, 0, int32_t(kMaxMemoryFile))), 0);
        const LONG read = mmioRead(native_file(c.argument(0)), reinterpret_cast<HPSTR>(bytes.data()),
                                   wanted < 0 ? wanted : LONG(bytes.size()));
        if (read > 0)
            machine_.write_bytes(buffer, std::span<const uint8_t>(bytes.data(), std::min<std::size_t>(read, bytes.size())));
        c.result(uint32_t(read));
    });
    add(w, "mmioAscend", std_, 12, [this, native_file](StubCall& c) {
        MMCKINFO chunk = {};
        const uint32_t chunk_address = c.argument(1);
        if (chunk_address) read_chunk(machine_, chunk_address, chunk);
        const MMRESULT result = mmioAscend(native_file(c.argument(0)), chunk_address ? &chunk : nullptr, c.argument(2));
        if (chunk_address) write_chunk(machine_, chunk_address, chunk);
        c.result(result);
    });
    add(w, "mmioClose", std_, 8, [this, native_file](StubCall& c) {
        const MMRESULT result = mmioClose(native_file(c.argument(0)), c.argument(1));
        memory_files_.erase(c.argument(0));
        c.result(result);
    });
}

// ---------------------------------------------------------------- dsound

// A 32-bit interface object: its table and the id of the platform's object.
uint32_t WindowsApi::new_com_object(uint32_t vtable, void* native) {
    const uint32_t object = machine_.allocate(8);
    if (!object) end_call("the heap is full");
    machine_.write<uint32_t>(object, vtable);
    machine_.write<uint32_t>(object + 4, uint32_t(native_objects_.size()));
    native_objects_.push_back(native);
    return object;
}

void* WindowsApi::com_native(uint32_t object) const {
    const uint32_t id = machine_.read<uint32_t>(object + 4);
    if (id >= native_objects_.size()) end_call("an interface call on an object the host never made");
    return native_objects_[id];
}

void WindowsApi::add_dsound() {
    constexpr auto std_ = Convention::Stdcall;
    // The interface tables, method by method as the interfaces define them,
    // with the bytes each __stdcall method pops ("this" included).
    struct Method {
        const char* name;
        uint32_t bytes;
        Machine::StubHandler handler;
    };
    auto table = [this](const char* interface, std::vector<Method> methods) {
        const uint32_t address = machine_.add_data(uint32_t(methods.size()) * 4);
        for (std::size_t i = 0; i < methods.size(); ++i) {
            Method& method = methods[i];
            const std::string label = std::string("dsound!") + interface + "::" + method.name;
            if (!method.handler)
                method.handler = [](StubCall&) { end_call("not implemented by the host"); };
            machine_.write<uint32_t>(address + uint32_t(i) * 4,
                                     machine_.add_stub(label, Convention::Stdcall, method.bytes, std::move(method.handler)));
        }
        return address;
    };

    auto device = [this](StubCall& c) { return static_cast<IDirectSound*>(com_native(c.argument(0))); };
    auto buffer = [this](StubCall& c) { return static_cast<IDirectSoundBuffer*>(com_native(c.argument(0))); };

    buffer_table_ = table("IDirectSoundBuffer", {
        {"QueryInterface", 12, {}},
        {"AddRef", 4, {}},
        {"Release", 4, [buffer](StubCall& c) { c.result(buffer(c)->Release()); }},
        {"GetCaps", 8, {}},
        {"GetCurrentPosition", 12, {}},
        {"GetFormat", 16, {}},
        {"GetVolume", 8, {}},
        {"GetPan", 8, {}},
        {"GetFrequency", 8, {}},
        {"GetStatus", 8, {}},
        {"Initialize", 12, {}},
        {"Lock", 32, [this, buffer](StubCall& c) {
             const uint32_t object = c.argument(0);
             const uint32_t region1 = c.argument(3), bytes1 = c.argument(4), region2 = c.argument(5),
                            bytes2 = c.argument(6);
             LPVOID native1 = nullptr, native2 = nullptr;
             DWORD size1 = 0, size2 = 0;
             const HRESULT result = buffer(c)->Lock(c.argument(1), c.argument(2), region1 ? &native1 : nullptr,
                                                    bytes1 ? &size1 : nullptr, region2 ? &native2 : nullptr,
                                                    bytes2 ? &size2 : nullptr, c.argument(7));
             if (FAILED(result)) return c.result(uint32_t(result));
             // The module writes into guest copies of the locked regions;
             // Unlock copies them back.
             std::vector<LockedRegion>& copies = locked_regions_[object];
             for (const LockedRegion& stale : copies) machine_.release(stale.copy);
             copies.clear();
             auto copy_of = [&](LPVOID native, DWORD size) -> uint32_t {
                 if (!native || size == 0) return 0;
                 const uint32_t copy = machine_.allocate(size, false);
                 if (!copy) end_call("the heap is full");
                 std::memcpy(machine_.host_pointer(copy, size), native, size);
                 copies.push_back({copy, uint32_t(size), native});
                 return copy;
             };
             if (region1) machine_.write<uint32_t>(region1, copy_of(native1, size1));
             if (bytes1) machine_.write<uint32_t>(bytes1, size1);
             if (region2) machine_.write<uint32_t>(region2, copy_of(native2, size2));
             if (bytes2) machine_.write<uint32_t>(bytes2, size2);
             c.result(uint32_t(result));
         }},
        {"Play", 16, [buffer](StubCall& c) {
             c.result(uint32_t(buffer(c)->Play(c.argument(1), c.argument(2), c.argument(3))));
         }},
        {"SetCurrentPosition", 8, [buffer](StubCall& c) {
             c.result(uint32_t(buffer(c)->SetCurrentPosition(c.argument(1))));
         }},
        {"SetFormat", 8, {}},
        {"SetVolume", 8, {}},
        {"SetPan", 8, {}},
        {"SetFrequency", 8, {}},
        {"Stop", 4, {}},
        {"Unlock", 20, [this, buffer](StubCall& c) {
             const uint32_t object = c.argument(0);
             const uint32_t regions[2] = {c.argument(1), c.argument(3)}, sizes[2] = {c.argument(2), c.argument(4)};
             // Each guest region goes back into the platform's region it copies;
             // a region the host never handed out reaches the platform as none.
             LPVOID native[2] = {nullptr, nullptr};
             std::vector<LockedRegion> copies = std::move(locked_regions_[object]);
             locked_regions_.erase(object);
             for (int r = 0; r < 2; ++r)
                 for (const LockedRegion& copy : copies)
                     if (regions[r] && copy.copy == regions[r]) {
                         native[r] = copy.native;
                         const uint32_t size = std::min(sizes[r], copy.size);
                         if (size) std::memcpy(copy.native, machine_.host_pointer(copy.copy, size), size);
                     }
             for (const LockedRegion& copy : copies) machine_.release(copy.copy);
             c.result(uint32_t(buffer(c)->Unlock(native[0], sizes[0], native[1], sizes[1])));
         }},
        {"Restore", 4, {}},
    });

    device_table_ = table("IDirectSound", {
        {"QueryInterface", 12, {}},
        {"AddRef", 4, {}},
        {"Release", 4, [device](StubCall& c) { c.result(device(c)->Release()); }},
        {"CreateSoundBuffer", 16, [this, device](StubCall& c) {
             const uint32_t description = c.argument(1), slot = c.argument(2), outer = c.argument(3);
             DSBUFFERDESC native = {};
             WAVEFORMATEX format = {};
             if (description) {
                 const uint32_t size = machine_.read<uint32_t>(description);
                 // The 32-bit record is 36 bytes (20 in its first version).
                 native.dwSize = size == 36 || size == 20 ? DWORD(sizeof(DSBUFFERDESC)) : size;
                 native.dwFlags = machine_.read<uint32_t>(description + 4);
                 native.dwBufferBytes = machine_.read<uint32_t>(description + 8);
                 const uint32_t format_address = machine_.read<uint32_t>(description + 16);
                 if (format_address) {
                     const uint8_t* bytes = machine_.host_pointer(format_address, sizeof format);
                     if (!bytes) end_call("the wave format at " + guest_address(format_address) + " is not mapped");
                     std::memcpy(&format, bytes, sizeof format);
                     native.lpwfxFormat = &format;
                 }
             }
             IDirectSoundBuffer* created = nullptr;
             const HRESULT result = device(c)->CreateSoundBuffer(description ? &native : nullptr,
                                                                 slot ? &created : nullptr,
                                                                 outer ? reinterpret_cast<IUnknown*>(&native) : nullptr);
             if (slot) machine_.write<uint32_t>(slot, created ? new_com_object(buffer_table_, created) : 0);
             c.result(uint32_t(result));
         }},
        {"GetCaps", 8, {}},
        {"DuplicateSoundBuffer", 12, {}},
        {"SetCooperativeLevel", 12, [this, device](StubCall& c) {
             const uint32_t window = c.argument(1);
             auto found = windows_.find(window);
             // A window the host never handed out stays a value the platform does not know.
             HWND native = found != windows_.end() ? static_cast<HWND>(found->second)
                                                    : reinterpret_cast<HWND>(uintptr_t(window));
             c.result(uint32_t(device(c)->SetCooperativeLevel(native, c.argument(2))));
         }},
        {"Compact", 4, {}},
        {"GetSpeakerConfig", 8, {}},
        {"SetSpeakerConfig", 8, {}},
        {"Initialize", 8, {}},
    });

    add("dsound", "DirectSoundCreate", std_, 12, [this](StubCall& c) {
        const uint32_t guid = c.argument(0), slot = c.argument(1), outer = c.argument(2);
        GUID device_guid = {};
        if (guid) {
            const uint8_t* bytes = machine_.host_pointer(guid, sizeof device_guid);
            if (!bytes) end_call("the device GUID at " + guest_address(guid) + " is not mapped");
            std::memcpy(&device_guid, bytes, sizeof device_guid);
        }
        IDirectSound* created = nullptr;
        const HRESULT result = DirectSoundCreate(guid ? &device_guid : nullptr, slot ? &created : nullptr,
                                                 outer ? reinterpret_cast<IUnknown*>(&device_guid) : nullptr);
        if (slot) machine_.write<uint32_t>(slot, created ? new_com_object(device_table_, created) : 0);
        c.result(uint32_t(result));
    });
}

}  // namespace host::i686
