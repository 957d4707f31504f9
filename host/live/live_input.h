// Live panel: what a viewer of the live panel may ask of it, as plain records.
//
// The front end (the web server) turns requests into these records and
// checks them first: numbers are finite, keys and tokens lie in 1..2^32-1,
// screen points are clamped to kScreenLimit. The live panel clamps points
// once more before any conversion to gauge pixels.
#pragma once

#include <cstddef>
#include <cstdint>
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

enum class PointerKind { Down, Move, Up, Click };

// A press, drag or release of the left button, in screen pixels; a click is
// a press and its release with no host frame between them (one step of a
// knob, whatever the frame rate).
struct PointerInput {
    PointerKind kind = PointerKind::Down;
    double x = 0, y = 0;
};

// The pointer resting over a screen point (cursor shape and tooltip).
struct HoverInput {
    double x = 0, y = 0;
};

struct VariableSettings {
    std::vector<std::pair<uint32_t, double>> values;  // token, value in host units
};

struct FailureSetting {
    uint32_t key = 0;
    bool active = false;
};

// The demo flight, and the aircraft model that runs while it does not play.
enum class FlightAction { Play, Stop, Restart, ModelOn, ModelOff };

struct LayoutQuery {};
struct StateQuery {};
// What each gauge has cost since the panel started, and its faults.
struct ProfileQuery {};
// Start again every emulated module whose worker was lost.
struct ModuleRestart {};

// Any of the above: what one request or message asks of the live panel.
using LiveCall =
    std::variant<LayoutQuery, StateQuery, ProfileQuery, PointerInput, HoverInput, VariableSettings, FailureSetting,
                 FlightAction, ModuleRestart>;

}  // namespace host
