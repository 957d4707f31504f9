// Turn coordinator ("Turn_Coordinator"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement turn_coordinator_face = {
    .head = {.kind = kStatic, .bitmap_id = 1000, .gauge = &turn_coordinator_header.head, .draw_flags = 0x4003},
};

ElementHeader* turn_coordinator_elements[] = {&turn_coordinator_face.head, nullptr};

MouseRect turn_coordinator_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 turn_coordinator_header = {
    .head = {
        .version = 800,
        .name = "Turn_Coordinator",
        .elements = turn_coordinator_elements,
        .size_mm = 100,
        .mouse_rects = turn_coordinator_mouse,
    },
};
