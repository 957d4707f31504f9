// Panel lights switch ("Panel_Lights"): lever on host variable 10 (panel lights on),
// key event 65750 (toggle panel lights) and the click on a left click.
#include "controls/velan_switch_family.h"

namespace {
SwitchSound panel_lights_sound;

constinit IconElement panel_lights_lever = switch_lever(panel_lights_header, 10);
ElementHeader* panel_lights_back_children[] = {&panel_lights_lever.head, nullptr};
constinit StaticElement panel_lights_back = switch_back(panel_lights_header, panel_lights_back_children);
ElementHeader* panel_lights_elements[] = {&panel_lights_back.head, nullptr};

constinit std::array<MouseRect, 4> panel_lights_mouse =
    switch_mouse(tooltip::kPanelLightsSwitch, switch_click_handler<event::kTogglePanelLights, panel_lights_sound>);
}  // namespace

constinit GaugeHeader800 panel_lights_header = switch_header(
    "Panel_Lights", panel_lights_elements, panel_lights_mouse.data(), switch_gauge_callback<panel_lights_sound>);
