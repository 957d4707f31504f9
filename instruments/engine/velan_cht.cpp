// Cylinder head temperature ("CHT_Indicator"): one needle on variable 415,
// degrees Rankine (degrees Fahrenheit + 460), over a face marked in hundreds
// of degrees Fahrenheit, 2 at the left, 4 at the top, 6 at the right.
// Data only: face, needle, bezel.
#include <iterator>

#include "framework/velan_gauges.h"

namespace {
extern StaticElement cht_face;
extern NeedleElement cht_needle;
extern StaticElement cht_bezel;
extern ScalePoint cht_scale[5];
extern FailureRecord cht_needle_failures[3];
extern MouseRect cht_mouse[3];

ElementHeader* cht_elements[] = {&cht_face.head, nullptr};
}  // namespace

GaugeHeader800 cht_indicator_header = {
    .head = {
        .version = 800,
        .name = "CHT_Indicator",
        .elements = cht_elements,
        .size_mm = 100,
        .mouse_rects = cht_mouse,
    },
};

namespace {
// ---------------------------------------------------------------- element chain

ElementHeader* cht_face_children[] = {&cht_needle.head, nullptr};
StaticElement cht_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_CHT_DIAL, .gauge = &cht_indicator_header.head,
             .children = cht_face_children, .draw_flags = 0x4003},
};

ElementHeader* cht_needle_children[] = {&cht_bezel.head, nullptr};
NeedleElement cht_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_CHT_NEEDLE, .x = 100, .y = 148, .pivot_y = 3,
             .gauge = &cht_indicator_header.head, .children = cht_needle_children,
             .failures = cht_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kCylinderHeadTemperature},
    .scale = cht_scale,
    .scale_length = std::size(cht_scale),
};

StaticElement cht_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_CHT_BEZEL, .gauge = &cht_indicator_header.head, .draw_flags = 0x3},
};

// ---------------------------------------------------------------- scale table

// Degrees Rankine. 0 °F rests on a stop left of mark 2; the top of the face
// (mark 4) is 890, not 860; the needle stays on mark 6 up to 740 °F.
ScalePoint cht_scale[5] = {
    {.x = 32, .y = 96, .value = 460},     // 0 °F
    {.x = 39, .y = 88, .value = 660},     // 200 °F, mark 2
    {.x = 100, .y = 64, .value = 890},    // 430 °F, mark 4, straight up
    {.x = 161, .y = 89, .value = 1060},   // 600 °F, mark 6
    {.x = 161, .y = 89, .value = 1200},   // 740 °F, held on mark 6
};

// ---------------------------------------------------------------- failures

FailureRecord cht_needle_failures[3] = {
    {.key = failure::kElectrical, .action = failure::kFreeze},
    {.key = failure::kPanelPower, .action = failure::kBottom},
    {.key = 0},
};

// ---------------------------------------------------------------- mouse

MouseRect cht_mouse[3] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kCylinderHeadTemperature},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
