// Forward tank fuel quantity ("Fuel_Qty_Fwd"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement fuel_qty_fwd_face = {
    .head = {.kind = kStatic, .bitmap_id = 240, .gauge = &fuel_qty_fwd_header.head, .draw_flags = 0x4003},
};

ElementHeader* fuel_qty_fwd_elements[] = {&fuel_qty_fwd_face.head, nullptr};

MouseRect fuel_qty_fwd_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB26},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 fuel_qty_fwd_header = {
    .head = {
        .version = 800,
        .name = "Fuel_Qty_Fwd",
        .elements = fuel_qty_fwd_elements,
        .size_mm = 100,
        .mouse_rects = fuel_qty_fwd_mouse,
    },
};
