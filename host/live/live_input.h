// Live panel: what a viewer of the live panel may ask of it, as plain records.
//
// The front end (the web server) turns requests into these records and
// checks them first: numbers are finite, keys and tokens lie in 1..2^32-1,
// screen points are clamped to kScreenLimit. The live panel clamps points
// once more before any conversion to gauge pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/model/variable_values.h"

namespace host {

// Screen points beyond this many pixels from the origin are clamped to it:
// far outside any panel, and small enough for any scale into gauge pixels.
constexpr double kScreenLimit = 100000;
// Variable values are finite and at most this large in magnitude: a gauge
// turns them into 32-bit integers (host/model/variable_values.h reads them).
constexpr double kVariableLimit = kVariableValueLimit;
// The live panel keeps at most this many distinct variables: a viewer
// may not grow the host's state without bound.
constexpr std::size_t kMaxLiveVariables = 4096;
constexpr std::size_t kMaxLiveFailures = 4096;

// A view a viewer watches (live_views.h); none: the host's screen at one
// pixel a unit.
struct LiveView;

enum class PointerKind { Down, Move, Up, Click };

// A press, drag or release of the left button, in screen pixels; a click is
// a press and its release with no host frame between them (one step of a
// knob, whatever the frame rate).
struct PointerInput {
    PointerKind kind = PointerKind::Down;
    double x = 0, y = 0;
    std::shared_ptr<LiveView> view;  // the points are the view's units
};

// The pointer resting over a screen point (cursor shape and tooltip).
struct HoverInput {
    double x = 0, y = 0;
    std::shared_ptr<LiveView> view;
};

// A window opened or closed from the page, by its ident (every window that
// shares it follows).
struct WindowSetting {
    uint32_t ident = 0;
    bool open = true;
};

// What a viewer asks to see: the screen, a window (an ident name, a number
// or a title) or a gauge ("Module!Gauge"), fitted into width x height
// pixels (0 x 0: one pixel a unit).
struct ViewChoice {
    std::string window, gauge;
    int width = 0, height = 0;
};

struct VariableSettings {
    std::vector<std::pair<uint32_t, double>> values;  // token, value in host units
};

struct FailureSetting {
    uint32_t key = 0;
    bool active = false;
};

// The demo flight, the aircraft model that runs while it does not play, and
// the flight model's pause.
enum class FlightAction { Play, Stop, Restart, ModelOn, ModelOff, Pause, Resume };

// The flight model started again: on the runway, or in the air at a height
// above the field (ft), an airspeed (kt) and a heading (degrees). The live
// panel refuses values outside what the model flies.
struct FlightStartInput {
    bool in_air = false;
    double height_ft = 3000, airspeed_kt = 110, heading_deg = 90;
};

// The page's stick, rudder and trim, each -1 .. 1: roll right, pitch nose up,
// yaw right, trim nose up. Finite numbers; clamped by the live panel.
struct StickInput {
    double roll = 0, pitch = 0, yaw = 0, trim = 0;
};

// The flight recorder and the replay (host/live/live_recorder.h): record,
// stop, save (the page's recording as the file's text), replay the page's
// recording, play, pause, seek to `value` seconds, speed `value`, leave the
// replay.
struct RecorderAction {
    enum class Kind { Record, Stop, Save, ReplayRecorded, Play, Pause, Seek, Speed, Leave };
    Kind kind = Kind::Record;
    double value = 0;
};

// The page's plot: up to kMaxSeriesNames variables by name, of the replayed
// recording or of the live session's recent history.
constexpr std::size_t kMaxSeriesNames = 16;
struct SeriesQuery {
    std::vector<std::string> names;
    bool live = false;
};

struct LayoutQuery {};
struct StateQuery {};
// What each gauge has cost since the panel started, and its faults.
struct ProfileQuery {};
// Start again every emulated module whose worker was lost.
struct ModuleRestart {};

// Any of the above: what one request or message asks of the live panel.
using LiveCall =
    std::variant<LayoutQuery, StateQuery, ProfileQuery, PointerInput, HoverInput, VariableSettings, FailureSetting,
                 FlightAction, FlightStartInput, StickInput, RecorderAction, SeriesQuery, WindowSetting, ModuleRestart>;

}  // namespace host
