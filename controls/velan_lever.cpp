// Push-pull levers: turning the height of a click into a lever position.
#include "controls/velan_lever.h"

#include <cmath>
#include <limits>

int32_t lever_position(const ClickRecord* click) {
    // Without a box there is no height to measure against; a zero height would
    // divide by zero, so it counts as no box.
    if (!click || !click->rect || click->rect->height == 0) return 0;
    const double fraction = 1.0 - double(click->y) / double(click->rect->height);
    const double value = std::trunc(fraction * kLeverFullTravel);
    // A pointer far off the box (the host keeps calling while the mouse drags)
    // must not overflow the 32-bit key value: hold it at the nearest limit.
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    if (value <= lowest) return std::numeric_limits<int32_t>::min();
    if (value >= highest) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}
