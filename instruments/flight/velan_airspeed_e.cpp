// Airspeed indicator, knots dial ("Airspeed_E"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement airspeed_e_face = {
    .head = {.kind = kStatic, .bitmap_id = 40, .gauge = &airspeed_e_header.head, .draw_flags = 0x4003},
};

ElementHeader* airspeed_e_elements[] = {&airspeed_e_face.head, nullptr};

MouseRect airspeed_e_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB02},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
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
