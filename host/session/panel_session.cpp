/*
 * Runs a panel: modules are loaded once per canonical path, their bitmaps are read lazily and
 * cached per module, and gauge instances are kept in install order under increasing ids.
 * Installing calls the gauge callback and then sizes the mouse box from the root bitmap. Killing
 * ends any press held on that instance, calls the callback and erases the instance. A frame first
 * repeats a held mouse button. When some module batches value calls, a planning walk fills
 * throwaway drawings before the real walk, and `calls_.finish` runs after the real walk even when
 * it throws. `press` records the instance so that release, kill and restart can end its press.
 */
#include "host/session/panel_session.h"

#include <algorithm>
#include <chrono>

#include "framework/host_variables.h"
#include "framework/key_events.h"
#include "host/resources/module_bitmaps.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace host {
namespace {

// A module's loaded image, which bounds the tables its records point to.
class ModuleImage : public RecordMemory {
public:
    explicit ModuleImage(const GaugeModule& module) : module_(module) {}
    // Lets record checks bound each pointer by the module's loaded image via `in_image`.
    bool holds(const void* address, std::size_t size) const override { return module_.in_image(address, size); }

private:
    // A reference, so an image must not outlive its module; `frame` builds one per instance for a
    // single update call.
    const GaugeModule& module_;
};

}  // namespace

// The host's main window on Windows: hidden, of the class a module looks for
// to find its host (chosen from the executable's base name), so that modules
// that attach to the host window find one.
struct PanelSession::HostWindow {
#if defined(_WIN32)
    HWND handle = nullptr;

    // Takes the executable's file name without its folders and extension; the first class name is
    // used when the fourth character is '2' or the name starts with 'C'. A base name like
    // panelhost has 'e' fourth and 'p' first, so it gets the second.
    static const char* class_name() {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string base = path;
        const auto slash = base.find_last_of("\\/");
        if (slash != std::string::npos) base.erase(0, slash + 1);
        const auto dot = base.find_last_of('.');
        if (dot != std::string::npos) base.erase(dot);
        return (base.size() > 3 && base[3] == '2') || (!base.empty() && base[0] == 'C') ? "MSCFSMAIN"
                                                                                       : "FS98MAIN";
    }

    HostWindow() {
        const char* name = class_name();
        WNDCLASSA window_class = {};
        window_class.lpfnWndProc = DefWindowProcA;
        window_class.hInstance = GetModuleHandleA(nullptr);
        window_class.lpszClassName = name;
        RegisterClassA(&window_class);  // fails harmlessly when already registered
        // Never shown; if creation fails the handle stays null and the destructor destroys
        // nothing.
        handle = CreateWindowExA(0, name, "panelhost", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                 window_class.hInstance, nullptr);
    }
    ~HostWindow() {
        if (handle) DestroyWindow(handle);
    }
#endif
};

PanelSession::PanelSession() : window_(std::make_unique<HostWindow>()) {}

PanelSession::~PanelSession() {
    // Releasing first lets a held starter key spring back and clears `mouse_instance_` before any
    // instance goes; the loop then kills from the newest instance down, and each kill erases one
    // entry, so the loop ends.
    release();
    // Kill every instance before its module goes.
    while (!instances_.empty()) kill(instances_.back()->id);
}

namespace {

std::filesystem::path module_key(const std::filesystem::path& file) {
    std::error_code error;
    // Resolves `..` and links where the path exists, so two spellings of one file share a key; on
    // error the raw path is the key, and two spellings may then load the file twice.
    std::filesystem::path key = std::filesystem::weakly_canonical(file, error);
    return error ? file : key;
}

}  // namespace

GaugeModule& PanelSession::load(const std::filesystem::path& file) {
    const std::filesystem::path key = module_key(file);
    auto found = modules_.find(key);
    // A later load under another spelling returns the first module, whose `path()` stays the one
    // first given.
    if (found != modules_.end()) return *found->second;
    auto module = std::make_unique<GaugeModule>(file, panel_service_table());
    GaugeModule& loaded = *module;
    modules_.emplace(key, std::move(module));
    return loaded;
}

GaugeModule& PanelSession::load(InputFile file) {
    // Same as the path overload, keyed by the open file's path.
    const std::filesystem::path key = module_key(file.path());
    auto found = modules_.find(key);
    if (found != modules_.end()) return *found->second;
    auto module = std::make_unique<GaugeModule>(std::move(file), panel_service_table());
    GaugeModule& loaded = *module;
    modules_.emplace(key, std::move(module));
    return loaded;
}

