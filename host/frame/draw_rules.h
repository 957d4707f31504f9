// Frame: the rules that turn an element's values into its draw state.
//
// Pure functions, one per element kind, shared by the frame walk and the
// tests. All angles are degrees.
#pragma once

#include <cstdint>

#include "framework/gauge_records.h"
#include "host/frame/draw_state.h"

namespace host {

// Longest scale table the host reads; a longer length is taken as corrupt.
constexpr uint32_t kMaxScalePoints = 4096;

// The entries of a scale table the host reads: none for a length past
// kMaxScalePoints (corrupt), otherwise the length field, but no more entries
// than lie inside `memory` from `table` on (the module's image: a length
// larger than the table runs into whatever follows it, or off the image).
// Without memory the length field is taken as it is.
uint32_t readable_scale_length(const ScalePoint* table, uint32_t length, const RecordMemory* memory);

// Direction from (from_x, from_y) to (to_x, to_y), clockwise from up, in
// [0, 360); straight up when the two points coincide.
double direction_degrees(double from_x, double from_y, double to_x, double to_y);

// The needle direction for `value` on a scale table centred on (centre_x,
// centre_y): linear in value between the two neighbouring entries, turning
// clockwise as the value rises (the long way round when the step is over
// half a turn); below the first entry and above the last the first or last
// step continues at its rate; a step between equal values is a jump. A value
// that is not a number points at the first entry, an infinite one at the
// nearer end entry. Result in [0, 360); 0 for an empty table. `length` must
// be the table's readable length (readable_scale_length).
double needle_angle(const ScalePoint* table, uint32_t length, int32_t centre_x, int32_t centre_y,
                    double value);

// The icon index for a value: rounded to the nearest integer; -1 for a value
// that is not a number.
int32_t icon_index(double value);

// Which of an icon's bitmaps an index shows: negative shows none, 0 ..
// count - 1 their bitmap, and an index past the last shows the last one.
// False when nothing is shown.
bool icon_bitmap_shown(int32_t index, uint32_t first_bitmap, uint32_t count, uint32_t* shown);

// Where a value lies between a moving image's two bounds, clamped to [0, 1]:
// 0 at the first bound, 1 at the second; 0 when the bounds are equal or the
// value is not a number.
double strip_fraction(double value, double first_bound, double second_bound);

// The strip's offset from the mask's top-left on one axis: the fraction of
// the travel (strip length minus mask length), towards the top or left.
double strip_offset(double fraction, int strip_length, int mask_length);

}  // namespace host
