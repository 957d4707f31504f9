/*
 * Implements the pure draw rules: failure names and actions, screen directions, scale-table
 * bounds, needle interpolation, icon choice and moving-image strip placement. needle_angle builds
 * on direction_degrees through point_direction, and its angles pass through normalise_degrees, so
 * they stay in [0, 360). readable_scale_length must bound a table's length before needle_angle
 * reads it. None of the functions keep state.
 */
#include "host/frame/draw_rules.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace host {
namespace {

// Takes an angle into [0, 360): -30 gives fmod -30, plus 360 is 330; 725 gives 5.
double normalise_degrees(double angle) {
    double result = std::fmod(angle, 360.0);
    if (result < 0) result += 360.0;
    if (result >= 360.0) result -= 360.0;  // fmod of a tiny negative rounds up to 360
    return result;
}

// A scale entry's direction as seen from the needle's centre, which turns table entries into
// angles.
double point_direction(const ScalePoint& point, int32_t centre_x, int32_t centre_y) {
    return direction_degrees(centre_x, centre_y, point.x, point.y);
}

}  // namespace

const char* failure_effect_name(FailureEffect effect) {
    switch (effect) {
        case FailureEffect::None: return "none";
        case FailureEffect::Freeze: return "freeze";
        case FailureEffect::Zero: return "zero";
        case FailureEffect::Bottom: return "bottom";
        case FailureEffect::Hide: return "hide";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to FailureEffect.
    return "none";
}

// Actions 1 to 3 map to their effects; 0 and every other number freeze the element.
FailureEffect failure_effect_of_action(uint32_t action) {
    switch (action) {
        case 1: return FailureEffect::Zero;
        case 2: return FailureEffect::Bottom;
        case 3: return FailureEffect::Hide;
        default: return FailureEffect::Freeze;
    }
}

double direction_degrees(double from_x, double from_y, double to_x, double to_y) {
    // Example: from (0,0) to (10,0) gives atan2(10, -0) = 90, to the right; to (0,10), below,
    // gives atan2(0, -10) = 180.
    const double dx = to_x - from_x;
    const double dy = to_y - from_y;
    // Coinciding points are defined as straight up rather than left to atan2.
    if (dx == 0 && dy == 0) return 0;
    // Screen y grows downwards: up is -y, and clockwise runs from up to +x.
    return normalise_degrees(std::atan2(dx, -dy) * 180.0 / std::numbers::pi);
}

uint32_t readable_scale_length(const ScalePoint* table, uint32_t length, const RecordMemory* memory) {
    // A null table or a length past the cap reads nothing.
    if (!table || length > kMaxScalePoints) return 0;
    // Without memory the length is taken as it is; when the whole table lies inside, every entry
    // is read.
    if (!memory || memory->holds(table, std::size_t(length) * sizeof(ScalePoint))) return length;
    // The most entries that do lie inside: what holds for n entries holds for fewer.
    uint32_t inside = 0, outside = length;
    // Binary search keeping inside readable and outside unreadable (the full length has just
    // failed): length 10 with 6 readable entries tries 5, 7, 6 and ends with inside 6.
    while (outside - inside > 1) {
        const uint32_t middle = inside + (outside - inside) / 2;
        if (memory->holds(table, std::size_t(middle) * sizeof(ScalePoint))) inside = middle;
        else outside = middle;
    }
    return inside;
}

double needle_angle(const ScalePoint* table, uint32_t length, int32_t centre_x, int32_t centre_y,
                    double value) {
    // An empty or over-long table gives 0.
    if (!table || length == 0 || length > kMaxScalePoints) return 0;
    // A single entry or NaN has no step to interpolate along, so it points at the first entry.
    if (length == 1 || std::isnan(value)) return point_direction(table[0], centre_x, centre_y);
    const uint32_t last = length - 1;
    // Infinity picks an end entry, since interpolating would give an infinite or NaN angle.
    if (std::isinf(value)) return point_direction(table[value < 0 ? 0 : last], centre_x, centre_y);

    // The step that holds the value, or the end step that continues past it.
    uint32_t step = 0;
    // At or above the last value the last step extrapolates; below the first value step stays 0
    // and the first step extrapolates; otherwise the scan stops at the step whose next value
    // exceeds the value.
    if (value >= table[last].value) {
        step = last - 1;
    } else if (value > table[0].value) {
        while (step + 1 < last && !(value < table[step + 1].value)) ++step;
    }
    const ScalePoint& from = table[step];
    const ScalePoint& to = table[step + 1];
    const double from_angle = point_direction(from, centre_x, centre_y);
    const double to_angle = point_direction(to, centre_x, centre_y);
    const double span = to.value - from.value;
    // A step whose values are equal, falling or NaN has no slope: the needle jumps to the upper
    // entry once the value reaches it.
    if (!(span > 0)) return value < to.value ? from_angle : to_angle;
    // Example: from 300 to 60 degrees sweeps 120 clockwise through up; halfway gives 300 + 60 =
    // 360, normalised to 0.
    const double sweep = normalise_degrees(to_angle - from_angle);  // clockwise, [0, 360)
    // A value below from.value gives a negative fraction and turns anticlockwise past the first
    // entry; normalising keeps the result in range.
    return normalise_degrees(from_angle + sweep * (value - from.value) / span);
}

int32_t icon_index(double value) {
    // NaN yields -1, which shows no bitmap.
    if (std::isnan(value)) return -1;
    // Clamping before lround keeps the conversion in range: 3e9 becomes INT32_MAX.
    if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    // Halves round away from zero: 2.5 gives 3, and -0.5 gives -1, which hides the icon.
    return static_cast<int32_t>(std::lround(value));
}

bool icon_bitmap_shown(int32_t index, uint32_t first_bitmap, uint32_t count, uint32_t* shown) {
    if (index < 0 || count == 0) return false;
    // An index past the end shows the last bitmap: count 4, index 9 shows first_bitmap + 3.
    const uint32_t chosen = uint32_t(index) < count ? uint32_t(index) : count - 1;
    *shown = first_bitmap + chosen;
    return true;
}

double strip_fraction(double value, double first_bound, double second_bound) {
    // Equal bounds would divide by zero, and NaN would carry through.
    if (first_bound == second_bound || std::isnan(value)) return 0;
    // Reversed bounds work too: value 25 between 50 and 0 gives (25 - 50) / (0 - 50) = 0.5.
    const double fraction = (value - first_bound) / (second_bound - first_bound);
    // An infinite value with an infinite bound gives inf / inf, which is NaN.
    if (std::isnan(fraction)) return 0;
    return fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
}

double strip_offset(double fraction, int strip_length, int mask_length) {
    // Example: fraction 0.5, strip 300, mask 100 gives -100, the strip shifted up or left by half
    // its travel; a strip smaller than its mask gives a positive offset.
    const double offset = -fraction * double(strip_length - mask_length);
    return offset == 0 ? 0 : offset;  // no -0 in reports
}

}  // namespace host
