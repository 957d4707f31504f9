#include "host/loading/module_file.h"

#include <cstddef>
#include <cstring>
#include <fstream>

#include "host/loading/pe_image.h"
#if defined(PANELHOST_EMULATION)
#include "host/loading/i686/emulated_module.h"
#else
// Builds without the emulator load native modules only.
namespace host::i686 {
class EmulatedModule {};
}  // namespace host::i686
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace host {
namespace {

#if defined(_WIN32)
void* open_library(const std::filesystem::path& file, std::string& error) {
    // No error dialog: a file that will not load is reported, not shown.
    DWORD previous_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
    HMODULE module = LoadLibraryW(file.wstring().c_str());
    const DWORD code = module ? 0 : GetLastError();
    SetThreadErrorMode(previous_mode, nullptr);
    if (!module) {
        char text[256] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                       sizeof text, nullptr);
        std::string reason = text;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                                   reason.back() == '.'))
            reason.pop_back();
        error = "cannot be loaded as a library (Windows error " + std::to_string(code) +
                (reason.empty() ? "" : ": " + reason) + ")";
    }
    return reinterpret_cast<void*>(module);
}
void* find_symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

// The whole loaded image, from its PE headers.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> image_ranges(void* handle) {
    const auto base = reinterpret_cast<std::uintptr_t>(handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return {{base, base + nt->OptionalHeader.SizeOfImage}};
}
#else
void* open_library(const std::filesystem::path& file, std::string& error) {
    // RTLD_LOCAL: each module keeps its own statics and exports to itself, as
    // two DLLs would.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) error = std::string("cannot be loaded (") + dlerror() + ")";
    return handle;
}
void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
void close_library(void* handle) { dlclose(handle); }

// The loaded segments of the library, found by its load address.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> image_ranges(void* handle) {
    struct Search {
        ElfW(Addr) base = 0;
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    } search;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    search.base = map->l_addr;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto* search = static_cast<Search*>(data);
            if (info->dlpi_addr != search->base || !search->ranges.empty()) return 0;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) continue;
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                search->ranges.emplace_back(begin, begin + segment.p_memsz);
            }
            return 1;
        },
        &search);
    return search.ranges;
}
#endif

}  // namespace

std::string module_file_name(const std::string& module_name) {
#if defined(_WIN32)
    return module_name + ".gau";
#else
    return module_name + ".so";
#endif
}

namespace {

// The native view of a loaded library for the record checks: addresses are
// pointers of this process, ranges checked against the library's image.
struct NativeMemory {
    using Address = std::uintptr_t;
    const GaugeModule& module;

    bool in_image(Address address, std::size_t size) const {
        return module.in_image(reinterpret_cast<const void*>(address), size);
    }
    template <typename T>
    T read(Address address) const {
        T value;
        std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
        return value;
    }
    template <typename T>
    Address address(T* pointer) const {
        return reinterpret_cast<Address>(pointer);
    }
};

// The first bytes of a file, to tell what kind of module it is.
std::vector<uint8_t> file_head(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> head(1024, 0);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(std::size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

}  // namespace

std::vector<std::string> module_file_names(const std::string& module_name) {
#if defined(PANELHOST_EMULATION)
    return {module_name + ".so", module_name + ".gau"};
#else
    return {module_file_name(module_name)};
#endif
}

GaugeModule::GaugeModule(const std::filesystem::path& file, PanelServiceTable* services)
    : GaugeModule(file, services, Placement{}) {}

GaugeModule::GaugeModule(const std::filesystem::path& file, PanelServiceTable* services, Placement placement)
    : path_(file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) throw ModuleError(path_.string() + ": no such file");
    if (std::filesystem::is_directory(file, error))
        throw ModuleError(path_.string() + ": is a directory, not a module file");
    const std::vector<uint8_t> head = file_head(file);
    const bool windows_file = head.size() >= 2 && head[0] == 'M' && head[1] == 'Z';
#if defined(PANELHOST_EMULATION)
    if (pe::is_pe32_i386(head)) {
        try {
            emulated_ = std::make_unique<i686::EmulatedModule>(file, services, placement.base);
        } catch (const std::exception& fault) {
            throw ModuleError(path_.string() + ": " + fault.what());
        }
        import_table_ = emulated_->import_table();
        linkage_ = emulated_->linkage();
        gauges_ = emulated_->gauges();
        started_ = true;
        return;
    }
    if (windows_file)
        throw ModuleError(path_.string() +
                          ": a Windows module for another processor: this host runs native modules and "
                          "32-bit Windows (i686) modules");
#else
    (void)placement;
    (void)windows_file;
#endif
    load_native(file, services);
}

void GaugeModule::load_native(const std::filesystem::path& file, PanelServiceTable* services) {
    auto fail = [&](const std::string& what) -> void {
        if (handle_) close_library(handle_);
        handle_ = nullptr;
        throw ModuleError(path_.string() + ": " + what);
    };
    std::string error;
    handle_ = open_library(file, error);
    if (!handle_) fail(error);
    image_ = image_ranges(handle_);
    if (image_.empty()) fail("the loaded image of the library cannot be found");

    import_table_ = static_cast<ImportEntry*>(find_symbol(handle_, "ImportTable"));
    linkage_ = static_cast<ModuleLinkage*>(find_symbol(handle_, "Linkage"));
    try {
        const NativeMemory memory{*this};
        for (const std::uintptr_t gauge : check_linkage<NativeLayout>(memory, reinterpret_cast<std::uintptr_t>(import_table_),
                                                                      reinterpret_cast<std::uintptr_t>(linkage_)))
            gauges_.push_back(reinterpret_cast<GaugeHeader*>(gauge));
    } catch (const ModuleError& fault) {
        fail(fault.what());
    }

    import_table_[0].table = services;
    if (linkage_->start) linkage_->start();
    started_ = true;
}

GaugeModule::~GaugeModule() {
    if (emulated_) {
        emulated_.reset();  // stops and unloads the emulated module
        return;
    }
    if (started_ && linkage_->stop) linkage_->stop();
    if (import_table_) import_table_[0].table = nullptr;
    if (handle_) close_library(handle_);
}

void* GaugeModule::native_handle() const {
#if defined(PANELHOST_EMULATION)
    if (emulated_) return reinterpret_cast<void*>(std::uintptr_t(emulated_->base()));
#endif
    return handle_;
}

bool GaugeModule::in_image(const void* address, std::size_t size) const {
#if defined(PANELHOST_EMULATION)
    if (emulated_) return emulated_->in_records(address, size);
#endif
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    if (begin + size < begin) return false;
    for (const auto& [first, end] : image_)
        if (begin >= first && begin + size <= end) return true;
    return false;
}

GaugeHeader* GaugeModule::find_gauge(const std::string& gauge_name) const {
    for (GaugeHeader* gauge : gauges_)
        if (gauge_name == gauge->name) return gauge;
    return nullptr;
}

}  // namespace host
