// Magnetic compass ("Magnetic_Compass"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement magnetic_compass_face = {
    .head = {.kind = kStatic, .bitmap_id = 1220, .gauge = &magnetic_compass_header.head, .draw_flags = 0x3},
};

ElementHeader* magnetic_compass_elements[] = {&magnetic_compass_face.head, nullptr};

MouseRect magnetic_compass_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB77},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 magnetic_compass_header = {
    .head = {
        .version = 800,
        .name = "Magnetic_Compass",
        .elements = magnetic_compass_elements,
        .size_mm = 100,
        .mouse_rects = magnetic_compass_mouse,
    },
};
