// Landing lights switch ("Landing_Lights"): lever on host variable 14 (landing lights on),
// key event 65751 (toggle landing lights) and the click on a left click.
#include "controls/velan_switch_family.h"

namespace {
SwitchSound landing_lights_sound;

constinit IconElement landing_lights_lever = switch_lever(landing_lights_header, 14);
ElementHeader* landing_lights_back_children[] = {&landing_lights_lever.head, nullptr};
constinit StaticElement landing_lights_back = switch_back(landing_lights_header, landing_lights_back_children);
ElementHeader* landing_lights_elements[] = {&landing_lights_back.head, nullptr};

constinit std::array<MouseRect, 4> landing_lights_mouse =
    switch_mouse(tooltip::kLandingLightsSwitch, switch_click_handler<event::kToggleLandingLights, landing_lights_sound>);
}  // namespace

constinit GaugeHeader800 landing_lights_header = switch_header(
    "Landing_Lights", landing_lights_elements, landing_lights_mouse.data(), switch_gauge_callback<landing_lights_sound>);
