// Manifold pressure and fuel flow ("FF_Man_Press_Indicator"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement ff_man_press_indicator_face = {
    .head = {.kind = kStatic, .bitmap_id = 1150, .gauge = &ff_man_press_indicator_header.head, .draw_flags = 0x4003},
};

ElementHeader* ff_man_press_indicator_elements[] = {&ff_man_press_indicator_face.head, nullptr};

MouseRect ff_man_press_indicator_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 ff_man_press_indicator_header = {
    .head = {
        .version = 800,
        .name = "FF_Man_Press_Indicator",
        .elements = ff_man_press_indicator_elements,
        .size_mm = 100,
        .mouse_rects = ff_man_press_indicator_mouse,
    },
};
