// Magneto and starter key ("Starter"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement starter_face = {
    .head = {.kind = kStatic, .bitmap_id = 1260, .gauge = &starter_header.head, .draw_flags = 0x3},
};

ElementHeader* starter_elements[] = {&starter_face.head, nullptr};

MouseRect starter_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB45},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 starter_header = {
    .head = {
        .version = 800,
        .name = "Starter",
        .elements = starter_elements,
        .size_mm = 36,
        .mouse_rects = starter_mouse,
    },
};
