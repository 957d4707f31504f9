// NAV/GPS selector ("NAV_GPS_Switch"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement nav_gps_switch_face = {
    .head = {.kind = kStatic, .bitmap_id = 1240, .gauge = &nav_gps_switch_header.head, .draw_flags = 0x3},
};

ElementHeader* nav_gps_switch_elements[] = {&nav_gps_switch_face.head, nullptr};

MouseRect nav_gps_switch_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB4D},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 nav_gps_switch_header = {
    .head = {
        .version = 800,
        .name = "NAV_GPS_Switch",
        .elements = nav_gps_switch_elements,
        .size_mm = 30,
        .mouse_rects = nav_gps_switch_mouse,
    },
};
