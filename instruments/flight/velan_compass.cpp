// Magnetic compass ("Magnetic_Compass"): a heading strip, read from behind,
// sliding behind a window with a fixed lubber line. No code of its own.
#include "framework/velan_gauges.h"

namespace {
extern StaticElement magnetic_compass_housing;
extern MovingImageElement magnetic_compass_strip;
extern FailureRecord magnetic_compass_strip_failures[2];
extern MouseRect magnetic_compass_mouse[3];

ElementHeader* magnetic_compass_elements[] = {&magnetic_compass_housing.head, nullptr};
}  // namespace

GaugeHeader800 magnetic_compass_header = {
    .head = {
        .version = 800,
        .name = "Magnetic_Compass",
        .elements = magnetic_compass_elements,
        .size_mm = 100,
        .mouse_rects = magnetic_compass_mouse,
    },
};

namespace {
// Housing with the window and the lubber line at x 55.
ElementHeader* magnetic_compass_housing_children[] = {&magnetic_compass_strip.head, nullptr};
StaticElement magnetic_compass_housing = {
    .head = {.kind = kStatic, .bitmap_id = BMP_COMPASS_HOUSING, .gauge = &magnetic_compass_header.head,
             .children = magnetic_compass_housing_children, .draw_flags = 0x3},
};

// Strip on host variable 83, the compass heading in degrees: at 360 its left
// end is at the window's left edge, at 0 its right end at the right edge, so
// the strip moves 7/6 pixel left per degree less. It does not move vertically.
MovingImageElement magnetic_compass_strip = {
    .head = {.kind = kMovingImage, .bitmap_id = BMP_COMPASS_STRIP, .gauge = &magnetic_compass_header.head,
             .failures = magnetic_compass_strip_failures, .draw_flags = 0x4083},
    .x_var = {.token = var::kCompassHeading},
    .x_min = 360.0,
    .x_max = 0.0,
    .y_min = 360.0,
    .y_max = 360.0,
};

FailureRecord magnetic_compass_strip_failures[] = {
    {.key = failure::kCompass, .action = failure::kFreeze},
    {.key = 0},
};

MouseRect magnetic_compass_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kMagneticCompass},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
