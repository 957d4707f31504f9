// Ammeter ("Battery_Amps"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement battery_amps_face = {
    .head = {.kind = kStatic, .bitmap_id = 360, .gauge = &battery_amps_header.head, .draw_flags = 0x4003},
};

ElementHeader* battery_amps_elements[] = {&battery_amps_face.head, nullptr};

MouseRect battery_amps_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB0B},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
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
