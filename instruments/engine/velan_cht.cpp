// Cylinder-head temperature ("CHT_Indicator"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement cht_indicator_face = {
    .head = {.kind = kStatic, .bitmap_id = 330, .gauge = &cht_indicator_header.head, .draw_flags = 0x4003},
};

ElementHeader* cht_indicator_elements[] = {&cht_indicator_face.head, nullptr};

MouseRect cht_indicator_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB15},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 cht_indicator_header = {
    .head = {
        .version = 800,
        .name = "CHT_Indicator",
        .elements = cht_indicator_elements,
        .size_mm = 100,
        .mouse_rects = cht_indicator_mouse,
    },
};
