#include "host/model/host_state.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

constexpr double kLeverFull = 16384.0;
constexpr double kDriftStep = 65536.0 / 360.0;  // the knob's units: one step per degree of drift
constexpr double kUnbounded = 1e12;

// Key switch variables: left magneto, right magneto, starter engaged.
constexpr uint32_t kLeftMagneto = 399;
constexpr uint32_t kRightMagneto = 400;
constexpr uint32_t kStarterEngaged = 401;
constexpr uint32_t kAttitudePitch = 78;
constexpr uint32_t kAttitudeBank = 80;

const std::vector<KeyEffect> kKeyEffects = {
    // Two-position switches: each event toggles the variable its lever shows.
    {66239, KeyEffectKind::Toggle, 368, 0, 0, 0, "toggle beacon lights"},
    {65751, KeyEffectKind::Toggle, 14, 0, 0, 0, "toggle landing lights"},
    {66379, KeyEffectKind::Toggle, 619, 0, 0, 0, "toggle navigation lights"},
    {65750, KeyEffectKind::Toggle, 10, 0, 0, 0, "toggle panel lights"},
    {65560, KeyEffectKind::Toggle, 11, 0, 0, 0, "toggle strobe lights"},
    {65858, KeyEffectKind::Toggle, 13, 0, 0, 0, "toggle pitot heat"},
    {65559, KeyEffectKind::Toggle, 15, 0, 0, 0, "toggle smoke system"},
    {66241, KeyEffectKind::Toggle, 364, 0, 0, 0, "toggle battery master"},
    {66242, KeyEffectKind::Toggle, 363, 0, 0, 0, "toggle alternator"},
    {66339, KeyEffectKind::Toggle, 367, 0, 0, 0, "toggle fuel boost pump"},
    {66293, KeyEffectKind::Toggle, 740, 0, 0, 0, "toggle avionics master"},
    {66375, KeyEffectKind::Toggle, 848, 0, 0, 0, "switch the navigation source between NAV and GPS"},
    // Setting knobs, stepped while the mouse button is held.
    {65883, KeyEffectKind::Step, kPressureSettingToken, 1.0, 900.0, 1100.0,
     "increase the altimeter pressure setting (millibars)"},
    {65884, KeyEffectKind::Step, kPressureSettingToken, -1.0, 900.0, 1100.0,
     "decrease the altimeter pressure setting (millibars)"},
    {65877, KeyEffectKind::Step, 85, kDriftStep, -kUnbounded, kUnbounded, "increase the gyro drift"},
    {65878, KeyEffectKind::Step, 85, -kDriftStep, -kUnbounded, kUnbounded, "decrease the gyro drift"},
    {66318, KeyEffectKind::Step, 612, 10.0, -150.0, 150.0, "raise the attitude aircraft symbol"},
    {66319, KeyEffectKind::Step, 612, -10.0, -150.0, 150.0, "lower the attitude aircraft symbol"},
    {66373, KeyEffectKind::CageAttitude, 0, 0, 0, 0, "cage the attitude indicator"},
    // Key switch: five positions over the two magnetos and the starter.
    {65634, KeyEffectKind::StarterStep, 0, -1, 0, 0, "turn the key one position towards OFF"},
    {65635, KeyEffectKind::StarterStep, 0, 1, 0, 0, "turn the key one position towards START"},
    // Engine levers: the event value is the lever position.
    {65697, KeyEffectKind::SetClamped, 128, 0, 0.0, kLeverFull, "set the throttle lever position"},
    {65773, KeyEffectKind::SetClamped, 130, 0, 0.0, kLeverFull, "set the mixture lever position"},
    // Stepping events of the panel window buttons: the host only records them.
    {66524, KeyEffectKind::LogOnly, 0, 0, 0, 0, "step back"},
    {66525, KeyEffectKind::LogOnly, 0, 0, 0, 0, "step forward"},
    {66530, KeyEffectKind::LogOnly, 0, 0, 0, 0, "step to the start"},
};

}  // namespace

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

const KeyEffect* find_key_effect(uint32_t event) {
    for (const KeyEffect& effect : kKeyEffects)
        if (effect.event == event) return &effect;
    return nullptr;
}

HostState::HostState() {
    variables_[kPressureSettingToken] = kStandardPressureMb;
    windows_[0] = true;
}

double HostState::variable(uint32_t token) const {
    auto found = variables_.find(token);
    return found == variables_.end() ? 0.0 : found->second;
}

void HostState::set_variable(uint32_t token, double value) { variables_[token] = value; }

void HostState::fire_key_event(uint32_t event, uint32_t value) {
    log_.push_back({HostCall::Kind::KeyEvent, event, value});
    const KeyEffect* effect = find_key_effect(event);
    if (!effect) return;
    switch (effect->kind) {
        case KeyEffectKind::Toggle:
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
            step_starter(effect->step > 0 ? 1 : -1);
            break;
        case KeyEffectKind::CageAttitude:
            set_variable(kAttitudePitch, 0.0);
            set_variable(kAttitudeBank, 0.0);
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
    int position = 0;
    if (variable(kStarterEngaged) == 1.0) {
        position = 4;
    } else {
        position = (variable(kLeftMagneto) != 0.0 ? 2 : 0) + (variable(kRightMagneto) != 0.0 ? 1 : 0);
    }
    position = std::clamp(position + direction, 0, 4);
    set_variable(kLeftMagneto, position >= 2 ? 1.0 : 0.0);
    set_variable(kRightMagneto, position == 1 || position >= 3 ? 1.0 : 0.0);
    set_variable(kStarterEngaged, position == 4 ? 1.0 : 0.0);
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
    windows_[ident] = !window_open(ident);
}

bool HostState::window_open(uint32_t ident) const {
    auto found = windows_.find(ident);
    return found != windows_.end() && found->second;
}

void HostState::set_failure(uint32_t key, bool active) {
    if (active)
        failures_.insert(key);
    else
        failures_.erase(key);
}

void HostState::log_element_list_call(const char* operation, uint32_t argument) {
    HostCall call{HostCall::Kind::ElementList, 0, argument};
    call.operation = operation;
    log_.push_back(call);
}

}  // namespace host
