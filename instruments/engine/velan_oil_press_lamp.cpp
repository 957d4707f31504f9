// Oil pressure warning lamp ("Oil_Press_Warning"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement oil_press_warning_face = {
    .head = {.kind = kStatic, .bitmap_id = 480, .gauge = &oil_press_warning_header.head, .draw_flags = 0x3},
};

ElementHeader* oil_press_warning_elements[] = {&oil_press_warning_face.head, nullptr};

MouseRect oil_press_warning_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 oil_press_warning_header = {
    .head = {
        .version = 800,
        .name = "Oil_Press_Warning",
        .elements = oil_press_warning_elements,
        .size_mm = 25,
        .mouse_rects = oil_press_warning_mouse,
    },
};
