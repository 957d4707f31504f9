// Inverted-flight ball ("Inverse_Ball"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement inverse_ball_face = {
    .head = {.kind = kStatic, .bitmap_id = 1190, .gauge = &inverse_ball_header.head, .draw_flags = 0x4003},
};

ElementHeader* inverse_ball_elements[] = {&inverse_ball_face.head, nullptr};

MouseRect inverse_ball_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB61},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 inverse_ball_header = {
    .head = {
        .version = 800,
        .name = "Inverse_Ball",
        .elements = inverse_ball_elements,
        .size_mm = 100,
        .mouse_rects = inverse_ball_mouse,
    },
};
