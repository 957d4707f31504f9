/*
 * Runs a 32-bit module in a guest, either an InProcessGuest or one made by a registered
 * GuestLinkMaker, and keeps host copies of its linkage, gauge headers, element records and mouse
 * lists. Loading attaches the guest, checks the linkage, reads the records from the guest's image
 * copy, binds function addresses to entry-point slots and then runs the start routine. Later calls
 * go through send as CallRequests carrying parameter text, variable values and ranges to read
 * back, which after_call folds into image_ before refreshing module-owned fields. mirrors_
 * resolves host-copy pointers back to their records; a lost guest makes every call fault until
 * restart.
 */
#include "host/loading/i686/emulated_module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/loading/i686/entry_points.h"
#include "host/loading/i686/guest_module.h"
#include "host/loading/linkage_check.h"
#include "host/loading/pe_image.h"
#include "host/loading/record_bounds.h"

namespace host::i686 {

// A gauge header's host copy and what the host needs to keep it in step.
struct EmulatedModule::Gauge {
    GaugeHeader800 record = {};  // what the host holds (record.head); the host words of a version-800 header stay zero
    uint32_t address = 0;     // the module's header
    std::string name;
    std::vector<ElementRecord*> elements;  // reached from its root, in the order found
    // A host array of rect_count entries read from the module, plus one host end entry when the
    // list was cut at the image end.
    MouseRect* rects = nullptr;
    // The module's address of its first mouse rectangle: fields are read back from here, and a
    // clicked host entry is turned into a guest address from it.
    uint32_t rect_address = 0;
    std::size_t rect_count = 0;
    const char* synced_parameters = nullptr;  // the host's text last written into the module
};

// An element's host copy: the record (first, so that its address is the
// element's), the module's record it mirrors, and where it was found.
struct EmulatedModule::ElementRecord {
    union Record {
        ElementHeader head;
        StaticElement static_element;
        NeedleElement needle;
        SliderElement slider;
        IconElement icon;
        MovingImageElement moving_image;
        SpriteElement sprite;
    } record{};
    uint32_t address = 0;
    uint32_t size = 0;  // of the module's record
    Gauge* gauge = nullptr;
    // Used for messages, where call_value prints it plus one; a child gets its parent's index plus
    // one plus its place in the child list.
    std::size_t index = 0;  // place in that gauge's chain
};

// What a range of host copies mirrors.
struct EmulatedModule::Mirror {
    // Callers of mirror_of check this before treating a pointer as a header, element or mouse
    // entry; Data ranges, such as names, tables and lists from keep, only serve in_records' bounds
    // checks.
    enum Kind { Header, Element, MouseList, Data } kind = Data;
    // The length of the range that starts at the map key.
    std::size_t bytes = 0;
    Gauge* gauge = nullptr;
    ElementRecord* element = nullptr;
};

// The module's memory as the record checks read it.
struct GuestMemory {
    using Address = uint32_t;
    const EmulatedModule& module;

