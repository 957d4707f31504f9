// Low oil pressure lamp ("Oil_Press_Warning"): lit while the host's low oil
// pressure warning (variable 381) is positive.
// The lit lamp is an icon over the unlit picture; the rule shows or hides it.
#include "framework/velan_gauges.h"
#include "instruments/engine/warning_lamps.h"

namespace {
extern StaticElement oil_press_warning_unlit;
extern IconElement oil_press_warning_lit;
extern FailureRecord oil_press_warning_lamp_failures[3];
extern MouseRect oil_press_warning_mouse[3];

ElementHeader* oil_press_warning_elements[] = {&oil_press_warning_unlit.head, nullptr};
}  // namespace

GaugeHeader800 oil_press_warning_header = {
    .head = {
        .version = 800,
        .name = "Oil_Press_Warning",
        .elements = oil_press_warning_elements,
        .size_mm = 25,
        .mouse_rects = oil_press_warning_mouse,
    },
};

namespace {
// ---------------------------------------------------------------- element chain

ElementHeader* oil_press_warning_unlit_next[] = {&oil_press_warning_lit.head, nullptr};
StaticElement oil_press_warning_unlit = {
    .head = {.kind = kStatic, .bitmap_id = BMP_LAMP_UNLIT, .gauge = &oil_press_warning_header.head,
             .children = oil_press_warning_unlit_next, .draw_flags = 0x3},
};

IconElement oil_press_warning_lit = {
    .head = {.kind = kIcon, .bitmap_id = BMP_LAMP_LIT, .gauge = &oil_press_warning_header.head,
             .failures = oil_press_warning_lamp_failures, .draw_flags = 0x7},
    .var = {.token = var::kOilPressureLow},
    .value_factor = 1.0,
    .bitmap_count = 1,
    .callback = warning_rule,
};

// ---------------------------------------------------------------- failures

FailureRecord oil_press_warning_lamp_failures[3] = {
    {.key = failure::kElectrical, .action = failure::kFreeze},
    {.key = failure::kPanelPower, .action = failure::kHide},
    {.key = 0},
};

// ---------------------------------------------------------------- mouse

MouseRect oil_press_warning_mouse[3] = {
    {.kind = kMouseParent, .cursor = kCursorNone},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
