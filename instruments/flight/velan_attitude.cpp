// Attitude indicator ("Attitude"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement attitude_face = {
    .head = {.kind = kStatic, .bitmap_id = 1100, .gauge = &attitude_header.head, .draw_flags = 0x4003},
};

ElementHeader* attitude_elements[] = {&attitude_face.head, nullptr};

MouseRect attitude_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB0D},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 attitude_header = {
    .head = {
        .version = 800,
        .name = "Attitude",
        .elements = attitude_elements,
        .size_mm = 100,
        .mouse_rects = attitude_mouse,
    },
};
