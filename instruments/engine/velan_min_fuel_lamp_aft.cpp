// Aft tank low-fuel lamp ("Fuel_Lamp_Aft"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement fuel_lamp_aft_face = {
    .head = {.kind = kStatic, .bitmap_id = 480, .gauge = &fuel_lamp_aft_header.head, .draw_flags = 0x3},
};

ElementHeader* fuel_lamp_aft_elements[] = {&fuel_lamp_aft_face.head, nullptr};

MouseRect fuel_lamp_aft_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB2B},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 fuel_lamp_aft_header = {
    .head = {
        .version = 800,
        .name = "Fuel_Lamp_Aft",
        .elements = fuel_lamp_aft_elements,
        .size_mm = 25,
        .mouse_rects = fuel_lamp_aft_mouse,
    },
};
