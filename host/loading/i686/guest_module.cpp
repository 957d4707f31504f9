/*
 * Runs a DLL gauge module on the emulated machine. attach maps and relocates the image, binds its
 * imports through WindowsApi, sets up TLS, installs the panel-service stubs and runs the TLS
 * callbacks and DllMain. After that, start, call and stop serve the host's requests, and each of
 * them first checks that attach got as far as creating api_. Every module call goes through run,
 * which points services_ at the host's ServiceAnswers so the stubs can forward each service to the
 * host; outside run, services_ is null and the stubs return 0. Each reply carries only the output
 * printed since its request began.
 */
#include "host/loading/i686/guest_module.h"

#include <algorithm>
#include <cstring>

#include "framework/gauge_records.h"
#include "host/loading/linkage_check.h"

namespace host::i686 {
namespace {

constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kProcessAttach = 1, kProcessDetach = 0;
// Largest TLS block taken from a file (the callback list is bounded by the PE reader's limit).
constexpr uint32_t kMaxTlsBlock = 1u << 20;

// Page protection of a section.
uint32_t section_protection(uint32_t characteristics) {
    // Write and execute each imply read, and a section with no flags stays readable; for example,
    // write plus execute gives read, write and execute.
    uint32_t protection = 0;
    if (characteristics & pe::kSectionRead) protection |= kRead;
    if (characteristics & pe::kSectionWrite) protection |= kRead | kWrite;
    if (characteristics & pe::kSectionExecute) protection |= kRead | kExecute;
    return protection ? protection : kRead;
}

}  // namespace

GuestModule::GuestModule() = default;

GuestModule::~GuestModule() = default;

// Load failures of these three kinds become Attached::error instead of propagating; any other
// exception passes through.
Attached GuestModule::attach(const AttachRequest& request) {
    Attached attached;
    path_ = request.file_path;
    try {
        load(request, attached);
    } catch (const pe::PeError& error) {
        attached.error = error.what();
    } catch (const ModuleError& error) {
        attached.error = error.what();
    } catch (const MachineError& error) {
        attached.error = error.what();
    }
    // A failed load sends no image back.
    if (!attached.error.empty()) attached.image.clear();
    return attached;
}

void GuestModule::load(const AttachRequest& request, Attached& attached) {
    pe::PeImage image(request.file);
    if (!image.is_dll()) throw ModuleError("a Windows program, not a DLL: it is no gauge module");
    if (image.size_of_image() > kMaxImageCopy)
        throw ModuleError("its image of " + std::to_string(image.size_of_image()) + " bytes is larger than the " +
                          std::to_string(kMaxImageCopy) + " bytes a module may take");
    // The preferred base when it is free of the host's own areas, else the
    // place the host keeps for images (or the one asked for).
    uint32_t wanted = request.base ? request.base : image.preferred_base();
    // Computed in 64 bits and rounded up to whole pages, so a base near the top of the address
    // space cannot wrap; for example, base 0x10000000 with size 0x1234 ends at 0x10002000.
    const uint64_t end = uint64_t(wanted) + ((image.size_of_image() + kPage - 1) & ~(kPage - 1));
    // Only the module's own preferred base is moved; a base the host asked for is used as given.
    if (!request.base && (wanted < kReservedEnd || end > 0xFFFF0000ull)) wanted = kRelocatedBase;
    if (wanted != image.preferred_base()) image.relocate(wanted);
    base_ = wanted;
    image_size_ = image.size_of_image();
    // Zero means there is no entry point, and run_attach and detach then skip it.
    entry_ = image.entry_rva() ? base_ + image.entry_rva() : 0;
    const auto resources = image.resource_directory();
    map_image(image);

    api_ = std::make_unique<WindowsApi>(machine_,
                                        ModuleImage{request.file_path, base_, image_size_, resources, image.exports()});
    // The names of imports the host does not provide are kept for the error note that follows a
    // failed start-up.
    missing_imports_ = api_->bind(image.imports());
    uint32_t linkage = 0;
    for (const pe::Export& entry : image.exports()) {
        // Either export address stays zero when the module has no export of that name.
        if (entry.name == "ImportTable") guest_import_table_ = base_ + entry.rva;
        if (entry.name == "Linkage") linkage = base_ + entry.rva;
    }
    set_up_tls(image);
    add_services();
    // The click record's place is taken before DllMain runs, so it exists whatever start-up does.
    const uint32_t click_record = machine_.add_data(sizeof(guest32::ClickRecord));
    try {
        run_attach();
    } catch (const ModuleError& error) {
        // A module built for the simulator's own process often leans on
        // functions this host does not offer: name them, as they are what
        // keeps it from running here.
        throw ModuleError(error.what() + missing_imports_note());
    }

    attached.base = base_;
    attached.image_size = image_size_;
    attached.resources_rva = resources.first;
    attached.resources_size = resources.second;
    attached.import_table = guest_import_table_;
    attached.linkage = linkage;
    attached.click_record = click_record;
    attached.missing_imports = missing_imports_;
    // Copied after DllMain, so the host's copy holds the data that start-up initialized.
    const uint8_t* bytes = machine_.host_pointer(base_, image_size_);
    attached.image.assign(bytes, bytes + image_size_);
    attached.output = api_->output().substr(0, kMaxOutputPerReply);
}

// Names at most eight imports; with eleven missing, for example, it names eight and then adds "and
// 3 more".
std::string GuestModule::missing_imports_note() const {
    if (missing_imports_.empty()) return "";
    constexpr std::size_t kNamed = 8;
    std::string note = "; it imports what the host does not provide: ";
    for (std::size_t i = 0; i < missing_imports_.size() && i < kNamed; ++i)
        note += (i ? ", " : "") + missing_imports_[i];
    if (missing_imports_.size() > kNamed)
        note += " and " + std::to_string(missing_imports_.size() - kNamed) + " more";
    return note;
}

void GuestModule::map_image(pe::PeImage& image) {
    const uint32_t mapped = (image_size_ + kPage - 1) & ~(kPage - 1);
    std::string name = path_;
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    // The whole image is mapped read, write and execute so it can be written, and is then narrowed
    // page by page below.
    machine_.map(base_, mapped, kRead | kWrite | kExecute, name);
    machine_.write_bytes(base_, image.image());
    // Each page as its sections want it (several sections sharing a page
    // get what each of them needs); the headers and gaps are read-only.
    std::vector<uint32_t> pages(mapped / kPage, 0);
    for (const pe::Section& section : image.sections()) {
        const uint32_t first = section.rva / kPage;
        // One past the section's last page: a zero-size section still covers one page, and the
        // range is clamped to the image. For example, rva 0x1800 with size 0x900 gives first 1 and
        // last 3, so pages 1 and 2.
        const uint32_t last = std::min<uint32_t>((section.rva + std::max<uint32_t>(section.size, 1) + kPage - 1) / kPage,
                                                 uint32_t(pages.size()));
        for (uint32_t page = first; page < last; ++page) pages[page] |= section_protection(section.characteristics);
    }
    // Neighbouring pages with the same protection are protected in one call; pages that no section
    // covers get read-only.
    for (uint32_t page = 0; page < pages.size();) {
        uint32_t run = page + 1;
        while (run < pages.size() && pages[run] == pages[page]) ++run;
        machine_.protect(base_ + page * kPage, (run - page) * kPage, pages[page] ? pages[page] : kRead);
        page = run;
    }
}

void GuestModule::set_up_tls(const pe::PeImage& image) {
    const auto tls = image.tls();
    if (!tls) return;
    // The module's TLS block, from its template, for the one thread there is.
    const uint64_t template_size = tls->data_end >= tls->data_start ? uint64_t(tls->data_end) - tls->data_start : 0;
    const uint64_t block_size = template_size + tls->zero_fill;
    if (block_size > kMaxTlsBlock) throw ModuleError("its TLS block is larger than " + std::to_string(kMaxTlsBlock) + " bytes");
    if (template_size && !image_holds(tls->data_start, std::size_t(template_size)))
        throw ModuleError("its TLS template lies outside the image");
    // At least 4 bytes, so an empty block still gets an address of its own.
    const uint32_t block = machine_.allocate(uint32_t(std::max<uint64_t>(block_size, 4)));
    if (template_size)
        std::memcpy(machine_.host_pointer(block, uint32_t(template_size)),
                    machine_.host_pointer(tls->data_start, uint32_t(template_size)), template_size);
    const uint32_t pointers = machine_.allocate(4);
    machine_.write<uint32_t>(pointers, block);
    // The single block sits at index 0 of the pointer array, which is why the module's TLS index
    // is set to 0 below.
    machine_.write<uint32_t>(kThreadBlock + 0x2C, pointers);  // ThreadLocalStoragePointer
    if (tls->index_address && image_holds(tls->index_address, 4)) machine_.write<uint32_t>(tls->index_address, 0);
    if (!tls->callbacks_address) return;
    // The list is read up to its null entry; it is refused if it runs past kMaxTlsCallbacks or
    // leaves the image.
    for (std::size_t i = 0;; ++i) {
        const uint32_t at = tls->callbacks_address + uint32_t(i) * 4;
        if (i == pe::kMaxTlsCallbacks || !image_holds(at, 4))
            throw ModuleError("its TLS callback list has no end within the image");
        const uint32_t callback = machine_.read<uint32_t>(at);
        if (!callback) break;
        tls_callbacks_.push_back(callback);
    }
}

void GuestModule::run_attach() {
    // As the Windows loader does: TLS callbacks, then the entry point.
    for (const uint32_t callback : tls_callbacks_) {
        const uint32_t arguments[] = {base_, kProcessAttach, 0};
        const CallOutcome outcome = machine_.call(callback, arguments);
        if (!outcome.ok()) throw ModuleError("a TLS callback faulted at load: " + outcome.fault + output_note());
    }
    // Set once the callbacks have succeeded, so a later detach runs them with DLL_PROCESS_DETACH
    // even when the entry point then fails.
    attached_ = true;
    if (!entry_) return;
    const uint32_t arguments[] = {base_, kProcessAttach, 0};
    const CallOutcome outcome = machine_.call(entry_, arguments);
    if (!outcome.ok()) throw ModuleError("its start-up code faulted: " + outcome.fault + output_note());
    // DllMain returning zero counts as a refusal to load.
    if (outcome.eax == 0) throw ModuleError("its entry point refused to load (it returned FALSE)" + output_note());
}

void GuestModule::detach() {
    if (!attached_) return;
    // Cleared first, so the detach calls run at most once; their outcomes are ignored.
    attached_ = false;
    for (const uint32_t callback : tls_callbacks_) {
        const uint32_t arguments[] = {base_, kProcessDetach, 0};
        machine_.call(callback, arguments);
    }
    if (entry_) {
        const uint32_t arguments[] = {base_, kProcessDetach, 0};
        machine_.call(entry_, arguments);
    }
}

std::string GuestModule::output_note() const {
    if (!api_ || api_->output().empty()) return "";
    // Keeps at most 300 characters, drops trailing line ends and turns inner ones into spaces, so
    // the note stays on one line.
    std::string printed = api_->output().substr(0, 300);
    while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) printed.pop_back();
    for (char& c : printed)
        if (c == '\n' || c == '\r') c = ' ';
    return " (it printed: " + printed + ")";
}

