// Live panel: a panel folder running on its own, for a viewer to watch and work.
//
// This room owns the running panel behind the live page: the frame thread
// (host frames at a fixed rate, the demo flight when it plays and the
// aircraft model when it does not, each a step of 1 / fps; the picture of
// the open windows compared with the last one and what changed sent as
// rectangles, screen_changes.h), the pointer (presses, drags and releases
// dispatched to the gauge under them; cursor and tooltip for hovering), the
// side panel's variables, failures and flight, and the JSON of the layout and
// the state. It knows nothing of HTTP: a front end turns requests into the
// records of live_input.h and hears of every published frame through a
// listener.
//
// Every call and every frame takes the one session lock, so module code runs
// on one thread at a time; the state is answered without waiting for it (the
// last frame's, while a frame runs module code). Nothing thrown in a frame ends the frame thread:
// the fault is counted and shown in the state, the last good picture stays
// published, and the next frame runs as usual. Calls throw std::exception
// with a message for the viewer.
//
// Pictures cost most of a frame's time, so they are drawn only while someone
// watches: a listener with viewers, or a picture asked for in the last two
// seconds. The host frames themselves always run. An input (the pointer, a
// variable, a failure, the flight) runs the next frame at once rather than
// at the next tick; each frame steps the flight and the model by the time
// since the last one (at most 1 / fps), so they keep to the clock. For a
// second after an input the flight model's packets run the frames (up to
// its 60 a second, in the clock's place), so what the input did to the
// aircraft shows as soon as the model has computed it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include "host/flight/flight_coupling.h"
#include "host/flight/flight_model.h"
#include "host/flight/model_script.h"
#include "host/feed/flightgear_link.h"
#include "host/live/file_watch.h"
#include "host/live/live_input.h"
#include "host/live/live_recorder.h"
#include "host/live/live_sounds.h"
#include "host/live/live_views.h"
#include "host/model/aircraft_model.h"
#include "host/model/demo_flight.h"
#include "host/render/loaded_folder.h"

namespace host {

using LiveJson = nlohmann::ordered_json;

// The newest picture as one PNG (for GET /api/frame).
struct LivePicture {
    uint64_t frame = 0;                       // 0: none drawn yet
    std::shared_ptr<const std::string> png;   // null when none
};

// A picture as a changes message (screen_changes.h): `frame` shown over
// picture `base` (0: a whole screen, over nothing).
struct LiveChanges {
    uint64_t frame = 0;
    uint64_t base = 0;
    std::shared_ptr<const std::string> message;  // null when none
};

// What the frame thread tells the listener after a frame.
struct LivePublication {
    uint64_t drawn = 0;             // the host frame drawn (0: none drawn)
    LiveChanges changes;            // set when the drawn picture differs from the last one
    std::optional<LiveJson> state;  // the panel state, when it changed
    std::vector<LiveViewChanges> views;  // the held views' pictures that changed
    std::vector<std::string> sounds;     // the waves played since the frame before (live_sounds.h)
};

// The frame loop's last failure, kept so the page can show it; the loop goes on.
struct LiveFrameFault {
    std::string message;
    uint64_t count = 0;
    std::string first_at, last_at;  // UTC, ISO 8601
};

// What moves the aircraft: the flight model (JSBSim), the host's own engine
// model (the aircraft stands; the engine and electrics answer the controls),
// or the demo flight, played from the start.
enum class FlightSource { Jsbsim, Model, Demo };
const char* flight_source_name(FlightSource source);
// "jsbsim", "model" or "demo" (throws std::invalid_argument).
FlightSource flight_source_named(const std::string& name);
// JSBSim where it is installed, else the host's model.
FlightSource default_flight_source();

class LivePanel {
public:
    struct Options {
        std::filesystem::path panel_dir;
        std::filesystem::path modules_dir;
        double fps = 18;
        std::optional<ScreenSize> screen;  // none: the panel's own
        FlightSource flight = FlightSource::Model;
        FlightModelOptions model;  // when flight is Jsbsim
        // For a second after an input, a frame runs as soon as the flight
        // model's next packets come rather than at the next tick, so what the
        // input did shows at once (false: every frame keeps to the clock).
        bool frames_follow_model = true;
        std::filesystem::path record_file;               // every frame's variables into this file
        std::shared_ptr<const FlightRecording> replay;   // a recording to replay (paused at its start)
        std::string replay_name;
        // A running simulator's stream: while set, it drives the variables
        // (the demo flight and the model stand aside) and takes the controls.
        std::shared_ptr<feed::FlightGearLink> feed;
        // Load the panel again when one of its files changes (its modules,
        // panel.cfg, its backgrounds), keeping the flight, the variables,
        // the failures and the open windows; a load that breaks keeps the
        // running panel and says why in the state's "reload".
        bool watch = false;
    };

