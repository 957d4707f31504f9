// Attitude indicator ("Attitude"): a bank pointer card and a horizon card,
// both turned with the host's bank angle, the horizon also shifted with the
// pitch angle; an aircraft symbol whose height the lower-left knob sets, and a
// cage knob at the lower right. The knobs fire host key events.
//
// The one piece of code limits the pitch to ±70 degrees, so that the horizon
// bar never leaves its mask disc.
#include "framework/velan_gauges.h"

namespace {
extern StaticElement attitude_face;
extern SpriteElement attitude_bank_card;
extern SpriteElement attitude_horizon_card;
extern SliderElement attitude_symbol;
extern StaticElement attitude_bezel;
extern FailureRecord attitude_card_failures[4];
extern MouseRect attitude_mouse[6];
double GAUGE_CALL limited_pitch(SpriteElement* card);

ElementHeader* attitude_elements[] = {&attitude_face.head, nullptr};
}  // namespace

GaugeHeader800 attitude_header = {
    .head = {
        .version = 800,
        .name = "Attitude",
        .elements = attitude_elements,
        .size_mm = 100,
        .mouse_rects = attitude_mouse,
    },
};

namespace {
// Face with the fixed bank scale, centred on (147,146).
ElementHeader* attitude_face_children[] = {&attitude_bank_card.head, nullptr};
StaticElement attitude_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_ATTITUDE_FACE, .gauge = &attitude_header.head,
             .children = attitude_face_children, .draw_flags = 0x4003},
};

// Both cards fill the 256-pixel square at (19,18) and turn about its centre
// by minus the bank angle (host variable 80, degrees).
ElementHeader* attitude_bank_card_children[] = {&attitude_horizon_card.head, nullptr};
SpriteElement attitude_bank_card = {
    .head = {.kind = kSprite, .bitmap_id = BMP_ATTITUDE_BANK_CARD, .x = 19, .y = 18, .pivot_x = 147, .pivot_y = 146,
             .gauge = &attitude_header.head, .children = attitude_bank_card_children,
             .failures = attitude_card_failures, .draw_flags = 0x4083},
    .y_scale = 1.0,
    .rotation_var = {.token = var::kBank},
    .rotation_scale = -1.0,
    .texture_scale_x = 1.0f,
    .texture_scale_y = 1.0f,
};

// The horizon also moves 1.25 pixels per degree of pitch (host variable 78),
// and is drawn a little flattened.
ElementHeader* attitude_horizon_card_children[] = {&attitude_symbol.head, nullptr};
SpriteElement attitude_horizon_card = {
    .head = {.kind = kSprite, .bitmap_id = BMP_ATTITUDE_PITCH_CARD, .x = 19, .y = 18, .pivot_x = 147, .pivot_y = 146,
             .gauge = &attitude_header.head, .children = attitude_horizon_card_children,
             .failures = attitude_card_failures, .draw_flags = 0x4083},
    .y_var = {.token = var::kPitch},
    .y_scale = 1.25,
    .rotation_var = {.token = var::kBank},
    .rotation_scale = -1.0,
    .texture_scale_x = 1.0f,
    .texture_scale_y = 0.9f,
    .y_callback = limited_pitch,
};

// Aircraft symbol, raised 0.14 pixel per unit of its height setting (host
// variable 612).
ElementHeader* attitude_symbol_children[] = {&attitude_bezel.head, nullptr};
SliderElement attitude_symbol = {
    .head = {.kind = kSlider, .bitmap_id = BMP_ATTITUDE_SYMBOL, .x = 33, .y = 139, .gauge = &attitude_header.head,
             .children = attitude_symbol_children, .draw_flags = 0x3},
    .y_var = {.token = var::kAttitudeSymbol},
    .y_scale = -0.14,
};

ElementHeader* attitude_bezel_children[] = {nullptr};
StaticElement attitude_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_ATTITUDE_BEZEL, .gauge = &attitude_header.head,
             .children = attitude_bezel_children, .draw_flags = 0x3},
};

// Shared by both cards.
FailureRecord attitude_card_failures[] = {
    {.key = failure::kVacuum, .action = failure::kFreeze},
    {.key = failure::kElectrical, .action = failure::kFreeze},
    {.key = failure::kAttitude, .action = failure::kFreeze},
    {.key = 0},
};

// One parent; its children's boxes are in gauge pixels.
MouseRect attitude_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kAttitude},
    {.kind = kMouseChild, .x = 239, .y = 235, .width = 70, .height = 70, .cursor = kCursorHand,
     .event_flags = kMouseLeftSingle, .event_id = event::kCageAttitude},  // cage knob
    {.kind = kMouseChild, .x = 5, .y = 234, .width = 25, .height = 50, .cursor = kCursorDownArrow,
     .event_flags = kMouseLeftRepeat, .event_id = event::kAttitudeSymbolDown},  // lower the aircraft symbol
    {.kind = kMouseChild, .x = 30, .y = 234, .width = 25, .height = 50, .cursor = kCursorUpArrow,
     .event_flags = kMouseLeftRepeat, .event_id = event::kAttitudeSymbolUp},  // raise the aircraft symbol
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};

// Reads the horizon card's y-axis variable (host variable 78, pitch in
// degrees); returns it limited to -70 ... 70. No state.
double GAUGE_CALL limited_pitch(SpriteElement* card) {
    const double pitch = card->y_var.value;
    if (pitch > 70.0) return 70.0;
    if (pitch < -70.0) return -70.0;
    return pitch;
}
}  // namespace
