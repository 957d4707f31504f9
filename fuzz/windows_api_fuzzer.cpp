// Drives the emulated Windows functions with hostile arguments: each input
// is a run of calls made from module code on a fresh machine, each to one
// of the host's functions (or a method of an interface table the host
// handed out) with arguments that are raw numbers, addresses in the module's
// data, code, heap and stack, or its own interface objects. Any fault must
// end the call with a message; a host crash, a sanitizer report, or a
// module's footprint past the documented limits is a finding.
//
// Input: 256 bytes for the module's data page (strings, formats, records),
// then records of a function byte, an argument-kind byte and arguments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/loading/i686/machine.h"
#include "host/loading/i686/windows_api.h"
#include "sound/standin/standin_control.h"

namespace {

using host::i686::Convention;
using host::i686::Machine;
using host::i686::WindowsApi;

[[noreturn]] void finding(const std::string& what) {
    __builtin_printf("windows_api_fuzzer: %s\n", what.c_str());
    std::abort();
}

struct Function {
    const char* dll;
    const char* name;
    int arguments;  // pushed; __stdcall ones pop them
    bool stdcall;
};

const Function kFunctions[] = {
    {"KERNEL32.dll", "GetLastError", 0, true}, {"KERNEL32.dll", "SetLastError", 1, true},
    {"KERNEL32.dll", "MultiByteToWideChar", 6, true}, {"KERNEL32.dll", "WideCharToMultiByte", 8, true},
    {"KERNEL32.dll", "TlsAlloc", 0, true}, {"KERNEL32.dll", "TlsFree", 1, true},
    {"KERNEL32.dll", "TlsGetValue", 1, true}, {"KERNEL32.dll", "TlsSetValue", 2, true},
    {"KERNEL32.dll", "GetModuleHandleA", 1, true}, {"KERNEL32.dll", "GetModuleHandleW", 1, true},
    {"KERNEL32.dll", "GetProcAddress", 2, true}, {"KERNEL32.dll", "GetModuleFileNameA", 3, true},
    {"KERNEL32.dll", "VirtualQuery", 3, true}, {"KERNEL32.dll", "VirtualProtect", 4, true},
    {"KERNEL32.dll", "FindResourceA", 3, true}, {"KERNEL32.dll", "LoadResource", 2, true},
    {"KERNEL32.dll", "LockResource", 1, true}, {"KERNEL32.dll", "SizeofResource", 2, true},
    {"KERNEL32.dll", "FreeResource", 1, true}, {"KERNEL32.dll", "GlobalAlloc", 2, true},
    {"KERNEL32.dll", "GlobalLock", 1, true}, {"KERNEL32.dll", "GlobalUnlock", 1, true},
    {"KERNEL32.dll", "GlobalFree", 1, true}, {"KERNEL32.dll", "CreateEventA", 4, true},
    {"msvcrt.dll", "malloc", 1, false}, {"msvcrt.dll", "calloc", 2, false},
    {"msvcrt.dll", "realloc", 2, false}, {"msvcrt.dll", "free", 1, false},
    {"msvcrt.dll", "memcpy", 3, false}, {"msvcrt.dll", "memmove", 3, false},
    {"msvcrt.dll", "memset", 3, false}, {"msvcrt.dll", "memchr", 3, false},
    {"msvcrt.dll", "memcmp", 3, false}, {"msvcrt.dll", "strlen", 1, false},
    {"msvcrt.dll", "strcmp", 2, false}, {"msvcrt.dll", "strncmp", 3, false},
    {"msvcrt.dll", "strcspn", 2, false}, {"msvcrt.dll", "strchr", 2, false},
    {"msvcrt.dll", "_splitpath", 5, false}, {"msvcrt.dll", "fwrite", 4, false},
    {"msvcrt.dll", "vfprintf", 3, false}, {"msvcrt.dll", "fprintf", 6, false},
    {"msvcrt.dll", "printf", 6, false}, {"msvcrt.dll", "puts", 1, false},
    {"msvcrt.dll", "fputs", 2, false}, {"msvcrt.dll", "fputc", 2, false},
    {"msvcrt.dll", "atoi", 1, false}, {"msvcrt.dll", "wcslen", 1, false},
    {"USER32.dll", "FindWindowA", 2, true}, {"WINMM.dll", "mmioOpenA", 3, true},
    {"WINMM.dll", "mmioDescend", 4, true}, {"WINMM.dll", "mmioRead", 3, true},
    {"WINMM.dll", "mmioAscend", 3, true}, {"WINMM.dll", "mmioClose", 2, true},
    {"dsound.dll", "DirectSoundCreate", 3, true},
};
constexpr std::size_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];

