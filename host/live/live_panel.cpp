#include "host/live/live_panel.h"

#include "host/bounds/pixel_budget.h"
#include "host/bounds/printable_text.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <utility>

#include "framework/host_variables.h"
#include "host/live/live_controls.h"
#include "host/live/screen_changes.h"
#include "host/model/tooltips.h"
#include "host/render/png_file.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// GET /api/frame's whole PNG: the quickest compression (run lengths) costs
// a few milliseconds and makes the picture three times smaller than stored
// pixels.
constexpr int kPngCompression = 1;
// How long pictures are drawn after one was asked for.
constexpr auto kPictureInterest = std::chrono::seconds(2);
// After a read of the costs they are measured this long (the overlay reads every second).
constexpr auto kCostsReadFor = std::chrono::seconds(3);
// Rows a second of the demo script flown by JSBSim (the page shows up to 60 frames a second).
constexpr double kDemoScriptRowsPerSecond = 30;

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

double clamp_screen(double value) {
    if (!std::isfinite(value)) throw std::invalid_argument("a screen point must be finite");
    return std::clamp(value, -kScreenLimit, kScreenLimit);
}

// The mouse rectangles of a gauge that turn or step something up (cursor
// "turn right", step 1) or down ("turn left", step -1), in screen pixels:
// the page turns the knob under the pointer with the wheel and the arrow
// keys by clicking these, as a click on the knob's halves does.
LiveJson turn_rects(const ScreenBox& box, const PlacedGauge& gauge) {
    LiveJson out = LiveJson::array();
    if (!gauge.instance) return out;
    const double gauge_width = gauge.pixel_size_known ? gauge.pixel_size.first : box.width;
    const double gauge_height = gauge.pixel_size_known ? gauge.pixel_size.second : box.height;
    if (!(gauge_width > 0 && gauge_height > 0)) return out;
    const double per_x = box.width / gauge_width, per_y = box.height / gauge_height;
    for (const MouseBox& child : gauge.instance->mouse.children) {
        const int32_t cursor = child.rect ? child.rect->cursor : -1;
        const int step = cursor == 1 ? 1 : cursor == 2 ? -1 : 0;
        if (!step) continue;
        // The child's box within its parents and the gauge.
        const double left = std::max({double(child.box.left), double(child.clip.left), 0.0});
        const double top = std::max({double(child.box.top), double(child.clip.top), 0.0});
        const double right = std::min({double(child.box.right), double(child.clip.right), gauge_width});
        const double bottom = std::min({double(child.box.bottom), double(child.clip.bottom), gauge_height});
        if (right <= left || bottom <= top) continue;
        out.push_back({{"box", {box.x + left * per_x, box.y + top * per_y, (right - left) * per_x, (bottom - top) * per_y}},
                       {"step", step}});
    }
    return out;
}

// The windows of a layout with their gauges, in its pixels.
LiveJson windows_json(const PanelLayout& layout) {
    LiveJson windows = LiveJson::array();
    for (const ScreenWindow& window : layout.windows()) {
        const PanelWindow& config = *window.placed->window;
        LiveJson gauges = LiveJson::array();
        for (const PlacedGauge& gauge : window.placed->gauges) {
            const ScreenBox box = layout.box_of(window, gauge);
            gauges.push_back({{"module", gauge.line->module},
                              {"gauge", gauge.line->gauge},
                              {"box", {box.x, box.y, box.width, box.height}},
                              {"turns", turn_rects(box, gauge)}});
        }
        // Gauges the host could not have: where their lines put them and why,
        // for the page's tooltips over the amber outlines.
        LiveJson missing = LiveJson::array();
        for (const MissingGauge& gauge : window.placed->missing) {
            const ScreenBox box = layout.box_of(window, gauge);
            missing.push_back({{"label", gauge.label},
                               {"reason", gauge.reason},
                               {"line", gauge.line ? gauge.line->line : 0},
                               {"box", {box.x, box.y, box.width, box.height}}});
        }
        windows.push_back({{"title", config.title},
                           {"number", config.number},
                           {"ident", config.ident ? LiveJson(*config.ident) : LiveJson(nullptr)},
                           {"ident_name", config.ident ? LiveJson(panel_window_name(*config.ident)) : LiveJson(nullptr)},
                           {"box", {window.x, window.y, window.width, window.height}},
                           {"gauges", gauges},
                           {"missing", missing}});
    }
    return windows;
}

// The gauge whose lit lamp sounds the stall warning in the page.
constexpr const char* kStallLampGauge = "Stall_Warning";

const GaugeInstance* stall_lamp_of(const PanelLayout& layout) {
    for (const ScreenWindow& window : layout.windows())
        for (const PlacedGauge& gauge : window.placed->gauges)
            if (gauge.instance && gauge.line->gauge == kStallLampGauge) return gauge.instance;
    return nullptr;
}

// The units pointer positions on a view are given in; a view a reload let
// go takes none.
const PanelLayout& units_of(const LiveView& live) {
    if (!live.view) throw std::invalid_argument(live.lost);
    return live.view->units();
}

bool lamp_lit(const GaugeInstance& lamp) {
    for (const DrawState& element : lamp.drawing.elements)
        if (element.kind == kIcon && element.visible && element.icon_shown) return true;
    return false;
}

}  // namespace

const char* flight_source_name(FlightSource source) {
    switch (source) {
        case FlightSource::Jsbsim: return "jsbsim";
        case FlightSource::Model: return "model";
        case FlightSource::Demo: return "demo";
    }
    return "model";
}

FlightSource flight_source_named(const std::string& name) {
    if (name == "jsbsim") return FlightSource::Jsbsim;
    if (name == "model") return FlightSource::Model;
    if (name == "demo") return FlightSource::Demo;
    throw std::invalid_argument("the flight source must be jsbsim, model or demo");
}

