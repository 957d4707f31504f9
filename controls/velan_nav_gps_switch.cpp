// Navigation source selector ("NAV_GPS_Switch"): a lever up for the navigation
// radio, down for the GPS. A click makes the host switch the source; the lever
// follows host variable 848 once it has.
#include "framework/velan_gauges.h"

namespace {
extern StaticElement nav_gps_plate;
extern IconElement nav_gps_lever;
extern MouseRect nav_gps_mouse[];

ElementHeader* nav_gps_elements[] = {&nav_gps_plate.head, nullptr};
}  // namespace

GaugeHeader800 nav_gps_switch_header = {
    .head = {
        .version = 800,
        .name = "NAV_GPS_Switch",
        .elements = nav_gps_elements,
        .size_mm = 30,
        .mouse_rects = nav_gps_mouse,
    },
};

namespace {
// Black plate labelled NAV at the top and GPS at the bottom.
ElementHeader* nav_gps_plate_children[] = {&nav_gps_lever.head, nullptr};
StaticElement nav_gps_plate = {
    .head = {.kind = kStatic, .bitmap_id = BMP_NAV_GPS_PLATE, .gauge = &nav_gps_switch_header.head,
             .children = nav_gps_plate_children, .draw_flags = 0x3},
};

// Host variable 848, the navigation source: 0 NAV shows 1250 (lever up),
// 1 GPS shows 1251 (lever down).
IconElement nav_gps_lever = {
    .head = {.kind = kIcon, .bitmap_id = BMP_NAV_GPS_NAV, .gauge = &nav_gps_switch_header.head, .draw_flags = 0x3},
    .var = {.token = var::kNavGpsSource},
    .value_factor = 1.0,
    .bitmap_count = 2,
};

MouseRect nav_gps_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kNavGpsSelector},
    {.kind = kMouseChild, .y = 12, .width = 30, .height = 36, .cursor = kCursorHand,
     .event_flags = kMouseLeftSingle, .event_id = event::kToggleNavGpsSource},  // toggle NAV / GPS
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
