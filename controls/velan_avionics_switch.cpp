// Avionics switch ("Avionics_Switch"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement avionics_switch_face = {
    .head = {.kind = kStatic, .bitmap_id = 400, .gauge = &avionics_switch_header.head, .draw_flags = 0x3},
};

ElementHeader* avionics_switch_elements[] = {&avionics_switch_face.head, nullptr};

MouseRect avionics_switch_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB0F},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 avionics_switch_header = {
    .head = {
        .version = 800,
        .name = "Avionics_Switch",
        .elements = avionics_switch_elements,
        .size_mm = 52,
        .mouse_rects = avionics_switch_mouse,
    },
};
