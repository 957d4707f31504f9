// Fuel boost pump switch ("Boost_Pump_Switch"): the face, completed by the gauge's own elements.
#include "framework/velan_gauges.h"

namespace {
StaticElement boost_pump_switch_face = {
    .head = {.kind = kStatic, .bitmap_id = 400, .gauge = &boost_pump_switch_header.head, .draw_flags = 0x3},
};

ElementHeader* boost_pump_switch_elements[] = {&boost_pump_switch_face.head, nullptr};

MouseRect boost_pump_switch_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = 0xAB14},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace

GaugeHeader800 boost_pump_switch_header = {
    .head = {
        .version = 800,
        .name = "Boost_Pump_Switch",
        .elements = boost_pump_switch_elements,
        .size_mm = 52,
        .mouse_rects = boost_pump_switch_mouse,
    },
};
