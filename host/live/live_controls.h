// Live panel: what the page's side panel offers, and the names it shows.
//
// The variables the side panel sets (in plain units: host = shown * factor +
// offset), the failure keys the gauges react to with what each takes out, and
// the browser's cursor names for the gauges' cursor codes. Names, units,
// conversions and failure labels are those of the framework's tables
// (framework/host_variables.h, framework/failure_keys.h); only the slider
// ranges are the page's own. The heading sets the aircraft's heading, which
// the compass and the directional gyro both show (HostState::set_heading).
#pragma once

#include <cstdint>
#include <span>

namespace host {

struct LiveControl {
    uint32_t token;     // what the state reports it under (the heading: the compass's)
    const char* name;   // what the page sets: a variable's name, or "heading"
    const char* label;
    const char* unit;
    double min, max, step;
    double factor = 1, offset = 0;
    bool is_switch = false;  // off (0) or on (1): a check box, not a slider
};

struct LiveFailureKey {
    uint32_t key;
    const char* label;
};

std::span<const LiveControl> live_controls();
std::span<const LiveFailureKey> live_failure_keys();
// The CSS cursor for a mouse rectangle's cursor code (-1: none under the pointer).
const char* live_cursor_name(int32_t cursor);

}  // namespace host
