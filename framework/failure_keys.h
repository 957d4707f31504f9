// The failure keys the gauges' failure lists name: one declaration of each,
// used by the gauges (named constants in namespace failure), by the live
// page's failure switches and by the generated docs/variables.md.
//
// What a failure does to an element is its list entry's action
// (host/frame/draw_rules.h): 0 freezes it, 1 zeroes it, 2 rests a needle on
// its first scale point, 3 hides it.
#pragma once

#include <cstdint>

namespace failure {
inline constexpr uint32_t kElectrical = 2;
inline constexpr uint32_t kPitotStatic = 3;
inline constexpr uint32_t kAttitude = 4;
inline constexpr uint32_t kAirspeed = 6;
inline constexpr uint32_t kAltimeter = 7;
inline constexpr uint32_t kVacuum = 8;
inline constexpr uint32_t kHeading = 11;
inline constexpr uint32_t kCompass = 12;
inline constexpr uint32_t kTurnCoordinator = 18;
inline constexpr uint32_t kVerticalSpeed = 19;
inline constexpr uint32_t kPanelPower = 20;

// The actions of a failure list entry.
inline constexpr uint32_t kFreeze = 0;
inline constexpr uint32_t kZero = 1;
inline constexpr uint32_t kBottom = 2;
inline constexpr uint32_t kHide = 3;
}  // namespace failure

struct FailureKeyName {
    uint32_t key;
    const char* name;       // lower case, words joined by '_'
    const char* takes_out;  // what it takes out, as the live page shows it
};

inline constexpr FailureKeyName kFailureKeys[] = {
    {failure::kElectrical, "electrical", "electrical (engine gauges, G meter, lamps, attitude)"},
    {failure::kPitotStatic, "pitot_static", "pitot-static (airspeed, vertical speed, altimeter)"},
    {failure::kAttitude, "attitude", "attitude indicator"},
    {failure::kAirspeed, "airspeed", "airspeed indicator"},
    {failure::kAltimeter, "altimeter", "altimeter"},
    {failure::kVacuum, "vacuum", "vacuum (attitude)"},
    {failure::kHeading, "heading", "heading indicator"},
    {failure::kCompass, "compass", "compass"},
    {failure::kTurnCoordinator, "turn_coordinator", "turn coordinator"},
    {failure::kVerticalSpeed, "vertical_speed", "vertical speed indicator"},
    {failure::kPanelPower, "panel_power", "panel power (lamps, gyros, needles)"},
};

// The entry of a key, or null.
constexpr const FailureKeyName* find_failure_key(uint32_t key) {
    for (const FailureKeyName& entry : kFailureKeys)
        if (entry.key == key) return &entry;
    return nullptr;
}