    // Bounds and reads go to the module's image copy; read throws ModuleError outside it, and
    // guest addresses are used as they are.
    bool in_image(Address address, std::size_t size) const { return module.image_holds(address, size); }
    template <typename T>
    T read(Address address) const {
        return module.read<T>(address);
    }
    Address address(uint32_t value) const { return value; }
};

namespace {

// Most elements mirrored for one module, and entries of one scale table.
constexpr std::size_t kMaxMirroredElements = 65536;
constexpr uint32_t kMaxScaleEntries = 4096;

// The size of the guest's record for a kind; an unknown kind counts as a bare header, so only a
// header's bytes are checked.
uint32_t guest_record_size(uint32_t kind) {
    switch (kind) {
        case kStatic: return sizeof(guest32::StaticElement);
        case kNeedle: return sizeof(guest32::NeedleElement);
        case kSlider: return sizeof(guest32::SliderElement);
        case kIcon: return sizeof(guest32::IconElement);
        case kMovingImage: return sizeof(guest32::MovingImageElement);
        case kSprite: return sizeof(guest32::SpriteElement);
        default: return sizeof(guest32::ElementHeader);
    }
}

const char* kind_name(uint32_t kind) {
    const char* name = element_kind_name(kind);
    return name ? name : "element of unknown kind";
}

// The host's own copy of a variable binding: the token is the module's, the
// value the host's.
void copy_token(const HostVar& from, HostVar& to) { to.token = from.token; }


// The program's choice of guest, and the sounds of the workers.
struct Guests {
    // Guards every field below; make_guest, set_guest_link_maker, guest_sounds, take, and the
    // module's constructor and destructor all lock it.
    std::mutex mutex;
    GuestLinkMaker maker;
    int ended_plays = 0;  // of guests gone
    // Each module's last reported sound counts; an entry leaves when its module is destroyed, and
    // its plays are then added to ended_plays.
    std::map<const EmulatedModule*, GuestSounds> live;
};
Guests& guests() {
    static Guests instance;
    return instance;
}

// The maker is copied under the lock and called outside it, so making a guest never holds the
// mutex; with no maker set, the guest runs in this process.
std::unique_ptr<GuestLink> make_guest(const std::string& module_name) {
    GuestLinkMaker maker;
    {
        std::lock_guard lock(guests().mutex);
        maker = guests().maker;
    }
    if (maker) return maker(module_name);
    return std::make_unique<InProcessGuest>();
}

}  // namespace


void set_guest_link_maker(GuestLinkMaker maker) {
    std::lock_guard lock(guests().mutex);
    guests().maker = std::move(maker);
}

// Plays include those of ended modules; live devices and buffers come only from modules still
// loaded.
GuestSounds guest_sounds() {
    std::lock_guard lock(guests().mutex);
    GuestSounds total;
    total.plays = guests().ended_plays;
    for (const auto& [module, sounds] : guests().live) {
        total.plays += sounds.plays;
        total.live_devices += sounds.live_devices;
        total.live_buffers += sounds.live_buffers;
    }
    return total;
}

EmulatedModule::EmulatedModule(const std::filesystem::path& file, std::span<const uint8_t> bytes,
                               PanelServiceTable* services, uint32_t base)
    : path_(file), file_(bytes.begin(), bytes.end()) {
    // Set before load, which already makes calls into the module.
    import_table_[0].table = services;
    try {
        load(base);
    } catch (...) {
        for (const auto& [function, slot] : slots_) release_entry_point(slot);
        std::lock_guard lock(guests().mutex);
        guests().live.erase(this);
        throw;
    }
}

EmulatedModule::~EmulatedModule() {
    // A stop request goes only to a guest still running; its stop routine is named only when start
    // succeeded, and 0 is sent otherwise.
    if (guest_ && lost_.empty()) {
        try {
            // Faults on the way out are of no consequence: the module goes anyway.
            StopRequest request;
            request.stop = started_ ? stop_ : 0;
            take(guest_->stop(request, *this));
        } catch (const std::exception&) {
        }
    }
    guest_.reset();
    for (const auto& [function, slot] : slots_) release_entry_point(slot);
    std::lock_guard lock(guests().mutex);
    guests().ended_plays += plays_;
    guests().live.erase(this);
}

void EmulatedModule::attach_guest(uint32_t base) {
    // A new guest is made for each attach, named by the module's file name; attaching hands it the
    // whole file and the wanted base address.
    guest_ = make_guest(path_.filename().string());
    AttachRequest request;
    request.file_path = path_.string();
    request.file = file_;
    request.base = base;
    Attached attached;
    try {
        attached = guest_->attach(request);
    } catch (const GuestLost& lost) {
        throw ModuleError(std::string("its start-up code did not finish: ") + lost.what());
    }
    if (!attached.error.empty()) throw ModuleError(attached.error);
    // The image copy must be non-empty and of the size the guest claims, since image_holds and
    // read measure against image_.
    if (attached.image.size() != attached.image_size || attached.image.empty())
        throw ModuleError("the guest handed over an image of the wrong size");
    base_ = attached.base;
    image_ = std::move(attached.image);
    resources_ = {attached.resources_rva, attached.resources_size};
    missing_imports_ = attached.missing_imports;
    guest_import_table_ = attached.import_table;
    guest_linkage_ = attached.linkage;
    click_record_ = attached.click_record;
    // Cleared so a restart's output replaces the earlier one; kept to kMaxKeptOutput characters,
    // with take appending later output up to the same bound.
    output_.clear();
    output_ += attached.output.substr(0, kMaxKeptOutput);
}

void EmulatedModule::start_guest() {
    Returned returned;
    try {
        returned = guest_->start(StartRequest{start_}, *this);
    } catch (const GuestLost& lost) {
        // Recorded so that every later call faults at once instead of reaching a guest that is
        // gone.
        lost_ = lost.what();
        throw ModuleError(std::string("the module's start routine did not finish: ") + lost.what());
    }
    take(returned);
    if (!returned.fault.empty()) throw ModuleError("the module's start routine faulted: " + returned.fault);
    // Only after a clean start does the destructor ask the guest to run the stop routine.
    started_ = true;
}

void EmulatedModule::load(uint32_t base) {
    // Order matters: the records are read from the image the guest returns after its start-up
    // code, the linkage is checked before any record is used, and start runs last, once the
    // records and their function slots exist.
    attach_guest(base);
    try {
        // The records, read from the module's image now that its start-up
        // code has run.
        const std::vector<uint32_t> gauges =
            check_linkage<Guest32Layout>(GuestMemory{*this}, guest_import_table_, guest_linkage_);
        // The ids of the module's first two import entries go into the host's import table.
        import_table_[0].id = read<uint32_t>(guest_import_table_);
        import_table_[1].id = read<uint32_t>(guest_import_table_ + sizeof(guest32::ImportEntry));
        build_records(gauges);
        start_ = read<uint32_t>(guest_linkage_ + offsetof(guest32::ModuleLinkage, start));
        stop_ = read<uint32_t>(guest_linkage_ + offsetof(guest32::ModuleLinkage, stop));
        start_guest();
    } catch (const ModuleError& error) {
        // A module built for the simulator's own process often leans on
        // functions this host does not offer: name them, as they are what
        // keeps it from running here.
        throw ModuleError(error.what() + missing_imports_note());
    }
}

void EmulatedModule::restart() {
    // A guest still running is left as it is; only a lost guest, or none at all, is replaced.
    if (guest_ && lost_.empty()) return;
    const std::vector<uint8_t> before = image_;
    guest_.reset();
    lost_.clear();
    started_ = false;
    try {
        attach_guest(base_);
    } catch (const ModuleError& error) {
        // The earlier image copy is put back and lost_ is set, so the module stays stopped with a
        // reason that later calls report.
        image_ = before;
        lost_ = std::string("it did not start again: ") + error.what();
        throw ModuleError(path_.filename().string() + ": " + lost_);
    }
    // The structure was read at load; the fresh image gives the fields.
    for (Gauge& gauge : gauge_records_) gauge.synced_parameters = nullptr;
    refresh_fields();
    try {
        start_guest();
    } catch (const ModuleError& error) {
        // start_guest already sets lost_ when the guest is lost; a fault leaves it empty, so it is
        // set here to keep the module stopped.
        if (lost_.empty()) lost_ = error.what();
        throw ModuleError(path_.filename().string() + ": " + error.what());
    }
}

std::string EmulatedModule::runs_in() const { return guest_ ? guest_->where() : "nowhere"; }

Returned EmulatedModule::probe(const ProbeRequest& request) {
    if (!lost_.empty()) throw ModuleFault(where(nullptr, "probe") + ": " + lost_);
    try {
        return guest_->probe(request);
    } catch (const GuestLost& lost) {
        lost_ = lost.what();
        throw ModuleFault(where(nullptr, "probe") + ": " + lost_);
    }
}

std::string EmulatedModule::missing_imports_note() const {
    if (missing_imports_.empty()) return "";
    // Names at most eight: with 11 missing imports, the note lists eight and ends "and 3 more".
    constexpr std::size_t kNamed = 8;
    std::string note = "; it imports what the host does not provide: ";
    for (std::size_t i = 0; i < missing_imports_.size() && i < kNamed; ++i)
        note += (i ? ", " : "") + missing_imports_[i];
    if (missing_imports_.size() > kNamed)
        note += " and " + std::to_string(missing_imports_.size() - kNamed) + " more";
    return note;
}

bool EmulatedModule::image_holds(uint32_t address, std::size_t size) const {
    // Written so nothing wraps: with base 0x10000000 and a 0x2000-byte image, 4 bytes at
    // 0x10001FFC fit (offset 0x1FFC = 0x2000 - 4), and 8 bytes there do not.
    return address >= base_ && size <= image_.size() && address - base_ <= image_.size() - size;
}

std::string EmulatedModule::read_name(uint32_t address) const {
    std::string name;
    // A name of kMaxGaugeNameLength characters with no zero, or one that runs off the image, is
    // refused.
    while (name.size() < kMaxGaugeNameLength && image_holds(address + uint32_t(name.size()), 1)) {
        const char c = char(image_[address + name.size() - base_]);
        if (!c) return name;
        name += c;
    }
    throw ModuleError("a gauge name at " + guest_address(address) + " has no end within the image");
}

template <typename T>
T EmulatedModule::read(uint32_t address) const {
    if (!image_holds(address, sizeof(T)))
        throw ModuleError("a record at " + guest_address(address) + " lies outside the image");
    T value;
    // Uses memcpy, so the module's record need not be aligned for T.
    std::memcpy(&value, image_.data() + (address - base_), sizeof value);
    return value;
}

// ---------------------------------------------------------------- services

ServiceResult EmulatedModule::answer(const ServiceCall& call) {
    ServiceResult result;
    // Without a service table, or without the function a service needs, the result stays 0.
    PanelServiceTable* t = import_table_[0].table;
    if (!t) return result;
    // Turns a module element address into the host copy's header; an unknown address passes null
    // to the host function.
    auto element = [this](uint32_t address) -> ElementHeader* {
        auto found = element_at_.find(address);
        return found == element_at_.end() ? nullptr : &found->second->record.head;
    };
    const uint32_t a = call.arguments[0], b = call.arguments[1];
    switch (call.service) {
        case 0: result.result = t->trigger_key_event ? t->trigger_key_event(a, b) : 0; break;
        case 1:
            if (!t->lookup_var) break;
            // A zero second argument asks the host with no variable; otherwise the first argument
            // is the token, and the host's value comes back in result.value.
            if (!b) {
                result.result = t->lookup_var(nullptr);
            } else {
                HostVar var = {};
                var.token = a;
                result.result = t->lookup_var(&var);
                result.value = var.value;
            }
            break;
        case 2: result.result = t->panel_window_open_ident ? t->panel_window_open_ident(a) : 0; break;
        case 3: result.result = t->panel_window_close_ident ? t->panel_window_close_ident(a) : 0; break;
        case 4: result.result = t->panel_window_toggle ? t->panel_window_toggle(a) : 0; break;
        case 5: result.result = t->element_list_query ? uint32_t(t->element_list_query(element(a))) : 0; break;
        case 6: result.result = t->element_list_install ? uint32_t(t->element_list_install(element(a), b)) : 0; break;
        case 7: result.result = t->element_list_initialize ? uint32_t(t->element_list_initialize(element(a))) : 0; break;
        case 8: result.result = t->element_list_update ? uint32_t(t->element_list_update(element(a))) : 0; break;
        case 9: result.result = t->element_list_generate ? uint32_t(t->element_list_generate(element(a), b)) : 0; break;
        case 10: result.result = t->element_list_plot ? uint32_t(t->element_list_plot(element(a))) : 0; break;
        case 11: result.result = t->element_list_kill ? uint32_t(t->element_list_kill(element(a))) : 0; break;
        default: break;
    }
    return result;
}

// ---------------------------------------------------------------- the host copies

template <typename T>
T* EmulatedModule::keep(std::size_t count) {
    // Each call adds a zeroed block of at least one T, so a count of 0 still gives a valid
    // pointer, and callers that ask for one more than they fill get a zero end entry. The block is
    // registered as Data so in_records accepts pointers into it.
    std::vector<uint8_t>& bytes = storage_.emplace_back(std::max<std::size_t>(count, 1) * sizeof(T), 0);
    mirrors_[bytes.data()] = Mirror{Mirror::Data, bytes.size(), nullptr, nullptr};
    return reinterpret_cast<T*>(bytes.data());
}

int EmulatedModule::bind(uint32_t function) {
    // One slot per distinct function address, shared by every record that names it; slots_ is what
    // the destructor releases.
    auto found = slots_.find(function);
    if (found != slots_.end()) return found->second;
    // Two caps apply: first this module's share of slots, then the slots free across all emulated
    // modules.
    if (slots_.size() == kEntryPointsPerModule)
        throw ModuleError("its records name more than " + std::to_string(kEntryPointsPerModule) +
                          " distinct functions, the share of one module");
    const int slot = claim_entry_point(this, function);
    if (slot < 0)
        throw ModuleError("more than " + std::to_string(kEntryPoints) +
                          " functions of emulated modules would be in use at once");
    slots_[function] = slot;
    return slot;
}

void EmulatedModule::build_records(const std::vector<uint32_t>& gauges) {
    // Linkage with its whole gauge list.
    const auto linkage = read<guest32::ModuleLinkage>(guest_linkage_);
    // Room for the linkage up to its gauge array, one pointer per gauge, and a null after them.
    linkage_.assign(offsetof(ModuleLinkage, gauges) + (gauges.size() + 1) * sizeof(GaugeHeader*), 0);
    mirrors_[linkage_.data()] = Mirror{Mirror::Data, linkage_.size(), nullptr, nullptr};
    ModuleLinkage* host_linkage = this->linkage();
    host_linkage->module_id = linkage.module_id;
    host_linkage->start = linkage.start ? entry_point(bind(linkage.start)).module_routine : nullptr;
    host_linkage->stop = linkage.stop ? entry_point(bind(linkage.stop)).module_routine : nullptr;
    host_linkage->flags = linkage.flags;
    host_linkage->status = linkage.status;
    host_linkage->interface_version = linkage.interface_version;

    // Every gauge is registered before any header is read, so fill_element can resolve an
    // element's gauge field to any of them.
    for (const uint32_t address : gauges) {
        Gauge& gauge = gauge_records_.emplace_back();
        gauge.address = address;
        gauge_at_.emplace(address, &gauge);
        mirrors_[&gauge.record.head] = Mirror{Mirror::Header, sizeof gauge.record, &gauge, nullptr};
    }

    std::vector<ElementRecord*> pending;
    std::size_t index = 0;
    for (Gauge& gauge : gauge_records_) {
        const auto header = read<guest32::GaugeHeader>(gauge.address);
        GaugeHeader& record = gauge.record.head;
        record.version = header.version;
        record.size_mm = header.size_mm;
        gauge.name = read_name(header.name);
        // Copied into kept storage so record.name stays valid while the module is loaded.
        char* name = keep<char>(gauge.name.size() + 1);
        std::memcpy(name, gauge.name.c_str(), gauge.name.size() + 1);
        record.name = name;
        auto routine = [this](uint32_t function) {
            return function ? entry_point(bind(function)).routine : nullptr;
        };
        auto routine_with_argument = [this](uint32_t function) {
            return function ? entry_point(bind(function)).routine_with_argument : nullptr;
        };
        record.query = routine(header.query);
        record.install = routine_with_argument(header.install);
        record.initialize = routine(header.initialize);
        record.update = routine(header.update);
        record.generate = routine_with_argument(header.generate);
        record.plot = routine(header.plot);
        record.kill = routine(header.kill);
        record.callback = header.callback ? entry_point(bind(header.callback)).gauge_callback : nullptr;

        // The root element list (checked: the root lies in the image).
        ElementHeader** roots = keep<ElementHeader*>(2);
        // header.elements is the address of the root pointer; read throws if that address lies
        // outside the image.
        roots[0] = mirror_element(read<uint32_t>(header.elements), gauge, 0, pending);
        record.elements = roots;

        // The mouse list up to its end entry (or the host's bound, or the
        // end of the image, where it is cut with an end entry of the host's).
        gauge.rect_address = header.mouse_rects;
        std::size_t count = 0;
        bool ended = false;
        // Counts entries up to and including the end entry: A, B and an end entry give count 3
        // with ended set.
        while (count < kMaxMouseEntries &&
               image_holds(header.mouse_rects + uint32_t(count * sizeof(guest32::MouseRect)), sizeof(guest32::MouseRect))) {
            const auto rect = read<guest32::MouseRect>(header.mouse_rects + uint32_t(count * sizeof(guest32::MouseRect)));
            ++count;
            if (rect.kind == kMouseEnd) {
                ended = true;
                break;
            }
        }
        // Cut only when the image ran out first; a list stopped at kMaxMouseEntries gets no host
        // end entry.
        const bool cut = !ended && count < kMaxMouseEntries;
        if (cut) notes_.push_back("gauge \"" + gauge.name + "\": its mouse list runs out of the image; ended there");
        gauge.rect_count = count;
        gauge.rects = keep<MouseRect>(count + (cut ? 1 : 0));
        // Re-tagged from Data so call_handler can turn a clicked entry into its gauge and its
        // place in the list.
        mirrors_[gauge.rects].kind = Mirror::MouseList;
        mirrors_[gauge.rects].gauge = &gauge;
        for (std::size_t i = 0; i < count; ++i) {
            const auto rect = read<guest32::MouseRect>(header.mouse_rects + uint32_t(i * sizeof(guest32::MouseRect)));
            gauge.rects[i].kind = rect.kind;
            // The kind and handler are set once here; copy_mouse_fields fills the rest and later
            // refreshes it.
            gauge.rects[i].handler = rect.handler ? entry_point(bind(rect.handler)).mouse_handler : nullptr;
        }
        if (cut) {
            gauge.rects[count].kind = kMouseEnd;
            gauge.rects[count].cursor = kCursorNone;
        }
        copy_mouse_fields(gauge);
        record.mouse_rects = gauge.rects;
        gauges_.push_back(&record);
        host_linkage->gauges[index++] = &record;
    }
    host_linkage->gauges[index] = nullptr;

    // Every element reachable from the roots, breadth first.
    for (std::size_t next = 0; next < pending.size(); ++next) fill_element(*pending[next], pending);
}

ElementHeader* EmulatedModule::mirror_element(uint32_t address, Gauge& gauge, std::size_t index,
                                              std::vector<ElementRecord*>& pending) {
    if (!address) return nullptr;
    // An address already mirrored reuses its copy, so shared children and loops end here instead
    // of being copied again.
    auto found = element_at_.find(address);
    if (found != element_at_.end()) return &found->second->record.head;
    // Past the cap the element is left out with a note, and the list that named it gets null
    // there.
    if (elements_.size() == kMaxMirroredElements) {
        notes_.push_back("more than " + std::to_string(kMaxMirroredElements) + " elements: the rest are left out");
        return nullptr;
    }
    // The header must lie in the image before its kind is read to size the whole record, which
    // must then fit as well.
    if (!image_holds(address, sizeof(guest32::ElementHeader)) ||
        !image_holds(address, guest_record_size(read<uint32_t>(address)))) {
        notes_.push_back("gauge \"" + gauge.name + "\": an element at " + guest_address(address) +
                         " lies outside the image; its chain ends there");
        return nullptr;
    }
    ElementRecord& element = elements_.emplace_back();
    element.address = address;
    element.size = guest_record_size(read<uint32_t>(address));
    element.gauge = &gauge;
    element.index = index;
    // Only the kind is set now; the rest is filled when the element comes off pending.
    element.record.head.kind = ElementKind(read<uint32_t>(address));
    element_at_[address] = &element;
    mirrors_[&element.record] = Mirror{Mirror::Element, sizeof element.record, &gauge, &element};
    gauge.elements.push_back(&element);
    pending.push_back(&element);
    return &element.record.head;
}

void EmulatedModule::fill_element(ElementRecord& element, std::vector<ElementRecord*>& pending) {
    const auto head = read<guest32::ElementHeader>(element.address);
    ElementHeader& record = element.record.head;
    Gauge& gauge = *element.gauge;
    auto found_gauge = gauge_at_.find(head.gauge);
    // Uses the element's own gauge field, which need not be the gauge it was found under; an
    // address that is no known gauge gives null.
    record.gauge = found_gauge == gauge_at_.end() ? nullptr : &found_gauge->second->record.head;

    // Children: up to the null, at most the host's bound.
    if (head.children) {
        std::vector<uint32_t> children;
        while (children.size() < kMaxChildrenPerList &&
               image_holds(head.children + uint32_t(children.size() * 4), 4)) {
            const uint32_t child = read<uint32_t>(head.children + uint32_t(children.size() * 4));
            if (!child) break;
            children.push_back(child);
        }
        ElementHeader** list = keep<ElementHeader*>(children.size() + 1);
        for (std::size_t i = 0; i < children.size(); ++i)
            list[i] = mirror_element(children[i], gauge, element.index + 1 + i, pending);
        record.children = list;
    }
    // Failures: up to the end record, at most the host's bound.
    if (head.failures) {
        std::vector<FailureRecord> failures;
        while (failures.size() < kMaxFailureRecords &&
               image_holds(head.failures + uint32_t(failures.size() * sizeof(FailureRecord)), sizeof(FailureRecord))) {
            const auto failure = read<FailureRecord>(head.failures + uint32_t(failures.size() * sizeof(FailureRecord)));
            // A zero key ends the list; the third field of each host record is zeroed rather than
            // copied.
            if (failure.key == 0) break;
            failures.push_back({failure.key, failure.action, 0});
        }
        FailureRecord* list = keep<FailureRecord>(failures.size() + 1);
        std::copy(failures.begin(), failures.end(), list);
        record.failures = list;
    }

    // Gives the bound entry point of a function address, or null for zero; each kind below takes
    // the member that matches its callback type.
    auto callback = [this](uint32_t function) { return function ? &entry_point(bind(function)) : nullptr; };
    switch (record.kind) {
        case kNeedle: {
            const auto needle = read<guest32::NeedleElement>(element.address);
            // The table as far as the module really has it.
            uint32_t length = std::min(needle.scale_length, kMaxScaleEntries);
            while (length > 0 && !image_holds(needle.scale, length * sizeof(ScalePoint))) --length;
            // Example: a table claiming 10 entries of which only 7 lie in the image keeps 7 and
            // records a note; the claim is also capped at kMaxScaleEntries.
            if (length != needle.scale_length)
                notes_.push_back("gauge \"" + gauge.name + "\": a needle's scale table holds " +
                                 std::to_string(length) + " of the " + std::to_string(needle.scale_length) +
                                 " entries it claims");
            if (needle.scale && length) {
                ScalePoint* table = keep<ScalePoint>(length);
                for (uint32_t i = 0; i < length; ++i) {
                    table[i] = read<ScalePoint>(needle.scale + i * uint32_t(sizeof(ScalePoint)));
                    // host_degrees is the host's own field and is not taken from the module.
                    table[i].host_degrees = 0;
                }
                element.record.needle.scale = table;
            }
            // With no table address, the claimed length is kept and the table pointer stays null.
            element.record.needle.scale_length = needle.scale ? length : needle.scale_length;
            if (auto* entry = callback(needle.callback)) element.record.needle.callback = entry->needle;
            break;
        }
        case kSlider: {
            const auto slider = read<guest32::SliderElement>(element.address);
            if (auto* entry = callback(slider.x_callback)) element.record.slider.x_callback = entry->slider;
            if (auto* entry = callback(slider.y_callback)) element.record.slider.y_callback = entry->slider;
            break;
        }
        case kIcon: {
            const auto icon = read<guest32::IconElement>(element.address);
            if (auto* entry = callback(icon.callback)) element.record.icon.callback = entry->icon;
            break;
        }
        case kMovingImage: {
            const auto image = read<guest32::MovingImageElement>(element.address);
            if (auto* entry = callback(image.x_callback)) element.record.moving_image.x_callback = entry->moving_image;
            if (auto* entry = callback(image.y_callback)) element.record.moving_image.y_callback = entry->moving_image;
            break;
        }
        case kSprite: {
            const auto sprite = read<guest32::SpriteElement>(element.address);
            if (auto* entry = callback(sprite.x_callback)) element.record.sprite.x_callback = entry->sprite;
            if (auto* entry = callback(sprite.y_callback)) element.record.sprite.y_callback = entry->sprite;
            if (auto* entry = callback(sprite.rotation_callback))
                element.record.sprite.rotation_callback = entry->sprite;
            break;
        }
        default: break;
    }
    copy_element_fields(element);
}

// The fields of an element that the module owns and that are not pointers:
// read at load and again after every call that may write them.
void EmulatedModule::copy_element_fields(ElementRecord& element) {
    // Read from image_, so after a call it shows what the guest's reads brought back; pointers and
    // callbacks set at load are left untouched.
    const auto head = read<guest32::ElementHeader>(element.address);
    ElementHeader& record = element.record.head;
    record.bitmap_id = head.bitmap_id;
    record.x = head.x;
    record.y = head.y;
    record.pivot_x = head.pivot_x;
    record.pivot_y = head.pivot_y;
    record.draw_flags = head.draw_flags;
    record.draw_flags2 = head.draw_flags2;
    switch (record.kind) {
        case kNeedle: {
            const auto needle = read<guest32::NeedleElement>(element.address);
            copy_token(needle.var, element.record.needle.var);
            break;
        }
        case kSlider: {
            const auto slider = read<guest32::SliderElement>(element.address);
            SliderElement& out = element.record.slider;
            copy_token(slider.x_var, out.x_var);
            copy_token(slider.y_var, out.y_var);
            out.x_scale = slider.x_scale;
            out.y_scale = slider.y_scale;
            break;
        }
        case kIcon: {
            const auto icon = read<guest32::IconElement>(element.address);
            IconElement& out = element.record.icon;
            copy_token(icon.var, out.var);
            out.value_factor = icon.value_factor;
            out.bitmap_count = icon.bitmap_count;
            break;
        }
        case kMovingImage: {
            const auto image = read<guest32::MovingImageElement>(element.address);
            MovingImageElement& out = element.record.moving_image;
            copy_token(image.x_var, out.x_var);
            copy_token(image.y_var, out.y_var);
            out.x_min = image.x_min;
            out.x_max = image.x_max;
            out.y_min = image.y_min;
            out.y_max = image.y_max;
            break;
        }
        case kSprite: {
            const auto sprite = read<guest32::SpriteElement>(element.address);
            SpriteElement& out = element.record.sprite;
            copy_token(sprite.x_var, out.x_var);
            copy_token(sprite.y_var, out.y_var);
            copy_token(sprite.rotation_var, out.rotation_var);
            out.x_scale = sprite.x_scale;
            out.y_scale = sprite.y_scale;
            out.rotation_scale = sprite.rotation_scale;
            out.texture_scale_x = sprite.texture_scale_x;
            out.texture_scale_y = sprite.texture_scale_y;
            break;
        }
        default: break;
    }
}

// The module-owned fields of a gauge's mouse rectangles. The kind stays as
// read at load: it shapes the list the host has read.
void EmulatedModule::copy_mouse_fields(Gauge& gauge) {
    // Covers only the module's own entries: a host end entry added to a cut list is never
    // overwritten.
    for (std::size_t i = 0; i < gauge.rect_count; ++i) {
        const auto rect =
            read<guest32::MouseRect>(gauge.rect_address + uint32_t(i * sizeof(guest32::MouseRect)));
        MouseRect& out = gauge.rects[i];
        out.x = rect.x;
        out.y = rect.y;
        out.width = rect.width;
        out.height = rect.height;
        out.cursor = rect.cursor;
        out.tooltip_id = rect.tooltip_id;
        out.event_flags = rect.event_flags;
        out.event_id = rect.event_id;
    }
}

const EmulatedModule::Mirror* EmulatedModule::mirror_of(const void* record, const void** begin) const {
    // mirrors_ is ordered by address: stepping back from upper_bound finds the last range that
    // starts at or before the pointer, which is then checked for containment. With a 64-byte range
    // at P, P+10 resolves to P, and P+64 gives null unless another range begins there.
    auto it = mirrors_.upper_bound(record);
    if (it == mirrors_.begin()) return nullptr;
    --it;
    const auto* first = static_cast<const uint8_t*>(it->first);
    const auto* at = static_cast<const uint8_t*>(record);
    if (at < first || std::size_t(at - first) >= it->second.bytes) return nullptr;
    if (begin) *begin = it->first;
    return &it->second;
}

bool EmulatedModule::in_records(const void* address, std::size_t size) const {
    const void* begin = nullptr;
    const Mirror* mirror = mirror_of(address, &begin);
    if (!mirror) return false;
    const std::size_t offset = std::size_t(static_cast<const uint8_t*>(address) - static_cast<const uint8_t*>(begin));
    // The whole span must lie inside one range.
    return size <= mirror->bytes - offset;
}


// ---------------------------------------------------------------- calls

// What a call's answer brings besides its result: the module's output and
// the guest's sounds.
void EmulatedModule::take(const Returned& returned) {
    // Output accumulates up to kMaxKeptOutput characters; anything beyond that is dropped.
    if (!returned.output.empty() && output_.size() < kMaxKeptOutput)
        output_ += returned.output.substr(0, kMaxKeptOutput - output_.size());
    // Updated only when this call or an earlier one reported sound, so a module that never plays
    // stays out of the shared map, while one that stops is recorded as zero.
    if (returned.plays || returned.live_devices || returned.live_buffers || plays_ || live_devices_ || live_buffers_) {
        plays_ = int(returned.plays);
        live_devices_ = int(returned.live_devices);
        live_buffers_ = int(returned.live_buffers);
        std::lock_guard lock(guests().mutex);
        guests().live[this] = GuestSounds{plays_, live_devices_, live_buffers_};
    }
}

Returned EmulatedModule::send(const CallRequest& request, Gauge* gauge, const std::string& what) {
    // A lost module faults without calling the guest.
    if (!lost_.empty()) fault(where(gauge, what), "the module is stopped: " + lost_);
    try {
        Returned returned = guest_->call(request, *this);
        take(returned);
        return returned;
    } catch (const GuestLost& lost) {
        // Losing the guest on any call stops the module until restart.
        lost_ = lost.what();
        fault(where(gauge, what), lost_);
    }
}

// The gauge's element records and mouse list, read back after a call.
void EmulatedModule::ask_after(Gauge* gauge, CallRequest& request) const {
    if (!gauge) return;
    // Every element of the gauge and its module-owned mouse entries come back after the call, for
    // after_call to copy into image_.
    for (const ElementRecord* element : gauge->elements) request.reads.push_back({element->address, element->size});
    if (gauge->rect_count)
        request.reads.push_back({gauge->rect_address, uint32_t(gauge->rect_count * sizeof(guest32::MouseRect))});
}

// The fields the module may write, from the image copy after the reads of a
// call came back into it.
void EmulatedModule::refresh_fields() {
    for (ElementRecord& element : elements_) copy_element_fields(element);
    for (Gauge& gauge : gauge_records_) copy_mouse_fields(gauge);
}

// The host's parameter text of the gauge, into the module's header. Texts
// are copied once each and kept while the module is loaded.
void EmulatedModule::sync_parameters(Gauge& gauge, CallRequest& request) {
    const char* text = gauge.record.head.parameters;
    // Compared by pointer: texts are kept unchanged, so a new text means a new pointer, and a null
    // text is sent as having none.
    if (text == gauge.synced_parameters) return;
    // A nonzero parameter_gauge marks the request as carrying text; after send, the caller records
    // synced_parameters unless the guest refused the text for lack of heap.
    request.parameter_gauge = gauge.address;
    request.has_parameter_text = text != nullptr;
    if (text) request.parameter_text = text;
}

// The values the host wrote into an element's variables, into the module's
// record, before its value callback runs.
void EmulatedModule::write_variables(const ElementRecord& element, CallRequest& request) const {
    // Only each variable's value is written, at the element's address plus the variable's offset
    // plus the value's offset in HostVar; the token stays the module's.
    auto write = [&](std::size_t var_offset, const HostVar& var) {
        const double value = var.value;  // a copy: the record is packed
        GuestBytes bytes;
        bytes.address = element.address + uint32_t(var_offset + offsetof(HostVar, value));
        bytes.bytes.resize(sizeof value);
        std::memcpy(bytes.bytes.data(), &value, sizeof value);
        request.writes.push_back(std::move(bytes));
    };
    const auto& record = element.record;
    switch (record.head.kind) {
        case kNeedle: write(offsetof(guest32::NeedleElement, var), record.needle.var); break;
        case kSlider:
            write(offsetof(guest32::SliderElement, x_var), record.slider.x_var);
            write(offsetof(guest32::SliderElement, y_var), record.slider.y_var);
            break;
        case kIcon: write(offsetof(guest32::IconElement, var), record.icon.var); break;
        case kMovingImage:
            write(offsetof(guest32::MovingImageElement, x_var), record.moving_image.x_var);
            write(offsetof(guest32::MovingImageElement, y_var), record.moving_image.y_var);
            break;
        case kSprite:
            write(offsetof(guest32::SpriteElement, x_var), record.sprite.x_var);
            write(offsetof(guest32::SpriteElement, y_var), record.sprite.y_var);
            write(offsetof(guest32::SpriteElement, rotation_var), record.sprite.rotation_var);
            break;
        default: break;
    }
}

std::string EmulatedModule::where(const Gauge* gauge, const std::string& what) const {
    std::string text = path_.filename().string() + ": ";
    if (gauge) text += "gauge \"" + gauge->name + "\": ";
    return text + what;
}

// Always throws, so send needs no return after calling it.
void EmulatedModule::fault(const std::string& where, const std::string& what) const {
    throw ModuleFault(where + ": " + what);
}

namespace {
std::string printed_note(const std::string& printed) {
    if (printed.empty()) return "";
    // At most 300 characters, with trailing line ends dropped and inner ones turned into spaces,
    // so the note stays on one line of the fault message.
    std::string text = printed.substr(0, 300);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return " (it printed: " + text + ")";
}
}  // namespace

double EmulatedModule::call_value(uint32_t function, const void* element) {
    const void* begin = nullptr;
    const Mirror* mirror = mirror_of(element, &begin);
    // The pointer must be the start of a mirrored element, not any address inside a host copy.
    if (!mirror || mirror->kind != Mirror::Element || begin != element)
        fault(where(nullptr, "value callback " + guest_address(function)), "called with a record that is not one of its elements");
    ElementRecord& record = *mirror->element;
    const std::string what = "value callback " + guest_address(function) + " of element " +
                             std::to_string(record.index + 1) + " (" + kind_name(record.record.head.kind) + ")";
    CallRequest request;
    request.function = function;
    // A floating result: the answer comes back in returned.floating.
    request.floating = true;
    request.arguments = {record.address};
    sync_parameters(*record.gauge, request);
    write_variables(record, request);
    // No reads are asked for after a value callback, so the element's fields are not refreshed by
    // it.
    const Returned returned = send(request, record.gauge, what);
    if (returned.parameter_refused)
        fault(where(record.gauge, "parameter text"), "the module's heap has no room for it");
    // Recorded before the fault check, so a faulting call still counts as having delivered the
    // text.
    if (request.parameter_gauge) record.gauge->synced_parameters = record.gauge->record.head.parameters;
    if (!returned.fault.empty()) fault(where(record.gauge, what), returned.fault + printed_note(returned.output));
    return returned.floating;
}

int32_t EmulatedModule::call_handler(uint32_t function, ClickRecord* click, uint32_t flags) {
    Gauge* gauge = nullptr;
    uint32_t rect = 0;
    // A click's rect pointer that lies in a gauge's host mouse list names that gauge; any other
    // pointer leaves the call with no gauge, no parameter text and no read-back.
    if (click && click->rect) {
        const void* begin = nullptr;
        const Mirror* mirror = mirror_of(click->rect, &begin);
        if (mirror && mirror->kind == Mirror::MouseList) {
            gauge = mirror->gauge;
            // The entry's place in the host list gives its guest address: the entry at index 2
            // maps to rect_address + 2 * sizeof(guest32::MouseRect).
            const std::size_t index = std::size_t(click->rect - static_cast<const MouseRect*>(begin));
            rect = gauge->rect_address + uint32_t(index * sizeof(guest32::MouseRect));
        }
    }
    const std::string what = "mouse handler " + guest_address(function);
    CallRequest request;
    request.function = function;
    if (gauge) sync_parameters(*gauge, request);
    guest32::ClickRecord record = {};
    if (click) {
        record.x = click->x;
        record.y = click->y;
    }
    record.rect = rect;
    // The click is written into the module's click record at click_record_ and that address is
    // passed; without a click, the first argument is 0.
    if (click) {
        GuestBytes bytes;
        bytes.address = click_record_;
        bytes.bytes.resize(sizeof record);
        std::memcpy(bytes.bytes.data(), &record, sizeof record);
        request.writes.push_back(std::move(bytes));
    }
    request.arguments = {click ? click_record_ : 0, flags};
    ask_after(gauge, request);
    const Returned returned = send(request, gauge, what);
    if (returned.parameter_refused) fault(where(gauge, "parameter text"), "the module's heap has no room for it");
    if (gauge && request.parameter_gauge) gauge->synced_parameters = gauge->record.head.parameters;
    // Reads are folded in before the fault check, so fields the guest wrote before faulting still
    // reach the host copies.
    after_call(gauge, returned);
    if (!returned.fault.empty()) fault(where(gauge, what), returned.fault + printed_note(returned.output));
    // The register result, reinterpreted as signed.
    return int32_t(returned.eax);
}

void EmulatedModule::call_gauge_callback(uint32_t function, GaugeHeader* header, int32_t service, uintptr_t extra) {
    const void* begin = nullptr;
    const Mirror* mirror = mirror_of(header, &begin);
    // Only the exact start of a gauge's header copy resolves to a gauge; otherwise the guest gets
    // address 0 and nothing is read back.
    Gauge* gauge = mirror && mirror->kind == Mirror::Header && begin == header ? mirror->gauge : nullptr;
    const std::string what = "gauge callback " + guest_address(function) + " (service " + std::to_string(service) + ")";
    CallRequest request;
    request.function = function;
    if (gauge) sync_parameters(*gauge, request);
    // extra is truncated to 32 bits for the guest.
    request.arguments = {gauge ? gauge->address : 0, uint32_t(service), uint32_t(extra)};
    ask_after(gauge, request);
    const Returned returned = send(request, gauge, what);
    if (returned.parameter_refused) fault(where(gauge, "parameter text"), "the module's heap has no room for it");
    if (gauge && request.parameter_gauge) gauge->synced_parameters = gauge->record.head.parameters;
    after_call(gauge, returned);
    if (!returned.fault.empty()) fault(where(gauge, what), returned.fault + printed_note(returned.output));
}

uintptr_t EmulatedModule::call_routine(uint32_t function, std::span<const uint32_t> arguments, const char* what) {
    const std::string call = std::string(what) + " " + guest_address(function);
    CallRequest request;
    request.function = function;
    request.arguments.assign(arguments.begin(), arguments.end());
    // No gauge, so there is no parameter text, no writes and no read-back.
    const Returned returned = send(request, nullptr, call);
    if (!returned.fault.empty()) fault(where(nullptr, call), returned.fault + printed_note(returned.output));
    return returned.eax;
}

// The reads of a call into the image copy, and the gauge's fields from it.
void EmulatedModule::after_call(Gauge* gauge, const Returned& returned) {
    // Reads outside the image copy are skipped; the rest overwrite image_ at their addresses.
    for (const GuestBytes& read : returned.reads)
        if (image_holds(read.address, read.bytes.size()))
            std::copy(read.bytes.begin(), read.bytes.end(), image_.begin() + (read.address - base_));
    // Without a gauge only the image changes; other gauges' fields are refreshed by their own
    // later calls or by refresh_fields.
    if (!gauge) return;
    for (ElementRecord* element : gauge->elements) copy_element_fields(*element);
    copy_mouse_fields(*gauge);
}

}  // namespace host::i686
