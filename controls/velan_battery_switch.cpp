// Battery master switch ("Battery_Switch"): lever on host variable 364 (battery master on),
// key event 66241 (toggle battery master) and the click on a left click.
#include "controls/velan_switch_family.h"

namespace {
SwitchSound battery_switch_sound;

constinit IconElement battery_switch_lever = switch_lever(battery_switch_header, 364);
ElementHeader* battery_switch_back_children[] = {&battery_switch_lever.head, nullptr};
constinit StaticElement battery_switch_back = switch_back(battery_switch_header, battery_switch_back_children);
ElementHeader* battery_switch_elements[] = {&battery_switch_back.head, nullptr};

constinit std::array<MouseRect, 4> battery_switch_mouse =
    switch_mouse(tooltip::kBatteryMasterSwitch, switch_click_handler<event::kToggleBatteryMaster, battery_switch_sound>);
}  // namespace

constinit GaugeHeader800 battery_switch_header = switch_header(
    "Battery_Switch", battery_switch_elements, battery_switch_mouse.data(), switch_gauge_callback<battery_switch_sound>);
