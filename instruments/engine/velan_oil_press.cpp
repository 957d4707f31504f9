// Oil pressure ("Oil_Pressure"): one needle on variable 418, pounds per
// square foot, over a face marked 0 to 10 bar with 6 straight up.
// Data only: face, needle, bezel.
#include <iterator>

#include "framework/velan_gauges.h"

namespace {
extern StaticElement oil_pressure_face;
extern NeedleElement oil_pressure_needle;
extern StaticElement oil_pressure_bezel;
extern ScalePoint oil_pressure_scale[4];
extern FailureRecord oil_pressure_needle_failures[3];
extern MouseRect oil_pressure_mouse[3];

ElementHeader* oil_pressure_elements[] = {&oil_pressure_face.head, nullptr};
}  // namespace

GaugeHeader800 oil_pressure_header = {
    .head = {
        .version = 800,
        .name = "Oil_Pressure",
        .elements = oil_pressure_elements,
        .size_mm = 100,
        .mouse_rects = oil_pressure_mouse,
    },
};

namespace {
// ---------------------------------------------------------------- element chain

ElementHeader* oil_pressure_face_next[] = {&oil_pressure_needle.head, nullptr};
StaticElement oil_pressure_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_OIL_PRESS_DIAL, .gauge = &oil_pressure_header.head,
             .children = oil_pressure_face_next, .draw_flags = 0x4003},
};

ElementHeader* oil_pressure_needle_next[] = {&oil_pressure_bezel.head, nullptr};
NeedleElement oil_pressure_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_OIL_PRESS_NEEDLE, .x = 65, .y = 89, .pivot_y = 1,
             .gauge = &oil_pressure_header.head, .children = oil_pressure_needle_next,
             .failures = oil_pressure_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kOilPressure},
    .scale = oil_pressure_scale,
    .scale_length = std::size(oil_pressure_scale),
};

StaticElement oil_pressure_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_OIL_PRESS_BEZEL, .gauge = &oil_pressure_header.head, .draw_flags = 0x3},
};

// ---------------------------------------------------------------- scale table

// Pounds per square foot, about 2088 per bar; the needle stays on 10 bar up
// to 21000.
ScalePoint oil_pressure_scale[4] = {
    {.x = 34, .y = 36, .value = 0},       // 0 bar
    {.x = 65, .y = 36, .value = 12527},   // 6 bar, straight up
    {.x = 96, .y = 36, .value = 20879},   // 10 bar
    {.x = 96, .y = 36, .value = 21000},   // held on 10 bar
};

// ---------------------------------------------------------------- failures

FailureRecord oil_pressure_needle_failures[3] = {
    {.key = failure::kElectrical, .action = failure::kFreeze},
    {.key = failure::kPanelPower, .action = failure::kBottom},
    {.key = 0},
};

// ---------------------------------------------------------------- mouse

MouseRect oil_pressure_mouse[3] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kOilPressure},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