FlightSource default_flight_source() { return find_model_program() ? FlightSource::Jsbsim : FlightSource::Model; }

LivePanel::LivePanel(const Options& options)
    : options_(options),
      folder_(std::make_unique<LoadedFolder>(options.panel_dir, options.modules_dir, options.screen)),
      fps_(options.fps),
      follow_model_(options.frames_follow_model),
      feed_(options.feed) {
    if (!(fps_ > 0 && fps_ <= 60)) throw std::invalid_argument("frames per second must lie in (0, 60]");
    // Start with the aircraft parked and the engine cold, the way the demo
    // flight begins.
    flight_.apply(folder_->session.state());
    model_.start(folder_->session.state());
    if (options.watch) watch_ = std::make_unique<FileWatch>(watched_files(*folder_));
    source_ = options.flight;
    if (source_ == FlightSource::Jsbsim) {
        FlightModelOptions model = options.model;
        model_options_ = options.model;
        model.on_packets = [this] { model_packets(); };
        flight_model_ = std::make_unique<FlightModel>(model);
        if (!flight_model_->installed()) {
            // Without the program the host's own model runs, and says so.
            source_note_ = flight_model_->health().message;
            flight_model_.reset();
            source_ = FlightSource::Model;
        }
    }
    if (source_ == FlightSource::Demo) playing_ = true;
    if (!options.record_file.empty()) recorder_.record_to_file(options.record_file);
    if (options.replay) recorder_.load_replay(options.replay, options.replay_name);
    stall_lamp_ = stall_lamp_of(*folder_->layout);
    screen_width_ = folder_->layout->screen_width();
    screen_height_ = folder_->layout->screen_height();
    const LiveJson state = panel_state_locked();
    std::lock_guard lock(frame_mutex_);
    published_state_ = state;
}

std::vector<std::filesystem::path> LivePanel::watched_files(LoadedFolder& folder) {
    std::vector<std::filesystem::path> files = folder.session.module_files();
    files.push_back(folder.panel.config.file);
    for (const PlacedWindow& window : folder.panel.windows)
        if (!window.background.empty()) files.push_back(window.background);
    return files;
}

namespace {

// The messages of a fresh load that say a module could not be had, which
// the running panel did not have: a rebuild that broke.
std::vector<std::string> new_module_faults(const std::vector<std::string>& before,
                                           const std::vector<std::string>& after) {
    std::vector<std::string> faults;
    for (const std::string& message : after)
        if ((message.find("cannot be loaded") != std::string::npos || message.find(" not found") != std::string::npos ||
             message.find(" has no gauge ") != std::string::npos) &&
            std::find(before.begin(), before.end(), message) == before.end())
            faults.push_back(message);
    return faults;
}

}  // namespace

void LivePanel::reload(const std::set<std::filesystem::path>& files) {
    LiveJson names = LiveJson::array();
    for (const std::filesystem::path& file : files) names.push_back(file.filename().string());
    LiveJson outcome = {{"at", utc_now()}, {"files", names}};
    // Under the session lock throughout: loading runs module code (start-up,
    // gauge callbacks), which runs on one thread at a time, and the services
    // are bound to the newest session.
    std::lock_guard lock(session_mutex_);
    std::unique_ptr<LoadedFolder> fresh;
    std::vector<std::string> faults;
    try {
        fresh = std::make_unique<LoadedFolder>(options_.panel_dir, options_.modules_dir, options_.screen);
        faults = new_module_faults(folder_->messages(), fresh->messages());
    } catch (const std::exception& error) {
        faults = {error.what()};
    }
    if (!faults.empty()) {
        // The panel that runs keeps running; the page hears why.
        std::string text;
        for (const std::string& fault : faults) text += (text.empty() ? "" : "; ") + fault;
        outcome["ok"] = false;
        outcome["error"] = text + "; the panel loaded before keeps running";
        reload_ = std::move(outcome);
        return;
    }
    // The flight goes on: variables, failures and open windows carry over.
    const HostState& was = folder_->session.state();
    HostState& state = fresh->session.state();
    for (const auto& [token, value] : was.variables()) state.set_variable(token, value);
    for (const uint32_t key : was.failures()) state.set_failure(key, true);
    for (const auto& [ident, open] : was.windows()) {
        if (open) state.open_window(ident);
        else state.close_window(ident);
    }
    state.clear_log();
    if (folder_->session.mouse_held()) folder_->session.release();
    pressed_window_ = nullptr, pressed_gauge_ = nullptr;
    pressed_view_.reset(), pressed_layout_ = nullptr;
    stall_lamp_ = nullptr;
    // The old panel goes first (its instances killed, its modules let go;
    // the views' drawings of it before), then the new one takes its place
    // and the views are laid out over it.
    views_.drop_drawings();
    folder_ = std::move(fresh);
    folder_->session.bind_services_again();
    views_.rebuild(*folder_->layout);
    stall_lamp_ = stall_lamp_of(*folder_->layout);
    screen_width_ = folder_->layout->screen_width();
    screen_height_ = folder_->layout->screen_height();
    ++generation_;
    outcome["ok"] = true;
    reload_ = std::move(outcome);
    published_last_render_ = false;
    watch_ = std::make_unique<FileWatch>(watched_files(*folder_));
}

LivePanel::~LivePanel() { stop(); }

void LivePanel::set_listener(std::function<void(const LivePublication&)> listener) { listener_ = std::move(listener); }

void LivePanel::start() {
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { run_frames(); });
}