const ModuleBitmaps* PanelSession::bitmaps_of(GaugeModule& module) {
    // The cache also keeps a null entry for a module whose resources failed, so those resources
    // are read once and later calls return null.
    auto found = bitmaps_.find(&module);
    if (found != bitmaps_.end()) return found->second.get();
    std::unique_ptr<ModuleBitmaps> bitmaps;
    try {
        bitmaps = std::make_unique<ModuleBitmaps>(module);
    } catch (const std::exception&) {
        // A module whose resources cannot be read: no bitmaps, sizes unknown.
    }
    return bitmaps_.emplace(&module, std::move(bitmaps)).first->second.get();
}

const char* PanelSession::keep_parameters(const std::string& text) {
    // Equal texts share one copy; a `std::list` never moves its nodes, so every `c_str()` pointer
    // handed out stays valid as texts are added.
    for (const std::string& kept : parameter_texts_)
        if (kept == text) return kept.c_str();
    return parameter_texts_.emplace_back(text).c_str();
}

GaugeInstance& PanelSession::install(GaugeModule& module, const std::string& gauge_name,
                                     const std::string& parameters) {
    GaugeHeader* gauge = module.find_gauge(gauge_name);
    if (!gauge) throw SessionError(module.name() + " has no gauge \"" + gauge_name + "\"");
    // The module's bitmaps also serve as the instance's sizes; when they are null the root size
    // stays unknown.
    const ModuleBitmaps* bitmaps = bitmaps_of(module);
    GaugeInstance& instance = install(gauge, parameters, bitmaps, &module);
    instance.bitmaps = bitmaps;
    return instance;
}

GaugeInstance& PanelSession::install(GaugeHeader* gauge, const std::string& parameters,
                                     const BitmapSizes* sizes, GaugeModule* owner) {
    if (!gauge) throw SessionError("no gauge to install");
    auto instance = std::make_unique<GaugeInstance>();
    // Ids start at 1 and are never reused, so a killed instance's id stays unknown to `find` and
    // `kill`.
    instance->id = next_id_++;
    instance->module = owner;
    instance->header = gauge;
    instance->parameters = keep_parameters(parameters);
    instance->sizes = sizes;

    // Called before the size is read, because the callback may pick the root bitmap.
    install_callback(*instance);

    // The root bitmap (chosen by now, the callback may have picked it) sizes
    // the whole-gauge mouse box.
    BitmapSize root_size;
    // Element 0 is the root; a gauge with no element list, or no sizes, leaves `size` empty for
    // the mouse list.
    ElementHeader* root = gauge->elements ? gauge->elements[0] : nullptr;
    if (root && sizes && sizes->size_of(root->bitmap_id, &root_size))
        instance->size = std::make_pair(root_size.width, root_size.height);
    instance->mouse = read_mouse_list(gauge->mouse_rects, instance->size);
    instance->drawing.elements.reserve(16);
    instances_.push_back(std::move(instance));
    return *instances_.back();
}

void PanelSession::install_callback(GaugeInstance& instance) {
    GaugeHeader* gauge = instance.header;
    // Several instances share one header, so the parameter pointer is rewritten before each
    // callback to name this instance's text.
    gauge->parameters = instance.parameters;
    // Cleared so that a reinstall after a restart reports only its own failure.
    instance.fault.clear();
    if (!gauge->callback) return;
    try {
        // The third argument is the module's native handle, or 0 for a caller-defined gauge with
        // no owner.
        gauge->callback(gauge, kServiceInstall,
                        instance.module ? reinterpret_cast<uintptr_t>(instance.module->native_handle()) : 0);
    } catch (const std::exception& failure) {
        instance.fault = failure.what();
    }
}

bool PanelSession::restart(GaugeModule& module) {
    // A running module returns false with nothing touched; if `module.restart` throws, the
    // instances are left as they were.
    if (!module.restart()) return false;
    // A press held on one of this module's instances ends before the instances are installed anew.
    if (mouse_instance_ && mouse_instance_->module == &module) release();
    for (auto& instance : instances_)
        if (instance->module == &module) install_callback(*instance);
    return true;
}

