// Throttle lever ("Throttle_Control"): a black knob that slides 40 px up the
// shaft from idle to full throttle; a click or drag sets the throttle from the
// pointer's height.
// Built as both levers are (controls/velan_lever.h).
#include "controls/velan_lever.h"
#include "framework/host_services.h"

namespace {
extern StaticElement throttle_shaft;
extern SliderElement throttle_knob;
extern std::array<MouseRect, 7> throttle_mouse;
int32_t GAUGE_CALL throttle_click(ClickRecord* click, uint32_t event_flags);

ElementHeader* throttle_elements[] = {&throttle_shaft.head, nullptr};
}  // namespace

constinit GaugeHeader800 throttle_control_header =
    gauge_header("Throttle_Control", throttle_elements, kLeverSizeMm, throttle_mouse.data());

namespace {
// Lever shaft between two bolt heads.
ElementHeader* throttle_shaft_children[] = {&throttle_knob.head, nullptr};
constinit StaticElement throttle_shaft =
    static_element(throttle_control_header, BMP_THROTTLE_SHAFT, 0x3, throttle_shaft_children);

// Knob on host variable 128, the throttle lever (0 idle to 16384 full): 40 px
// upwards over the whole travel.
constinit SliderElement throttle_knob = lever_knob(throttle_control_header, {
    .bitmap = BMP_THROTTLE_KNOB, .x = 8, .y = 55, .token = var::kThrottle,
    .y_scale = -0.00244140625,  // -40 / 16384
});

constinit std::array<MouseRect, 7> throttle_mouse =
    lever_mouse(tooltip::kThrottle, {.x = 8, .y = 4, .width = 101, .height = 148}, 0x31A0, throttle_click);

// Click or drag on the lever: fires the throttle lever's key event with the
// pointer's height as the lever position. Keeps no state; returns 0.
int32_t GAUGE_CALL throttle_click(ClickRecord* click, uint32_t) {
    trigger_key_event(event::kSetThrottle, static_cast<uint32_t>(lever_position(click)));
    return 0;
}
}  // namespace