    // Loads the panel folder (throws std::runtime_error when it cannot).
    explicit LivePanel(const Options& options);
    ~LivePanel();
    LivePanel(const LivePanel&) = delete;
    LivePanel& operator=(const LivePanel&) = delete;

    // Heard on the frame thread after every frame that published a picture
    // or changed the state. Set before start().
    void set_listener(std::function<void(const LivePublication&)> listener);
    void start();
    void stop();  // ends the frame thread; idempotent

    // Viewers that take every picture (a push channel's clients).
    void add_viewer();
    void remove_viewer();
    // The newest picture as a PNG (encoded on the first ask), and whether it
    // shows the newest host frame. Asking makes the frame thread draw
    // pictures for the next two seconds, so a caller with a stale picture
    // may wait for the next publication.
    std::pair<LivePicture, bool> latest_picture();
    // The newest picture as a whole-screen changes message (base 0), for a
    // viewer that has none or fell behind; null message when none is drawn.
    LiveChanges whole_picture();

    // Answers any call (the functions below, chosen by the call's type).
    LiveJson answer(const LiveCall& call);

    LiveJson layout();
    // The host's screen, as the panel loaded last has it (any thread).
    int screen_width() const { return screen_width_; }
    int screen_height() const { return screen_height_; }
    // The panel state (windows, variables, failures, flight, fault) with the
    // frame figures, and "host_frame": the newest host frame it takes in (an
    // input answered with frame F shows in every state of frame F or later).
    LiveJson state();
    // Per gauge, totals since the start (the page takes differences): host
    // frames refreshed, refresh time, value callbacks, faults, the last
    // message; with its box on the screen.
    LiveJson profile();
    LiveJson mouse(const PointerInput& input);
    LiveJson hover(const HoverInput& input);
    LiveJson set_variables(const VariableSettings& settings);
    LiveJson set_failure(const FailureSetting& setting);
    LiveJson flight(FlightAction action);
    LiveJson start_flight(const FlightStartInput& input);
    LiveJson stick(const StickInput& input);
    LiveJson recorder(const RecorderAction& action);
    LiveJson series(const SeriesQuery& query);
    LiveJson set_window(const WindowSetting& setting);

    // A view for a viewer (live_views.h), held while the pointer lives and
    // laid out again when the panel is loaded again; throws
    // std::invalid_argument with the reason it cannot be had.
    std::shared_ptr<LiveView> open_view(const ViewChoice& choice);
    // What the page needs of a view: its size, scale and its windows and
    // gauges in its units (throws std::invalid_argument for a view a reload
    // let go).
    LiveJson view_layout(const LiveView& view);
    // A view drawn whole once, as a PNG (the start page's thumbnails).
    std::string view_picture(const ViewChoice& choice);
    // A wave a module played (LivePublication::sounds); null when unknown.
    std::shared_ptr<const std::string> sound_wave(const std::string& name) const { return sounds_.wave(name); }
    // Starts again the emulated modules whose workers were lost (a crash, a
    // call over its time): {"restarted": [...], "failed": [{module, error}]}.
    LiveJson restart_modules();

private:
    using Clock = std::chrono::steady_clock;

    void run_frames();
    void want_frame();  // an input: run the next frame at once
    void model_packets();  // the flight model's thread: new values came
    // Compares a drawn picture with the last one and makes the changes message.
    void publish_picture(uint64_t number, const Image& picture, bool unchanged, Clock::time_point start,
                         LivePublication& publication);
    LiveJson panel_state_locked();  // under session_mutex_
    LiveJson demo_state_locked();   // the demo flight's part of it
    void fly_demo_script();         // these four under session_mutex_
    void take_demo_script();
    void stop_playing();
    LiveJson flight_model_state_locked();
    LiveJson figures_locked();      // under frame_mutex_
    void record_fault(const std::string& message);
    // Loads the folder again after `files` changed (frame thread only).
    void reload(const std::set<std::filesystem::path>& files);
    static std::vector<std::filesystem::path> watched_files(LoadedFolder& folder);

