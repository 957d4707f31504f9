#include "host/loading/module_file.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {
namespace {

#if defined(_WIN32)
void* open_library(const std::filesystem::path& file, std::string& error) {
    HMODULE module = LoadLibraryW(file.wstring().c_str());
    if (!module) error = "cannot be loaded (Windows error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(module);
}
void* find_symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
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

    import_table_ = static_cast<ImportEntry*>(find_symbol(handle_, "ImportTable"));
    if (!import_table_) fail("not a gauge module: it exports no ImportTable");
    linkage_ = static_cast<ModuleLinkage*>(find_symbol(handle_, "Linkage"));
    if (!linkage_) fail("not a gauge module: it exports no Linkage");
    if (linkage_->module_id != kModuleId)
        fail("not a gauge module: Linkage has module id " + std::to_string(linkage_->module_id) +
             ", expected " + std::to_string(kModuleId));
    if (import_table_[0].id != kPanelServiceTableId)
        fail("ImportTable does not ask for the panel service table (first id " +
             std::to_string(import_table_[0].id) + ")");

    for (std::size_t i = 0;; ++i) {
        if (i == kMaxGaugesPerModule)
            fail("the gauge list of Linkage has no end within " +
                 std::to_string(kMaxGaugesPerModule) + " entries");
        GaugeHeader* gauge = linkage_->gauges[i];
        if (!gauge) break;
        if (!gauge->name) fail("gauge " + std::to_string(i + 1) + " of Linkage has no name");
        if (!gauge->elements || !gauge->elements[0])
            fail("gauge \"" + std::string(gauge->name) + "\" has no root element");
        if (!gauge->mouse_rects)
            fail("gauge \"" + std::string(gauge->name) + "\" has no mouse rectangle list");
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

GaugeHeader* GaugeModule::find_gauge(const std::string& gauge_name) const {
    for (GaugeHeader* gauge : gauges_)
        if (gauge_name == gauge->name) return gauge;
    return nullptr;
}

}  // namespace host
