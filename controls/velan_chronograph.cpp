// Chronograph ("Breguet_Timer"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement breguet_timer_face = {
    .head = {.kind = kStatic, .bitmap_id = 1270, .gauge = &breguet_timer_header.head, .draw_flags = 0x4003},
};

ElementHeader* breguet_timer_elements[] = {&breguet_timer_face.head, nullptr};

MouseRect breguet_timer_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB16},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 breguet_timer_header = {
    .head = {
        .version = 800,
        .name = "Breguet_Timer",
        .elements = breguet_timer_elements,
        .size_mm = 100,
        .mouse_rects = breguet_timer_mouse,
    },
};
