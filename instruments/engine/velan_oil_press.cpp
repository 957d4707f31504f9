// Oil pressure ("Oil_Pressure"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement oil_pressure_face = {
    .head = {.kind = kStatic, .bitmap_id = 270, .gauge = &oil_pressure_header.head, .draw_flags = 0x4003},
};

ElementHeader* oil_pressure_elements[] = {&oil_pressure_face.head, nullptr};

MouseRect oil_pressure_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB4E},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 oil_pressure_header = {
    .head = {
        .version = 800,
        .name = "Oil_Pressure",
        .elements = oil_pressure_elements,
        .size_mm = 100,
        .mouse_rects = oil_pressure_mouse,
    },
};
