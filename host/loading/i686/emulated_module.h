// Loading: a 32-bit Windows gauge module (the shipped .gau) run on the
// emulated x86-32 CPU, so that the Linux host drives the very file a
// simulator user installs: the host's side of it.
//
// The module's code, memory and Windows functions are the guest's
// (guest_module.h), reached through a GuestLink: by default a worker
// process of the host's own (host/worker), sandboxed, so that nothing the
// module does can reach the host; or the host's own process. Loading asks
// the guest to attach the file (map, bind, DllMain), reads ImportTable,
// Linkage and every record from the copy of the image the guest hands back,
// checks them (linkage_check.h), and asks the guest to start the module.
// Unloading asks it to stop the module.
//
// The host's rooms work on records in the host's own layout (64-bit
// pointers), so the module's records are mirrored: every gauge header,
// element, scale table, failure list, children list and mouse rectangle
// reachable from Linkage gets a host copy whose pointers lead to other host
// copies. Every function pointer in them (value callbacks, mouse handlers,
// gauge callbacks, element-list routines, start and stop) leads to a host
// entry point bound to that module function, which asks the guest to run it
// (one CallRequest per call). Around each call the copies are kept in step
// by who owns each field:
//   - before a call, what the host writes goes into the module's memory
//     with the request: the variable values of the element a value callback
//     is given, and the gauge's parameter text (copied into the module's
//     heap by the guest, kept for the module's life, as a module may keep
//     the pointer);
//   - after a gauge callback or mouse handler, what the module may write
//     comes back with the answer: every field of the gauge's elements and
//     mouse rectangles that is not a pointer and not the host's (a Winsel
//     button sets its picture and tooltip this way). The structure
//     (pointers, lists, kinds) is read once, at load.
// A service the module calls (trigger_key_event, lookup_var, the window and
// element-list operations) comes back as a ServiceCall during the call and
// reaches the table ImportTable holds on the host side, with the module's
// element addresses turned into the host's copies.
//
// Every call is checked: a fault ends that call with ModuleFault naming the
// module, the gauge, the call and the fault; the module stays loaded and
// the rest of the panel goes on. When the guest itself is lost (its worker
// crashed, or ran over its time and was stopped) the call ends the same way,
// naming why, and so does every later call until restart() starts the
// module again.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/gauge_records.h"
#include "host/loading/i686/guest_messages.h"
#include "host/loading/i686/machine.h"

namespace host::i686 {

// Makes the link to a new guest for the module named (its file name). The
// program sets it once, before it loads a module (host/worker sets the
// worker's); unset, guests run in the host's own process.
using GuestLinkMaker = std::function<std::unique_ptr<GuestLink>(const std::string& module_name)>;
void set_guest_link_maker(GuestLinkMaker maker);

// The sounds of the modules whose guests run in workers, which the host's
// own sound platform does not see: plays since start (of every worker, the
// ended ones included), devices and buffers still held.
struct GuestSounds {
    int plays = 0;
    int live_devices = 0;
    int live_buffers = 0;
};
GuestSounds guest_sounds();

class EmulatedModule : private ServiceAnswers {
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
    uint32_t image_size() const { return uint32_t(image_.size()); }
    // The module's image as the guest handed it over after start-up.
    std::span<const uint8_t> image() const { return image_; }
    std::pair<uint32_t, uint32_t> resource_directory() const { return resources_; }
    // Imports the host does not implement ("DLL!name"); calling one faults.
    const std::vector<std::string>& missing_imports() const { return missing_imports_; }
    // What the module printed through its C runtime (at most kMaxKeptOutput bytes).
    const std::string& output() const { return output_; }
    // What loading noticed and worked around (records outside the image,
    // lists cut at the host's bounds).
    const std::vector<std::string>& notes() const { return notes_; }
    // Where the guest runs, for reports ("worker process 1234").
    std::string runs_in() const;
    // Why the guest was lost (its worker crashed or ran over its time);
    // empty while it runs.
    const std::string& lost() const { return lost_; }
    // Starts the module again in a new guest after it was lost: the same
    // file at the same base, started as at load; the host copies keep their
    // structure and take the fields of the fresh image. Throws ModuleError
    // when the module no longer loads.
    void restart();
    // Asks the guest's process to try something (tests of the sandbox).
    Returned probe(const ProbeRequest& request);

