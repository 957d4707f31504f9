// Loading: a 32-bit Windows gauge module (the shipped .gau) run on the
// emulated x86-32 CPU, so that the Linux host drives the very file a
// simulator user installs.
//
// Loading does what the Windows loader and the simulator do, in order: maps
// the file's image (at its preferred base when that is free, else where the
// host puts it, applying the base relocations), binds every import to the
// host's implementation (windows_api.h), sets up the TLS block, runs the TLS
// callbacks and the entry point with DLL_PROCESS_ATTACH (the C runtime's
// start-up code, which runs the static constructors through _initterm),
// then reads ImportTable and Linkage from the module's memory, checks them
// (linkage_check.h), writes the address of the host's service table into
// ImportTable and calls the start routine. Unloading calls the stop routine
// and runs the TLS callbacks and the entry point with DLL_PROCESS_DETACH.
//
// The host's rooms work on records in the host's own layout (64-bit
// pointers), so the module's records are mirrored: every gauge header,
// element, scale table, failure list, children list and mouse rectangle
// reachable from Linkage gets a host copy whose pointers lead to other host
// copies. Every function pointer in them (value callbacks, mouse handlers,
// gauge callbacks, element-list routines, start and stop) leads to a host
// entry point bound to that module function, which runs it on the emulated
// CPU. Around each call the copies are kept in step by who owns each field:
//   - before a call, what the host writes goes into the module's memory: the
//     variable values of the element a value callback is given, and the
//     gauge's parameter text (copied into the module's heap, kept for the
//     module's life, as a module may keep the pointer);
//   - after a gauge callback or mouse handler, what the module may write
//     comes back: every field of the gauge's elements and mouse rectangles
//     that is not a pointer and not the host's (a Winsel button sets its
//     picture and tooltip this way). The structure (pointers, lists, kinds)
//     is read once, at load.
// A service the module calls (trigger_key_event, lookup_var, the window and
// element-list operations) reaches the table ImportTable holds on the host
// side, with the module's pointers turned into the host's copies.
//
// Every call is checked (machine.h): a fault ends that call with ModuleFault
// naming the module, the gauge, the call and the fault; the module stays
// loaded and the rest of the panel goes on.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/gauge_records.h"
#include "host/loading/i686/machine.h"
#include "host/loading/i686/windows_api.h"
#include "host/loading/pe_image.h"

namespace host::i686 {

class EmulatedModule {
public:
    // Loads and starts the module from the bytes of `file`; throws
    // ModuleError (without the file name, which the caller adds). `base` 0
    // takes the preferred base when free.
    EmulatedModule(const std::filesystem::path& file, std::span<const uint8_t> bytes, PanelServiceTable* services,
                   uint32_t base = 0);
    ~EmulatedModule();
    EmulatedModule(const EmulatedModule&) = delete;
    EmulatedModule& operator=(const EmulatedModule&) = delete;

    // The host's side of ImportTable: its entry 1 holds the service table
    // that the module's calls reach, read at each call.
    ImportEntry* import_table() { return import_table_; }
    // Host copies of Linkage and the gauge headers.
    ModuleLinkage* linkage() { return reinterpret_cast<ModuleLinkage*>(linkage_.data()); }
    const std::vector<GaugeHeader*>& gauges() const { return gauges_; }
    // True when [address, address + size) lies in the host copies.
    bool in_records(const void* address, std::size_t size) const;

    uint32_t base() const { return base_; }
    uint32_t image_size() const { return image_size_; }
    // The module's image as it is in emulated memory now.
    std::span<const uint8_t> image() const;
    std::pair<uint32_t, uint32_t> resource_directory() const { return resources_; }
    // Imports the host does not implement ("DLL!name"); calling one faults.
    const std::vector<std::string>& missing_imports() const { return missing_imports_; }
    // What the module printed through its C runtime.
    const std::string& output() const;
    // What loading noticed and worked around (records outside the image,
    // lists cut at the host's bounds).
    const std::vector<std::string>& notes() const { return notes_; }
    Machine& machine() { return machine_; }

    // Entry points of the host copies (called through the bound functions).
    double call_value(uint32_t function, const void* element);
    int32_t call_handler(uint32_t function, ClickRecord* click, uint32_t flags);
    void call_gauge_callback(uint32_t function, GaugeHeader* gauge, int32_t service, uintptr_t extra);
    uintptr_t call_routine(uint32_t function, std::span<const uint32_t> arguments, const char* what);

private:
    struct Gauge;
    struct Mirror;
    struct ElementRecord;

    friend struct GuestMemory;

    void load(std::span<const uint8_t> bytes, uint32_t base);
    void map_image(pe::PeImage& image);
    void set_up_tls(const pe::PeImage& image);
    void add_services();
    void attach();
    void detach();
    void build_records(const std::vector<uint32_t>& gauges);
    ElementHeader* mirror_element(uint32_t address, Gauge& gauge, std::size_t index,
                                  std::vector<ElementRecord*>& pending);
    void fill_element(ElementRecord& element, std::vector<ElementRecord*>& pending);
    void copy_element_fields(ElementRecord& element);
    void copy_mouse_fields(Gauge& gauge);
    void after_call(Gauge* gauge);
    void sync_parameters(Gauge& gauge);
    void write_variables(const ElementRecord& element);
    template <typename T>
    T* keep(std::size_t count);
    int bind(uint32_t function);
    const Mirror* mirror_of(const void* record, const void** begin) const;
    std::string where(const Gauge* gauge, const std::string& what) const;
    [[noreturn]] void fault(const std::string& where, const std::string& what) const;
    bool image_holds(uint32_t address, std::size_t size) const;
    std::string output_note() const;
    std::string missing_imports_note() const;
    std::string printed_since(std::size_t from) const;

    std::filesystem::path path_;
    Machine machine_;
    std::unique_ptr<WindowsApi> api_;
    uint32_t base_ = 0;
    uint32_t image_size_ = 0;
    uint32_t entry_ = 0;
    std::vector<uint32_t> tls_callbacks_;
    std::pair<uint32_t, uint32_t> resources_{0, 0};
    std::vector<std::string> missing_imports_;
    uint32_t guest_import_table_ = 0;
    uint32_t guest_linkage_ = 0;
    uint32_t guest_services_ = 0;
    uint32_t click_record_ = 0;  // where a mouse handler's click record is built
    uint32_t stop_ = 0;
    bool attached_ = false;
    bool started_ = false;

    ImportEntry import_table_[2] = {};
    std::vector<uint8_t> linkage_;  // ModuleLinkage with its whole gauge list
    std::vector<GaugeHeader*> gauges_;
    std::deque<Gauge> gauge_records_;
    std::deque<ElementRecord> elements_;
    std::deque<std::vector<uint8_t>> storage_;  // lists, tables, names
    std::map<uint32_t, ElementRecord*> element_at_;       // module address -> element
    std::map<const void*, Mirror> mirrors_;               // host copy -> what it mirrors
    std::map<std::string, uint32_t> parameter_texts_;     // texts copied into the module
    std::map<uint32_t, int> slots_;                       // module function -> bound entry point
    std::map<uint32_t, Gauge*> gauge_at_;                 // module address -> gauge
    std::vector<std::string> notes_;                      // what the mirror left out, and why
};

}  // namespace host::i686
