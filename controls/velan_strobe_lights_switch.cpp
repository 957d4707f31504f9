// Strobe lights switch ("Strobe_Lights"): lever on host variable 11 (strobe lights on),
// key event 65560 (toggle strobe lights) and the click on a left click.
#include "controls/velan_switch_family.h"

namespace {
SwitchSound strobe_lights_sound;

constinit IconElement strobe_lights_lever = switch_lever(strobe_lights_header, 11);
ElementHeader* strobe_lights_back_children[] = {&strobe_lights_lever.head, nullptr};
constinit StaticElement strobe_lights_back = switch_back(strobe_lights_header, strobe_lights_back_children);
ElementHeader* strobe_lights_elements[] = {&strobe_lights_back.head, nullptr};

constinit std::array<MouseRect, 4> strobe_lights_mouse =
    switch_mouse(tooltip::kStrobeLightsSwitch, switch_click_handler<event::kToggleStrobeLights, strobe_lights_sound>);
}  // namespace

constinit GaugeHeader800 strobe_lights_header = switch_header(
    "Strobe_Lights", strobe_lights_elements, strobe_lights_mouse.data(), switch_gauge_callback<strobe_lights_sound>);