    const Options options_;
    std::unique_ptr<LoadedFolder> folder_;  // swapped whole by a reload, under session_mutex_
    std::atomic<int> screen_width_{0}, screen_height_{0};  // folder_'s screen, for readers without the lock
    const double fps_;
    std::function<void(const LivePublication&)> listener_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex stop_mutex_;
    std::condition_variable stop_signal_;
    std::atomic<int> viewers_{0};
    std::atomic<int64_t> wanted_until_{0};  // steady clock ticks: draw pictures until then
    std::atomic<uint64_t> host_frame_{0};   // the newest host frame run
    std::atomic<bool> frame_wanted_{false};  // an input came: the next frame runs at once
    const bool follow_model_;
    std::atomic<int64_t> follow_until_{0};  // steady clock ticks: packets run frames until then
    std::atomic<bool> packet_frame_{false};  // the flight model's packets asked for the next frame

    std::mutex session_mutex_;  // the session, renderer, flight and pointer
    DemoFlight flight_;
    bool playing_ = false;
    AircraftModel model_;
    bool model_on_ = true;  // the engine and electrics answer the controls
    FlightSource source_ = FlightSource::Model;
    std::string source_note_;  // why the source is not the one asked for
    std::unique_ptr<FlightModel> flight_model_;  // while the source is JSBSim
    FlightCoupling coupling_;
    // With JSBSim, Play flies the aircraft's demo script: flown headless
    // first (about a second, on a thread of its own; the page shows how far
    // it got), then played through the gauges in real time while the model
    // waits, paused. Under session_mutex_ but demo_flown_.
    FlightModelOptions model_options_;
    std::atomic<double> demo_flown_{0};   // model seconds flown so far
    std::atomic<double> demo_end_{0};     // and the script's end
    std::future<ScriptFlight> demo_flying_;  // its end is waited for before the above go
    std::optional<ScriptFlight> demo_script_;
    double demo_time_ = 0;
    std::string demo_note_;  // why the model could not fly it
    // The page's stick has a lock of its own: an input is taken in, and sent
    // to the flight model while it flies the panel, without waiting for a
    // frame that holds the session. Taken after session_mutex_, never before.
    std::mutex stick_mutex_;
    StickPosition stick_;                   // under stick_mutex_
    std::atomic<bool> model_flies_{false};  // the last frame coupled the flight model
    bool model_paused_ = false;
    LiveRecorder recorder_;  // the flight recorder and the replay
    std::shared_ptr<feed::FlightGearLink> feed_;
    uint64_t frame_number_ = 0;
    // Each gauge's cost is measured while someone reads it (the page's cost
    // overlay asks every second) and a while after: measured, the emulated
    // modules' calls cross one at a time instead of a frame's in one batch.
    std::chrono::steady_clock::time_point costs_read_until_{};
    const ScreenWindow* pressed_window_ = nullptr;
    const PlacedGauge* pressed_gauge_ = nullptr;
    std::shared_ptr<LiveView> pressed_view_;  // keeps the pressed window's layout (reset by a reload)
    const PanelLayout* pressed_layout_ = nullptr;
    LiveViews views_;
    LiveSounds sounds_;
    const GaugeInstance* stall_lamp_ = nullptr;  // the stall warning lamp, when the panel has one
    uint64_t generation_ = 1;          // loads of the folder, the first included
    std::optional<LiveJson> reload_;   // how the last reload went
    // The files watched, and those changed and not yet loaded again (frame thread only).
    std::unique_ptr<FileWatch> watch_;
    std::set<std::filesystem::path> changed_files_;
    Clock::time_point changed_at_;

    std::mutex frame_mutex_;  // the published picture, its figures and the fault
    bool published_last_render_ = false;  // the renderer's last screen is shown_ (frame thread only)
    std::shared_ptr<const Image> shown_;  // the newest picture drawn
    uint64_t drawn_frame_ = 0;            // the host frame it was drawn in
    uint64_t changes_frame_ = 0;          // the host frame that last changed it
    LivePicture png_;                     // shown_ as PNG, encoded when asked (frame: changes_frame_)
    LiveChanges whole_;                   // shown_ as a whole-screen message, when asked
    double render_ms_ = 0, diff_ms_ = 0, encode_ms_ = 0;
    // How old the flight model's values were when the picture went out
    // (NaN: not flying the model).
    double flight_values_age_ms_ = 0;
    double published_at_ms_ = 0;  // when it went out (screen_changes.h)
    Clock::time_point flight_values_at_{};  // when the values of the frame being drawn came (frame thread)
    std::size_t frame_bytes_ = 0, frame_rects_ = 0;
    std::deque<Clock::time_point> frame_times_;
    std::optional<LiveFrameFault> fault_;
    LiveJson published_state_ = LiveJson::object();  // the panel state after the last frame
    uint64_t published_frame_ = 0;                   // that frame
    std::string last_state_;  // the last state handed to the listener (frame thread only)
};

}  // namespace host
