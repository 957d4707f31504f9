// Low fuel lamp, forward tank ("Fuel_Lamp_Fwd"): lit while the forward tank's
// level (variable 289, 8388608 = full) is at 5 % or below.
// Built as every warning lamp is (instruments/engine/warning_lamps.h).
#include "instruments/engine/warning_lamps.h"

namespace {
extern StaticElement fuel_lamp_fwd_unlit;
extern IconElement fuel_lamp_fwd_lit;
extern std::array<FailureRecord, 3> fuel_lamp_fwd_lamp_failures;
extern std::array<MouseRect, 3> fuel_lamp_fwd_mouse;

ElementHeader* fuel_lamp_fwd_elements[] = {&fuel_lamp_fwd_unlit.head, nullptr};
}  // namespace

constinit GaugeHeader800 fuel_lamp_fwd_header =
    gauge_header("Fuel_Lamp_Fwd", fuel_lamp_fwd_elements, kLampSizeMm, fuel_lamp_fwd_mouse.data());

namespace {
ElementHeader* fuel_lamp_fwd_unlit_children[] = {&fuel_lamp_fwd_lit.head, nullptr};
constinit StaticElement fuel_lamp_fwd_unlit = lamp_unlit(fuel_lamp_fwd_header, fuel_lamp_fwd_unlit_children);
constinit IconElement fuel_lamp_fwd_lit =
    lamp_lit(fuel_lamp_fwd_header, var::kFuelForward, fuel_low_rule, fuel_lamp_fwd_lamp_failures.data());

constinit std::array<FailureRecord, 3> fuel_lamp_fwd_lamp_failures = lamp_failures();
constinit std::array<MouseRect, 3> fuel_lamp_fwd_mouse = tooltip_mouse(tooltip::kLowFuel);
}  // namespace
