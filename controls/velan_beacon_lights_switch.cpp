// Beacon lights switch ("Beacon_Lights"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement beacon_lights_face = {
    .head = {.kind = kStatic, .bitmap_id = 400, .gauge = &beacon_lights_header.head, .draw_flags = 0x3},
};

ElementHeader* beacon_lights_elements[] = {&beacon_lights_face.head, nullptr};

MouseRect beacon_lights_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB3D},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 beacon_lights_header = {
    .head = {
        .version = 800,
        .name = "Beacon_Lights",
        .elements = beacon_lights_elements,
        .size_mm = 52,
        .mouse_rects = beacon_lights_mouse,
    },
};
