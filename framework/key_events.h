// The key events the gauges fire: one declaration of each, used by the
// gauges (named constants in namespace event), by the host's aircraft model
// (host/model/host_state.cpp says what each does to the variables) and by the
// generated docs/variables.md, which shows every number in hex and decimal.
#pragma once

#include <cstdint>

namespace event {
// Two-position switches: each toggles the variable its lever shows.
inline constexpr uint32_t kToggleBeaconLights = 0x102BF;
inline constexpr uint32_t kToggleLandingLights = 0x100D7;
inline constexpr uint32_t kToggleNavLights = 0x1034B;
inline constexpr uint32_t kTogglePanelLights = 0x100D6;
inline constexpr uint32_t kToggleStrobeLights = 0x10018;
inline constexpr uint32_t kTogglePitotHeat = 0x10142;
inline constexpr uint32_t kToggleSmoke = 0x10017;
inline constexpr uint32_t kToggleBatteryMaster = 0x102C1;
inline constexpr uint32_t kToggleAlternator = 0x102C2;
inline constexpr uint32_t kToggleBoostPump = 0x10323;
inline constexpr uint32_t kToggleAvionicsMaster = 0x102F5;
inline constexpr uint32_t kToggleNavGpsSource = 0x10347;
// Setting knobs, fired while the mouse button is held.
inline constexpr uint32_t kPressureSettingUp = 0x1015B;
inline constexpr uint32_t kPressureSettingDown = 0x1015C;
inline constexpr uint32_t kGyroDriftUp = 0x10155;
inline constexpr uint32_t kGyroDriftDown = 0x10156;
inline constexpr uint32_t kAttitudeSymbolUp = 0x1030E;
inline constexpr uint32_t kAttitudeSymbolDown = 0x1030F;
inline constexpr uint32_t kCageAttitude = 0x10345;
// The key switch, one position at a time.
inline constexpr uint32_t kKeyTowardsOff = 0x10062;
inline constexpr uint32_t kKeyTowardsStart = 0x10063;
// Engine levers: the event's value is the lever position, 0 .. 16384.
inline constexpr uint32_t kSetThrottle = 0x100A1;
inline constexpr uint32_t kSetMixture = 0x100ED;
// Stepping events of the Winsel buttons' "p" command, fired with value 0.
inline constexpr uint32_t kStepDown = 0x103DC;
inline constexpr uint32_t kStepUp = 0x103DD;
inline constexpr uint32_t kStepZero = 0x103E2;
}  // namespace event

struct KeyEventName {
    uint32_t event;
    const char* name;     // lower case, words joined by '_'
    const char* meaning;  // what a pilot asks for with it
};

inline constexpr KeyEventName kKeyEvents[] = {
    {event::kToggleBeaconLights, "toggle_beacon_lights", "toggle beacon lights"},
    {event::kToggleLandingLights, "toggle_landing_lights", "toggle landing lights"},
    {event::kToggleNavLights, "toggle_nav_lights", "toggle navigation lights"},
    {event::kTogglePanelLights, "toggle_panel_lights", "toggle panel lights"},
    {event::kToggleStrobeLights, "toggle_strobe_lights", "toggle strobe lights"},
    {event::kTogglePitotHeat, "toggle_pitot_heat", "toggle pitot heat"},
    {event::kToggleSmoke, "toggle_smoke", "toggle smoke system"},
    {event::kToggleBatteryMaster, "toggle_battery_master", "toggle battery master"},
    {event::kToggleAlternator, "toggle_alternator", "toggle alternator"},
    {event::kToggleBoostPump, "toggle_boost_pump", "toggle fuel boost pump"},
    {event::kToggleAvionicsMaster, "toggle_avionics_master", "toggle avionics master"},
    {event::kToggleNavGpsSource, "toggle_nav_gps_source", "switch the navigation source between NAV and GPS"},
    {event::kPressureSettingUp, "pressure_setting_up", "increase the altimeter pressure setting (millibars)"},
    {event::kPressureSettingDown, "pressure_setting_down", "decrease the altimeter pressure setting (millibars)"},
    {event::kGyroDriftUp, "gyro_drift_up", "increase the gyro drift"},
    {event::kGyroDriftDown, "gyro_drift_down", "decrease the gyro drift"},
    {event::kAttitudeSymbolUp, "attitude_symbol_up", "raise the attitude aircraft symbol"},
    {event::kAttitudeSymbolDown, "attitude_symbol_down", "lower the attitude aircraft symbol"},
    {event::kCageAttitude, "cage_attitude", "cage the attitude indicator"},
    {event::kKeyTowardsOff, "key_towards_off", "turn the key one position towards OFF"},
    {event::kKeyTowardsStart, "key_towards_start", "turn the key one position towards START"},
    {event::kSetThrottle, "set_throttle", "set the throttle lever position"},
    {event::kSetMixture, "set_mixture", "set the mixture lever position"},
    {event::kStepDown, "step_down", "step back"},
    {event::kStepUp, "step_up", "step forward"},
    {event::kStepZero, "step_zero", "step to the start"},
};

// The entry of an event number, or null.
constexpr const KeyEventName* find_key_event(uint32_t number) {
    for (const KeyEventName& entry : kKeyEvents)
        if (entry.event == number) return &entry;
    return nullptr;
}
