// Throttle lever ("Throttle_Control"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement throttle_control_face = {
    .head = {.kind = kStatic, .bitmap_id = 150, .gauge = &throttle_control_header.head, .draw_flags = 0x3},
};

ElementHeader* throttle_control_elements[] = {&throttle_control_face.head, nullptr};

MouseRect throttle_control_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB6C},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 throttle_control_header = {
    .head = {
        .version = 800,
        .name = "Throttle_Control",
        .elements = throttle_control_elements,
        .size_mm = 109,
        .mouse_rects = throttle_control_mouse,
    },
};
