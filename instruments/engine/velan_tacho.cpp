// Tachometer with engine-hour counter ("Tachometer"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement tachometer_face = {
    .head = {.kind = kStatic, .bitmap_id = 420, .gauge = &tachometer_header.head, .draw_flags = 0x4003},
};

ElementHeader* tachometer_elements[] = {&tachometer_face.head, nullptr};

MouseRect tachometer_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB68},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 tachometer_header = {
    .head = {
        .version = 800,
        .name = "Tachometer",
        .elements = tachometer_elements,
        .size_mm = 100,
        .mouse_rects = tachometer_mouse,
    },
};
