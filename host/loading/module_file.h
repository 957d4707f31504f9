// Loading: opens a gauge module file and checks that it is one.
//
// A GaugeModule owns the loaded module: on construction it reads the file
// once, through one open descriptor (bounds/input_files.h: a regular file of
// at most kMaxModuleFileBytes), into a private copy; checks from the copy's
// headers that it exports exactly ImportTable and Linkage (a file that
// exports anything else never runs: its constructors and entry point
// included; a native library's exports are read as the dynamic loader reads
// them, elf_exports.h), loads that same copy (a native library from a sealed
// memory file, so a rewrite of the file during or after loading changes
// nothing), finds the two
// exported records, checks the module id and the gauge list
// (linkage_check.h), writes the host's panel service table into ImportTable
// and calls the module's start routine; on destruction it calls the stop
// routine and unloads the module. Anything wrong with the file raises
// ModuleError with a message that names the file and the fault.
//
// How a file is loaded depends on what it is:
//   - a library of the host's own platform: dlopen on Linux, LoadLibrary on
//     Windows;
//   - on the Linux host, a 32-bit Windows module (PE32, i386: the shipped
//     .gau files): run on an emulated x86-32 CPU (i686/emulated_module.h).
//     The host then works on copies of the module's records in its own
//     layout, kept in step with the module's memory around every call, and
//     every callback, handler and routine in them leads into the emulator.
//     A call that faults there raises ModuleFault instead of ending the host.
// Either way the rest of the host sees the same records through the same
// pointers: gauges(), linkage(), import_table().
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/gauge_records.h"
#include "host/bounds/input_files.h"
#include "host/loading/linkage_check.h"
#include "host/loading/value_batch.h"

namespace host {

namespace i686 {
class EmulatedModule;
}

class GaugeModule {
public:
    // Opens and checks the module; `services` is written into ImportTable.
    // A path is the user's: links are followed.
    GaugeModule(const std::filesystem::path& file, PanelServiceTable* services);
    ~GaugeModule();
    // Loads a 32-bit module on the emulated CPU at a given base (tests: an
    // image that cannot sit at its preferred base is relocated).
    struct Placement {
        uint32_t base = 0;  // 0: the preferred base when it is free
    };
    GaugeModule(const std::filesystem::path& file, PanelServiceTable* services, Placement placement);
    // Loads a file already open (found in a gauges folder).
    GaugeModule(InputFile file, PanelServiceTable* services);
    GaugeModule(InputFile file, PanelServiceTable* services, Placement placement);
    GaugeModule(const GaugeModule&) = delete;
    GaugeModule& operator=(const GaugeModule&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string name() const { return path_.stem().string(); }
    ModuleLinkage* linkage() const { return linkage_; }
    ImportEntry* import_table() const { return import_table_; }
    const std::vector<GaugeHeader*>& gauges() const { return gauges_; }
    // The header of the gauge with exactly this name, or null.
    GaugeHeader* find_gauge(const std::string& gauge_name) const;
    // The platform's handle of the loaded library (HMODULE or dlopen handle;
    // an emulated module's base address); handed to gauge callbacks at
    // install as the module's resource handle.
    void* native_handle() const;
    // The private copy a native library was loaded from (a descriptor to
    // read its sections from), or -1.
    int library_copy() const { return library_fd_; }
    // The emulated module when the file runs on the emulated CPU, else null.
    i686::EmulatedModule* emulation() const { return emulated_.get(); }
    // What answers a frame's value callbacks together: the emulated module;
    // null for a native module, whose callbacks are plain calls.
    ValueBatcher* value_batcher() const;
    // Why the module's code no longer runs (its worker was lost: a crash, a
    // call over its time, a limit); empty while it runs, and always for a
    // native module.
    std::string stopped() const;
    // Starts a stopped module again (emulated modules only); false when it
    // was running. Throws ModuleError when it does not start.
    bool restart();
    // What the module's code runs on: "native" or "emulated i686".
    std::string runs_on() const { return emulated_ ? "emulated i686" : "native"; }
    // True when [address, address + size) lies inside the module's loaded
    // image. The records a module hands over are its own static data, so a
    // pointer that leads elsewhere is a fault of the file, not memory to read.
    bool in_image(const void* address, std::size_t size) const;

private:
    // Loads the library open at `opened` (the file path_ names, or the
    // descriptor it was checked through).
    void load_native(const std::filesystem::path& opened, PanelServiceTable* services);
    void release_library_file();

    std::filesystem::path path_;
    std::unique_ptr<i686::EmulatedModule> emulated_;
    int library_fd_ = -1;  // the sealed copy a native library was checked and loaded from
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
// Every file name a module may be found under here, the platform's own
// first: on Linux also the 32-bit Windows file ("Velan_Instr.gau"), which
// runs on the emulated CPU.
std::vector<std::string> module_file_names(const std::string& module_name);
// The names of the modules in `folder` (the files under one of the names
// module_file_names gives, without the extension), sorted, for pointing a
// misspelt name at the nearest; at most the first 1000 entries are looked at.
std::vector<std::string> module_names_in(const std::filesystem::path& folder);

}  // namespace host
