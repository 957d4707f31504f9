// Altimeter ("Altimeter"): three hands on one centre for the host's indicated
// altitude (100 ft, 1000 ft and 10,000 ft a half turn), a window of four digit
// drums showing the pressure setting in millibars, and a setting knob whose
// halves ask the host to lower or raise the setting.
//
// The drums are the gauge's only code: each rolls like an odometer drum over
// the last millibar before its figure changes. Everything else is data.
#include <iterator>

#include "framework/velan_gauges.h"
#include "instruments/flight/rollingdigits.h"

namespace {
extern StaticElement altimeter_face;
extern MovingImageElement altimeter_units_drum;
extern MovingImageElement altimeter_tens_drum;
extern MovingImageElement altimeter_hundreds_drum;
extern MovingImageElement altimeter_thousands_drum;
extern NeedleElement altimeter_10000ft_hand;
extern NeedleElement altimeter_1000ft_hand;
extern NeedleElement altimeter_100ft_hand;
extern StaticElement altimeter_bezel;
extern NeedleElement altimeter_knob;
extern ScalePoint altimeter_10000ft_scale[2];
extern ScalePoint altimeter_1000ft_scale[2];
extern ScalePoint altimeter_100ft_scale[2];
extern ScalePoint altimeter_knob_scale[2];
extern FailureRecord altimeter_hand_failures[3];
extern MouseRect altimeter_mouse[7];
double GAUGE_CALL pressure_drum(MovingImageElement* drum);

ElementHeader* altimeter_elements[] = {&altimeter_face.head, nullptr};
}  // namespace

GaugeHeader800 altimeter_header = {
    .head = {
        .version = 800,
        .name = "Altimeter",
        .elements = altimeter_elements,
        .size_mm = 100,
        .mouse_rects = altimeter_mouse,
    },
};

namespace {
// Dial with the figures 0 to 9 (hundreds of feet), the drum window and the
// knob housing.
ElementHeader* altimeter_face_children[] = {&altimeter_units_drum.head, nullptr};
StaticElement altimeter_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_ALTI_DIAL, .gauge = &altimeter_header.head,
             .children = altimeter_face_children, .draw_flags = 0x4003},
};

// Four drums side by side, 12 pixels apart, right to left: units, tens,
// hundreds and thousands of millibars of host variable 75. Each strip (90,
// figures counting down from the top) moves on its y axis only, over a range
// of one turn of that drum; its mask is 91.
ElementHeader* altimeter_units_drum_children[] = {&altimeter_tens_drum.head, nullptr};
MovingImageElement altimeter_units_drum = {
    .head = {.kind = kMovingImage, .bitmap_id = BMP_ALTI_DRUM, .x = 163, .y = 212, .gauge = &altimeter_header.head,
             .children = altimeter_units_drum_children, .draw_flags = 0x4083},
    .y_var = {.token = var::kPressureSetting},
    .y_max = 10.0,
    .y_callback = pressure_drum,
};

ElementHeader* altimeter_tens_drum_children[] = {&altimeter_hundreds_drum.head, nullptr};
MovingImageElement altimeter_tens_drum = {
    .head = {.kind = kMovingImage, .bitmap_id = BMP_ALTI_DRUM, .x = 151, .y = 212, .gauge = &altimeter_header.head,
             .children = altimeter_tens_drum_children, .draw_flags = 0x4083},
    .y_var = {.token = var::kPressureSetting},
    .y_max = 100.0,
    .y_callback = pressure_drum,
};

ElementHeader* altimeter_hundreds_drum_children[] = {&altimeter_thousands_drum.head, nullptr};
MovingImageElement altimeter_hundreds_drum = {
    .head = {.kind = kMovingImage, .bitmap_id = BMP_ALTI_DRUM, .x = 139, .y = 212, .gauge = &altimeter_header.head,
             .children = altimeter_hundreds_drum_children, .draw_flags = 0x4083},
    .y_var = {.token = var::kPressureSetting},
    .y_max = 1000.0,
    .y_callback = pressure_drum,
};

ElementHeader* altimeter_thousands_drum_children[] = {&altimeter_10000ft_hand.head, nullptr};
MovingImageElement altimeter_thousands_drum = {
    .head = {.kind = kMovingImage, .bitmap_id = BMP_ALTI_DRUM, .x = 127, .y = 212, .gauge = &altimeter_header.head,
             .children = altimeter_thousands_drum_children, .draw_flags = 0x4083},
    .y_var = {.token = var::kPressureSetting},
    .y_max = 10000.0,
    .y_callback = pressure_drum,
};

