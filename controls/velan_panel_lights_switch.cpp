// Panel lights switch ("Panel_Lights"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement panel_lights_face = {
    .head = {.kind = kStatic, .bitmap_id = 400, .gauge = &panel_lights_header.head, .draw_flags = 0x3},
};

ElementHeader* panel_lights_elements[] = {&panel_lights_face.head, nullptr};

MouseRect panel_lights_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB40},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 panel_lights_header = {
    .head = {
        .version = 800,
        .name = "Panel_Lights",
        .elements = panel_lights_elements,
        .size_mm = 52,
        .mouse_rects = panel_lights_mouse,
    },
};
