// Panel: the host's running panel, the life cycle of gauge instances.
//
// A PanelSession owns the host state (bound to the panel services for the
// session's life), the modules it loaded and the gauge instances installed
// from them. Installing writes the instance's parameter text into the
// gauge's header and calls the gauge callback with service code 2 and the
// module handle; killing writes it again and calls with code 12. Several
// instances of one gauge may exist at once: they share the module's records
// and differ in their parameter text, drawing and mouse state.
//
// Parameter texts stay alive until the session ends, not only while their
// instance does: a module may keep the pointer it was handed and read it on
// a later click of another instance of the same gauge.
//
// A gauge callback that fails at install (an emulated module's fault, or an
// exception it lets out) is kept in the instance, which is installed all
// the same; one that fails at kill is kept in the session's fault list. The
// frame and mouse rooms report their own callbacks' failures.
#pragma once

#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/frame/frame_update.h"
#include "host/loading/module_file.h"
#include "host/model/host_state.h"
#include "host/mouse/mouse_map.h"
#include "host/resources/module_bitmaps.h"
#include "host/services/panel_services.h"

namespace host {

class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GaugeInstance {
    int id = 0;
    GaugeModule* module = nullptr;
    GaugeHeader* header = nullptr;
    const char* parameters = "";  // the session's copy, written into the header
    const ModuleBitmaps* bitmaps = nullptr;  // the module's bitmaps (the session's), or null
    const BitmapSizes* sizes = nullptr;      // their sizes (or a test's), or null
    std::optional<std::pair<int, int>> size;  // the root bitmap's size, when known
    GaugeDrawing drawing;
    MouseMap mouse;
    std::string fault;  // why the gauge callback failed at install; empty when it did not
};

class PanelSession {
public:
    PanelSession();
    ~PanelSession();
    PanelSession(const PanelSession&) = delete;
    PanelSession& operator=(const PanelSession&) = delete;

    HostState& state() { return state_; }

    // Loads a module file (once per path; later calls return the same one).
    GaugeModule& load(const std::filesystem::path& file);
    // The same for a module file already open (found in a gauges folder).
    GaugeModule& load(InputFile file);
    // The files of the modules loaded.
    std::vector<std::filesystem::path> module_files() const;
    // Points every native module's ImportTable at the host's services again.
    // The dynamic loader maps a file that is already loaded only once, so a
    // session that loads an unchanged module while another holds it shares
    // its image; the other one, when it ends, clears the table they share.
    void bind_services_again();

    // Installs gauge `gauge_name` of `module` with its parameter text.
    GaugeInstance& install(GaugeModule& module, const std::string& gauge_name, const std::string& parameters);
    // Installs a gauge the caller defines (tests); `owner` may be null.
    GaugeInstance& install(GaugeHeader* gauge, const std::string& parameters,
                           const BitmapSizes* sizes = nullptr, GaugeModule* owner = nullptr);
    void kill(int instance_id);
    // Starts a module whose code stopped (module_file.h) again, and installs
    // its gauges in it anew: the fresh module knows nothing of them, so each
    // instance's gauge callback is called to install as at load, with its
    // parameter text (a failure there is the instance's fault). False when
    // the module was running. Throws ModuleError when it does not start.
    bool restart(GaugeModule& module);

    GaugeInstance* find(int instance_id);
    const std::vector<std::unique_ptr<GaugeInstance>>& instances() const { return instances_; }

    // One host frame: a held mouse button repeats (the action is returned),
    // then every instance is refreshed in install order.
    MouseAction frame();
    // Whether frame() times each instance's refresh (GaugeDrawing::update_ns):
    // a clock read per gauge, for the profile and the page's overlay.
    void measure_costs(bool on) { measure_costs_ = on; }

    // The pointer (gauge pixels of the instance pressed).
    MouseAction press(GaugeInstance& instance, int32_t x, int32_t y);
    MouseAction move(int32_t x, int32_t y);
    void release();
    bool mouse_held() const { return mouse_.held(); }

    // Failures of gauge callbacks at kill, the latest last (at most 64 kept).
    const std::vector<std::string>& faults() const { return faults_; }
    // How the last frame's value callbacks went to their modules.
    const FrameCalls::Figures& frame_calls() const { return calls_.figures(); }

private:
    const char* keep_parameters(const std::string& text);
    // The gauge callback's install call for the instance (its fault kept).
    void install_callback(GaugeInstance& instance);
    const ModuleBitmaps* bitmaps_of(GaugeModule& module);

    HostState state_;
    ServiceBinding binding_{state_};
    std::map<std::filesystem::path, std::unique_ptr<GaugeModule>> modules_;
    // Declared after the modules: the bitmaps may refer to their images.
    std::map<GaugeModule*, std::unique_ptr<ModuleBitmaps>> bitmaps_;
    std::list<std::string> parameter_texts_;
    std::vector<std::unique_ptr<GaugeInstance>> instances_;
    int next_id_ = 1;
    MouseInput mouse_;
    GaugeInstance* mouse_instance_ = nullptr;
    std::vector<std::string> faults_;
    // A frame of emulated modules: its plan, and the drawings the planning
    // walk fills (thrown away).
    FrameCalls calls_;
    std::vector<GaugeDrawing> planning_drawings_;
    bool measure_costs_ = false;
    struct HostWindow;
    std::unique_ptr<HostWindow> window_;
};

}  // namespace host
