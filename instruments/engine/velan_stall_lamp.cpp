// Stall warning lamp ("Stall_Warning"): lit while the host's stall warning
// (variable 67) is positive.
// The lit lamp is an icon over the unlit picture; the rule shows or hides it.
#include "framework/velan_gauges.h"
#include "instruments/engine/warning_lamps.h"

namespace {
extern StaticElement stall_warning_unlit;
extern IconElement stall_warning_lit;
extern FailureRecord stall_warning_lamp_failures[3];
extern MouseRect stall_warning_mouse[3];

ElementHeader* stall_warning_elements[] = {&stall_warning_unlit.head, nullptr};
}  // namespace

GaugeHeader800 stall_warning_header = {
    .head = {
        .version = 800,
        .name = "Stall_Warning",
        .elements = stall_warning_elements,
        .size_mm = 25,
        .mouse_rects = stall_warning_mouse,
    },
};

namespace {
// ---------------------------------------------------------------- element chain

ElementHeader* stall_warning_unlit_next[] = {&stall_warning_lit.head, nullptr};
StaticElement stall_warning_unlit = {
    .head = {.kind = kStatic, .bitmap_id = BMP_LAMP_UNLIT, .gauge = &stall_warning_header.head,
             .children = stall_warning_unlit_next, .draw_flags = 0x3},
};

IconElement stall_warning_lit = {
    .head = {.kind = kIcon, .bitmap_id = BMP_LAMP_LIT, .gauge = &stall_warning_header.head,
             .failures = stall_warning_lamp_failures, .draw_flags = 0x7},
    .var = {.token = var::kStallWarning},
    .value_factor = 1.0,
    .bitmap_count = 1,
    .callback = warning_rule,
};

// ---------------------------------------------------------------- failures

FailureRecord stall_warning_lamp_failures[3] = {
    {.key = failure::kElectrical, .action = failure::kFreeze},
    {.key = failure::kPanelPower, .action = failure::kHide},
    {.key = 0},
};

// ---------------------------------------------------------------- mouse

MouseRect stall_warning_mouse[3] = {
    {.kind = kMouseParent, .cursor = kCursorNone},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
