// Low fuel lamp, forward tank ("Fuel_Lamp_Fwd"): lit while the forward tank's
// level (variable 289, 8388608 = full) is at 5 % or below.
// The lit lamp is an icon over the unlit picture; the rule shows or hides it.
#include "framework/velan_gauges.h"
#include "instruments/engine/warning_lamps.h"

namespace {
extern StaticElement fuel_lamp_fwd_unlit;
extern IconElement fuel_lamp_fwd_lit;
extern FailureRecord fuel_lamp_fwd_lamp_failures[3];
extern MouseRect fuel_lamp_fwd_mouse[3];

ElementHeader* fuel_lamp_fwd_elements[] = {&fuel_lamp_fwd_unlit.head, nullptr};
}  // namespace

GaugeHeader800 fuel_lamp_fwd_header = {
    .head = {
        .version = 800,
        .name = "Fuel_Lamp_Fwd",
        .elements = fuel_lamp_fwd_elements,
        .size_mm = 25,
        .mouse_rects = fuel_lamp_fwd_mouse,
    },
};

namespace {
// ---------------------------------------------------------------- element chain

ElementHeader* fuel_lamp_fwd_unlit_next[] = {&fuel_lamp_fwd_lit.head, nullptr};
StaticElement fuel_lamp_fwd_unlit = {
    .head = {.kind = kStatic, .bitmap_id = BMP_LAMP_UNLIT, .gauge = &fuel_lamp_fwd_header.head,
             .children = fuel_lamp_fwd_unlit_next, .draw_flags = 0x3},
};

IconElement fuel_lamp_fwd_lit = {
    .head = {.kind = kIcon, .bitmap_id = BMP_LAMP_LIT, .gauge = &fuel_lamp_fwd_header.head,
             .failures = fuel_lamp_fwd_lamp_failures, .draw_flags = 0x7},
    .var = {.token = var::kFuelForward},
    .value_factor = 1.0,
    .bitmap_count = 1,
    .callback = fuel_low_rule,
};

// ---------------------------------------------------------------- failures

FailureRecord fuel_lamp_fwd_lamp_failures[3] = {
    {.key = failure::kElectrical, .action = failure::kFreeze},
    {.key = failure::kPanelPower, .action = failure::kHide},
    {.key = 0},
};

// ---------------------------------------------------------------- mouse

MouseRect fuel_lamp_fwd_mouse[3] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kLowFuel},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