bool GuestModule::image_holds(uint32_t address, std::size_t size) const {
    // Ordered so that nothing can overflow: the size is checked against the image first, then the
    // offset against what remains. With base 0x10000000 and size 0x2000, four bytes at 0x10001FFC
    // fit, but at 0x10001FFD they do not.
    return address >= base_ && size <= image_size_ && address - base_ <= image_size_ - size;
}

// ---------------------------------------------------------------- services

// Each panel service of the guest's table is a stub that asks the host
// (ServiceCall) and hands its answer back to the module.
void GuestModule::add_services() {
    // One 4-byte stub address per service; start writes this table's address into the module's
    // ImportTable.
    guest_services_ = machine_.add_data(uint32_t(kPanelServiceCount * 4));
    static constexpr struct {
        const char* name;
        // The bytes of stack arguments each stdcall stub pops: 8 means two argument words, 4 means
        // one.
        uint32_t bytes;
    } kServices[kPanelServiceCount] = {
        {"trigger_key_event", 8},      {"lookup_var", 4},           {"panel_window_open_ident", 4},
        {"panel_window_close_ident", 4}, {"panel_window_toggle", 4}, {"element_list_query", 4},
        {"element_list_install", 8},   {"element_list_initialize", 4}, {"element_list_update", 4},
        {"element_list_generate", 8},  {"element_list_plot", 4},    {"element_list_kill", 4},
    };
    constexpr uint32_t kLookupVar = 1;
    for (uint32_t index = 0; index < kPanelServiceCount; ++index) {
        Machine::StubHandler handler = [this, index](StubCall& c) {
            // Outside run there is no host to ask, so the service returns 0.
            if (!services_) return c.result(0);
            ServiceCall call;
            call.service = index;
            if (index == kLookupVar) {
                // The variable's token goes to the host and its value comes
                // back into the module's record; a null record is asked as such.
                const uint32_t address = c.argument(0);
                // The host receives the token from the module's HostVar record, and the second
                // word tells it whether there was a record at all.
                call.arguments[0] = address ? machine_.read<uint32_t>(address + offsetof(HostVar, token)) : 0;
                call.arguments[1] = address != 0;
                const ServiceResult answer = services_->answer(call);
                if (address) machine_.write<double>(address + offsetof(HostVar, value), answer.value);
                return c.result(answer.result);
            }
            call.arguments[0] = c.argument(0);
            // One-word services leave the second argument at 0.
            if (kServices[index].bytes == 8) call.arguments[1] = c.argument(1);
            c.result(services_->answer(call).result);
        };
        machine_.write<uint32_t>(guest_services_ + index * 4,
                                 machine_.add_stub(std::string("panel service ") + kServices[index].name,
                                                   Convention::Stdcall, kServices[index].bytes, handler));
    }
}

