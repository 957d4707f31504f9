// Oil temperature ("Oil_Temperature"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement oil_temperature_face = {
    .head = {.kind = kStatic, .bitmap_id = 300, .gauge = &oil_temperature_header.head, .draw_flags = 0x4003},
};

ElementHeader* oil_temperature_elements[] = {&oil_temperature_face.head, nullptr};

MouseRect oil_temperature_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB4F},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 oil_temperature_header = {
    .head = {
        .version = 800,
        .name = "Oil_Temperature",
        .elements = oil_temperature_elements,
        .size_mm = 100,
        .mouse_rects = oil_temperature_mouse,
    },
};
