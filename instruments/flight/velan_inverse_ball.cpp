// Inverted-flight ball ("Inverse_Ball"): an inclinometer mounted upside down,
// whose ball runs the other way from the turn coordinator's and whose tube
// curves downward.
#include "framework/velan_gauges.h"
#include "instruments/flight/ball_square.h"

namespace {
extern StaticElement inverse_ball_plate;
extern SliderElement inverse_ball_ball;
extern StaticElement inverse_ball_cover;
extern MouseRect inverse_ball_mouse[3];

ElementHeader* inverse_ball_elements[] = {&inverse_ball_plate.head, nullptr};
}  // namespace

GaugeHeader800 inverse_ball_header = {
    .head = {
        .version = 800,
        .name = "Inverse_Ball",
        .elements = inverse_ball_elements,
        .size_mm = 100,
        .mouse_rects = inverse_ball_mouse,
    },
};

namespace {
// Plate with the upside-down figures and the tube.
ElementHeader* inverse_ball_plate_children[] = {&inverse_ball_ball.head, nullptr};
StaticElement inverse_ball_plate = {
    .head = {.kind = kStatic, .bitmap_id = BMP_INV_BALL_PLATE, .gauge = &inverse_ball_header.head,
             .children = inverse_ball_plate_children, .draw_flags = 0x4003},
};

// Ball on host variable 69: 25 pixels the other way per 64, and down by three
// times the square over 8192.
ElementHeader* inverse_ball_ball_children[] = {&inverse_ball_cover.head, nullptr};
SliderElement inverse_ball_ball = {
    .head = {.kind = kSlider, .bitmap_id = BMP_INV_BALL_BALL, .x = 86, .y = 31, .gauge = &inverse_ball_header.head,
             .children = inverse_ball_ball_children, .draw_flags = 0x4083},
    .x_var = {.token = var::kBall},
    .x_scale = -25.0 / 64,
    .y_var = {.token = var::kBall},
    .y_scale = 3.0 / 8192,
    .y_callback = ball_square,
};

// The plate again with the tube cut out, drawn over the ball.
StaticElement inverse_ball_cover = {
    .head = {.kind = kStatic, .bitmap_id = BMP_INV_BALL_COVER, .gauge = &inverse_ball_header.head, .draw_flags = 0x3},
};

MouseRect inverse_ball_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kInclinometer},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