void LivePanel::stop() {
    {
        std::lock_guard lock(stop_mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LivePanel::add_viewer() { ++viewers_; }
void LivePanel::remove_viewer() { --viewers_; }

std::pair<LivePicture, bool> LivePanel::latest_picture() {
    wanted_until_ = (Clock::now() + kPictureInterest).time_since_epoch().count();
    std::shared_ptr<const Image> image;
    uint64_t changed = 0;
    {
        std::lock_guard lock(frame_mutex_);
        const bool fresh = drawn_frame_ >= host_frame_;
        if (!shown_) return {LivePicture{}, false};
        if (png_.png && png_.frame == changes_frame_) return {{drawn_frame_, png_.png}, fresh};
        image = shown_, changed = changes_frame_;
    }
    // Encoded outside the lock: the frame thread goes on meanwhile.
    auto png = std::make_shared<const std::string>(encode_png(*image, kPngCompression));
    std::lock_guard lock(frame_mutex_);
    if (changes_frame_ == changed) png_ = {changed, png};
    return {{std::max(drawn_frame_, changed), png}, drawn_frame_ >= host_frame_};
}

LiveChanges LivePanel::whole_picture() {
    std::shared_ptr<const Image> image;
    uint64_t changed = 0;
    {
        std::lock_guard lock(frame_mutex_);
        if (!shown_) return {};
        if (whole_.message && whole_.frame == changes_frame_) return whole_;
        image = shown_, changed = changes_frame_;
    }
    const std::string figures = dump_json(LiveJson{{"frame", changed}, {"whole", true}});
    auto message = std::make_shared<const std::string>(
        changes_message(changed, 0, image->width, image->height, encode_whole(*image), figures));
    std::lock_guard lock(frame_mutex_);
    LiveChanges whole{changed, 0, std::move(message)};
    if (changes_frame_ == changed) whole_ = whole;
    return whole;
}

// How long after an input the flight model's packets run frames.
constexpr auto kFollowModel = std::chrono::seconds(1);

void LivePanel::want_frame() {
    follow_until_ = (Clock::now() + kFollowModel).time_since_epoch().count();
    {
        std::lock_guard lock(stop_mutex_);
        frame_wanted_ = true;
    }
    stop_signal_.notify_all();
}

void LivePanel::model_packets() {
    if (!follow_model_ || Clock::now().time_since_epoch().count() >= follow_until_) return;
    {
        std::lock_guard lock(stop_mutex_);
        frame_wanted_ = true;
        packet_frame_ = true;
    }
    stop_signal_.notify_all();
}

LiveJson LivePanel::answer(const LiveCall& call) {
    struct Visitor {
        LivePanel& live;
        LiveJson operator()(LayoutQuery) { return live.layout(); }
        LiveJson operator()(StateQuery) { return live.state(); }
        LiveJson operator()(ProfileQuery) { return live.profile(); }
        LiveJson operator()(const PointerInput& input) { return live.mouse(input); }
        LiveJson operator()(const HoverInput& input) { return live.hover(input); }
        LiveJson operator()(const VariableSettings& settings) { return live.set_variables(settings); }
        LiveJson operator()(const FailureSetting& setting) { return live.set_failure(setting); }
        LiveJson operator()(FlightAction action) { return live.flight(action); }
        LiveJson operator()(const FlightStartInput& input) { return live.start_flight(input); }
        LiveJson operator()(const StickInput& input) { return live.stick(input); }
        LiveJson operator()(const RecorderAction& action) { return live.recorder(action); }
        LiveJson operator()(const SeriesQuery& query) { return live.series(query); }
        LiveJson operator()(const WindowSetting& setting) { return live.set_window(setting); }
        LiveJson operator()(ModuleRestart) { return live.restart_modules(); }
    };
    return std::visit(Visitor{*this}, call);
}

void LivePanel::run_frames() {
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps_));
    Clock::time_point next = Clock::now(), last = next - period;
    while (!stopping_) {
        const Clock::time_point start = Clock::now();
        const bool on_time = start >= next;  // else an input asked for this frame early
        frame_wanted_ = false;
        // Frames that follow the model's packets take the clock's place
        // rather than run beside it.
        const bool by_packet = packet_frame_.exchange(false);
        // The flight and the model keep to the clock: early frames step them
        // by less, and a late one by no more than one period.
        const double step = std::clamp(std::chrono::duration<double>(start - last).count(), 1e-4, 1.0 / fps_);
        last = start;
        const bool watched = viewers_ > 0 || start.time_since_epoch().count() < wanted_until_;
        if (watch_) {
            // A changed file is loaded again once its writer is done: no
            // further change for a tenth of a second.
            const auto changed = watch_->changed();
            if (!changed.empty()) {
                changed_files_.insert(changed.begin(), changed.end());
                changed_at_ = start;
            } else if (!changed_files_.empty() && start - changed_at_ >= std::chrono::milliseconds(100)) {
                reload(std::exchange(changed_files_, {}));
            }
        }
        const std::vector<std::shared_ptr<LiveView>> views = views_.held();
        std::vector<double> view_ms(views.size(), -1);  // -1: not drawn
        LivePublication publication;
        try {
            // The changed-only renderer's screen: only this thread draws it.
            const Image* picture = nullptr;
            uint64_t number = 0;
            std::string module_fault;
            {
                std::lock_guard lock(session_mutex_);
                bool model_flies = false;
                number = ++frame_number_;
                host_frame_ = number;
                folder_->session.measure_costs(std::chrono::steady_clock::now() < costs_read_until_);
                if (demo_flying_.valid() && demo_flying_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                    take_demo_script();
                if (recorder_.replaying()) {
                    // A replay runs one host frame per recorded row it passes.
                    recorder_.step_replay(step, folder_->session.state(), [this] { folder_->session.frame(); });
                } else {
                    // The flight's values win while it plays; the model then
                    // carries on from them.
                    if (feed_) {
                        // A running simulator's stream drives the variables.
                        feed_->exchange(folder_->session.state());
                    } else if (playing_ && demo_script_) {
                        demo_time_ += step;
                        demo_script_->apply(demo_script_->row_at(demo_time_),
                                            demo_time_ * kGyroPrecessionPerHour / 3600, folder_->session.state());
                        model_.step_electrics(folder_->session.state(), step);
                        if (demo_time_ >= demo_script_->end_time()) stop_playing();
                    } else if (playing_) {
                        flight_.advance(step);
                        flight_.apply(folder_->session.state());
                        if (flight_.finished()) playing_ = false;
                    } else if (flight_model_) {
                        // The flight model computes the flight and the engine;
                        // the electrics are the host's, from its engine speed.
                        {
                            std::lock_guard stick_lock(stick_mutex_);
                            coupling_.exchange(folder_->session.state(), *flight_model_, stick_, step);
                        }
                        model_flies = true;
                        flight_values_at_ = flight_model_->values().received;
                        if (!model_paused_) model_.step_electrics(folder_->session.state(), step);
                    } else if (model_on_) {
                        model_.step(folder_->session.state(), step);
                    }
                    recorder_.before_frame(step, folder_->session.state());
                    folder_->session.frame();
                }
                model_flies_ = model_flies;
                // A module call that failed this frame: its gauge keeps its
                // last picture and the page hears of it.
                for (const auto& instance : folder_->session.instances())
                    if (!instance->drawing.fault.empty()) {
                        module_fault = instance->drawing.fault;
                        break;
                    }
                if (watched) picture = &folder_->changes->render(folder_->session.state());
                for (std::size_t i = 0; i < views.size(); ++i) {
                    if (!views[i]->view) continue;  // let go by a reload
                    const Clock::time_point view_start = Clock::now();
                    if (views[i]->waits_for_holders(view_start)) continue;  // its pages have enough on their way
                    views[i]->drawn_at = view_start;
                    try {
                        views[i]->view->render(folder_->session.state());
                        view_ms[i] = milliseconds_between(view_start, Clock::now());
                    } catch (const std::exception& error) {
                        views[i]->last_frame = 0;  // its next picture goes whole
                        module_fault = error.what();
                    }
                }
                publication.sounds = sounds_.played();
            }
            for (std::size_t i = 0; i < views.size(); ++i) {
                if (view_ms[i] < 0) continue;
                try {
                    LiveViewChanges changes = pack_view(*views[i], number, view_ms[i]);
                    if (changes.message) publication.views.push_back(std::move(changes));
                    publication.drawn = number;
                } catch (const std::exception& error) {
                    record_fault(error.what());
                }
            }
            if (!module_fault.empty()) record_fault(module_fault);
            if (picture) {
                // The renderer says which pixels it drew again; none drawn
                // means the picture is the one published last, as long as
                // the last frame reached the page.
                const bool unchanged = published_last_render_ && folder_->changes->dirty().empty();
                published_last_render_ = false;
                publish_picture(number, *picture, unchanged, start, publication);
                published_last_render_ = true;
            }
        } catch (const std::exception& error) {
            published_last_render_ = false;
            record_fault(error.what());
        } catch (...) {
            published_last_render_ = false;
            record_fault("a frame failed with an exception that is not a std::exception");
        }
        // The state goes out also after a failed frame: that is how viewers
        // learn of the fault.
        try {
            LiveJson published;
            uint64_t published_frame = 0;
            {
                std::lock_guard lock(session_mutex_);
                published = panel_state_locked();
                published_frame = frame_number_;
            }
            {
                std::lock_guard lock(frame_mutex_);
                published_state_ = published;
                published_frame_ = published_frame;
            }
            if (viewers_ > 0 || !views.empty()) {
                LiveJson state = std::move(published);
                std::string text = dump_json(state);
                if (text != last_state_) {
                    // The frame it is the state of, so a page can tell which
                    // picture shows it (not compared: a frame alone changes
                    // nothing to send).
                    state["host_frame"] = published_frame;
                    publication.state = std::move(state);
                    last_state_ = std::move(text);
                }
            }
            if (listener_ && (publication.drawn || publication.state || !publication.sounds.empty()))
                listener_(publication);
        } catch (const std::exception& error) {
            record_fault(error.what());
        }
        const Clock::time_point now = Clock::now();
        if (on_time) {
            next += period;
            if (next < now) next = now;  // behind: run the next frame at once, do not catch up
        } else if (by_packet) {
            next = start + period;
        }
        std::unique_lock lock(stop_mutex_);
        stop_signal_.wait_until(lock, next, [&] { return stopping_.load() || frame_wanted_.load(); });
    }
}

void LivePanel::publish_picture(uint64_t number, const Image& picture, bool unchanged, Clock::time_point start,
                                LivePublication& publication) {
    const Clock::time_point rendered = Clock::now();
    std::shared_ptr<const Image> previous;
    uint64_t base = 0;
    {
        std::lock_guard lock(frame_mutex_);
        previous = shown_, base = changes_frame_;
    }
    const bool same_size = previous && previous->width == picture.width && previous->height == picture.height;
    // The renderer keeps drawing into its screen, so the page's picture is a
    // copy of it, shared with the threads that encode it; an unchanged frame
    // keeps the copy it has.
    std::shared_ptr<const Image> image =
        unchanged && same_size ? previous : std::make_shared<const Image>(picture);
    // The first picture, or one of another size, goes whole, over nothing.
    std::vector<ScreenRect> rects;
    if (same_size) {
        if (image != previous) rects = changed_rects(*previous, *image);
    } else {
        rects = {{0, 0, image->width, image->height}};
        base = 0;
    }
    const Clock::time_point compared = Clock::now();
    std::vector<EncodedRect> encoded = encode_rects(*image, rects);
    const Clock::time_point encoded_at = Clock::now();
    std::lock_guard lock(frame_mutex_);
    shown_ = image;
    drawn_frame_ = number;
    render_ms_ = milliseconds_between(start, rendered);
    diff_ms_ = milliseconds_between(rendered, compared);
    encode_ms_ = milliseconds_between(compared, encoded_at);
    flight_values_age_ms_ = flight_model_ && flight_values_at_ != Clock::time_point{}
                                ? milliseconds_between(flight_values_at_, encoded_at)
                                : std::numeric_limits<double>::quiet_NaN();
    published_at_ms_ = published_at_ms();
    frame_rects_ = rects.size();
    frame_bytes_ = 0;
    for (const EncodedRect& rect : encoded) frame_bytes_ += kRectHeaderBytes + rect.png.size();
    frame_times_.push_back(encoded_at);
    while (frame_times_.size() > 1 && milliseconds_between(frame_times_.front(), encoded_at) > 2000)
        frame_times_.pop_front();
    publication.drawn = number;
    if (rects.empty()) return;  // nothing changed: nothing to send
    changes_frame_ = number;
    const std::string figures = dump_json(figures_locked());
    publication.changes = {number, base,
                           std::make_shared<const std::string>(
                               changes_message(number, base, image->width, image->height, encoded, figures))};
}

void LivePanel::record_fault(const std::string& message) {
    std::lock_guard lock(frame_mutex_);
    if (!fault_) {
        fault_.emplace();
        fault_->first_at = utc_now();
    }
    fault_->message = message;
    ++fault_->count;
    fault_->last_at = utc_now();
}

LiveJson LivePanel::layout() {
    std::lock_guard lock(session_mutex_);
    const PanelLayout& layout = *folder_->layout;
    LiveJson windows = windows_json(layout);
    LiveJson controls = LiveJson::array();
    for (const LiveControl& control : live_controls())
        controls.push_back({{"token", control.token}, {"name", control.name}, {"label", control.label},
                            {"unit", control.unit}, {"min", control.min}, {"max", control.max},
                            {"step", control.step}, {"factor", control.factor}, {"offset", control.offset},
                            {"switch", control.is_switch}});
    LiveJson failures = LiveJson::array();
    for (const LiveFailureKey& failure : live_failure_keys())
        failures.push_back({{"key", failure.key}, {"label", failure.label}});
    LiveJson phases = LiveJson::array();
    for (const FlightPhase& phase : demo_flight_phases())
        phases.push_back({{"name", phase.name}, {"seconds", phase.seconds}});
    return {{"width", layout.screen_width()}, {"height", layout.screen_height()}, {"fps", fps_},
            {"windows", windows}, {"controls", controls}, {"failures", failures}, {"phases", phases},
            {"messages", folder_->messages()},
            // What a view may be drawn at (host/bounds/pixel_budget.h).
            {"view_limits", {{"pixels", kMaxImagePixels}, {"side", kMaxImageSide}}}};
}

LiveJson LivePanel::profile() {
    std::lock_guard lock(session_mutex_);
    costs_read_until_ = std::chrono::steady_clock::now() + kCostsReadFor;
    const PanelLayout& layout = *folder_->layout;
    LiveJson gauges = LiveJson::array();
    for (const ScreenWindow& window : layout.windows()) {
        for (const PlacedGauge& gauge : window.placed->gauges) {
            const GaugeInstance& instance = *gauge.instance;
            const GaugeDrawing& drawing = instance.drawing;
            const ScreenBox box = layout.box_of(window, gauge);
            std::string last = drawing.last_fault.empty() ? instance.fault : drawing.last_fault;
            if (last.empty()) last = drawing.error;
            gauges.push_back({{"gauge", gauge.line->module + "!" + gauge.line->gauge},
                              {"window", window.placed->window->title},
                              {"line", gauge.line->line},
                              {"box", {box.x, box.y, box.width, box.height}},
                              {"frames", drawing.measured_frames},
                              {"update_ns", drawing.update_ns},
                              {"calls", drawing.calls},
                              {"faults", drawing.faults + (instance.fault.empty() ? 0 : 1)},
                              {"last_message", last.empty() ? LiveJson(nullptr) : LiveJson(last)},
                              {"emulated", instance.module && instance.module->path().extension() == ".gau"}});
        }
    }
    return {{"gauges", gauges}, {"session_faults", folder_->session.faults()}};
}

namespace {

// The emulated modules of a session's gauges, each once.
std::vector<GaugeModule*> modules_of(const PanelSession& session) {
    std::vector<GaugeModule*> modules;
    for (const auto& instance : session.instances())
        if (instance->module && std::find(modules.begin(), modules.end(), instance->module) == modules.end())
            modules.push_back(instance->module);
    return modules;
}

}  // namespace

LiveJson LivePanel::restart_modules() {
    LiveJson restarted = LiveJson::array(), failed = LiveJson::array();
    {
        std::lock_guard lock(session_mutex_);
        for (GaugeModule* module : modules_of(folder_->session)) {
            try {
                if (folder_->session.restart(*module)) restarted.push_back(module->name());
            } catch (const std::exception& error) {
                failed.push_back({{"module", module->name()}, {"error", error.what()}});
            }
        }
    }
    if (failed.empty() && !restarted.empty()) {
        std::lock_guard lock(frame_mutex_);
        fault_.reset();  // the next frames tell whether the modules run again
    }
    want_frame();
    return {{"restarted", restarted}, {"failed", failed}};
}

LiveJson LivePanel::panel_state_locked() {
    const HostState& state = folder_->session.state();
    LiveJson open = LiveJson::array();
    for (const ScreenWindow& window : folder_->layout->windows())
        if (PanelLayout::is_open(window, state)) open.push_back(window.placed->window->title);
    LiveJson variables = LiveJson::object();
    for (const LiveControl& control : live_controls())
        variables[std::to_string(control.token)] = state.variable(control.token);
    // The heading turns the gyro as well as the compass (with its drift).
    variables[std::to_string(var::kGyroHeading)] = state.variable(var::kGyroHeading);
    LiveJson out = {{"open_windows", open},
                    {"variables", variables},
                    {"failures", state.failures()},
                    {"flight", demo_state_locked()},
                    {"model", model_on_},
                    {"flight_model", flight_model_state_locked()},
                    {"feed", feed_ ? feed_->status() : LiveJson(nullptr)},
                    {"stall_lamp", stall_lamp_ && lamp_lit(*stall_lamp_)},
                    // Loads of the panel since the start (1: the first), and
                    // how the last reload of a changed file went.
                    {"generation", generation_},
                    {"reload", reload_ ? *reload_ : LiveJson(nullptr)}};
    out.update(recorder_.state());
    // Emulated modules whose workers were lost, with why: the page offers
    // to start them again.
    LiveJson stopped = LiveJson::array();
    for (GaugeModule* module : modules_of(folder_->session))
        if (const std::string reason = module->stopped(); !reason.empty())
            stopped.push_back({{"module", module->name()}, {"reason", reason}});
    out["stopped_modules"] = stopped;
    std::lock_guard lock(frame_mutex_);
    if (fault_)
        out["fault"] = {{"message", fault_->message}, {"count", fault_->count},
                        {"first_at", fault_->first_at}, {"last_at", fault_->last_at}};
    else
        out["fault"] = nullptr;
    return out;
}

LiveJson LivePanel::flight_model_state_locked() {
    LiveJson out = {{"source", flight_source_name(source_)}, {"note", source_note_}};
    if (!flight_model_) return out;
    const ModelHealth health = flight_model_->health();
    out["status"] = model_status_name(health.status);
    out["message"] = health.message;
    // Tenths of a second: the state goes out when it changes, not every frame.
    out["time"] = std::round(health.time * 10) / 10;
    out["starts"] = health.starts;
    out["paused"] = model_paused_;
    StickPosition stick;
    {
        std::lock_guard lock(stick_mutex_);
        stick = stick_;
    }
    out["stick"] = {{"roll", stick.roll}, {"pitch", stick.pitch}, {"yaw", stick.yaw}, {"trim", stick.trim}};
    // Where the model's control surfaces are (hundredths): the stick's
    // effect before the aircraft answers.
    const ModelValues values = flight_model_->values();
    const auto surface = [&](const char* property) {
        const double value = values.values[reading_index(property)];
        return std::isnan(value) ? LiveJson(nullptr) : LiveJson(std::round(value * 100) / 100);
    };
    out["surfaces"] = {{"aileron", surface("fcs/aileron-pos-norm")},
                       {"elevator", surface("fcs/elevator-pos-norm")},
                       {"rudder", surface("fcs/rudder-pos-norm")}};
    return out;
}

LiveJson LivePanel::figures_locked() {
    double fps = 0;
    if (frame_times_.size() > 1)
        fps = (frame_times_.size() - 1) / (milliseconds_between(frame_times_.front(), frame_times_.back()) / 1000);
    return {{"frame", drawn_frame_},
            {"frames_per_second", fps},
            {"render_ms", render_ms_},
            {"diff_ms", diff_ms_},
            {"encode_ms", encode_ms_},
            {"flight_values_age_ms", std::isnan(flight_values_age_ms_) ? LiveJson(nullptr) : LiveJson(flight_values_age_ms_)},
            {"rects", frame_rects_},
            {"frame_bytes", frame_bytes_},
            {"published_at_ms", published_at_ms_}};
}

LiveJson LivePanel::state() {
    // The server does not wait for module code: while a frame runs, the
    // state is the one the last frame published.
    LiveJson out;
    uint64_t host_frame = 0;
    {
        std::unique_lock lock(session_mutex_, std::try_to_lock);
        if (lock.owns_lock()) out = panel_state_locked(), host_frame = frame_number_;
    }
    std::lock_guard lock(frame_mutex_);
    if (out.is_null()) out = published_state_, host_frame = published_frame_;
    out.update(figures_locked());
    out["host_frame"] = host_frame;
    return out;
}

LiveJson LivePanel::mouse(const PointerInput& input) {
    const double x = clamp_screen(input.x), y = clamp_screen(input.y);
    std::lock_guard lock(session_mutex_);
    PanelSession& session = folder_->session;
    const PanelLayout& layout = input.view ? units_of(*input.view) : *folder_->layout;
    static const char* const kNames[] = {"down", "move", "up", "click"};
    LiveJson out = {{"type", kNames[int(input.kind)]}, {"frame", frame_number_ + 1}};
    MouseAction action;
    switch (input.kind) {
    case PointerKind::Down:
    case PointerKind::Click: {
        if (session.mouse_held()) session.release();
        pressed_window_ = nullptr, pressed_gauge_ = nullptr;
        const auto hit = layout.hit(session.state(), x, y);
        if (!hit) return out;
        pressed_window_ = hit->window, pressed_gauge_ = hit->gauge;
        pressed_view_ = input.view, pressed_layout_ = &layout;
        out["gauge"] = hit->gauge->line->gauge;
        out["point"] = {hit->gauge_x, hit->gauge_y};
        action = session.press(*hit->gauge->instance, hit->gauge_x, hit->gauge_y);
        if (input.kind == PointerKind::Click) {
            if (session.mouse_held()) session.release();
            pressed_window_ = nullptr, pressed_gauge_ = nullptr;
            pressed_view_.reset(), pressed_layout_ = nullptr;
        }
        break;
    }
    case PointerKind::Move: {
        if (!pressed_gauge_ || !session.mouse_held()) return out;
        const auto [gauge_x, gauge_y] = pressed_layout_->gauge_point(*pressed_window_, *pressed_gauge_, x, y);
        out["gauge"] = pressed_gauge_->line->gauge;
        out["point"] = {gauge_x, gauge_y};
        action = session.move(gauge_x, gauge_y);
        break;
    }
    case PointerKind::Up:
        if (session.mouse_held()) session.release();
        pressed_window_ = nullptr, pressed_gauge_ = nullptr;
        pressed_view_.reset(), pressed_layout_ = nullptr;
        want_frame();
        return out;
    }
    if (!action.fault.empty()) {
        // The module's handler failed: the pointer goes on, the page hears of it.
        record_fault(action.fault);
        throw std::runtime_error(action.fault);
    }
    want_frame();
    out["acted"] = action.child != nullptr;
    out["handler"] = action.handler_called;
    out["event"] = action.event_fired;
    return out;
}

LiveJson LivePanel::hover(const HoverInput& input) {
    const double x = clamp_screen(input.x), y = clamp_screen(input.y);
    std::lock_guard lock(session_mutex_);
    const PanelLayout& layout = input.view ? units_of(*input.view) : *folder_->layout;
    const auto hit = layout.hit(folder_->session.state(), x, y);
    if (!hit) return {{"cursor", "default"}, {"tooltip", nullptr}, {"gauge", nullptr}};
    const MouseMap& map = hit->gauge->instance->mouse;
    const MouseBox* child = child_at(map, hit->gauge_x, hit->gauge_y);
    const uint32_t tooltip = tooltip_at(map, hit->gauge_x, hit->gauge_y);
    const char* text = tooltip ? tooltip_text(tooltip) : nullptr;
    return {{"cursor", live_cursor_name(child ? child->rect->cursor : -1)},
            {"tooltip", text ? LiveJson(text) : LiveJson(nullptr)},
            {"tooltip_id", tooltip},
            {"gauge", hit->gauge->line->gauge}};
}

LiveJson LivePanel::set_variables(const VariableSettings& settings) {
    for (const auto& [token, value] : settings.values)
        if (!std::isfinite(value) || std::fabs(value) > kVariableLimit)
            throw std::invalid_argument("variable " + std::to_string(token) + " needs a finite number within ±1e9");
    std::lock_guard lock(session_mutex_);
    HostState& state = folder_->session.state();
    std::size_t added = 0;
    for (const auto& [token, value] : settings.values)
        if (token != kAircraftHeading && !state.variables().contains(token)) ++added;
    if (state.variables().size() + added > kMaxLiveVariables)
        throw std::invalid_argument("the live panel keeps at most " + std::to_string(kMaxLiveVariables) +
                                    " variables");
    for (const auto& [token, value] : settings.values) apply_assignment(state, token, value);
    want_frame();
    return {{"frame", frame_number_ + 1}};
}

LiveJson LivePanel::set_failure(const FailureSetting& setting) {
    if (setting.key == 0) throw std::invalid_argument("failure key 0 is no failure");
    std::lock_guard lock(session_mutex_);
    HostState& state = folder_->session.state();
    if (setting.active && !state.failure_active(setting.key) && state.failures().size() >= kMaxLiveFailures)
        throw std::invalid_argument("the live panel keeps at most " + std::to_string(kMaxLiveFailures) +
                                    " active failures");
    state.set_failure(setting.key, setting.active);
    want_frame();
    return {{"frame", frame_number_ + 1}};
}

LiveJson LivePanel::set_window(const WindowSetting& setting) {
    std::lock_guard lock(session_mutex_);
    if (!folder_->layout->find_window(setting.ident))
        throw std::invalid_argument("the panel has no window with ident " + std::to_string(setting.ident));
    HostState& state = folder_->session.state();
    if (setting.open) state.open_window(setting.ident);
    else state.close_window(setting.ident);
    want_frame();
    return {{"frame", frame_number_ + 1}, {"ident", setting.ident}, {"open", state.window_open(setting.ident)}};
}

std::shared_ptr<LiveView> LivePanel::open_view(const ViewChoice& choice) {
    // A reload swaps the layout under the session lock.
    std::lock_guard lock(session_mutex_);
    return views_.open(*folder_->layout, choice);
}

LiveJson LivePanel::view_layout(const LiveView& live) {
    std::lock_guard lock(session_mutex_);  // the gauges' mouse rectangles, the view a reload swaps
    if (!live.view) throw std::invalid_argument(live.lost);
    const PanelView& view = *live.view;
    return {{"view", view.subject().name()},
            {"kind", view.subject().kind == ViewKind::Screen ? "screen" : view.subject().kind == ViewKind::Window ? "window" : "gauge"},
            {"width", view.width()},
            {"height", view.height()},
            {"scale", view.scale()},
            {"unit_width", view.units().screen_width()},
            {"unit_height", view.units().screen_height()},
            {"windows", windows_json(view.units())}};
}

std::string LivePanel::view_picture(const ViewChoice& choice) {
    Image picture;
    {
        // Laid out under the lock too: a reload swaps the layout.
        std::lock_guard lock(session_mutex_);
        PanelView view(*folder_->layout, view_subject(choice),
                       choice.width || choice.height ? std::optional<ViewPixels>(ViewPixels{choice.width, choice.height})
                                                     : std::nullopt);
        picture = view.render_whole(folder_->session.state());
    }
    return encode_png(picture, kPngCompression);
}

void LivePanel::fly_demo_script() {
    demo_flown_ = 0;
    demo_note_.clear();
    ScriptFlightOptions options;
    options.program = model_options_.program;
    options.aircraft_dir = model_options_.aircraft_dir;
    options.aircraft = model_options_.aircraft;
    options.script = "demo";
    options.rate_hz = kDemoScriptRowsPerSecond;
    options.progress = [this](double flown, double end) {
        demo_flown_ = flown;
        demo_end_ = end;
    };
    demo_flying_ = std::async(std::launch::async, [options] { return fly_model_script(options); });
}

void LivePanel::take_demo_script() {
    try {
        demo_script_ = demo_flying_.get();
        demo_time_ = 0;
        playing_ = true;
        if (flight_model_) flight_model_->pause(true);
    } catch (const std::exception& error) {
        demo_note_ = std::string("JSBSim could not fly the demo script (") + error.what() +
                     "): the host's demo flight plays instead";
        if (flight_.finished()) flight_.restart();
        playing_ = true;
    }
    want_frame();
}

void LivePanel::stop_playing() {
    playing_ = false;
    // The model takes over again where it was, paused only if the pilot paused it.
    if (flight_model_ && demo_script_) flight_model_->pause(model_paused_);
}

LiveJson LivePanel::demo_state_locked() {
    if (demo_flying_.valid()) {
        const double end = demo_end_.load();
        char phase[96];
        std::snprintf(phase, sizeof phase, "JSBSim is flying the demo script: %.0f of %.0f s", demo_flown_.load(), end);
        return {{"playing", false}, {"time", 0.0}, {"phase", phase}, {"length", end}, {"preparing", true}};
    }
    if (demo_script_)
        return {{"playing", playing_}, {"time", demo_time_}, {"phase", "JSBSim flies the demo script"},
                {"length", demo_script_->end_time()}};
    LiveJson out = {{"playing", playing_},
                    {"time", flight_.sample().time},
                    {"phase", flight_.sample().phase},
                    {"length", demo_flight_seconds()}};
    if (!demo_note_.empty()) out["note"] = demo_note_;
    return out;
}

LiveJson LivePanel::flight(FlightAction action) {
    std::lock_guard lock(session_mutex_);
    switch (action) {
    case FlightAction::Play:
        if (demo_flying_.valid()) break;  // already on its way
        if (flight_model_ && !demo_script_ && demo_note_.empty()) {
            fly_demo_script();
            break;
        }
        if (demo_script_) {
            if (demo_time_ >= demo_script_->end_time()) demo_time_ = 0;
            flight_model_->pause(true);
        } else if (flight_.finished()) {
            flight_.restart();
        }
        playing_ = true;
        break;
    case FlightAction::Stop:
        stop_playing();
        break;
    case FlightAction::Restart:
        if (demo_script_) {
            demo_time_ = 0;
            demo_script_->apply(0, 0, folder_->session.state());
            break;
        }
        flight_.restart();
        flight_.apply(folder_->session.state());
        break;
    case FlightAction::ModelOn:
        model_on_ = true;
        break;
    case FlightAction::ModelOff:
        model_on_ = false;
        break;
    case FlightAction::Pause:
    case FlightAction::Resume:
        if (!flight_model_) throw std::invalid_argument("the flight model is not running: nothing to pause");
        model_paused_ = action == FlightAction::Pause;
        flight_model_->pause(model_paused_);
        break;
    }
    want_frame();
    LiveJson out = demo_state_locked();
    out["model"] = model_on_;
    out["paused"] = model_paused_;
    return out;
}

LiveJson LivePanel::start_flight(const FlightStartInput& input) {
    FlightStart start{input.in_air, input.height_ft, input.airspeed_kt, input.heading_deg, std::nullopt};
    check_flight_start(start);
    std::lock_guard lock(session_mutex_);
    if (!flight_model_)
        throw std::invalid_argument("the flight model is not running (panelhost serve --flight jsbsim starts it)" +
                                    (source_note_.empty() ? std::string() : ": " + source_note_));
    // In the air the model first finds its level flight (a fifth of a
    // second headless); a model that cannot leaves the start untrimmed.
    std::string trim_note;
    if (start.in_air) {
        try {
            start.trim = flight_model_->find_air_trim(start);
        } catch (const std::exception& error) {
            trim_note = std::string("untrimmed: ") + error.what();
        }
    }
    playing_ = false;
    model_paused_ = false;
    {
        std::lock_guard stick_lock(stick_mutex_);
        stick_ = {};
        if (start.trim) stick_.trim = start.trim->pitch_trim;
    }
    // On the runway the engine is cold: the key at OFF, for the pilot to
    // start it; in the air it runs: the key at BOTH, the mixture rich and
    // the throttle where level flight wants it. Left where it was, a key at
    // BOTH would catch the cold engine at once.
    HostState& state = folder_->session.state();
    state.set_variable(var::kLeftMagneto, start.in_air ? 1 : 0);
    state.set_variable(var::kRightMagneto, start.in_air ? 1 : 0);
    state.set_variable(var::kStarter, 0);
    if (start.in_air) {
        state.set_variable(var::kMixture, var::kLeverFull);
        state.set_variable(var::kThrottle, (start.trim ? start.trim->throttle : 1.0) * var::kLeverFull);
    }
    flight_model_->start(start);
    want_frame();
    LiveJson out{{"starting", input.in_air ? "air" : "runway"}};
    if (start.trim) {
        out["trim"] = start.trim->pitch_trim;
        out["throttle"] = start.trim->throttle;
        out["level"] = start.trim->level;
        out["message"] = start.trim->message;
    } else if (!trim_note.empty()) {
        out["message"] = trim_note;
    }
    return out;
}

LiveJson LivePanel::stick(const StickInput& input) {
    // Not under the session: a frame may hold it for its modules' time.
    {
        std::lock_guard lock(stick_mutex_);
        stick_ = clamped({input.roll, input.pitch, input.yaw, input.trim});
        // Straight to the model while it flies the panel, rather than at the
        // next frame's exchange (which sends the same again).
        if (flight_model_ && model_flies_) send_stick(*flight_model_, stick_);
    }
    want_frame();
    return {{"frame", host_frame_ + 1}};
}

LiveJson LivePanel::recorder(const RecorderAction& action) {
    std::lock_guard lock(session_mutex_);
    LiveJson out = recorder_.act(action, folder_->session.state(), [this] { folder_->session.frame(); });
    want_frame();
    return out;
}

LiveJson LivePanel::series(const SeriesQuery& query) {
    std::lock_guard lock(session_mutex_);
    return recorder_.series(query);
}

}  // namespace host
