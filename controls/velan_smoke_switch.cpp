// Smoke switch ("Smoke_Switch"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement smoke_switch_face = {
    .head = {.kind = kStatic, .bitmap_id = 400, .gauge = &smoke_switch_header.head, .draw_flags = 0x3},
};

ElementHeader* smoke_switch_elements[] = {&smoke_switch_face.head, nullptr};

MouseRect smoke_switch_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xA513},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 smoke_switch_header = {
    .head = {
        .version = 800,
        .name = "Smoke_Switch",
        .elements = smoke_switch_elements,
        .size_mm = 52,
        .mouse_rects = smoke_switch_mouse,
    },
};
