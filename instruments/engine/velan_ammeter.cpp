// Ammeter ("Battery_Amps"): one needle on variable 751, the battery current
// in amperes, over a face from -30 (minus side) to +30 (plus side).
// Data only: face, needle, bezel.
#include <iterator>

#include "framework/velan_gauges.h"

namespace {
extern StaticElement battery_amps_face;
extern NeedleElement battery_amps_needle;
extern StaticElement battery_amps_bezel;
extern ScalePoint battery_amps_scale[3];
extern FailureRecord battery_amps_needle_failures[3];
extern MouseRect battery_amps_mouse[3];

ElementHeader* battery_amps_elements[] = {&battery_amps_face.head, nullptr};
}  // namespace

GaugeHeader800 battery_amps_header = {
    .head = {
        .version = 800,
        .name = "Battery_Amps",
        .elements = battery_amps_elements,
        .size_mm = 100,
        .mouse_rects = battery_amps_mouse,
    },
};

namespace {
// ---------------------------------------------------------------- element chain

ElementHeader* battery_amps_face_next[] = {&battery_amps_needle.head, nullptr};
StaticElement battery_amps_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_AMPS_DIAL, .gauge = &battery_amps_header.head,
             .children = battery_amps_face_next, .draw_flags = 0x4003},
};

ElementHeader* battery_amps_needle_next[] = {&battery_amps_bezel.head, nullptr};
NeedleElement battery_amps_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_AMPS_NEEDLE, .x = 65, .y = 89, .pivot_y = 1,
             .gauge = &battery_amps_header.head, .children = battery_amps_needle_next,
             .failures = battery_amps_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kBatteryAmps},
    .scale = battery_amps_scale,
    .scale_length = std::size(battery_amps_scale),
};

StaticElement battery_amps_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_AMPS_BEZEL, .gauge = &battery_amps_header.head, .draw_flags = 0x3},
};

// ---------------------------------------------------------------- scale table

// Amperes; no current puts the needle straight up.
ScalePoint battery_amps_scale[3] = {
    {.x = 38, .y = 41, .value = -30},
    {.x = 65, .y = 34, .value = 0},       // straight up
    {.x = 92, .y = 41, .value = 30},
};

// ---------------------------------------------------------------- failures

FailureRecord battery_amps_needle_failures[3] = {
    {.key = failure::kElectrical, .action = failure::kFreeze},
    {.key = failure::kPanelPower, .action = failure::kBottom},
    {.key = 0},
};

// ---------------------------------------------------------------- mouse

MouseRect battery_amps_mouse[3] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kAmmeter},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
