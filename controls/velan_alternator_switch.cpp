// Alternator switch ("Alternator_Switch"): lever on host variable 363 (alternator on),
// key event 66242 (toggle alternator) and the click on a left click.
#include "controls/velan_switch_family.h"

namespace {
SwitchSound alternator_switch_sound;

constinit IconElement alternator_switch_lever = switch_lever(alternator_switch_header, 363);
ElementHeader* alternator_switch_back_children[] = {&alternator_switch_lever.head, nullptr};
constinit StaticElement alternator_switch_back = switch_back(alternator_switch_header, alternator_switch_back_children);
ElementHeader* alternator_switch_elements[] = {&alternator_switch_back.head, nullptr};

constinit std::array<MouseRect, 4> alternator_switch_mouse =
    switch_mouse(tooltip::kAlternatorSwitch, switch_click_handler<event::kToggleAlternator, alternator_switch_sound>);
}  // namespace

constinit GaugeHeader800 alternator_switch_header = switch_header(
    "Alternator_Switch", alternator_switch_elements, alternator_switch_mouse.data(), switch_gauge_callback<alternator_switch_sound>);