void PanelSession::kill(int instance_id) {
    auto found = std::find_if(instances_.begin(), instances_.end(),
                              [&](const auto& instance) { return instance->id == instance_id; });
    // An unknown id throws before any state changes.
    if (found == instances_.end()) throw SessionError("no gauge instance " + std::to_string(instance_id));
    GaugeInstance& instance = **found;
    // Ends the press before the instance is erased, so `mouse_instance_` never points at a freed
    // instance.
    if (mouse_instance_ == &instance) release();
    instance.header->parameters = instance.parameters;
    if (instance.header->callback) {
        try {
            instance.header->callback(instance.header, kServiceKill, 0);
        } catch (const std::exception& failure) {
            // Keeps at most 64: the 65th failure drops the oldest.
            if (faults_.size() == 64) faults_.erase(faults_.begin());
            faults_.push_back(failure.what());
        }
    }
    // Erased after the callback; the header's parameter pointer still points at the session's kept
    // text, which outlives the instance.
    instances_.erase(found);
}

GaugeInstance* PanelSession::find(int instance_id) {
    for (auto& instance : instances_)
        if (instance->id == instance_id) return instance.get();
    return nullptr;
}

std::vector<std::filesystem::path> PanelSession::module_files() const {
    std::vector<std::filesystem::path> files;
    // Lists the path each module was first loaded by, not its key, in the map's key order.
    for (const auto& [path, module] : modules_) files.push_back(module->path());
    return files;
}

void PanelSession::bind_services_again() {
    for (const auto& [path, module] : modules_)
        if (!module->emulation() && module->import_table()) module->import_table()[0].table = panel_service_table();
}

MouseAction PanelSession::frame() {
    // The repeat comes first, so its effect shows in this frame's refresh.
    const MouseAction repeated = mouse_.frame(state_);
    // Modules behind a boundary answer the frame's value callbacks in one
    // crossing each (frame_calls.h): the walk is planned first. While costs
    // are measured every call crosses alone, so that each gauge's cost is
    // its own.
    const bool batched = !measure_costs_ && std::any_of(instances_.begin(), instances_.end(), [](const auto& instance) {
        return instance->module && instance->module->value_batcher();
    });
    auto walk = [&](bool planning) {
        for (std::size_t i = 0; i < instances_.size(); ++i) {
            GaugeInstance& instance = *instances_[i];
            // The planning walk draws into `planning_drawings_`, indexed like `instances_` and
            // resized before that walk, so the instances' own drawings change only in the real
            // walk.
            GaugeDrawing& drawing = planning ? planning_drawings_[i] : instance.drawing;
            // Set before each gauge, so the calls planned for it go to its own module's batcher,
            // or to none.
            if (planning) calls_.plan_batcher(instance.module ? instance.module->value_batcher() : nullptr);
            const bool measured = measure_costs_ && !planning;
            // The clock is read only on measured walks, so an unmeasured frame pays nothing for
            // timing.
            const auto started = measured ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
            if (instance.module) {
                const ModuleImage image(*instance.module);
                update_gauge(instance.header, state_, instance.sizes, drawing, &image, batched ? &calls_ : nullptr);
            } else {
                update_gauge(instance.header, state_, instance.sizes, drawing, nullptr, batched ? &calls_ : nullptr);
            }
            if (measured) {
                drawing.update_ns += uint64_t(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
                ++drawing.measured_frames;
            }
        }
    };
    // Order: start the plan, walk once to plan, let the batched calls run in `draw`, then walk for
    // real with their answers.
    if (batched) {
        planning_drawings_.resize(instances_.size());
        calls_.plan();
        walk(true);
        calls_.draw(state_, refresh_element_inputs);
    }
    try {
        walk(false);
    } catch (...) {
        // Finishes the plan even on failure, so it does not carry into the next frame; the
        // exception is then rethrown.
        calls_.finish();
        throw;
    }
    calls_.finish();
    return repeated;
}

MouseAction PanelSession::press(GaugeInstance& instance, int32_t x, int32_t y) {
    // Remembered so that release, kill and restart can end a press that belongs to this instance.
    mouse_instance_ = &instance;
    return mouse_.press(instance.mouse, state_, x, y);
}

MouseAction PanelSession::move(int32_t x, int32_t y) { return mouse_.move(state_, x, y); }

void PanelSession::release() {
    // The key's START position is spring-loaded: let go, it turns back to BOTH.
    if (mouse_.pressed_event() == event::kKeyTowardsStart && state_.variable(var::kStarter) == 1.0)
        state_.set_variable(var::kStarter, 0);  // START is BOTH with the starter engaged
    // Runs after the starter check, which reads the pressed event before the release clears it.
    mouse_.release();
    mouse_instance_ = nullptr;
}

}  // namespace host
