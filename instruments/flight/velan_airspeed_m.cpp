// Airspeed indicator, km/h dial ("Airspeed_M"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement airspeed_m_face = {
    .head = {.kind = kStatic, .bitmap_id = 10, .gauge = &airspeed_m_header.head, .draw_flags = 0x4003},
};

ElementHeader* airspeed_m_elements[] = {&airspeed_m_face.head, nullptr};

MouseRect airspeed_m_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB02},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 airspeed_m_header = {
    .head = {
        .version = 800,
        .name = "Airspeed_M",
        .elements = airspeed_m_elements,
        .size_mm = 100,
        .mouse_rects = airspeed_m_mouse,
    },
};
