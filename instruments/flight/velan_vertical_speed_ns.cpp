// Vertical speed indicator ("Vertical_Speed"): one needle on the host's
// vertical speed, on a dial graduated in hundreds of feet per minute with 0 at
// 9 o'clock, climb above and descent below. No code of its own.
#include <iterator>

#include "framework/velan_gauges.h"

namespace {
extern StaticElement vertical_speed_face;
extern NeedleElement vertical_speed_needle;
extern StaticElement vertical_speed_bezel;
extern ScalePoint vertical_speed_scale[12];
extern FailureRecord vertical_speed_needle_failures[3];
extern MouseRect vertical_speed_mouse[3];

ElementHeader* vertical_speed_elements[] = {&vertical_speed_face.head, nullptr};
}  // namespace

GaugeHeader800 vertical_speed_header = {
    .head = {
        .version = 800,
        .name = "Vertical_Speed",
        .elements = vertical_speed_elements,
        .size_mm = 100,
        .mouse_rects = vertical_speed_mouse,
    },
};

namespace {
ElementHeader* vertical_speed_face_children[] = {&vertical_speed_needle.head, nullptr};
StaticElement vertical_speed_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_VSI_DIAL, .gauge = &vertical_speed_header.head,
             .children = vertical_speed_face_children, .draw_flags = 0x4003},
};

// Needle on host variable 65, vertical speed in 1/256 m/s, positive up.
ElementHeader* vertical_speed_needle_children[] = {&vertical_speed_bezel.head, nullptr};
NeedleElement vertical_speed_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_VSI_NEEDLE, .x = 152, .y = 152, .pivot_x = 66, .pivot_y = 10,
             .gauge = &vertical_speed_header.head, .children = vertical_speed_needle_children,
             .failures = vertical_speed_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kVerticalSpeed},
    .scale = vertical_speed_scale,
    .scale_length = std::size(vertical_speed_scale),
};

StaticElement vertical_speed_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_VSI_BEZEL, .gauge = &vertical_speed_header.head, .draw_flags = 0x3},
};

// A graduation in ft/min as host units: feet to metres, minutes to seconds,
// then 1/256 m/s, in that order.
constexpr double host_units_of_fpm(double feet_per_minute) {
    return feet_per_minute / 3.28084 / 60 * 256;
}

// No point at 0: the segment from 500 down to 500 up sweeps through 9 o'clock.
ScalePoint vertical_speed_scale[] = {
    {.x = 272, .y = 162, .value = host_units_of_fpm(-3000)},  // stop: the needle rests at 2500 down
    {.x = 272, .y = 162, .value = host_units_of_fpm(-2500)},
    {.x = 253, .y = 210, .value = host_units_of_fpm(-2000)},
    {.x = 210, .y = 252, .value = host_units_of_fpm(-1500)},
    {.x = 142, .y = 268, .value = host_units_of_fpm(-1000)},
    {.x = 70, .y = 233, .value = host_units_of_fpm(-500)},
    {.x = 70, .y = 70, .value = host_units_of_fpm(500)},
    {.x = 141, .y = 38, .value = host_units_of_fpm(1000)},
    {.x = 211, .y = 50, .value = host_units_of_fpm(1500)},
    {.x = 254, .y = 93, .value = host_units_of_fpm(2000)},
    {.x = 273, .y = 141, .value = host_units_of_fpm(2500)},
    {.x = 273, .y = 141, .value = host_units_of_fpm(3000)},  // stop: the needle rests at 2500 up
};

FailureRecord vertical_speed_needle_failures[] = {
    {.key = failure::kVerticalSpeed, .action = failure::kZero},
    {.key = failure::kPitotStatic, .action = failure::kBottom},
    {.key = 0},
};

MouseRect vertical_speed_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kVerticalSpeed},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
