// Vertical speed indicator ("Vertical_Speed"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement vertical_speed_face = {
    .head = {.kind = kStatic, .bitmap_id = 50, .gauge = &vertical_speed_header.head, .draw_flags = 0x4003},
};

ElementHeader* vertical_speed_elements[] = {&vertical_speed_face.head, nullptr};

MouseRect vertical_speed_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB76},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 vertical_speed_header = {
    .head = {
        .version = 800,
        .name = "Vertical_Speed",
        .elements = vertical_speed_elements,
        .size_mm = 100,
        .mouse_rects = vertical_speed_mouse,
    },
};
