// Altimeter with millibar window ("Altimeter"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement altimeter_face = {
    .head = {.kind = kStatic, .bitmap_id = 80, .gauge = &altimeter_header.head, .draw_flags = 0x4003},
};

ElementHeader* altimeter_elements[] = {&altimeter_face.head, nullptr};

MouseRect altimeter_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB07},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 altimeter_header = {
    .head = {
        .version = 800,
        .name = "Altimeter",
        .elements = altimeter_elements,
        .size_mm = 100,
        .mouse_rects = altimeter_mouse,
    },
};
