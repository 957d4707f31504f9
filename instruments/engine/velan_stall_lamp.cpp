// Stall warning lamp ("Stall_Warning"): lit while the host's stall warning
// (variable 67) is positive.
// Built as every warning lamp is (instruments/engine/warning_lamps.h).
#include "instruments/engine/warning_lamps.h"

namespace {
extern StaticElement stall_warning_unlit;
extern IconElement stall_warning_lit;
extern std::array<FailureRecord, 3> stall_warning_lamp_failures;
extern std::array<MouseRect, 3> stall_warning_mouse;

ElementHeader* stall_warning_elements[] = {&stall_warning_unlit.head, nullptr};
}  // namespace

constinit GaugeHeader800 stall_warning_header =
    gauge_header("Stall_Warning", stall_warning_elements, kLampSizeMm, stall_warning_mouse.data());

namespace {
ElementHeader* stall_warning_unlit_children[] = {&stall_warning_lit.head, nullptr};
constinit StaticElement stall_warning_unlit = lamp_unlit(stall_warning_header, stall_warning_unlit_children);
constinit IconElement stall_warning_lit =
    lamp_lit(stall_warning_header, var::kStallWarning, warning_rule, stall_warning_lamp_failures.data());

constinit std::array<FailureRecord, 3> stall_warning_lamp_failures = lamp_failures();
constinit std::array<MouseRect, 3> stall_warning_mouse = tooltip_mouse(0);
}  // namespace
