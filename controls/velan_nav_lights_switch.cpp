// Navigation lights switch ("Nav_Lights"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement nav_lights_face = {
    .head = {.kind = kStatic, .bitmap_id = 400, .gauge = &nav_lights_header.head, .draw_flags = 0x3},
};

ElementHeader* nav_lights_elements[] = {&nav_lights_face.head, nullptr};

MouseRect nav_lights_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB3F},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 nav_lights_header = {
    .head = {
        .version = 800,
        .name = "Nav_Lights",
        .elements = nav_lights_elements,
        .size_mm = 52,
        .mouse_rects = nav_lights_mouse,
    },
};
