// Tachometer with engine-hour counter ("Tachometer"): one needle on engine
// speed (variable 390, rpm) over a face marked 3 to 35 hundred rpm, and a
// six-drum hour counter below the pivot on the engine's running time
// (variable 607, seconds). The drums roll like an odometer: each rests on its
// figure and rolls to the next during the last 36 seconds before it changes.
#include <iterator>

#include "framework/velan_gauges.h"
#include "instruments/flight/rollingdigits.h"

namespace {
extern StaticElement tachometer_face;
extern NeedleElement tachometer_needle;
extern MovingImageElement tachometer_running_mark;
extern MovingImageElement tachometer_tenths;
extern MovingImageElement tachometer_hours;
extern MovingImageElement tachometer_tens;
extern MovingImageElement tachometer_hundreds;
extern MovingImageElement tachometer_thousands;
extern StaticElement tachometer_bezel;
extern ScalePoint tachometer_scale[3];
extern FailureRecord tachometer_needle_failures[2];
extern MouseRect tachometer_mouse[3];
double GAUGE_CALL tachometer_drum(MovingImageElement* drum);

ElementHeader* tachometer_elements[] = {&tachometer_face.head, nullptr};
}  // namespace

GaugeHeader800 tachometer_header = {
    .head = {
        .version = 800,
        .name = "Tachometer",
        .elements = tachometer_elements,
        .size_mm = 100,
        .mouse_rects = tachometer_mouse,
    },
};

namespace {
// ---------------------------------------------------------------- element chain

ElementHeader* tachometer_face_children[] = {&tachometer_needle.head, nullptr};
StaticElement tachometer_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_TACHO_DIAL, .gauge = &tachometer_header.head,
             .children = tachometer_face_children, .draw_flags = 0x4003},
};

ElementHeader* tachometer_needle_children[] = {&tachometer_running_mark.head, nullptr};
NeedleElement tachometer_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_TACHO_NEEDLE, .x = 150, .y = 152, .pivot_x = 12, .pivot_y = 11,
             .gauge = &tachometer_header.head, .children = tachometer_needle_children,
             .failures = tachometer_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kEngineRpm},
    .scale = tachometer_scale,
    .scale_length = std::size(tachometer_scale),
};

// The counter's drums, right to left. Each shows one tenth of its y range per
// cell: M = 360 s for the running mark up to 36000000 s (1000 hours) per
// figure of the leftmost drum, which wraps the counter after 10000 hours.
ElementHeader* tachometer_running_mark_children[] = {&tachometer_tenths.head, nullptr};
MovingImageElement tachometer_running_mark = {
    .head = {.kind = kMovingImage, .bitmap_id = BMP_TACHO_DRUM_TURNING, .x = 184, .y = 229,
             .gauge = &tachometer_header.head, .children = tachometer_running_mark_children,
             .draw_flags = 0x4083},
    .y_var = {.token = var::kEngineTime},
    .y_max = 360,
    .y_callback = tachometer_drum,
};

ElementHeader* tachometer_tenths_children[] = {&tachometer_hours.head, nullptr};
MovingImageElement tachometer_tenths = {
    .head = {.kind = kMovingImage, .bitmap_id = BMP_TACHO_DRUM_WHITE, .x = 167, .y = 229,
             .gauge = &tachometer_header.head, .children = tachometer_tenths_children,
             .draw_flags = 0x4083},
    .y_var = {.token = var::kEngineTime},
    .y_max = 3600,
    .y_callback = tachometer_drum,
};

ElementHeader* tachometer_hours_children[] = {&tachometer_tens.head, nullptr};
MovingImageElement tachometer_hours = {
    .head = {.kind = kMovingImage, .bitmap_id = BMP_TACHO_DRUM_BLACK, .x = 150, .y = 229,
             .gauge = &tachometer_header.head, .children = tachometer_hours_children,
             .draw_flags = 0x4083},
    .y_var = {.token = var::kEngineTime},
    .y_max = 36000,
    .y_callback = tachometer_drum,
};

ElementHeader* tachometer_tens_children[] = {&tachometer_hundreds.head, nullptr};
MovingImageElement tachometer_tens = {
    .head = {.kind = kMovingImage, .bitmap_id = BMP_TACHO_DRUM_BLACK, .x = 133, .y = 229,
             .gauge = &tachometer_header.head, .children = tachometer_tens_children,
             .draw_flags = 0x4083},
    .y_var = {.token = var::kEngineTime},
    .y_max = 360000,
    .y_callback = tachometer_drum,
};

ElementHeader* tachometer_hundreds_children[] = {&tachometer_thousands.head, nullptr};
MovingImageElement tachometer_hundreds = {
    .head = {.kind = kMovingImage, .bitmap_id = BMP_TACHO_DRUM_BLACK, .x = 116, .y = 229,
             .gauge = &tachometer_header.head, .children = tachometer_hundreds_children,
             .draw_flags = 0x4083},
    .y_var = {.token = var::kEngineTime},
    .y_max = 3600000,
    .y_callback = tachometer_drum,
};

ElementHeader* tachometer_thousands_children[] = {&tachometer_bezel.head, nullptr};
MovingImageElement tachometer_thousands = {
    .head = {.kind = kMovingImage, .bitmap_id = BMP_TACHO_DRUM_BLACK, .x = 99, .y = 229,
             .gauge = &tachometer_header.head, .children = tachometer_thousands_children,
             .draw_flags = 0x4083},
    .y_var = {.token = var::kEngineTime},
    .y_max = 36000000,
    .y_callback = tachometer_drum,
};

StaticElement tachometer_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_TACHO_BEZEL, .gauge = &tachometer_header.head, .draw_flags = 0x3},
};

// ---------------------------------------------------------------- scale table

// 0 rpm rests a little below mark 3; 300 to 3500 sweeps clockwise over the
// top of the dial, the long way round, away from the counter window.
ScalePoint tachometer_scale[3] = {
    {.x = 66, .y = 223, .value = 0},
    {.x = 51, .y = 199, .value = 300},
    {.x = 218, .y = 231, .value = 3500},
};

// ---------------------------------------------------------------- failures

FailureRecord tachometer_needle_failures[2] = {
    {.key = failure::kElectrical, .action = failure::kFreeze},
    {.key = 0},
};

// ---------------------------------------------------------------- mouse

MouseRect tachometer_mouse[3] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kTachometer},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};

// ---------------------------------------------------------------- callbacks

// Drum: reads the running time in seconds and the drum's y range top M from
// the drum; returns its strip position in 0..M (strips run 0 to 9 downwards).
double GAUGE_CALL tachometer_drum(MovingImageElement* drum) {
    constexpr double kRollBandSeconds = 36.0;
    return rollingdigits(drum->y_var.value, drum->y_max, kRollBandSeconds, false);
}
}  // namespace
