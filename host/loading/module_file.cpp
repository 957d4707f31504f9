#include "host/loading/module_file.h"

#include <cstddef>
#include <cstring>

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

GaugeModule::GaugeModule(const std::filesystem::path& file, PanelServiceTable* services)
    : path_(file) {
    auto fail = [&](const std::string& what) -> void {
        if (handle_) close_library(handle_);
        handle_ = nullptr;
        throw ModuleError(path_.string() + ": " + what);
    };
    if (!std::filesystem::exists(file)) fail("no such file");
    std::string error;
    handle_ = open_library(file, error);
    if (!handle_) fail(error);
    image_ = image_ranges(handle_);
    if (image_.empty()) fail("the loaded image of the library cannot be found");

    import_table_ = static_cast<ImportEntry*>(find_symbol(handle_, "ImportTable"));
    if (!import_table_) fail("not a gauge module: it exports no ImportTable");
    if (!in_image(import_table_, 2 * sizeof(ImportEntry))) fail("ImportTable lies outside the module");
    linkage_ = static_cast<ModuleLinkage*>(find_symbol(handle_, "Linkage"));
    if (!linkage_) fail("not a gauge module: it exports no Linkage");
    if (!in_image(linkage_, offsetof(ModuleLinkage, gauges))) fail("Linkage lies outside the module");
    if (linkage_->module_id != kModuleId)
        fail("not a gauge module: Linkage has module id " + std::to_string(linkage_->module_id) +
             ", expected " + std::to_string(kModuleId));
    if (import_table_[0].id != kPanelServiceTableId)
        fail("ImportTable does not ask for the panel service table (first id " +
             std::to_string(import_table_[0].id) + ")");
    // The start and stop routines are the module's own code.
    if ((linkage_->start && !in_image(reinterpret_cast<const void*>(linkage_->start), 1)) ||
        (linkage_->stop && !in_image(reinterpret_cast<const void*>(linkage_->stop), 1)))
        fail("the start or stop routine of Linkage lies outside the module");
    auto gauge_label = [](std::size_t index) { return "gauge " + std::to_string(index + 1) + " of Linkage"; };
    for (std::size_t i = 0;; ++i) {
        if (i == kMaxGaugesPerModule)
            fail("the gauge list of Linkage has no end within " +
                 std::to_string(kMaxGaugesPerModule) + " entries");
        if (!in_image(&linkage_->gauges[i], sizeof(GaugeHeader*)))
            fail("the gauge list of Linkage runs past the end of the module after " + std::to_string(i) +
                 " entries without its null");
        GaugeHeader* gauge = linkage_->gauges[i];
        if (!gauge) break;
        if (!in_image(gauge, sizeof(GaugeHeader)))
            fail(gauge_label(i) + " points outside the module (the list has no null where it should end?)");
        if (!gauge->name) fail(gauge_label(i) + " has no name");
        std::size_t name_length = 0;
        while (name_length < kMaxGaugeNameLength && in_image(gauge->name + name_length, 1) &&
               gauge->name[name_length] != '\0')
            ++name_length;
        if (name_length == kMaxGaugeNameLength || !in_image(gauge->name + name_length, 1))
            fail(gauge_label(i) + " has a name that is not a string of the module");
        const std::string name(gauge->name, name_length);
        if (!gauge->elements || !in_image(gauge->elements, sizeof(ElementHeader*)) || !gauge->elements[0])
            fail("gauge \"" + name + "\" has no root element");
        if (!in_image(gauge->elements[0], sizeof(ElementHeader)))
            fail("gauge \"" + name + "\" has a root element outside the module");
        if (!gauge->mouse_rects || !in_image(gauge->mouse_rects, sizeof(MouseRect)))
            fail("gauge \"" + name + "\" has no mouse rectangle list in the module");
        gauges_.push_back(gauge);
    }

    import_table_[0].table = services;
    if (linkage_->start) linkage_->start();
    started_ = true;
}

GaugeModule::~GaugeModule() {
    if (started_ && linkage_->stop) linkage_->stop();
    if (import_table_) import_table_[0].table = nullptr;
    if (handle_) close_library(handle_);
}

bool GaugeModule::in_image(const void* address, std::size_t size) const {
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
