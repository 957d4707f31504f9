// Smoke system switch ("Smoke_Switch"): lever on host variable 15 (smoke system on),
// key event 65559 (toggle smoke system) and the click on a left click.
#include "controls/velan_switch_family.h"

namespace {
SwitchSound smoke_switch_sound;

constinit IconElement smoke_switch_lever = switch_lever(smoke_switch_header, 15);
ElementHeader* smoke_switch_back_children[] = {&smoke_switch_lever.head, nullptr};
constinit StaticElement smoke_switch_back = switch_back(smoke_switch_header, smoke_switch_back_children);
ElementHeader* smoke_switch_elements[] = {&smoke_switch_back.head, nullptr};

constinit std::array<MouseRect, 4> smoke_switch_mouse =
    switch_mouse(tooltip::kSmokeSwitch, switch_click_handler<event::kToggleSmoke, smoke_switch_sound>);
}  // namespace

constinit GaugeHeader800 smoke_switch_header = switch_header(
    "Smoke_Switch", smoke_switch_elements, smoke_switch_mouse.data(), switch_gauge_callback<smoke_switch_sound>);
