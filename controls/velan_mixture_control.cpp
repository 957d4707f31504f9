// Mixture lever ("Mixture_Control"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement mixture_control_face = {
    .head = {.kind = kStatic, .bitmap_id = 170, .gauge = &mixture_control_header.head, .draw_flags = 0x3},
};

ElementHeader* mixture_control_elements[] = {&mixture_control_face.head, nullptr};

MouseRect mixture_control_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB6B},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 mixture_control_header = {
    .head = {
        .version = 800,
        .name = "Mixture_Control",
        .elements = mixture_control_elements,
        .size_mm = 109,
        .mouse_rects = mixture_control_mouse,
    },
};
