/*
 * Holds the host's variable store, panel windows, failure set and call log, and turns key events
 * into variable changes through a static table. kEffects pairs each event with a kind, a target
 * token and step or clamp limits. make_key_effects copies the table once into KeyEffect records
 * with the framework's meaning text, and find_key_effect searches those records. fire_key_event
 * always logs first, then applies the matched effect. The key switch is the one effect that
 * decodes and re-encodes several variables, as five positions. The window calls likewise log
 * before they change state.
 */
#include "host/model/host_state.h"

#include <algorithm>
#include <cmath>

#include "framework/host_variables.h"
#include "framework/key_events.h"

namespace host {
namespace {

// 65536 / 360 is about 182.04 knob units per degree. set_heading divides the drift by the same
// figure to get degrees.
constexpr double kDriftStep = 65536.0 / 360.0;  // the knob's units: one step per degree of drift
// These bounds are wide enough that the gyro drift knob's clamp never stops it.
constexpr double kUnbounded = 1e12;

// What each key event does to the variables; its meaning is the framework's
// (framework/key_events.h).
struct Effect {
    uint32_t event;
    KeyEffectKind kind;
    uint32_t token;
    double step, min, max;
};

// find_key_effect returns the first entry for an event, so a duplicate event further down would
// never take effect.
constexpr Effect kEffects[] = {
    // Two-position switches: each event toggles the variable its lever shows.
    {event::kToggleBeaconLights, KeyEffectKind::Toggle, var::kBeaconLights, 0, 0, 0},
    {event::kToggleLandingLights, KeyEffectKind::Toggle, var::kLandingLights, 0, 0, 0},
    {event::kToggleNavLights, KeyEffectKind::Toggle, var::kNavLights, 0, 0, 0},
    {event::kTogglePanelLights, KeyEffectKind::Toggle, var::kPanelLights, 0, 0, 0},
    {event::kToggleStrobeLights, KeyEffectKind::Toggle, var::kStrobeLights, 0, 0, 0},
    {event::kTogglePitotHeat, KeyEffectKind::Toggle, var::kPitotHeat, 0, 0, 0},
    {event::kToggleSmoke, KeyEffectKind::Toggle, var::kSmoke, 0, 0, 0},
    {event::kToggleBatteryMaster, KeyEffectKind::Toggle, var::kBatteryMaster, 0, 0, 0},
    {event::kToggleAlternator, KeyEffectKind::Toggle, var::kAlternator, 0, 0, 0},
    {event::kToggleBoostPump, KeyEffectKind::Toggle, var::kBoostPump, 0, 0, 0},
    {event::kToggleAvionicsMaster, KeyEffectKind::Toggle, var::kAvionicsMaster, 0, 0, 0},
    {event::kToggleNavGpsSource, KeyEffectKind::Toggle, var::kNavGpsSource, 0, 0, 0},
    // Setting knobs, stepped while the mouse button is held.
    {event::kPressureSettingUp, KeyEffectKind::Step, var::kPressureSetting, 1.0, 900.0, 1100.0},
    {event::kPressureSettingDown, KeyEffectKind::Step, var::kPressureSetting, -1.0, 900.0, 1100.0},
    {event::kGyroDriftUp, KeyEffectKind::Step, var::kGyroDrift, kDriftStep, -kUnbounded, kUnbounded},
    {event::kGyroDriftDown, KeyEffectKind::Step, var::kGyroDrift, -kDriftStep, -kUnbounded, kUnbounded},
    {event::kAttitudeSymbolUp, KeyEffectKind::Step, var::kAttitudeSymbol, 10.0, -150.0, 150.0},
    {event::kAttitudeSymbolDown, KeyEffectKind::Step, var::kAttitudeSymbol, -10.0, -150.0, 150.0},
    {event::kCageAttitude, KeyEffectKind::CageAttitude, 0, 0, 0, 0},
    // Key switch: five positions over the two magnetos and the starter.
    {event::kKeyTowardsOff, KeyEffectKind::StarterStep, 0, -1, 0, 0},
    {event::kKeyTowardsStart, KeyEffectKind::StarterStep, 0, 1, 0, 0},
    // Engine levers: the event value is the lever position.
    {event::kSetThrottle, KeyEffectKind::SetClamped, var::kThrottle, 0, 0.0, var::kLeverFull},
    {event::kSetMixture, KeyEffectKind::SetClamped, var::kMixture, 0, 0.0, var::kLeverFull},
    // Stepping events of the panel window buttons: the host only records them.
    {event::kStepDown, KeyEffectKind::LogOnly, 0, 0, 0, 0},
    {event::kStepUp, KeyEffectKind::LogOnly, 0, 0, 0, 0},
    {event::kStepZero, KeyEffectKind::LogOnly, 0, 0, 0, 0},
};

// An event the framework does not name gets an empty meaning instead of a null pointer.
std::vector<KeyEffect> make_key_effects() {
    std::vector<KeyEffect> effects;
    for (const Effect& effect : kEffects) {
        const KeyEventName* named = find_key_event(effect.event);
        effects.push_back({effect.event, effect.kind, effect.token, effect.step, effect.min, effect.max,
                           named ? named->meaning : ""});
    }
    return effects;
}

const std::vector<KeyEffect> kKeyEffects = make_key_effects();

}  // namespace

// These are the names used when the log is shown. "unknown" covers a value outside the enum's
// listed kinds.
const char* call_kind_name(HostCall::Kind kind) {
    switch (kind) {
        case HostCall::Kind::KeyEvent: return "key_event";
        case HostCall::Kind::WindowOpen: return "open";
        case HostCall::Kind::WindowClose: return "close";
        case HostCall::Kind::WindowToggle: return "toggle";
        case HostCall::Kind::ElementList: return "element_list";
    }
    return "unknown";
}

const std::vector<KeyEffect>& key_effects() { return kKeyEffects; }

// This is a linear search. The pointer it returns points into a static vector, so it stays valid
// for the rest of the program.
const KeyEffect* find_key_effect(uint32_t event) {
    for (const KeyEffect& effect : kKeyEffects)
        if (effect.event == event) return &effect;
    return nullptr;
}

// Only the pressure setting and the main panel window get a starting value; every other lookup
// falls back to 0 or closed.
HostState::HostState() {
    variables_[var::kPressureSetting] = kStandardPressureMb;
    windows_[0] = true;
}

double HostState::variable(uint32_t token) const {
    // Unknown tokens are recorded too, so a gauge's reads of unset variables still show up.
    if (reads_) reads_->insert(token);
    auto found = variables_.find(token);
    return found == variables_.end() ? 0.0 : found->second;
}

void HostState::set_heading(double degrees) {
    const auto wrapped = [](double angle) {
        const double turned = std::fmod(angle, 360.0);
        return turned < 0 ? turned + 360.0 : turned;
    };
    set_variable(var::kCompassHeading, wrapped(degrees));
    // The gyro shows the heading plus the drift in degrees. For example, a heading of 355 with
    // drift 1820.4 (10°) gives 365, which wraps to 5.
    set_variable(var::kGyroHeading, wrapped(degrees + variable(var::kGyroDrift) / kDriftStep));
}

void HostState::set_variable(uint32_t token, double value) { variables_[token] = value; }

void HostState::fire_key_event(uint32_t event, uint32_t value) {
    // The event is logged before the lookup, so unknown events still appear in the log.
    log_.push_back({HostCall::Kind::KeyEvent, event, value});
    const KeyEffect* effect = find_key_effect(event);
    if (!effect) return;
    switch (effect->kind) {
        case KeyEffectKind::Toggle:
            // Any non-zero value counts as on, so a toggle from 0.5 gives 0.
            set_variable(effect->token, variable(effect->token) != 0.0 ? 0.0 : 1.0);
            break;
        case KeyEffectKind::Step:
            set_variable(effect->token,
                         std::clamp(variable(effect->token) + effect->step, effect->min, effect->max));
            break;
        case KeyEffectKind::SetClamped:
            set_variable(effect->token,
                         std::clamp(double(static_cast<int32_t>(value)), effect->min, effect->max));
            break;
        case KeyEffectKind::StarterStep:
            // Only the sign of the table's step matters; the key always moves one position.
            step_starter(effect->step > 0 ? 1 : -1);
            break;
        case KeyEffectKind::CageAttitude:
            set_variable(var::kPitch, 0.0);
            set_variable(var::kBank, 0.0);
            break;
        case KeyEffectKind::LogOnly:
            break;
    }
}

// Positions OFF, R, L, BOTH, START as (left, right, starter):
// (0,0,0) (0,1,0) (1,0,0) (1,1,0) (1,1,1). The current position is read back
// from the variables the same way the key's picture is chosen; magneto values
// other than 0 and 1 count as on.
void HostState::step_starter(int direction) {
    // A starter at exactly 1.0 reads as START whatever the magnetos show. Otherwise the left
    // magneto adds 2 and the right adds 1, so R = 1, L = 2 and BOTH = 3.
    int position = 0;
    if (variable(var::kStarter) == 1.0) {
        position = 4;
    } else {
        position = (variable(var::kLeftMagneto) != 0.0 ? 2 : 0) + (variable(var::kRightMagneto) != 0.0 ? 1 : 0);
    }
    // The clamp makes OFF and START the ends, so stepping past either rewrites the same position.
    position = std::clamp(position + direction, 0, 4);
    set_variable(var::kLeftMagneto, position >= 2 ? 1.0 : 0.0);
    // The right magneto is on at R (1), BOTH (3) and START (4).
    set_variable(var::kRightMagneto, position == 1 || position >= 3 ? 1.0 : 0.0);
    set_variable(var::kStarter, position == 4 ? 1.0 : 0.0);
}

void HostState::open_window(uint32_t ident) {
    log_.push_back({HostCall::Kind::WindowOpen, ident});
    windows_[ident] = true;
}

void HostState::close_window(uint32_t ident) {
    log_.push_back({HostCall::Kind::WindowClose, ident});
    windows_[ident] = false;
}

void HostState::toggle_window(uint32_t ident) {
    log_.push_back({HostCall::Kind::WindowToggle, ident});
    // A window the map lacks reads as closed, so the first toggle opens it.
    windows_[ident] = !window_open(ident);
}

bool HostState::window_open(uint32_t ident) const {
    auto found = windows_.find(ident);
    return found != windows_.end() && found->second;
}

// Setting an already active key, or clearing an inactive one, changes nothing.
void HostState::set_failure(uint32_t key, bool active) {
    if (active)
        failures_.insert(key);
    else
        failures_.erase(key);
}

void HostState::log_element_list_call(const char* operation, uint32_t argument) {
    HostCall call{HostCall::Kind::ElementList, 0, argument};
    // Only the pointer is stored, so the operation string must outlive the log entry.
    call.operation = operation;
    log_.push_back(call);
}

}  // namespace host
