// Mixture lever ("Mixture_Control"): a red knob that slides 39 px up its shaft
// from lean to full rich; a click or drag sets the mixture from the pointer's
// height.
// Built as both levers are (controls/velan_lever.h).
#include "controls/velan_lever.h"
#include "framework/host_services.h"

namespace {
extern StaticElement mixture_shaft;
extern SliderElement mixture_knob;
extern std::array<MouseRect, 7> mixture_mouse;
int32_t GAUGE_CALL mixture_click(ClickRecord* click, uint32_t event_flags);

ElementHeader* mixture_elements[] = {&mixture_shaft.head, nullptr};
}  // namespace

constinit GaugeHeader800 mixture_control_header =
    gauge_header("Mixture_Control", mixture_elements, kLeverSizeMm, mixture_mouse.data());

namespace {
// Red knob top on its shaft.
ElementHeader* mixture_shaft_children[] = {&mixture_knob.head, nullptr};
constinit StaticElement mixture_shaft =
    static_element(mixture_control_header, BMP_MIXTURE_SHAFT, 0x3, mixture_shaft_children);

// Knob on host variable 130, the mixture lever (0 lean to 16384 full rich):
// 39 px upwards over the whole travel.
constinit SliderElement mixture_knob = lever_knob(mixture_control_header, {
    .bitmap = BMP_MIXTURE_KNOB, .x = 3, .y = 56, .token = var::kMixture,
    .y_scale = -0.00238037109375,  // -39 / 16384
});

constinit std::array<MouseRect, 7> mixture_mouse =
    lever_mouse(tooltip::kMixture, {.x = 3, .y = 0, .width = 55, .height = 111}, 0x3190, mixture_click);

// Click or drag on the lever: fires the mixture lever's key event with the
// pointer's height as the lever position. Keeps no state; returns 0.
int32_t GAUGE_CALL mixture_click(ClickRecord* click, uint32_t) {
    trigger_key_event(event::kSetMixture, static_cast<uint32_t>(lever_position(click)));
    return 0;
}
}  // namespace
