// Oil temperature ("Oil_Temperature"): one needle on variable 416, degrees
// Rankine, over a face marked 40, 60, 80 (straight up), 100 and 130 °C.
// Data only: face, needle, bezel.
#include <iterator>

#include "framework/velan_gauges.h"

namespace {
extern StaticElement oil_temperature_face;
extern NeedleElement oil_temperature_needle;
extern StaticElement oil_temperature_bezel;
extern ScalePoint oil_temperature_scale[5];
extern FailureRecord oil_temperature_needle_failures[3];
extern MouseRect oil_temperature_mouse[3];

ElementHeader* oil_temperature_elements[] = {&oil_temperature_face.head, nullptr};
}  // namespace

GaugeHeader800 oil_temperature_header = {
    .head = {
        .version = 800,
        .name = "Oil_Temperature",
        .elements = oil_temperature_elements,
        .size_mm = 100,
        .mouse_rects = oil_temperature_mouse,
    },
};

namespace {
// ---------------------------------------------------------------- element chain

ElementHeader* oil_temperature_face_next[] = {&oil_temperature_needle.head, nullptr};
StaticElement oil_temperature_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_OIL_TEMP_DIAL, .gauge = &oil_temperature_header.head,
             .children = oil_temperature_face_next, .draw_flags = 0x4003},
};

ElementHeader* oil_temperature_needle_next[] = {&oil_temperature_bezel.head, nullptr};
NeedleElement oil_temperature_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_OIL_TEMP_NEEDLE, .x = 65, .y = 89, .pivot_y = 1,
             .gauge = &oil_temperature_header.head, .children = oil_temperature_needle_next,
             .failures = oil_temperature_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kOilTemperature},
    .scale = oil_temperature_scale,
    .scale_length = std::size(oil_temperature_scale),
};

StaticElement oil_temperature_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_OIL_TEMP_BEZEL, .gauge = &oil_temperature_header.head, .draw_flags = 0x3},
};

// ---------------------------------------------------------------- scale table

// Degrees Rankine, 492 + 1.8 per °C. 0 °C rests on a stop left of mark 40.
ScalePoint oil_temperature_scale[5] = {
    {.x = 29, .y = 44, .value = 492},     // 0 °C
    {.x = 38, .y = 41, .value = 564},     // 40 °C
    {.x = 65, .y = 36, .value = 636},     // 80 °C, straight up
    {.x = 78, .y = 42, .value = 672},     // 100 °C
    {.x = 93, .y = 41, .value = 726},     // 130 °C
};

// ---------------------------------------------------------------- failures

FailureRecord oil_temperature_needle_failures[3] = {
    {.key = failure::kElectrical, .action = failure::kFreeze},
    {.key = failure::kPanelPower, .action = failure::kBottom},
    {.key = 0},
};

// ---------------------------------------------------------------- mouse

MouseRect oil_temperature_mouse[3] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kOilTemperature},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
