// Airspeed indicator with a knots dial ("Airspeed_E"): one needle on the
// host's indicated airspeed, whose knots are the dial's graduations. No code
// of its own.
#include <iterator>

#include "framework/velan_gauges.h"

namespace {
extern StaticElement airspeed_e_face;
extern NeedleElement airspeed_e_needle;
extern StaticElement airspeed_e_bezel;
extern ScalePoint airspeed_e_scale[8];
extern FailureRecord airspeed_e_needle_failures[3];
extern MouseRect airspeed_e_mouse[3];

ElementHeader* airspeed_e_elements[] = {&airspeed_e_face.head, nullptr};
}  // namespace

GaugeHeader800 airspeed_e_header = {
    .head = {
        .version = 800,
        .name = "Airspeed_E",
        .elements = airspeed_e_elements,
        .size_mm = 100,
        .mouse_rects = airspeed_e_mouse,
    },
};

namespace {
// Dial graduated 30 to 200 knots.
ElementHeader* airspeed_e_face_children[] = {&airspeed_e_needle.head, nullptr};
StaticElement airspeed_e_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_ASI_DIAL_KNOTS, .gauge = &airspeed_e_header.head,
             .children = airspeed_e_face_children, .draw_flags = 0x4003},
};

// Needle on host variable 61, indicated airspeed in knots; the same needle as
// the km/h dial's.
ElementHeader* airspeed_e_needle_children[] = {&airspeed_e_bezel.head, nullptr};
NeedleElement airspeed_e_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_ASI_NEEDLE, .x = 150, .y = 150, .pivot_x = 53, .pivot_y = 13,
             .gauge = &airspeed_e_header.head, .children = airspeed_e_needle_children,
             .failures = airspeed_e_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kAirspeed},
    .scale = airspeed_e_scale,
    .scale_length = std::size(airspeed_e_scale),
};

StaticElement airspeed_e_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_ASI_BEZEL, .gauge = &airspeed_e_header.head, .draw_flags = 0x3},
};

ScalePoint airspeed_e_scale[] = {
    {.x = 150, .y = 70, .value = 0.0},
    {.x = 173, .y = 68, .value = 30.0},
    {.x = 229, .y = 111, .value = 50.0},
    {.x = 179, .y = 236, .value = 100.0},
    {.x = 75, .y = 189, .value = 150.0},
    {.x = 91, .y = 91, .value = 200.0},
    {.x = 107, .y = 78, .value = 210.0},
    {.x = 107, .y = 78, .value = 500.0},  // stop: above 210 knots the needle stays there
};

FailureRecord airspeed_e_needle_failures[] = {
    {.key = failure::kAirspeed, .action = failure::kZero},
    {.key = failure::kPitotStatic, .action = failure::kBottom},
    {.key = 0},
};

MouseRect airspeed_e_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kAirspeed},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
