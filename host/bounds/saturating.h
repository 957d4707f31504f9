// Bounds: integer arithmetic that holds at the ends of int32_t instead of
// overflowing, and doubles turned into integers only once they are finite
// and in range.
//
// Coordinates and boxes come from module records, panel files, scripts and
// the live page; any of them may sit at the limits of int. Boxes are summed
// and points are made relative with these helpers, so a box at INT32_MAX or
// a drag to INT32_MIN ends at the limit rather than wrapping round.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace host {

constexpr int32_t kInt32Lowest = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Highest = std::numeric_limits<int32_t>::max();

// `value` held to [INT32_MIN, INT32_MAX].
constexpr int32_t saturate_int32(int64_t value) {
    return value < kInt32Lowest ? kInt32Lowest : value > kInt32Highest ? kInt32Highest : int32_t(value);
}

constexpr int32_t saturating_add(int32_t a, int32_t b) { return saturate_int32(int64_t(a) + int64_t(b)); }
constexpr int32_t saturating_sub(int32_t a, int32_t b) { return saturate_int32(int64_t(a) - int64_t(b)); }

// A double as an integer of [low, high]: clamped, and `if_nan` for a value
// that is not a number. Converting a double outside the integer's range is
// undefined, so every conversion of a computed double goes through here.
template <typename Integer = int32_t>
inline Integer clamp_to_integer(double value, Integer low = std::numeric_limits<Integer>::min(),
                                   Integer high = std::numeric_limits<Integer>::max(), Integer if_nan = 0) {
    if (std::isnan(value)) return if_nan;
    if (value <= double(low)) return low;
    if (value >= double(high)) return high;
    return static_cast<Integer>(value);
}

}  // namespace host
