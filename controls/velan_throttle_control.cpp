// Throttle lever ("Throttle_Control"): a black knob that slides 40 px up the
// shaft from idle to full throttle; a click or drag sets the throttle from the
// pointer's height.
#include "controls/velan_lever.h"
#include "framework/host_services.h"
#include "framework/velan_gauges.h"

namespace {
extern StaticElement throttle_shaft;
extern SliderElement throttle_knob;
extern MouseRect throttle_mouse[];
int32_t GAUGE_CALL throttle_click(ClickRecord* click, uint32_t event_flags);

ElementHeader* throttle_elements[] = {&throttle_shaft.head, nullptr};
}  // namespace

GaugeHeader800 throttle_control_header = {
    .head = {
        .version = 800,
        .name = "Throttle_Control",
        .elements = throttle_elements,
        .size_mm = 109,
        .mouse_rects = throttle_mouse,
    },
};

namespace {
// Lever shaft between two bolt heads.
ElementHeader* throttle_shaft_children[] = {&throttle_knob.head, nullptr};
StaticElement throttle_shaft = {
    .head = {.kind = kStatic, .bitmap_id = BMP_THROTTLE_SHAFT, .gauge = &throttle_control_header.head,
             .children = throttle_shaft_children, .draw_flags = 0x3},
};

// Knob on host variable 128, the throttle lever (0 idle to 16384 full): 40 px
// upwards over the whole travel.
SliderElement throttle_knob = {
    .head = {.kind = kSlider, .bitmap_id = BMP_THROTTLE_KNOB, .x = 8, .y = 55, .gauge = &throttle_control_header.head,
             .draw_flags = 0x3},
    .x_scale = 1.0,
    .y_var = {.token = var::kThrottle},
    .y_scale = -0.00244140625,  // -40 / 16384
};

MouseRect throttle_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kThrottle},
    {.kind = kMouseParent, .x = 8, .y = 4, .width = 101, .height = 148, .cursor = kCursorNone,
     .tooltip_id = tooltip::kThrottle},
    {.kind = kMouseExtra, .cursor = kCursorNone, .tooltip_id = 0x31A0},
    {.kind = kMouseChild, .width = 101, .height = 148, .cursor = kCursorHand,
     .event_flags = kMouseLeftDrag, .handler = throttle_click},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};

// Click or drag on the lever: fires key event 65697 (set throttle) with the
// pointer's height as the lever position. Keeps no state; returns 0.
int32_t GAUGE_CALL throttle_click(ClickRecord* click, uint32_t) {
    trigger_key_event(event::kSetThrottle, static_cast<uint32_t>(lever_position(click)));
    return 0;
}
}  // namespace