// The three hands on host variable 74, indicated altitude in feet, widest
// first so that the thin 100 ft hand lies on top.
ElementHeader* altimeter_10000ft_hand_children[] = {&altimeter_1000ft_hand.head, nullptr};
NeedleElement altimeter_10000ft_hand = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_ALTI_TEN_THOUSANDS, .x = 151, .y = 150, .pivot_x = 49, .pivot_y = 49,
             .gauge = &altimeter_header.head, .children = altimeter_10000ft_hand_children,
             .failures = altimeter_hand_failures, .draw_flags = 0x4083},
    .var = {.token = var::kAltitude},
    .scale = altimeter_10000ft_scale,
    .scale_length = std::size(altimeter_10000ft_scale),
};

ElementHeader* altimeter_1000ft_hand_children[] = {&altimeter_100ft_hand.head, nullptr};
NeedleElement altimeter_1000ft_hand = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_ALTI_THOUSANDS, .x = 151, .y = 150, .pivot_x = 32, .pivot_y = 10,
             .gauge = &altimeter_header.head, .children = altimeter_1000ft_hand_children,
             .failures = altimeter_hand_failures, .draw_flags = 0x4083},
    .var = {.token = var::kAltitude},
    .scale = altimeter_1000ft_scale,
    .scale_length = std::size(altimeter_1000ft_scale),
};

ElementHeader* altimeter_100ft_hand_children[] = {&altimeter_bezel.head, nullptr};
NeedleElement altimeter_100ft_hand = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_ALTI_HUNDREDS, .x = 151, .y = 150, .pivot_x = 33, .pivot_y = 10,
             .gauge = &altimeter_header.head, .children = altimeter_100ft_hand_children,
             .failures = altimeter_hand_failures, .draw_flags = 0x4083},
    .var = {.token = var::kAltitude},
    .scale = altimeter_100ft_scale,
    .scale_length = std::size(altimeter_100ft_scale),
};

ElementHeader* altimeter_bezel_children[] = {&altimeter_knob.head, nullptr};
StaticElement altimeter_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_ALTI_BEZEL, .gauge = &altimeter_header.head,
             .children = altimeter_bezel_children, .draw_flags = 0x3},
};

// Setting knob on host variable 75, drawn over the bezel: it turns with the
// setting, half a turn from 1013 to 1070 mb.
ElementHeader* altimeter_knob_children[] = {nullptr};
NeedleElement altimeter_knob = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_ALTI_KNOB, .x = 269, .y = 280, .pivot_x = 31, .pivot_y = 31,
             .gauge = &altimeter_header.head, .children = altimeter_knob_children, .draw_flags = 0x83},
    .var = {.token = var::kPressureSetting},
    .scale = altimeter_knob_scale,
    .scale_length = std::size(altimeter_knob_scale),
};

// Each hand's table is half a turn, straight up to straight down; beyond it
// the host keeps turning at the same rate.
ScalePoint altimeter_10000ft_scale[] = {
    {.x = 151, .y = 100, .value = 0.0},
    {.x = 151, .y = 200, .value = 50000.0},
};

ScalePoint altimeter_1000ft_scale[] = {
    {.x = 151, .y = 100, .value = 0.0},
    {.x = 151, .y = 200, .value = 5000.0},
};

ScalePoint altimeter_100ft_scale[] = {
    {.x = 151, .y = 100, .value = 0.0},
    {.x = 151, .y = 200, .value = 500.0},
};

// Right of the knob's centre at 1013 mb, left of it at 1070 mb.
ScalePoint altimeter_knob_scale[] = {
    {.x = 300, .y = 280, .value = 1013.0},
    {.x = 238, .y = 280, .value = 1070.0},
};

// Shared by the three hands.
FailureRecord altimeter_hand_failures[] = {
    {.key = failure::kPitotStatic, .action = failure::kZero},
    {.key = failure::kAltimeter, .action = failure::kZero},
    {.key = 0},
};

MouseRect altimeter_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kAltimeter},
    {.kind = kMouseParent, .x = 238, .y = 249, .width = 64, .height = 64, .cursor = kCursorNone,
     .tooltip_id = tooltip::kPressureSettingKnob},  // the setting knob
    {.kind = kMouseChild, .width = 32, .height = 64, .cursor = kCursorDownArrow,
     .event_flags = kMouseLeftRepeat, .event_id = event::kPressureSettingDown},  // lower the pressure setting
    {.kind = kMouseChild, .x = 32, .width = 32, .height = 64, .cursor = kCursorUpArrow,
     .event_flags = kMouseLeftRepeat, .event_id = event::kPressureSettingUp},  // raise the pressure setting
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};

// Reads the drum's y-axis variable (host variable 75, the setting in mb) and
// its y range top; returns the strip position, 0 to that top. No state.
double GAUGE_CALL pressure_drum(MovingImageElement* drum) {
    return rollingdigits(drum->y_var.value, drum->y_max, 1.0, true);
}
}  // namespace
