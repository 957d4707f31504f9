// Oil pressure ("Oil_Pressure"): one needle on variable 418, pounds per
// square foot, over a face marked 0 to 10 bar with 6 straight up.
// Built as every engine dial is (instruments/engine/engine_dials.h).
#include "instruments/engine/engine_dials.h"

namespace {
extern StaticElement oil_pressure_face;
extern NeedleElement oil_pressure_needle;
extern StaticElement oil_pressure_bezel;
extern ScalePoint oil_pressure_scale[4];
extern std::array<FailureRecord, 3> oil_pressure_needle_failures;
extern std::array<MouseRect, 3> oil_pressure_mouse;

ElementHeader* oil_pressure_elements[] = {&oil_pressure_face.head, nullptr};
}  // namespace

constinit GaugeHeader800 oil_pressure_header =
    gauge_header("Oil_Pressure", oil_pressure_elements, kEngineDialSizeMm, oil_pressure_mouse.data());

namespace {
ElementHeader* oil_pressure_face_children[] = {&oil_pressure_needle.head, nullptr};
constinit StaticElement oil_pressure_face =
    dial_face(oil_pressure_header, BMP_OIL_PRESS_DIAL, oil_pressure_face_children);

ElementHeader* oil_pressure_needle_children[] = {&oil_pressure_bezel.head, nullptr};
constinit NeedleElement oil_pressure_needle =
    dial_needle(oil_pressure_header, BMP_OIL_PRESS_NEEDLE, kEngineDialNeedle, var::kOilPressure, oil_pressure_scale,
                oil_pressure_needle_failures.data(), oil_pressure_needle_children);

constinit StaticElement oil_pressure_bezel = dial_bezel(oil_pressure_header, BMP_OIL_PRESS_BEZEL);

// Pounds per square foot, about 2088 per bar; the needle stays on 10 bar up
// to 21000.
ScalePoint oil_pressure_scale[] = {
    {.x = 34, .y = 36, .value = 0},       // 0 bar
    {.x = 65, .y = 36, .value = 12527},   // 6 bar, straight up
    {.x = 96, .y = 36, .value = 20879},   // 10 bar
    {.x = 96, .y = 36, .value = 21000},   // held on 10 bar
};

constinit std::array<FailureRecord, 3> oil_pressure_needle_failures = engine_dial_failures();
constinit std::array<MouseRect, 3> oil_pressure_mouse = tooltip_mouse(tooltip::kOilPressure);
}  // namespace
