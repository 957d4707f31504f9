// Strobe lights switch ("Strobe_Lights"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement strobe_lights_face = {
    .head = {.kind = kStatic, .bitmap_id = 400, .gauge = &strobe_lights_header.head, .draw_flags = 0x3},
};

ElementHeader* strobe_lights_elements[] = {&strobe_lights_face.head, nullptr};

MouseRect strobe_lights_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB42},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 strobe_lights_header = {
    .head = {
        .version = 800,
        .name = "Strobe_Lights",
        .elements = strobe_lights_elements,
        .size_mm = 52,
        .mouse_rects = strobe_lights_mouse,
    },
};
