// Low oil pressure lamp ("Oil_Press_Warning"): lit while the host's low oil
// pressure warning (variable 381) is positive.
// Built as every warning lamp is (instruments/engine/warning_lamps.h).
#include "instruments/engine/warning_lamps.h"

namespace {
extern StaticElement oil_press_warning_unlit;
extern IconElement oil_press_warning_lit;
extern std::array<FailureRecord, 3> oil_press_warning_lamp_failures;
extern std::array<MouseRect, 3> oil_press_warning_mouse;

ElementHeader* oil_press_warning_elements[] = {&oil_press_warning_unlit.head, nullptr};
}  // namespace

constinit GaugeHeader800 oil_press_warning_header =
    gauge_header("Oil_Press_Warning", oil_press_warning_elements, kLampSizeMm,
                 oil_press_warning_mouse.data());

namespace {
ElementHeader* oil_press_warning_unlit_children[] = {&oil_press_warning_lit.head, nullptr};
constinit StaticElement oil_press_warning_unlit = lamp_unlit(oil_press_warning_header, oil_press_warning_unlit_children);
constinit IconElement oil_press_warning_lit =
    lamp_lit(oil_press_warning_header, var::kOilPressureLow, warning_rule, oil_press_warning_lamp_failures.data());

constinit std::array<FailureRecord, 3> oil_press_warning_lamp_failures = lamp_failures();
constinit std::array<MouseRect, 3> oil_press_warning_mouse = tooltip_mouse(0);
}  // namespace
