// Battery switch ("Battery_Switch"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement battery_switch_face = {
    .head = {.kind = kStatic, .bitmap_id = 400, .gauge = &battery_switch_header.head, .draw_flags = 0x3},
};

ElementHeader* battery_switch_elements[] = {&battery_switch_face.head, nullptr};

MouseRect battery_switch_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB13},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 battery_switch_header = {
    .head = {
        .version = 800,
        .name = "Battery_Switch",
        .elements = battery_switch_elements,
        .size_mm = 52,
        .mouse_rects = battery_switch_mouse,
    },
};
