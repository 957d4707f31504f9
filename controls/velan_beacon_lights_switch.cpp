// Beacon lights switch ("Beacon_Lights"): lever on host variable 368 (beacon lights on),
// key event 66239 (toggle beacon lights) and the click on a left click.
#include "controls/velan_switch_family.h"

namespace {
SwitchSound beacon_lights_sound;

constinit IconElement beacon_lights_lever = switch_lever(beacon_lights_header, 368);
ElementHeader* beacon_lights_back_children[] = {&beacon_lights_lever.head, nullptr};
constinit StaticElement beacon_lights_back = switch_back(beacon_lights_header, beacon_lights_back_children);
ElementHeader* beacon_lights_elements[] = {&beacon_lights_back.head, nullptr};

constinit std::array<MouseRect, 4> beacon_lights_mouse =
    switch_mouse(tooltip::kBeaconLightsSwitch, switch_click_handler<event::kToggleBeaconLights, beacon_lights_sound>);
}  // namespace

constinit GaugeHeader800 beacon_lights_header = switch_header(
    "Beacon_Lights", beacon_lights_elements, beacon_lights_mouse.data(), switch_gauge_callback<beacon_lights_sound>);
