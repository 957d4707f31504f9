// Turn coordinator ("Turn_Coordinator"): an aircraft symbol that banks 10
// degrees per degree per second of turn, up to 45; the inclinometer ball in
// its curved tube below; and a cover that hides the dial's red flag while the
// host's flag value stays at or below 20.
#include <iterator>

#include "framework/velan_gauges.h"
#include "instruments/flight/ball_square.h"

namespace {
extern StaticElement turn_coordinator_face;
extern SliderElement turn_coordinator_ball;
extern StaticElement turn_coordinator_tube_lines;
extern IconElement turn_coordinator_flag_cover;
extern NeedleElement turn_coordinator_symbol;
extern StaticElement turn_coordinator_bezel;
extern ScalePoint turn_coordinator_symbol_scale[4];
extern FailureRecord turn_coordinator_symbol_failures[3];
extern MouseRect turn_coordinator_mouse[7];
double GAUGE_CALL flag_cover(IconElement* cover);
double GAUGE_CALL turn_rate(NeedleElement* symbol);

ElementHeader* turn_coordinator_elements[] = {&turn_coordinator_face.head, nullptr};
}  // namespace

GaugeHeader800 turn_coordinator_header = {
    .head = {
        .version = 800,
        .name = "Turn_Coordinator",
        .elements = turn_coordinator_elements,
        .size_mm = 100,
        .mouse_rects = turn_coordinator_mouse,
    },
};

namespace {
// Dial with the ±15° marks, the red flag at (77,156) and the tube housing.
ElementHeader* turn_coordinator_face_children[] = {&turn_coordinator_ball.head, nullptr};
StaticElement turn_coordinator_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_TURN_DIAL, .gauge = &turn_coordinator_header.head,
             .children = turn_coordinator_face_children, .draw_flags = 0x4003},
};

// Ball on host variable 69: 59 pixels sideways per 128, and up by the square
// over 2048, following the tube's curve.
ElementHeader* turn_coordinator_ball_children[] = {&turn_coordinator_tube_lines.head, nullptr};
SliderElement turn_coordinator_ball = {
    .head = {.kind = kSlider, .bitmap_id = BMP_TURN_BALL, .x = 117, .y = 191, .gauge = &turn_coordinator_header.head,
             .children = turn_coordinator_ball_children, .draw_flags = 0x4083},
    .x_var = {.token = var::kBall},
    .x_scale = 59.0 / 128,
    .y_var = {.token = var::kBall},
    .y_scale = -1.0 / 2048,
    .y_callback = ball_square,
};

// The two reference lines drawn over the ball.
ElementHeader* turn_coordinator_tube_lines_children[] = {&turn_coordinator_flag_cover.head, nullptr};
StaticElement turn_coordinator_tube_lines = {
    .head = {.kind = kStatic, .bitmap_id = BMP_TURN_TUBE_LINES, .x = 57, .y = 182, .gauge = &turn_coordinator_header.head,
             .children = turn_coordinator_tube_lines_children, .draw_flags = 0x3},
};

// Cover over the dial's flag, on host variable 753.
ElementHeader* turn_coordinator_flag_cover_children[] = {&turn_coordinator_symbol.head, nullptr};
IconElement turn_coordinator_flag_cover = {
    .head = {.kind = kIcon, .bitmap_id = BMP_TURN_FLAG_COVER, .x = 77, .y = 156, .gauge = &turn_coordinator_header.head,
             .children = turn_coordinator_flag_cover_children, .draw_flags = 0x4003},
    .var = {.token = var::kTurnFlag},
    .value_factor = 1.0,
    .bitmap_count = 1,
    .callback = flag_cover,
};

// Aircraft symbol on host variable 70, the turn rate in 1/256 degree per
// second, turning about the dial's centre.
ElementHeader* turn_coordinator_symbol_children[] = {&turn_coordinator_bezel.head, nullptr};
NeedleElement turn_coordinator_symbol = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_TURN_SYMBOL, .x = 130, .y = 130, .pivot_x = 20, .pivot_y = 130,
             .gauge = &turn_coordinator_header.head, .children = turn_coordinator_symbol_children,
             .failures = turn_coordinator_symbol_failures, .draw_flags = 0x4083},
    .var = {.token = var::kTurnRate},
    .scale = turn_coordinator_symbol_scale,
    .scale_length = std::size(turn_coordinator_symbol_scale),
    .callback = turn_rate,
};

StaticElement turn_coordinator_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_TURN_BEZEL, .gauge = &turn_coordinator_header.head, .draw_flags = 0x3},
};

// Degrees per second of turn: ±4.5 banks the symbol 45 degrees, where it stops.
ScalePoint turn_coordinator_symbol_scale[] = {
    {.x = 70, .y = 70, .value = -5.0},
    {.x = 70, .y = 70, .value = -4.5},
    {.x = 190, .y = 70, .value = 4.5},
    {.x = 190, .y = 70, .value = 5.0},
};

FailureRecord turn_coordinator_symbol_failures[] = {
    {.key = failure::kTurnCoordinator, .action = failure::kZero},
    {.key = failure::kPanelPower, .action = failure::kBottom},
    {.key = 0},
};

// The whole gauge has no tooltip of its own; the dial and the ball band each
// have theirs.
MouseRect turn_coordinator_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone},
    {.kind = kMouseParent, .width = 260, .height = 182, .cursor = kCursorNone, .tooltip_id = tooltip::kTurnCoordinator},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseParent, .y = 182, .width = 260, .height = 78, .cursor = kCursorNone, .tooltip_id = tooltip::kInclinometer},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};

// Reads the icon's variable (host variable 753); returns -1, no cover, so the
// flag shows, when it is above 20, otherwise 1. No state.
double GAUGE_CALL flag_cover(IconElement* cover) {
    return cover->var.value > 20.0 ? -1.0 : 1.0;
}

// Reads the symbol's variable (host variable 70, 1/256 degree per second);
// returns the turn rate in degrees per second. No state.
double GAUGE_CALL turn_rate(NeedleElement* symbol) {
    return symbol->var.value * 0.00390625;
}
}  // namespace
