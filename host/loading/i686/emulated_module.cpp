#include "host/loading/i686/emulated_module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/loading/i686/entry_points.h"
#include "host/loading/linkage_check.h"
#include "host/loading/record_bounds.h"

namespace host::i686 {

// A gauge header's host copy and what the host needs to keep it in step.
struct EmulatedModule::Gauge {
    GaugeHeader800 record = {};  // what the host holds (record.head); the host words of a version-800 header stay zero
    uint32_t address = 0;     // the module's header
    std::string name;
    std::vector<ElementRecord*> elements;  // reached from its root, in the order found
    MouseRect* rects = nullptr;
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
    std::size_t index = 0;  // place in that gauge's chain
};

// What a range of host copies mirrors.
struct EmulatedModule::Mirror {
    enum Kind { Header, Element, MouseList, Data } kind = Data;
    std::size_t bytes = 0;
    Gauge* gauge = nullptr;
    ElementRecord* element = nullptr;
};

// The module's memory as the record checks read it.
struct GuestMemory {
    using Address = uint32_t;
    const EmulatedModule& module;

    bool in_image(Address address, std::size_t size) const { return module.image_holds(address, size); }
    template <typename T>
    T read(Address address) const {
        return module.machine_.read<T>(address);
    }
    Address address(uint32_t value) const { return value; }
};

namespace {

constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kProcessAttach = 1, kProcessDetach = 0;
// Largest TLS block taken from a file (the callback list is bounded by the PE reader's limit).
constexpr uint32_t kMaxTlsBlock = 1u << 20;
// Most elements mirrored for one module, and entries of one scale table.
constexpr std::size_t kMaxMirroredElements = 65536;
constexpr uint32_t kMaxScaleEntries = 4096;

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

// Page protection of a section.
uint32_t section_protection(uint32_t characteristics) {
    uint32_t protection = 0;
    if (characteristics & pe::kSectionRead) protection |= kRead;
    if (characteristics & pe::kSectionWrite) protection |= kRead | kWrite;
    if (characteristics & pe::kSectionExecute) protection |= kRead | kExecute;
    return protection ? protection : kRead;
}

// The host's own copy of a variable binding: the token is the module's, the
// value the host's.
void copy_token(const HostVar& from, HostVar& to) { to.token = from.token; }

}  // namespace

EmulatedModule::EmulatedModule(const std::filesystem::path& file, std::span<const uint8_t> bytes,
                               PanelServiceTable* services, uint32_t base)
    : path_(file) {
    import_table_[0].table = services;
    try {
        load(bytes, base);
    } catch (const pe::PeError& error) {
        for (const auto& [function, slot] : slots_) release_entry_point(slot);
        throw ModuleError(error.what());
    } catch (...) {
        for (const auto& [function, slot] : slots_) release_entry_point(slot);
        throw;
    }
}

void EmulatedModule::load(std::span<const uint8_t> bytes, uint32_t base) {
    pe::PeImage image(bytes);
    if (!image.is_dll()) throw ModuleError("a Windows program, not a DLL: it is no gauge module");
    // The preferred base when it is free of the host's own areas, else the
    // place the host keeps for images (or the one asked for).
    uint32_t wanted = base ? base : image.preferred_base();
    const uint64_t end = uint64_t(wanted) + ((image.size_of_image() + kPage - 1) & ~(kPage - 1));
    if (!base && (wanted < kReservedEnd || end > 0xFFFF0000ull)) wanted = kRelocatedBase;
    if (wanted != image.preferred_base()) image.relocate(wanted);
    base_ = wanted;
    image_size_ = image.size_of_image();
    entry_ = image.entry_rva() ? base_ + image.entry_rva() : 0;
    resources_ = image.resource_directory();
    map_image(image);

    api_ = std::make_unique<WindowsApi>(
        machine_, ModuleImage{path_, base_, image_size_, resources_, image.exports()});
    missing_imports_ = api_->bind(image.imports());
    for (const pe::Export& entry : image.exports()) {
        if (entry.name == "ImportTable") guest_import_table_ = base_ + entry.rva;
        if (entry.name == "Linkage") guest_linkage_ = base_ + entry.rva;
    }
    set_up_tls(image);
    add_services();
    click_record_ = machine_.add_data(sizeof(guest32::ClickRecord));

    try {
        attach();

        // The records, read from the module's memory now that its start-up
        // code has run.
        const std::vector<uint32_t> gauges =
            check_linkage<Guest32Layout>(GuestMemory{*this}, guest_import_table_, guest_linkage_);
        import_table_[0].id = machine_.read<uint32_t>(guest_import_table_);
        import_table_[1].id = machine_.read<uint32_t>(guest_import_table_ + sizeof(guest32::ImportEntry));
        build_records(gauges);

        machine_.write<uint32_t>(guest_import_table_ + offsetof(guest32::ImportEntry, table), guest_services_);
        const uint32_t start = machine_.read<uint32_t>(guest_linkage_ + offsetof(guest32::ModuleLinkage, start));
        stop_ = machine_.read<uint32_t>(guest_linkage_ + offsetof(guest32::ModuleLinkage, stop));
        if (start) {
            const CallOutcome outcome = machine_.call(start, {});
            if (!outcome.ok()) throw ModuleError("the module's start routine faulted: " + outcome.fault);
        }
    } catch (const ModuleError& error) {
        // A module built for the simulator's own process often leans on
        // functions this host does not offer: name them, as they are what
        // keeps it from running here.
        throw ModuleError(error.what() + missing_imports_note());
    }
    started_ = true;
}

std::string EmulatedModule::missing_imports_note() const {
    if (missing_imports_.empty()) return "";
    constexpr std::size_t kNamed = 8;
    std::string note = "; it imports what the host does not provide: ";
    for (std::size_t i = 0; i < missing_imports_.size() && i < kNamed; ++i)
        note += (i ? ", " : "") + missing_imports_[i];
    if (missing_imports_.size() > kNamed)
        note += " and " + std::to_string(missing_imports_.size() - kNamed) + " more";
    return note;
}

EmulatedModule::~EmulatedModule() {
    // Faults on the way out are of no consequence: the module goes anyway.
    if (started_ && stop_) machine_.call(stop_, {});
    if (guest_import_table_ && image_holds(guest_import_table_, sizeof(guest32::ImportEntry)))
        machine_.write<uint32_t>(guest_import_table_ + offsetof(guest32::ImportEntry, table), 0);
    detach();
    for (const auto& [function, slot] : slots_) release_entry_point(slot);
}

void EmulatedModule::map_image(pe::PeImage& image) {
    const uint32_t mapped = (image_size_ + kPage - 1) & ~(kPage - 1);
    machine_.map(base_, mapped, kRead | kWrite | kExecute, path_.filename().string());
    machine_.write_bytes(base_, image.image());
    // Each page as its sections want it (several sections sharing a page
    // get what each of them needs); the headers and gaps are read-only.
    std::vector<uint32_t> pages(mapped / kPage, 0);
    for (const pe::Section& section : image.sections()) {
        const uint32_t first = section.rva / kPage;
        const uint32_t last = std::min<uint32_t>((section.rva + std::max<uint32_t>(section.size, 1) + kPage - 1) / kPage,
                                                 uint32_t(pages.size()));
        for (uint32_t page = first; page < last; ++page) pages[page] |= section_protection(section.characteristics);
    }
    for (uint32_t page = 0; page < pages.size();) {
        uint32_t run = page + 1;
        while (run < pages.size() && pages[run] == pages[page]) ++run;
        machine_.protect(base_ + page * kPage, (run - page) * kPage, pages[page] ? pages[page] : kRead);
        page = run;
    }
}

void EmulatedModule::set_up_tls(const pe::PeImage& image) {
    const auto tls = image.tls();
    if (!tls) return;
    // The module's TLS block, from its template, for the one thread there is.
    const uint64_t template_size = tls->data_end >= tls->data_start ? uint64_t(tls->data_end) - tls->data_start : 0;
    const uint64_t block_size = template_size + tls->zero_fill;
    if (block_size > kMaxTlsBlock) throw ModuleError("its TLS block is larger than " + std::to_string(kMaxTlsBlock) + " bytes");
    if (template_size && !image_holds(tls->data_start, std::size_t(template_size)))
        throw ModuleError("its TLS template lies outside the image");
    const uint32_t block = machine_.allocate(uint32_t(std::max<uint64_t>(block_size, 4)));
    if (template_size)
        std::memcpy(machine_.host_pointer(block, uint32_t(template_size)),
                    machine_.host_pointer(tls->data_start, uint32_t(template_size)), template_size);
    const uint32_t pointers = machine_.allocate(4);
    machine_.write<uint32_t>(pointers, block);
    machine_.write<uint32_t>(kThreadBlock + 0x2C, pointers);  // ThreadLocalStoragePointer
    if (tls->index_address && image_holds(tls->index_address, 4)) machine_.write<uint32_t>(tls->index_address, 0);
    if (!tls->callbacks_address) return;
    for (std::size_t i = 0;; ++i) {
        const uint32_t at = tls->callbacks_address + uint32_t(i) * 4;
        if (i == pe::kMaxTlsCallbacks || !image_holds(at, 4))
            throw ModuleError("its TLS callback list has no end within the image");
        const uint32_t callback = machine_.read<uint32_t>(at);
        if (!callback) break;
        tls_callbacks_.push_back(callback);
    }
}

void EmulatedModule::attach() {
    // As the Windows loader does: TLS callbacks, then the entry point.
    for (const uint32_t callback : tls_callbacks_) {
        const uint32_t arguments[] = {base_, kProcessAttach, 0};
        const CallOutcome outcome = machine_.call(callback, arguments);
        if (!outcome.ok()) throw ModuleError("a TLS callback faulted at load: " + outcome.fault + output_note());
    }
    attached_ = true;
    if (!entry_) return;
    const uint32_t arguments[] = {base_, kProcessAttach, 0};
    const CallOutcome outcome = machine_.call(entry_, arguments);
    if (!outcome.ok()) throw ModuleError("its start-up code faulted: " + outcome.fault + output_note());
    if (outcome.eax == 0) throw ModuleError("its entry point refused to load (it returned FALSE)" + output_note());
}

void EmulatedModule::detach() {
    if (!attached_) return;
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

std::string EmulatedModule::output_note() const { return api_ ? printed_since(0) : ""; }

bool EmulatedModule::image_holds(uint32_t address, std::size_t size) const {
    return address >= base_ && size <= image_size_ && address - base_ <= image_size_ - size;
}

std::span<const uint8_t> EmulatedModule::image() const {
    return {machine_.host_pointer(base_, image_size_), image_size_};
}

const std::string& EmulatedModule::output() const { return api_->output(); }

// ---------------------------------------------------------------- services

void EmulatedModule::add_services() {
    guest_services_ = machine_.add_data(uint32_t(kPanelServiceCount * 4));
    auto table = [this] { return import_table_[0].table; };
    auto element = [this](uint32_t address) -> ElementHeader* {
        auto found = element_at_.find(address);
        return found == element_at_.end() ? nullptr : &found->second->record.head;
    };
    struct Service {
        const char* name;
        uint32_t bytes;
        Machine::StubHandler handler;
    };
    const Service services[kPanelServiceCount] = {
        {"trigger_key_event", 8, [table](StubCall& c) {
             PanelServiceTable* t = table();
             c.result(t && t->trigger_key_event ? t->trigger_key_event(c.argument(0), c.argument(1)) : 0);
         }},
        {"lookup_var", 4, [this, table](StubCall& c) {
             PanelServiceTable* t = table();
             if (!t || !t->lookup_var) return c.result(0);
             const uint32_t address = c.argument(0);
             if (!address) return c.result(t->lookup_var(nullptr));
             HostVar var = {};
             var.token = machine_.read<uint32_t>(address + offsetof(HostVar, token));
             const uint32_t result = t->lookup_var(&var);
             machine_.write<double>(address + offsetof(HostVar, value), double{var.value});  // a copy: the record is packed
             c.result(result);
         }},
        {"panel_window_open_ident", 4, [table](StubCall& c) {
             PanelServiceTable* t = table();
             c.result(t && t->panel_window_open_ident ? t->panel_window_open_ident(c.argument(0)) : 0);
         }},
        {"panel_window_close_ident", 4, [table](StubCall& c) {
             PanelServiceTable* t = table();
             c.result(t && t->panel_window_close_ident ? t->panel_window_close_ident(c.argument(0)) : 0);
         }},
        {"panel_window_toggle", 4, [table](StubCall& c) {
             PanelServiceTable* t = table();
             c.result(t && t->panel_window_toggle ? t->panel_window_toggle(c.argument(0)) : 0);
         }},
        {"element_list_query", 4, [table, element](StubCall& c) {
             PanelServiceTable* t = table();
             c.result(t && t->element_list_query ? uint32_t(t->element_list_query(element(c.argument(0)))) : 0);
         }},
        {"element_list_install", 8, [table, element](StubCall& c) {
             PanelServiceTable* t = table();
             c.result(t && t->element_list_install
                          ? uint32_t(t->element_list_install(element(c.argument(0)), c.argument(1)))
                          : 0);
         }},
        {"element_list_initialize", 4, [table, element](StubCall& c) {
             PanelServiceTable* t = table();
             c.result(t && t->element_list_initialize ? uint32_t(t->element_list_initialize(element(c.argument(0)))) : 0);
         }},
        {"element_list_update", 4, [table, element](StubCall& c) {
             PanelServiceTable* t = table();
             c.result(t && t->element_list_update ? uint32_t(t->element_list_update(element(c.argument(0)))) : 0);
         }},
        {"element_list_generate", 8, [table, element](StubCall& c) {
             PanelServiceTable* t = table();
             c.result(t && t->element_list_generate
                          ? uint32_t(t->element_list_generate(element(c.argument(0)), c.argument(1)))
                          : 0);
         }},
        {"element_list_plot", 4, [table, element](StubCall& c) {
             PanelServiceTable* t = table();
             c.result(t && t->element_list_plot ? uint32_t(t->element_list_plot(element(c.argument(0)))) : 0);
         }},
        {"element_list_kill", 4, [table, element](StubCall& c) {
             PanelServiceTable* t = table();
             c.result(t && t->element_list_kill ? uint32_t(t->element_list_kill(element(c.argument(0)))) : 0);
         }},
    };
    for (std::size_t i = 0; i < kPanelServiceCount; ++i)
        machine_.write<uint32_t>(guest_services_ + uint32_t(i) * 4,
                                 machine_.add_stub(std::string("panel service ") + services[i].name,
                                                   Convention::Stdcall, services[i].bytes, services[i].handler));
}

// ---------------------------------------------------------------- the host copies

template <typename T>
T* EmulatedModule::keep(std::size_t count) {
    std::vector<uint8_t>& bytes = storage_.emplace_back(std::max<std::size_t>(count, 1) * sizeof(T), 0);
    mirrors_[bytes.data()] = Mirror{Mirror::Data, bytes.size(), nullptr, nullptr};
    return reinterpret_cast<T*>(bytes.data());
}

int EmulatedModule::bind(uint32_t function) {
    auto found = slots_.find(function);
    if (found != slots_.end()) return found->second;
    const int slot = claim_entry_point(this, function);
    if (slot < 0)
        throw ModuleError("more than " + std::to_string(kEntryPoints) +
                          " functions of emulated modules would be in use at once");
    slots_[function] = slot;
    return slot;
}

void EmulatedModule::build_records(const std::vector<uint32_t>& gauges) {
    // Linkage with its whole gauge list.
    const auto linkage = machine_.read<guest32::ModuleLinkage>(guest_linkage_);
    linkage_.assign(offsetof(ModuleLinkage, gauges) + (gauges.size() + 1) * sizeof(GaugeHeader*), 0);
    mirrors_[linkage_.data()] = Mirror{Mirror::Data, linkage_.size(), nullptr, nullptr};
    ModuleLinkage* host_linkage = this->linkage();
    host_linkage->module_id = linkage.module_id;
    host_linkage->start = linkage.start ? entry_point(bind(linkage.start)).module_routine : nullptr;
    host_linkage->stop = linkage.stop ? entry_point(bind(linkage.stop)).module_routine : nullptr;
    host_linkage->flags = linkage.flags;
    host_linkage->status = linkage.status;
    host_linkage->interface_version = linkage.interface_version;

    for (const uint32_t address : gauges) {
        Gauge& gauge = gauge_records_.emplace_back();
        gauge.address = address;
        gauge_at_.emplace(address, &gauge);
        mirrors_[&gauge.record.head] = Mirror{Mirror::Header, sizeof gauge.record, &gauge, nullptr};
    }

    std::vector<ElementRecord*> pending;
    std::size_t index = 0;
    for (Gauge& gauge : gauge_records_) {
        const auto header = machine_.read<guest32::GaugeHeader>(gauge.address);
        GaugeHeader& record = gauge.record.head;
        record.version = header.version;
        record.size_mm = header.size_mm;
        gauge.name = machine_.read_string(header.name, kMaxGaugeNameLength);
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
        roots[0] = mirror_element(machine_.read<uint32_t>(header.elements), gauge, 0, pending);
        record.elements = roots;

        // The mouse list up to its end entry (or the host's bound, or the
        // end of the image, where it is cut with an end entry of the host's).
        gauge.rect_address = header.mouse_rects;
        std::size_t count = 0;
        bool ended = false;
        while (count < kMaxMouseEntries &&
               image_holds(header.mouse_rects + uint32_t(count * sizeof(guest32::MouseRect)), sizeof(guest32::MouseRect))) {
            const auto rect = machine_.read<guest32::MouseRect>(header.mouse_rects + uint32_t(count * sizeof(guest32::MouseRect)));
            ++count;
            if (rect.kind == kMouseEnd) {
                ended = true;
                break;
            }
        }
        const bool cut = !ended && count < kMaxMouseEntries;
        if (cut) notes_.push_back("gauge \"" + gauge.name + "\": its mouse list runs out of the image; ended there");
        gauge.rect_count = count;
        gauge.rects = keep<MouseRect>(count + (cut ? 1 : 0));
        mirrors_[gauge.rects].kind = Mirror::MouseList;
        mirrors_[gauge.rects].gauge = &gauge;
        for (std::size_t i = 0; i < count; ++i) {
            const auto rect = machine_.read<guest32::MouseRect>(header.mouse_rects + uint32_t(i * sizeof(guest32::MouseRect)));
            gauge.rects[i].kind = rect.kind;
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
    auto found = element_at_.find(address);
    if (found != element_at_.end()) return &found->second->record.head;
    if (elements_.size() == kMaxMirroredElements) {
        notes_.push_back("more than " + std::to_string(kMaxMirroredElements) + " elements: the rest are left out");
        return nullptr;
    }
    if (!image_holds(address, sizeof(guest32::ElementHeader)) ||
        !image_holds(address, guest_record_size(machine_.read<uint32_t>(address)))) {
        notes_.push_back("gauge \"" + gauge.name + "\": an element at " + guest_address(address) +
                         " lies outside the image; its chain ends there");
        return nullptr;
    }
    ElementRecord& element = elements_.emplace_back();
    element.address = address;
    element.size = guest_record_size(machine_.read<uint32_t>(address));
    element.gauge = &gauge;
    element.index = index;
    element.record.head.kind = ElementKind(machine_.read<uint32_t>(address));
    element_at_[address] = &element;
    mirrors_[&element.record] = Mirror{Mirror::Element, sizeof element.record, &gauge, &element};
    gauge.elements.push_back(&element);
    pending.push_back(&element);
    return &element.record.head;
}

void EmulatedModule::fill_element(ElementRecord& element, std::vector<ElementRecord*>& pending) {
    const auto head = machine_.read<guest32::ElementHeader>(element.address);
    ElementHeader& record = element.record.head;
    Gauge& gauge = *element.gauge;
    auto found_gauge = gauge_at_.find(head.gauge);
    record.gauge = found_gauge == gauge_at_.end() ? nullptr : &found_gauge->second->record.head;

    // Children: up to the null, at most the host's bound.
    if (head.children) {
        std::vector<uint32_t> children;
        while (children.size() < kMaxChildrenPerList &&
               image_holds(head.children + uint32_t(children.size() * 4), 4)) {
            const uint32_t child = machine_.read<uint32_t>(head.children + uint32_t(children.size() * 4));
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
            const auto failure = machine_.read<FailureRecord>(head.failures + uint32_t(failures.size() * sizeof(FailureRecord)));
            if (failure.key == 0) break;
            failures.push_back({failure.key, failure.action, 0});
        }
        FailureRecord* list = keep<FailureRecord>(failures.size() + 1);
        std::copy(failures.begin(), failures.end(), list);
        record.failures = list;
    }

    auto callback = [this](uint32_t function) { return function ? &entry_point(bind(function)) : nullptr; };
    switch (record.kind) {
        case kNeedle: {
            const auto needle = machine_.read<guest32::NeedleElement>(element.address);
            // The table as far as the module really has it.
            uint32_t length = std::min(needle.scale_length, kMaxScaleEntries);
            while (length > 0 && !image_holds(needle.scale, length * sizeof(ScalePoint))) --length;
            if (length != needle.scale_length)
                notes_.push_back("gauge \"" + gauge.name + "\": a needle's scale table holds " +
                                 std::to_string(length) + " of the " + std::to_string(needle.scale_length) +
                                 " entries it claims");
            if (needle.scale && length) {
                ScalePoint* table = keep<ScalePoint>(length);
                for (uint32_t i = 0; i < length; ++i) {
                    table[i] = machine_.read<ScalePoint>(needle.scale + i * uint32_t(sizeof(ScalePoint)));
                    table[i].host_degrees = 0;
                }
                element.record.needle.scale = table;
            }
            element.record.needle.scale_length = needle.scale ? length : needle.scale_length;
            if (auto* entry = callback(needle.callback)) element.record.needle.callback = entry->needle;
            break;
        }
        case kSlider: {
            const auto slider = machine_.read<guest32::SliderElement>(element.address);
            if (auto* entry = callback(slider.x_callback)) element.record.slider.x_callback = entry->slider;
            if (auto* entry = callback(slider.y_callback)) element.record.slider.y_callback = entry->slider;
            break;
        }
        case kIcon: {
            const auto icon = machine_.read<guest32::IconElement>(element.address);
            if (auto* entry = callback(icon.callback)) element.record.icon.callback = entry->icon;
            break;
        }
        case kMovingImage: {
            const auto image = machine_.read<guest32::MovingImageElement>(element.address);
            if (auto* entry = callback(image.x_callback)) element.record.moving_image.x_callback = entry->moving_image;
            if (auto* entry = callback(image.y_callback)) element.record.moving_image.y_callback = entry->moving_image;
            break;
        }
        case kSprite: {
            const auto sprite = machine_.read<guest32::SpriteElement>(element.address);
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
    const auto head = machine_.read<guest32::ElementHeader>(element.address);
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
            const auto needle = machine_.read<guest32::NeedleElement>(element.address);
            copy_token(needle.var, element.record.needle.var);
            break;
        }
        case kSlider: {
            const auto slider = machine_.read<guest32::SliderElement>(element.address);
            SliderElement& out = element.record.slider;
            copy_token(slider.x_var, out.x_var);
            copy_token(slider.y_var, out.y_var);
            out.x_scale = slider.x_scale;
            out.y_scale = slider.y_scale;
            break;
        }
        case kIcon: {
            const auto icon = machine_.read<guest32::IconElement>(element.address);
            IconElement& out = element.record.icon;
            copy_token(icon.var, out.var);
            out.value_factor = icon.value_factor;
            out.bitmap_count = icon.bitmap_count;
            break;
        }
        case kMovingImage: {
            const auto image = machine_.read<guest32::MovingImageElement>(element.address);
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
            const auto sprite = machine_.read<guest32::SpriteElement>(element.address);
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
    for (std::size_t i = 0; i < gauge.rect_count; ++i) {
        const auto rect =
            machine_.read<guest32::MouseRect>(gauge.rect_address + uint32_t(i * sizeof(guest32::MouseRect)));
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

void EmulatedModule::after_call(Gauge* gauge) {
    if (!gauge) return;
    for (ElementRecord* element : gauge->elements) copy_element_fields(*element);
    copy_mouse_fields(*gauge);
}

// The host's parameter text of the gauge, into the module's header. Texts
// are copied once each and kept while the module is loaded.
void EmulatedModule::sync_parameters(Gauge& gauge) {
    const char* text = gauge.record.head.parameters;
    if (text == gauge.synced_parameters) return;
    uint32_t copy = 0;
    if (text) {
        const std::string value(text);
        auto found = parameter_texts_.find(value);
        if (found != parameter_texts_.end()) {
            copy = found->second;
        } else {
            copy = machine_.allocate(uint32_t(std::min<std::size_t>(value.size() + 1, 0xFFFFFFFFu)));
            if (!copy) fault(where(&gauge, "parameter text"), "the module's heap has no room for it");
            machine_.write_bytes(copy, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(value.c_str()),
                                                                value.size() + 1));
            parameter_texts_.emplace(value, copy);
        }
    }
    machine_.write<uint32_t>(gauge.address + offsetof(guest32::GaugeHeader, parameters), copy);
    gauge.synced_parameters = text;
}

// The values the host wrote into an element's variables, into the module's
// record, before its value callback runs.
void EmulatedModule::write_variables(const ElementRecord& element) {
    auto write = [&](std::size_t var_offset, const HostVar& var) {
        machine_.write<double>(element.address + uint32_t(var_offset + offsetof(HostVar, value)),
                               double{var.value});  // a copy: the record is packed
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

const EmulatedModule::Mirror* EmulatedModule::mirror_of(const void* record, const void** begin) const {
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
    return size <= mirror->bytes - offset;
}

// ---------------------------------------------------------------- calls

std::string EmulatedModule::where(const Gauge* gauge, const std::string& what) const {
    std::string text = path_.filename().string() + ": ";
    if (gauge) text += "gauge \"" + gauge->name + "\": ";
    return text + what;
}

void EmulatedModule::fault(const std::string& where, const std::string& what) const {
    throw ModuleFault(where + ": " + what);
}

// What the module printed since `from`, for a fault's message.
std::string EmulatedModule::printed_since(std::size_t from) const {
    const std::string& text = api_->output();
    if (text.size() <= from) return "";
    std::string printed = text.substr(from, 300);
    while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) printed.pop_back();
    for (char& c : printed)
        if (c == '\n' || c == '\r') c = ' ';
    return " (it printed: " + printed + ")";
}

double EmulatedModule::call_value(uint32_t function, const void* element) {
    const void* begin = nullptr;
    const Mirror* mirror = mirror_of(element, &begin);
    if (!mirror || mirror->kind != Mirror::Element || begin != element)
        fault(where(nullptr, "value callback " + guest_address(function)), "called with a record that is not one of its elements");
    ElementRecord& record = *mirror->element;
    sync_parameters(*record.gauge);
    write_variables(record);
    const std::size_t printed = api_->output().size();
    const uint32_t arguments[] = {record.address};
    const CallOutcome outcome = machine_.call(function, arguments, Returns::Floating);
    if (!outcome.ok())
        fault(where(record.gauge, "value callback " + guest_address(function) + " of element " + std::to_string(record.index + 1) +
                                      " (" + kind_name(record.record.head.kind) + ")"),
              outcome.fault + printed_since(printed));
    return outcome.floating;
}

int32_t EmulatedModule::call_handler(uint32_t function, ClickRecord* click, uint32_t flags) {
    Gauge* gauge = nullptr;
    uint32_t rect = 0;
    if (click && click->rect) {
        const void* begin = nullptr;
        const Mirror* mirror = mirror_of(click->rect, &begin);
        if (mirror && mirror->kind == Mirror::MouseList) {
            gauge = mirror->gauge;
            const std::size_t index = std::size_t(click->rect - static_cast<const MouseRect*>(begin));
            rect = gauge->rect_address + uint32_t(index * sizeof(guest32::MouseRect));
        }
    }
    if (gauge) sync_parameters(*gauge);
    guest32::ClickRecord record = {};
    if (click) {
        record.x = click->x;
        record.y = click->y;
    }
    record.rect = rect;
    machine_.write(click_record_, record);
    const std::size_t printed = api_->output().size();
    const uint32_t arguments[] = {click ? click_record_ : 0, flags};
    const CallOutcome outcome = machine_.call(function, arguments);
    after_call(gauge);
    if (!outcome.ok()) fault(where(gauge, "mouse handler " + guest_address(function)), outcome.fault + printed_since(printed));
    return int32_t(outcome.eax);
}

void EmulatedModule::call_gauge_callback(uint32_t function, GaugeHeader* header, int32_t service, uintptr_t extra) {
    const void* begin = nullptr;
    const Mirror* mirror = mirror_of(header, &begin);
    Gauge* gauge = mirror && mirror->kind == Mirror::Header && begin == header ? mirror->gauge : nullptr;
    if (gauge) sync_parameters(*gauge);
    const std::size_t printed = api_->output().size();
    const uint32_t arguments[] = {gauge ? gauge->address : 0, uint32_t(service), uint32_t(extra)};
    const CallOutcome outcome = machine_.call(function, arguments);
    after_call(gauge);
    if (!outcome.ok())
        fault(where(gauge, "gauge callback " + guest_address(function) + " (service " + std::to_string(service) + ")"),
              outcome.fault + printed_since(printed));
}

uintptr_t EmulatedModule::call_routine(uint32_t function, std::span<const uint32_t> arguments, const char* what) {
    const std::size_t printed = api_->output().size();
    const CallOutcome outcome = machine_.call(function, arguments);
    if (!outcome.ok())
        fault(where(nullptr, std::string(what) + " " + guest_address(function)), outcome.fault + printed_since(printed));
    return outcome.eax;
}

}  // namespace host::i686
