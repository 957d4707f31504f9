// Forward tank low-fuel lamp ("Fuel_Lamp_Fwd"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement fuel_lamp_fwd_face = {
    .head = {.kind = kStatic, .bitmap_id = 480, .gauge = &fuel_lamp_fwd_header.head, .draw_flags = 0x3},
};

ElementHeader* fuel_lamp_fwd_elements[] = {&fuel_lamp_fwd_face.head, nullptr};

MouseRect fuel_lamp_fwd_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB2B},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 fuel_lamp_fwd_header = {
    .head = {
        .version = 800,
        .name = "Fuel_Lamp_Fwd",
        .elements = fuel_lamp_fwd_elements,
        .size_mm = 25,
        .mouse_rects = fuel_lamp_fwd_mouse,
    },
};
