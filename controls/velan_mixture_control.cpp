// Mixture lever ("Mixture_Control"): a red knob that slides 39 px up its shaft
// from lean to full rich; a click or drag sets the mixture from the pointer's
// height.
#include "controls/velan_lever.h"
#include "framework/host_services.h"
#include "framework/velan_gauges.h"

namespace {
extern StaticElement mixture_shaft;
extern SliderElement mixture_knob;
extern MouseRect mixture_mouse[];
int32_t GAUGE_CALL mixture_click(ClickRecord* click, uint32_t event_flags);

ElementHeader* mixture_elements[] = {&mixture_shaft.head, nullptr};
}  // namespace

GaugeHeader800 mixture_control_header = {
    .head = {
        .version = 800,
        .name = "Mixture_Control",
        .elements = mixture_elements,
        .size_mm = 109,
        .mouse_rects = mixture_mouse,
    },
};

namespace {
// Red knob top on its shaft.
ElementHeader* mixture_shaft_children[] = {&mixture_knob.head, nullptr};
StaticElement mixture_shaft = {
    .head = {.kind = kStatic, .bitmap_id = BMP_MIXTURE_SHAFT, .gauge = &mixture_control_header.head,
             .children = mixture_shaft_children, .draw_flags = 0x3},
};

// Knob on host variable 130, the mixture lever (0 lean to 16384 full rich):
// 39 px upwards over the whole travel.
SliderElement mixture_knob = {
    .head = {.kind = kSlider, .bitmap_id = BMP_MIXTURE_KNOB, .x = 3, .y = 56, .gauge = &mixture_control_header.head,
             .draw_flags = 0x3},
    .x_scale = 1.0,
    .y_var = {.token = var::kMixture},
    .y_scale = -0.00238037109375,  // -39 / 16384
};

MouseRect mixture_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kMixture},
    {.kind = kMouseParent, .x = 3, .width = 55, .height = 111, .cursor = kCursorNone, .tooltip_id = tooltip::kMixture},
    {.kind = kMouseExtra, .cursor = kCursorNone, .tooltip_id = 0x3190},
    {.kind = kMouseChild, .width = 55, .height = 111, .cursor = kCursorHand,
     .event_flags = kMouseLeftDrag, .handler = mixture_click},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};

// Click or drag on the lever: fires key event 65773 (set mixture) with the
// pointer's height as the lever position. Keeps no state; returns 0.
int32_t GAUGE_CALL mixture_click(ClickRecord* click, uint32_t) {
    trigger_key_event(event::kSetMixture, static_cast<uint32_t>(lever_position(click)));
    return 0;
}
}  // namespace
