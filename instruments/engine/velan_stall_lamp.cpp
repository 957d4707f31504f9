// Stall warning lamp ("Stall_Warning"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement stall_warning_face = {
    .head = {.kind = kStatic, .bitmap_id = 480, .gauge = &stall_warning_header.head, .draw_flags = 0x3},
};

ElementHeader* stall_warning_elements[] = {&stall_warning_face.head, nullptr};

MouseRect stall_warning_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 stall_warning_header = {
    .head = {
        .version = 800,
        .name = "Stall_Warning",
        .elements = stall_warning_elements,
        .size_mm = 25,
        .mouse_rects = stall_warning_mouse,
    },
};