// ---------------------------------------------------------------- calls

CallOutcome GuestModule::run(uint32_t function, std::span<const uint32_t> arguments, Returns returns,
                             ServiceAnswers& services) {
    services_ = &services;
    CallOutcome result = machine_.call(function, arguments, returns);
    services_ = nullptr;
    return result;
}

Returned GuestModule::outcome(const CallOutcome& outcome, std::size_t printed) const {
    Returned returned;
    returned.eax = outcome.eax;
    returned.floating = outcome.floating;
    returned.fault = outcome.fault;
    const std::string& output = api_->output();
    if (output.size() > printed) returned.output = output.substr(printed, kMaxOutputPerReply);
    return returned;
}

Returned GuestModule::start(const StartRequest& request, ServiceAnswers& services) {
    if (!api_) throw MessageError("start before the module was attached");
    // Written even when there is no start routine, so later calls can use the services.
    machine_.write<uint32_t>(guest_import_table_ + offsetof(guest32::ImportEntry, table), guest_services_);
    // The output length before the call; outcome reports only what is printed after it.
    const std::size_t printed = api_->output().size();
    if (!request.start) return outcome(CallOutcome{}, printed);
    return outcome(run(request.start, {}, Returns::Integer, services), printed);
}

Returned GuestModule::call(const CallRequest& request, ServiceAnswers& services) {
    if (!api_) throw MessageError("a call before the module was attached");
    const std::size_t printed = api_->output().size();
    try {
        // A MachineError during these writes or the parameter copy is returned as a fault, and the
        // function is not run.
        for (const GuestBytes& write : request.writes) machine_.write_bytes(write.address, write.bytes);
        if (request.parameter_gauge) {
            // The host's parameter text, copied once into the module's heap
            // and kept while the module is loaded (a module may keep it).
            uint32_t copy = 0;
            if (request.has_parameter_text) {
                // Texts are cached by content, so the same text gets the same guest address on
                // every call; nothing here frees them.
                auto found = parameter_texts_.find(request.parameter_text);
                if (found != parameter_texts_.end()) {
                    copy = found->second;
                } else {
                    const std::string& text = request.parameter_text;
                    // The size includes the terminating NUL, and an allocation that yields 0 is
                    // reported as parameter_refused without running the call.
                    copy = machine_.allocate(uint32_t(std::min<std::size_t>(text.size() + 1, 0xFFFFFFFFu)));
                    if (!copy) {
                        Returned refused;
                        refused.parameter_refused = true;
                        return refused;
                    }
                    machine_.write_bytes(copy, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.c_str()),
                                                                        text.size() + 1));
                    parameter_texts_.emplace(text, copy);
                }
            }
            // Without parameter text, the gauge header gets a null pointer.
            machine_.write<uint32_t>(request.parameter_gauge + offsetof(guest32::GaugeHeader, parameters), copy);
        }
    } catch (const MachineError& error) {
        Returned refused;
        refused.fault = std::string("the host's writes before the call: ") + error.what();
        return refused;
    }
    Returned returned = outcome(run(request.function, request.arguments,
                                    request.floating ? Returns::Floating : Returns::Integer, services),
                                printed);
    for (const GuestRange& range : request.reads) {
        const uint8_t* at = machine_.host_pointer(range.address, range.size);
        // Ranges the machine cannot resolve are left out, so the reads can come back fewer than
        // were asked for.
        if (!at) continue;
        returned.reads.push_back({range.address, std::vector<uint8_t>(at, at + range.size)});
    }
    return returned;
}

Returned GuestModule::stop(const StopRequest& request, ServiceAnswers& services) {
    Returned returned;
    // A stop before attach got far enough returns an empty result and runs nothing.
    if (!api_) return returned;
    const std::size_t printed = api_->output().size();
    // Faults on the way out are of no consequence: the module goes anyway.
    if (request.stop) returned = outcome(run(request.stop, {}, Returns::Integer, services), printed);
    // The service table is cleared only when the ImportTable export lies within the image, before
    // DLL_PROCESS_DETACH runs.
    if (guest_import_table_ && image_holds(guest_import_table_, sizeof(guest32::ImportEntry)))
        machine_.write<uint32_t>(guest_import_table_ + offsetof(guest32::ImportEntry, table), 0);
    detach();
    return returned;
}

}  // namespace host::i686
