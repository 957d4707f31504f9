// Fuel boost pump switch ("Boost_Pump_Switch"): lever on host variable 367 (fuel boost pump on),
// key event 66339 (toggle fuel boost pump) and the click on a left click.
#include "controls/velan_switch_family.h"

namespace {
SwitchSound boost_pump_switch_sound;

constinit IconElement boost_pump_switch_lever = switch_lever(boost_pump_switch_header, 367);
ElementHeader* boost_pump_switch_back_children[] = {&boost_pump_switch_lever.head, nullptr};
constinit StaticElement boost_pump_switch_back = switch_back(boost_pump_switch_header, boost_pump_switch_back_children);
ElementHeader* boost_pump_switch_elements[] = {&boost_pump_switch_back.head, nullptr};

constinit std::array<MouseRect, 4> boost_pump_switch_mouse =
    switch_mouse(tooltip::kBoostPumpSwitch, switch_click_handler<event::kToggleBoostPump, boost_pump_switch_sound>);
}  // namespace

constinit GaugeHeader800 boost_pump_switch_header = switch_header(
    "Boost_Pump_Switch", boost_pump_switch_elements, boost_pump_switch_mouse.data(), switch_gauge_callback<boost_pump_switch_sound>);
