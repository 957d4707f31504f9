// Directional gyro ("Directionnal_Gyro"): a compass card turned by the host's
// gyro heading behind the fixed aircraft symbol of its mask, and a drift knob
// whose halves ask the host to lower or raise the gyro drift. No code of its
// own.
#include <iterator>

#include "framework/velan_gauges.h"

namespace {
extern StaticElement directionnal_gyro_face;
extern SpriteElement directionnal_gyro_card;
extern StaticElement directionnal_gyro_bezel;
extern NeedleElement directionnal_gyro_knob;
extern ScalePoint directionnal_gyro_knob_scale[2];
extern FailureRecord directionnal_gyro_card_failures[3];
extern MouseRect directionnal_gyro_mouse[7];

ElementHeader* directionnal_gyro_elements[] = {&directionnal_gyro_face.head, nullptr};
}  // namespace

GaugeHeader800 directionnal_gyro_header = {
    .head = {
        .version = 800,
        .name = "Directionnal_Gyro",
        .elements = directionnal_gyro_elements,
        .size_mm = 100,
        .mouse_rects = directionnal_gyro_mouse,
    },
};

namespace {
ElementHeader* directionnal_gyro_face_children[] = {&directionnal_gyro_card.head, nullptr};
StaticElement directionnal_gyro_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_GYRO_FACE, .gauge = &directionnal_gyro_header.head,
             .children = directionnal_gyro_face_children, .draw_flags = 0x3},
};

// Card in the 256-pixel square at (15,17), turned about its centre by the
// heading (host variable 84, degrees); its mask 1071 carries the aircraft
// symbol and the lubber marks.
ElementHeader* directionnal_gyro_card_children[] = {&directionnal_gyro_bezel.head, nullptr};
SpriteElement directionnal_gyro_card = {
    .head = {.kind = kSprite, .bitmap_id = BMP_GYRO_CARD, .x = 15, .y = 17, .pivot_x = 143, .pivot_y = 145,
             .gauge = &directionnal_gyro_header.head, .children = directionnal_gyro_card_children,
             .failures = directionnal_gyro_card_failures, .draw_flags = 0x4083},
    .x_scale = 1.0,
    .y_scale = 1.0,
    .rotation_var = {.token = var::kGyroHeading},
    .rotation_scale = 1.0,
    .texture_scale_x = 1.0f,
    .texture_scale_y = 1.0f,
};

ElementHeader* directionnal_gyro_bezel_children[] = {&directionnal_gyro_knob.head, nullptr};
StaticElement directionnal_gyro_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_GYRO_BEZEL, .gauge = &directionnal_gyro_header.head,
             .children = directionnal_gyro_bezel_children, .draw_flags = 0x3},
};

// Drift knob on host variable 85, the gyro drift setting, drawn over the bezel.
NeedleElement directionnal_gyro_knob = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_GYRO_KNOB, .x = 32, .y = 270, .pivot_x = 24, .pivot_y = 24,
             .gauge = &directionnal_gyro_header.head, .draw_flags = 0x83},
    .var = {.token = var::kGyroDrift},
    .scale = directionnal_gyro_knob_scale,
    .scale_length = std::size(directionnal_gyro_knob_scale),
};

// Straight up, then straight down after a sixth of 65536: the knob turns half
// a turn per 65536 / 6 of the setting and keeps turning beyond it.
ScalePoint directionnal_gyro_knob_scale[] = {
    {.x = 32, .y = 260, .value = 0.0},
    {.x = 32, .y = 280, .value = 65536.0 / 6},
};

FailureRecord directionnal_gyro_card_failures[] = {
    {.key = failure::kPanelPower, .action = failure::kZero},
    {.key = failure::kHeading, .action = failure::kZero},
    {.key = 0},
};

MouseRect directionnal_gyro_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kHeadingIndicator},
    {.kind = kMouseParent, .x = 8, .y = 246, .width = 48, .height = 48, .cursor = kCursorNone,
     .tooltip_id = tooltip::kGyroDriftKnob},  // the drift knob
    {.kind = kMouseChild, .width = 24, .height = 48, .cursor = kCursorDownArrow,
     .event_flags = kMouseLeftRepeat, .event_id = event::kGyroDriftDown},  // decrease the gyro drift
    {.kind = kMouseChild, .x = 24, .width = 24, .height = 48, .cursor = kCursorUpArrow,
     .event_flags = kMouseLeftRepeat, .event_id = event::kGyroDriftUp},  // increase the gyro drift
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
