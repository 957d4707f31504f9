// Pitot heat switch ("Pitot_Heat"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement pitot_heat_face = {
    .head = {.kind = kStatic, .bitmap_id = 400, .gauge = &pitot_heat_header.head, .draw_flags = 0x3},
};

ElementHeader* pitot_heat_elements[] = {&pitot_heat_face.head, nullptr};

MouseRect pitot_heat_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB57},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 pitot_heat_header = {
    .head = {
        .version = 800,
        .name = "Pitot_Heat",
        .elements = pitot_heat_elements,
        .size_mm = 52,
        .mouse_rects = pitot_heat_mouse,
    },
};
