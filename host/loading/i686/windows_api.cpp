// The emulated Windows functions' common part: binding imports to host
// functions, the module's output log and its footprint. The functions
// themselves live one file per library they stand in for (windows/*.cpp),
// each with its limits at the top.
#include "host/loading/i686/windows_api.h"

#include <algorithm>
#include <cctype>

#include "host/loading/i686/windows/support.h"

namespace host::i686 {

namespace windows {

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace windows

namespace {

// "KERNEL32.dll" -> "kernel32".
std::string dll_key(const std::string& dll) {
    std::string key = windows::lower(dll);
    if (key.size() > 4 && key.ends_with(".dll")) key.resize(key.size() - 4);
    return key;
}

// The module's printed output (msvcrt's printf and family): what one call
// may add, and the whole log; past it the log ends with a note, and printing
// goes on into nothing.
constexpr std::size_t kMaxPrint = 4096;
constexpr std::size_t kMaxOutput = 64 * 1024;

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
    const uint32_t address = machine_.add_stub(label, Convention::Cdecl, 0,
                                               [](StubCall&) { windows::end_call("not implemented by the host"); });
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
    machine_.charge_bytes(text.size());
    if (output_cut_) return;
    const std::size_t room = kMaxOutput - output_.size();
    output_ += text.substr(0, std::min(kMaxPrint, room));
    if (text.size() > room) {
        output_cut_ = true;
        output_ += "\n[the module's output passed the limit of " + std::to_string(kMaxOutput) +
                   " bytes; the rest is not kept]\n";
    }
}

WindowsApi::Footprint WindowsApi::footprint() const {
    Footprint footprint;
    footprint.global_blocks = uint32_t(global_blocks_.size());
    footprint.global_bytes = global_bytes_;
    footprint.memory_files = uint32_t(memory_files_.size());
    footprint.memory_file_bytes = memory_file_bytes_;
    footprint.sound_objects = uint32_t(com_objects_.size());
    footprint.sound_buffer_bytes = sound_buffer_bytes_;
    footprint.loaded_resources = uint32_t(loaded_resources_.size());
    return footprint;
}

}  // namespace host::i686
