// Low fuel lamp, aft tank ("Fuel_Lamp_Aft"): lit while the aft tank's level
// (variable 383, 8388608 = full) is at 5 % or below.
// Built as every warning lamp is (instruments/engine/warning_lamps.h).
#include "instruments/engine/warning_lamps.h"

namespace {
extern StaticElement fuel_lamp_aft_unlit;
extern IconElement fuel_lamp_aft_lit;
extern std::array<FailureRecord, 3> fuel_lamp_aft_lamp_failures;
extern std::array<MouseRect, 3> fuel_lamp_aft_mouse;

ElementHeader* fuel_lamp_aft_elements[] = {&fuel_lamp_aft_unlit.head, nullptr};
}  // namespace

constinit GaugeHeader800 fuel_lamp_aft_header =
    gauge_header("Fuel_Lamp_Aft", fuel_lamp_aft_elements, kLampSizeMm, fuel_lamp_aft_mouse.data());

namespace {
ElementHeader* fuel_lamp_aft_unlit_children[] = {&fuel_lamp_aft_lit.head, nullptr};
constinit StaticElement fuel_lamp_aft_unlit = lamp_unlit(fuel_lamp_aft_header, fuel_lamp_aft_unlit_children);
constinit IconElement fuel_lamp_aft_lit =
    lamp_lit(fuel_lamp_aft_header, var::kFuelAft, fuel_low_rule, fuel_lamp_aft_lamp_failures.data());

constinit std::array<FailureRecord, 3> fuel_lamp_aft_lamp_failures = lamp_failures();
constinit std::array<MouseRect, 3> fuel_lamp_aft_mouse = tooltip_mouse(tooltip::kLowFuel);
}  // namespace
