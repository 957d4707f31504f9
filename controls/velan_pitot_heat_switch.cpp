// Pitot heat switch ("Pitot_Heat"): lever on host variable 13 (pitot heat on),
// key event 65858 (toggle pitot heat) and the click on a left click.
#include "controls/velan_switch_family.h"

namespace {
SwitchSound pitot_heat_sound;

constinit IconElement pitot_heat_lever = switch_lever(pitot_heat_header, 13);
ElementHeader* pitot_heat_back_children[] = {&pitot_heat_lever.head, nullptr};
constinit StaticElement pitot_heat_back = switch_back(pitot_heat_header, pitot_heat_back_children);
ElementHeader* pitot_heat_elements[] = {&pitot_heat_back.head, nullptr};

constinit std::array<MouseRect, 4> pitot_heat_mouse =
    switch_mouse(tooltip::kPitotHeatSwitch, switch_click_handler<event::kTogglePitotHeat, pitot_heat_sound>);
}  // namespace

constinit GaugeHeader800 pitot_heat_header = switch_header(
    "Pitot_Heat", pitot_heat_elements, pitot_heat_mouse.data(), switch_gauge_callback<pitot_heat_sound>);
