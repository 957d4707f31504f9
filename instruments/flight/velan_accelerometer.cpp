// G meter with memory needles ("Accelerometer"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement accelerometer_face = {
    .head = {.kind = kStatic, .bitmap_id = 200, .gauge = &accelerometer_header.head, .draw_flags = 0x4003},
};

ElementHeader* accelerometer_elements[] = {&accelerometer_face.head, nullptr};

MouseRect accelerometer_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xA51C},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 accelerometer_header = {
    .head = {
        .version = 800,
        .name = "Accelerometer",
        .elements = accelerometer_elements,
        .size_mm = 100,
        .mouse_rects = accelerometer_mouse,
    },
};
