// Avionics master switch ("Avionics_Switch"): lever on host variable 740 (avionics master on),
// key event 66293 (toggle avionics master) and the click on a left click.
#include "controls/velan_switch_family.h"

namespace {
SwitchSound avionics_switch_sound;

constinit IconElement avionics_switch_lever = switch_lever(avionics_switch_header, 740);
ElementHeader* avionics_switch_back_children[] = {&avionics_switch_lever.head, nullptr};
constinit StaticElement avionics_switch_back = switch_back(avionics_switch_header, avionics_switch_back_children);
ElementHeader* avionics_switch_elements[] = {&avionics_switch_back.head, nullptr};

constinit std::array<MouseRect, 4> avionics_switch_mouse =
    switch_mouse(tooltip::kAvionicsMasterSwitch, switch_click_handler<event::kToggleAvionicsMaster, avionics_switch_sound>);
}  // namespace

constinit GaugeHeader800 avionics_switch_header = switch_header(
    "Avionics_Switch", avionics_switch_elements, avionics_switch_mouse.data(), switch_gauge_callback<avionics_switch_sound>);
