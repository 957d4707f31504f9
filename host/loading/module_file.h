// Loading: opens a gauge module file and checks that it is one.
//
// A GaugeModule owns the loaded library: on construction it opens the file
// (dlopen on Linux, LoadLibrary on Windows), finds the two exported records,
// checks the module id and the gauge list, writes the host's panel service
// table into ImportTable and calls the module's start routine; on destruction
// it calls the stop routine and unloads the library. Anything wrong with the
// file raises ModuleError with a message that names the file and the fault.
// The records reached from Linkage (the gauge list, each header, its name,
// root element and mouse list) and the start and stop routines must lie in
// the module's own loaded image: a list that runs on without its null into
// other data is reported, not followed into memory the module does not own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/gauge_records.h"

namespace host {

class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Longest gauge list the host accepts; a list without its null within this
// bound is taken as malformed rather than walked into unmapped memory.
constexpr std::size_t kMaxGaugesPerModule = 1024;
// Longest gauge name the host reads.
constexpr std::size_t kMaxGaugeNameLength = 256;

class GaugeModule {
public:
    // Opens and checks the module; `services` is written into ImportTable.
    GaugeModule(const std::filesystem::path& file, PanelServiceTable* services);
    ~GaugeModule();
    GaugeModule(const GaugeModule&) = delete;
    GaugeModule& operator=(const GaugeModule&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string name() const { return path_.stem().string(); }
    ModuleLinkage* linkage() const { return linkage_; }
    ImportEntry* import_table() const { return import_table_; }
    const std::vector<GaugeHeader*>& gauges() const { return gauges_; }
    // The header of the gauge with exactly this name, or null.
    GaugeHeader* find_gauge(const std::string& gauge_name) const;
    // The platform's handle of the loaded library (HMODULE or dlopen handle);
    // handed to gauge callbacks at install as the module's resource handle.
    void* native_handle() const { return handle_; }
    // True when [address, address + size) lies inside the module's loaded
    // image. The records a module hands over are its own static data, so a
    // pointer that leads elsewhere is a fault of the file, not memory to read.
    bool in_image(const void* address, std::size_t size) const;

private:
    std::filesystem::path path_;
    void* handle_ = nullptr;
    ImportEntry* import_table_ = nullptr;
    ModuleLinkage* linkage_ = nullptr;
    std::vector<GaugeHeader*> gauges_;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> image_;  // [begin, end) of each mapped part
    bool started_ = false;
};

// The file name a module is built under on this platform ("Velan_Instr" ->
// "Velan_Instr.gau" on Windows, "Velan_Instr.so" on Linux).
std::string module_file_name(const std::string& module_name);

}  // namespace host
