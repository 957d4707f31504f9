// Alternator switch ("Alternator_Switch"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement alternator_switch_face = {
    .head = {.kind = kStatic, .bitmap_id = 400, .gauge = &alternator_switch_header.head, .draw_flags = 0x3},
};

ElementHeader* alternator_switch_elements[] = {&alternator_switch_face.head, nullptr};

MouseRect alternator_switch_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB04},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 alternator_switch_header = {
    .head = {
        .version = 800,
        .name = "Alternator_Switch",
        .elements = alternator_switch_elements,
        .size_mm = 52,
        .mouse_rects = alternator_switch_mouse,
    },
};
