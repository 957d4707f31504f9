// Fuel quantity, forward tank ("Fuel_Qty_Fwd"): one needle on variable 289, the
// tank's level as a fraction of 8388608 (full), over a face marked 0, 1/2
// and 1. Data only: face, needle, bezel.
#include <iterator>

#include "framework/velan_gauges.h"

namespace {
extern StaticElement fuel_qty_fwd_face;
extern NeedleElement fuel_qty_fwd_needle;
extern StaticElement fuel_qty_fwd_bezel;
extern ScalePoint fuel_qty_fwd_scale[4];
extern FailureRecord fuel_qty_fwd_needle_failures[3];
extern MouseRect fuel_qty_fwd_mouse[3];

ElementHeader* fuel_qty_fwd_elements[] = {&fuel_qty_fwd_face.head, nullptr};
}  // namespace

GaugeHeader800 fuel_qty_fwd_header = {
    .head = {
        .version = 800,
        .name = "Fuel_Qty_Fwd",
        .elements = fuel_qty_fwd_elements,
        .size_mm = 100,
        .mouse_rects = fuel_qty_fwd_mouse,
    },
};

namespace {
// ---------------------------------------------------------------- element chain

ElementHeader* fuel_qty_fwd_face_next[] = {&fuel_qty_fwd_needle.head, nullptr};
StaticElement fuel_qty_fwd_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_FUEL_QTY_DIAL, .gauge = &fuel_qty_fwd_header.head,
             .children = fuel_qty_fwd_face_next, .draw_flags = 0x4003},
};

ElementHeader* fuel_qty_fwd_needle_next[] = {&fuel_qty_fwd_bezel.head, nullptr};
NeedleElement fuel_qty_fwd_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_FUEL_QTY_NEEDLE, .x = 65, .y = 89, .pivot_y = 1,
             .gauge = &fuel_qty_fwd_header.head, .children = fuel_qty_fwd_needle_next,
             .failures = fuel_qty_fwd_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kFuelForward},
    .scale = fuel_qty_fwd_scale,
    .scale_length = std::size(fuel_qty_fwd_scale),
};

StaticElement fuel_qty_fwd_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_FUEL_QTY_BEZEL, .gauge = &fuel_qty_fwd_header.head, .draw_flags = 0x3},
};

// ---------------------------------------------------------------- scale table

// Tank level units. The half and full marks sit one and two units above the
// exact half (4194304) and full (8388608) levels, so a full tank reads a hair
// short of mark 1.
ScalePoint fuel_qty_fwd_scale[4] = {
    {.x = 32, .y = 54, .value = -1},       // stop left of mark 0
    {.x = 38, .y = 42, .value = 0},        // 0, empty
    {.x = 65, .y = 34, .value = 4194305},  // 1/2, straight up
    {.x = 94, .y = 40, .value = 8388610},  // 1, full
};

// ---------------------------------------------------------------- failures

FailureRecord fuel_qty_fwd_needle_failures[3] = {
    {.key = failure::kElectrical, .action = failure::kFreeze},
    {.key = failure::kPanelPower, .action = failure::kBottom},
    {.key = 0},
};

// ---------------------------------------------------------------- mouse

MouseRect fuel_qty_fwd_mouse[3] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kFuelQuantity},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
