// Navigation lights switch ("Nav_Lights"): lever on host variable 619 (navigation lights on),
// key event 66379 (toggle navigation lights) and the click on a left click.
#include "controls/velan_switch_family.h"

namespace {
SwitchSound nav_lights_sound;

constinit IconElement nav_lights_lever = switch_lever(nav_lights_header, 619);
ElementHeader* nav_lights_back_children[] = {&nav_lights_lever.head, nullptr};
constinit StaticElement nav_lights_back = switch_back(nav_lights_header, nav_lights_back_children);
ElementHeader* nav_lights_elements[] = {&nav_lights_back.head, nullptr};

constinit std::array<MouseRect, 4> nav_lights_mouse =
    switch_mouse(tooltip::kNavLightsSwitch, switch_click_handler<event::kToggleNavLights, nav_lights_sound>);
}  // namespace

constinit GaugeHeader800 nav_lights_header = switch_header(
    "Nav_Lights", nav_lights_elements, nav_lights_mouse.data(), switch_gauge_callback<nav_lights_sound>);
