// Manifold pressure and fuel flow indicator ("FF_Man_Press_Indicator"): two
// needles on one pivot. The upper scale reads manifold pressure, 10 to 35
// inHg, from variable 391 in pounds per square foot (70.7328 per inHg); the
// lower scale reads fuel flow, 3 to 19 gal/h with a red mark at 20, from
// variable 421 in pounds per hour (6 per gal/h). Data only.
#include <iterator>

#include "framework/velan_gauges.h"

namespace {
extern StaticElement ff_man_press_face;
extern NeedleElement manifold_pressure_needle;
extern NeedleElement fuel_flow_needle;
extern StaticElement ff_man_press_bezel;
extern ScalePoint manifold_pressure_scale[4];
extern ScalePoint fuel_flow_scale[13];
extern FailureRecord ff_man_press_needle_failures[2];
extern MouseRect ff_man_press_mouse[7];

ElementHeader* ff_man_press_elements[] = {&ff_man_press_face.head, nullptr};
}  // namespace

GaugeHeader800 ff_man_press_indicator_header = {
    .head = {
        .version = 800,
        .name = "FF_Man_Press_Indicator",
        .elements = ff_man_press_elements,
        .size_mm = 100,
        .mouse_rects = ff_man_press_mouse,
    },
};

namespace {
// ---------------------------------------------------------------- element chain

ElementHeader* ff_man_press_face_children[] = {&manifold_pressure_needle.head, nullptr};
StaticElement ff_man_press_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_MAN_PRESS_DIAL, .gauge = &ff_man_press_indicator_header.head,
             .children = ff_man_press_face_children, .draw_flags = 0x4003},
};

ElementHeader* manifold_pressure_needle_children[] = {&fuel_flow_needle.head, nullptr};
NeedleElement manifold_pressure_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_MAN_PRESS_NEEDLE, .x = 150, .y = 150, .pivot_x = 58, .pivot_y = 10,
             .gauge = &ff_man_press_indicator_header.head, .children = manifold_pressure_needle_children,
             .failures = ff_man_press_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kManifoldPressure},
    .scale = manifold_pressure_scale,
    .scale_length = std::size(manifold_pressure_scale),
};

ElementHeader* fuel_flow_needle_children[] = {&ff_man_press_bezel.head, nullptr};
NeedleElement fuel_flow_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_FUEL_FLOW_NEEDLE, .x = 150, .y = 150, .pivot_x = 58, .pivot_y = 10,
             .gauge = &ff_man_press_indicator_header.head, .children = fuel_flow_needle_children,
             .failures = ff_man_press_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kFuelFlow},
    .scale = fuel_flow_scale,
    .scale_length = std::size(fuel_flow_scale),
};

StaticElement ff_man_press_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_MAN_PRESS_BEZEL, .gauge = &ff_man_press_indicator_header.head,
             .draw_flags = 0x3},
};

// ---------------------------------------------------------------- scale tables

// Pounds per square foot; each mark's inHg times 70.7328. The needle rests on
// a stop below mark 10 at 0 and stays on mark 35 up to 36 inHg.
ScalePoint manifold_pressure_scale[4] = {
    {.x = 33, .y = 128, .value = 0},
    {.x = 35, .y = 120, .value = 707.328},    // 10 inHg
    {.x = 265, .y = 120, .value = 2475.648},  // 35 inHg
    {.x = 265, .y = 120, .value = 2546.3808}, // 36 inHg, held on mark 35
};

// Pounds per hour; each mark's gal/h times 6. No flow rests on the stop at the
// right end; the needle stays on the red mark (20 gal/h) up to 25 gal/h.
ScalePoint fuel_flow_scale[13] = {
    {.x = 270, .y = 150, .value = -10},
    {.x = 270, .y = 150, .value = 0},
    {.x = 270, .y = 163, .value = 18},   // 3
    {.x = 265, .y = 193, .value = 36},   // 6
    {.x = 255, .y = 215, .value = 48},   // 8
    {.x = 232, .y = 243, .value = 60},   // 10
    {.x = 195, .y = 267, .value = 72},   // 12
    {.x = 141, .y = 274, .value = 84},   // 14
    {.x = 83, .y = 255, .value = 96},    // 16
    {.x = 39, .y = 203, .value = 108},   // 18
    {.x = 31, .y = 171, .value = 114},   // 19
    {.x = 27, .y = 160, .value = 120},   // 20, red mark
    {.x = 27, .y = 160, .value = 150},   // 25, held on the red mark
};

// ---------------------------------------------------------------- failures

// One list for both needles: a failure of key 2 takes both at once.
FailureRecord ff_man_press_needle_failures[2] = {
    {.key = failure::kElectrical, .action = failure::kFreeze},
    {.key = 0},
};

// ---------------------------------------------------------------- mouse

// Tooltips only: manifold pressure over the left half, fuel flow over the right.
MouseRect ff_man_press_mouse[7] = {
    {.kind = kMouseParent, .cursor = kCursorNone},
    {.kind = kMouseParent, .width = 150, .height = 300, .cursor = kCursorNone,
     .tooltip_id = tooltip::kManifoldPressure},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseParent, .x = 150, .width = 150, .height = 300, .cursor = kCursorNone,
     .tooltip_id = tooltip::kFuelFlow},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
