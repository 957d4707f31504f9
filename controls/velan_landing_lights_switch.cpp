// Landing lights switch ("Landing_Lights"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement landing_lights_face = {
    .head = {.kind = kStatic, .bitmap_id = 400, .gauge = &landing_lights_header.head, .draw_flags = 0x3},
};

ElementHeader* landing_lights_elements[] = {&landing_lights_face.head, nullptr};

MouseRect landing_lights_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB3E},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 landing_lights_header = {
    .head = {
        .version = 800,
        .name = "Landing_Lights",
        .elements = landing_lights_elements,
        .size_mm = 52,
        .mouse_rects = landing_lights_mouse,
    },
};