// The module: headers, one code page, one data page (its import slots, the
// fuzzer's bytes, and slots where the host writes objects and handles).
constexpr uint32_t kBase = 0x10000000, kCode = kBase + 0x1000, kData = kBase + 0x2000, kImageSize = 0x3000;
constexpr uint32_t kImportSlots = kData, kBytes = kData + 0x400, kOutSlots = kData + 0x800;
constexpr int kMaxCalls = 32;

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(byte()) << (8 * i);
        return value;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void run(const uint8_t* data, std::size_t size) {
    Machine machine;
    machine.set_instruction_budget(200'000);
    machine.map(kBase, kImageSize, host::i686::kRead, "fuzz.gau");
    machine.protect(kCode, 0x1000, host::i686::kRead | host::i686::kExecute);
    machine.protect(kData, 0x1000, host::i686::kRead | host::i686::kWrite);
    host::i686::ModuleImage image{.path = "fuzz.gau", .base = kBase, .size = kImageSize};
    WindowsApi api(machine, image);
    std::vector<host::pe::Import> imports;
    for (std::size_t i = 0; i < kFunctionCount; ++i)
        imports.push_back({.dll = kFunctions[i].dll, .name = kFunctions[i].name, .slot_rva = 0x2000 + uint32_t(i) * 4});
    if (!api.bind(imports).empty()) finding("a function of the fuzzer's list is not implemented");

    Reader input(data, size);
    for (uint32_t i = 0; i < 256; ++i) machine.write<uint8_t>(kBytes + i, input.byte());

    uint32_t code = kCode;
    std::vector<uint32_t> tables;  // interface tables the host handed out
    for (int call = 0; call < kMaxCalls && !input.empty(); ++call) {
        const uint8_t which = input.byte(), kinds = input.byte();
        // A function, or a method of a table the host handed out.
        const bool method = !tables.empty() && (which & 0x80);
        const Function& function = kFunctions[which % kFunctionCount];
        const int count = method ? 1 + (which >> 4 & 7) : function.arguments;
        auto argument = [&](int index) -> uint32_t {
            const uint32_t value = input.word();
            switch ((kinds >> (index % 4 * 2)) & 3) {
                case 0: return value;
                case 1: return kBytes + (value & 0xFF);
                case 2: return kOutSlots + (value & 0x3C);
                default: {
                    const uint32_t object = machine.read<uint32_t>(kOutSlots + (value & 0x3C));
                    return value & 0x40 ? host::i686::kHeapBase + (value & 0xFFFF) : object;
                }
            }
        };
        std::vector<uint32_t> arguments;
        for (int i = 0; i < count; ++i) arguments.push_back(argument(i));
        // push arguments, last first; call through the slot or the table; for
        // __cdecl, drop them; ret.
        std::vector<uint8_t> routine;
        auto emit_word = [&](uint32_t value) {
            for (int i = 0; i < 4; ++i) routine.push_back(uint8_t(value >> (8 * i)));
        };
        for (int i = count - 1; i >= 0; --i) {
            routine.push_back(0x68);
            emit_word(arguments[i]);
        }
        routine.insert(routine.end(), {0xFF, 0x15});
        emit_word(method ? tables[which % tables.size()] + 4 * (which & 0x0F) : kImportSlots + 4 * (which % kFunctionCount));
        if (!method && !function.stdcall && count) routine.insert(routine.end(), {0x83, 0xC4, uint8_t(count * 4)});
        routine.push_back(0xC3);
        if (code + routine.size() > kCode + 0x1000) break;
        std::memcpy(machine.host_pointer(code, uint32_t(routine.size())), routine.data(), routine.size());
        const host::i686::CallOutcome outcome = machine.call(code, {});
        code += uint32_t(routine.size());
        if (!outcome.ok() && outcome.fault.empty()) finding("a fault without a message");

        // Tables of the objects the host wrote into the slots.
        for (uint32_t slot = 0; slot < 16; ++slot) {
            const uint32_t object = machine.read<uint32_t>(kOutSlots + slot * 4);
            if (!machine.mapped(object, 8)) continue;
            const uint32_t table = machine.read<uint32_t>(object);
            if (table >= host::i686::kHostData && table < host::i686::kHostData + host::i686::kHostDataSize &&
                std::find(tables.begin(), tables.end(), table) == tables.end())
                tables.push_back(table);
        }
        const WindowsApi::Footprint held = api.footprint();
        if (held.global_bytes > (4u << 20) || held.global_blocks > 256 || held.memory_files > 16 ||
            held.memory_file_bytes > (8u << 20) || held.sound_objects > 64 || held.sound_buffer_bytes > (4u << 20) ||
            held.loaded_resources > 1024)
            finding("a module holds more than the limits allow");
        if (api.output().size() > 64 * 1024 + 200) finding("the module's output passed its limit");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    run(data, size);
    standin::reset();
    return 0;
}
