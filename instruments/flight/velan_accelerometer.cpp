// G meter ("Accelerometer"): a needle on the host's load factor and two memory
// needles that stay at the lowest and the highest load since the last reset;
// the knob at the lower left resets both to the load of the moment.
//
// The two extremes are module statics, zero when the module loads (not 1 G),
// shared by every instance of the gauge: a reset on one G meter resets all.
#include <array>

#include "framework/host_services.h"
#include "framework/velan_gauges.h"

namespace {
using GScale = std::array<ScalePoint, 5>;

extern StaticElement accelerometer_face;
extern NeedleElement accelerometer_needle;
extern NeedleElement accelerometer_min_needle;
extern NeedleElement accelerometer_max_needle;
extern StaticElement accelerometer_bezel;
extern GScale accelerometer_needle_scale;
extern GScale accelerometer_min_scale;
extern GScale accelerometer_max_scale;
extern FailureRecord accelerometer_needle_failures[3];
extern MouseRect accelerometer_mouse[6];
double GAUGE_CALL lowest_load(NeedleElement* needle);
double GAUGE_CALL highest_load(NeedleElement* needle);
int32_t GAUGE_CALL reset_memory(ClickRecord* click, uint32_t event_flags);

ElementHeader* accelerometer_elements[] = {&accelerometer_face.head, nullptr};
}  // namespace

GaugeHeader800 accelerometer_header = {
    .head = {
        .version = 800,
        .name = "Accelerometer",
        .elements = accelerometer_elements,
        .size_mm = 100,
        .mouse_rects = accelerometer_mouse,
    },
};

namespace {
// Lowest and highest load factor since the last reset or since loading, in the
// units of host variable 351.
double accelerometer_min = 0.0;
double accelerometer_max = 0.0;

// Dial from -5 G to +10 G with the reset knob.
ElementHeader* accelerometer_face_children[] = {&accelerometer_needle.head, nullptr};
StaticElement accelerometer_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_GMETER_DIAL, .gauge = &accelerometer_header.head,
             .children = accelerometer_face_children, .draw_flags = 0x4003},
};

// The current load, host variable 351 in 1/624 G, under the memory needles.
ElementHeader* accelerometer_needle_children[] = {&accelerometer_min_needle.head, nullptr};
NeedleElement accelerometer_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_GMETER_NEEDLE, .x = 131, .y = 131, .pivot_x = 42, .pivot_y = 15,
             .gauge = &accelerometer_header.head, .children = accelerometer_needle_children,
             .failures = accelerometer_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kLoadFactor},
    .scale = accelerometer_needle_scale.data(),
    .scale_length = accelerometer_needle_scale.size(),
};

ElementHeader* accelerometer_min_needle_children[] = {&accelerometer_max_needle.head, nullptr};
NeedleElement accelerometer_min_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_GMETER_MEMORY_NEEDLE, .x = 131, .y = 131, .pivot_x = 43, .pivot_y = 15,
             .gauge = &accelerometer_header.head, .children = accelerometer_min_needle_children,
             .failures = accelerometer_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kLoadFactor},
    .scale = accelerometer_min_scale.data(),
    .scale_length = accelerometer_min_scale.size(),
    .callback = lowest_load,
};

ElementHeader* accelerometer_max_needle_children[] = {&accelerometer_bezel.head, nullptr};
NeedleElement accelerometer_max_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_GMETER_MEMORY_NEEDLE, .x = 131, .y = 131, .pivot_x = 43, .pivot_y = 15,
             .gauge = &accelerometer_header.head, .children = accelerometer_max_needle_children,
             .failures = accelerometer_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kLoadFactor},
    .scale = accelerometer_max_scale.data(),
    .scale_length = accelerometer_max_scale.size(),
    .callback = highest_load,
};

StaticElement accelerometer_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_GMETER_BEZEL, .gauge = &accelerometer_header.head, .draw_flags = 0x3},
};

// Clockwise from -5 G at the lower right through 0 G on the left to +10 G on
// the right: the step from 0 to 10 G is the long way round. Each needle has
// its own copy of the table.
constexpr GScale g_scale = {{
    {.x = 201, .y = 201, .value = -6240.0},  // stop: the needles rest at -5 G
    {.x = 201, .y = 201, .value = -3120.0},
    {.x = 44, .y = 167, .value = 0.0},
    {.x = 223, .y = 169, .value = 6240.0},
    {.x = 223, .y = 169, .value = 12480.0},  // stop: the needles rest at +10 G
}};
GScale accelerometer_needle_scale = g_scale;
GScale accelerometer_min_scale = g_scale;
GScale accelerometer_max_scale = g_scale;

// Shared by the three needles.
FailureRecord accelerometer_needle_failures[] = {
    {.key = failure::kElectrical, .action = failure::kFreeze},
    {.key = failure::kPanelPower, .action = failure::kBottom},
    {.key = 0},
};

MouseRect accelerometer_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kGMeter},
    {.kind = kMouseParent, .x = 2, .y = 210, .width = 50, .height = 50, .cursor = kCursorNone,
     .tooltip_id = tooltip::kGMeterResetKnob},  // the reset knob
    {.kind = kMouseChild, .width = 50, .height = 50, .cursor = kCursorHand, .event_flags = kMouseLeftRepeat,
     .handler = reset_memory},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};

// Reads the needle's variable (host variable 351); lowers accelerometer_min
// to it when it is below. Returns accelerometer_min.
double GAUGE_CALL lowest_load(NeedleElement* needle) {
    if (needle->var.value < accelerometer_min) accelerometer_min = needle->var.value;
    return accelerometer_min;
}

// Reads the needle's variable (host variable 351); raises accelerometer_max
// to it when it is above. Returns accelerometer_max.
double GAUGE_CALL highest_load(NeedleElement* needle) {
    if (needle->var.value > accelerometer_max) accelerometer_max = needle->var.value;
    return accelerometer_max;
}

// Reset knob, repeated while held: reads host variable 351 through lookup_var
// and sets both accelerometer_min and accelerometer_max to it. Returns 0.
int32_t GAUGE_CALL reset_memory(ClickRecord*, uint32_t) {
    HostVar load = {.token = var::kLoadFactor};
    lookup_var(&load);
    accelerometer_min = load.value;
    accelerometer_max = load.value;
    return 0;
}
}  // namespace