    // Entry points of the host copies (called through the bound functions).
    double call_value(uint32_t function, const void* element);
    int32_t call_handler(uint32_t function, ClickRecord* click, uint32_t flags);
    void call_gauge_callback(uint32_t function, GaugeHeader* gauge, int32_t service, uintptr_t extra);
    uintptr_t call_routine(uint32_t function, std::span<const uint32_t> arguments, const char* what);

    // Most of the module's output the host keeps.
    static constexpr std::size_t kMaxKeptOutput = 1u << 20;

private:
    struct Gauge;
    struct Mirror;
    struct ElementRecord;

    friend struct GuestMemory;

    void load(uint32_t base);
    void attach_guest(uint32_t base);
    void start_guest();
    void build_records(const std::vector<uint32_t>& gauges);
    ElementHeader* mirror_element(uint32_t address, Gauge& gauge, std::size_t index,
                                  std::vector<ElementRecord*>& pending);
    void fill_element(ElementRecord& element, std::vector<ElementRecord*>& pending);
    void copy_element_fields(ElementRecord& element);
    void copy_mouse_fields(Gauge& gauge);
    void refresh_fields();
    void ask_after(Gauge* gauge, CallRequest& request) const;
    void sync_parameters(Gauge& gauge, CallRequest& request);
    void write_variables(const ElementRecord& element, CallRequest& request) const;
    // Sends one call to the guest; a lost guest ends it as a fault.
    Returned send(const CallRequest& request, Gauge* gauge, const std::string& what);
    void take(const Returned& returned);
    ServiceResult answer(const ServiceCall& call) override;
    template <typename T>
    T read(uint32_t address) const;
    template <typename T>
    T* keep(std::size_t count);
    int bind(uint32_t function);
    const Mirror* mirror_of(const void* record, const void** begin) const;
    std::string where(const Gauge* gauge, const std::string& what) const;
    [[noreturn]] void fault(const std::string& where, const std::string& what) const;
    bool image_holds(uint32_t address, std::size_t size) const;
    std::string missing_imports_note() const;
    std::string read_name(uint32_t address) const;
    void after_call(Gauge* gauge, const Returned& returned);

    std::filesystem::path path_;
    std::vector<uint8_t> file_;  // the file's bytes, for a restart
    std::unique_ptr<GuestLink> guest_;
    std::string lost_;
    uint32_t base_ = 0;
    std::vector<uint8_t> image_;  // the host's copy of the module's image
    std::pair<uint32_t, uint32_t> resources_{0, 0};
    std::vector<std::string> missing_imports_;
    std::string output_;
    uint32_t guest_import_table_ = 0;
    uint32_t guest_linkage_ = 0;
    uint32_t click_record_ = 0;  // where the guest builds a mouse handler's click record
    uint32_t start_ = 0;
    uint32_t stop_ = 0;
    bool started_ = false;
    int plays_ = 0, live_devices_ = 0, live_buffers_ = 0;  // the guest's sounds, as last reported

    ImportEntry import_table_[2] = {};
    std::vector<uint8_t> linkage_;  // ModuleLinkage with its whole gauge list
    std::vector<GaugeHeader*> gauges_;
    std::deque<Gauge> gauge_records_;
    std::deque<ElementRecord> elements_;
    std::deque<std::vector<uint8_t>> storage_;  // lists, tables, names
    std::map<uint32_t, ElementRecord*> element_at_;       // module address -> element
    std::map<const void*, Mirror> mirrors_;               // host copy -> what it mirrors
    std::map<uint32_t, int> slots_;                       // module function -> bound entry point
    std::map<uint32_t, Gauge*> gauge_at_;                 // module address -> gauge
    std::vector<std::string> notes_;                      // what the mirror left out, and why
};

}  // namespace host::i686
