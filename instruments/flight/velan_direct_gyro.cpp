// Directional gyro ("Directionnal_Gyro"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement directionnal_gyro_face = {
    .head = {.kind = kStatic, .bitmap_id = 1060, .gauge = &directionnal_gyro_header.head, .draw_flags = 0x3},
};

ElementHeader* directionnal_gyro_elements[] = {&directionnal_gyro_face.head, nullptr};

MouseRect directionnal_gyro_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB34},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 directionnal_gyro_header = {
    .head = {
        .version = 800,
        .name = "Directionnal_Gyro",
        .elements = directionnal_gyro_elements,
        .size_mm = 100,
        .mouse_rects = directionnal_gyro_mouse,
    },
};
