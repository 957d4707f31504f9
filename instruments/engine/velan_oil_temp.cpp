// Oil temperature ("Oil_Temperature"): one needle on variable 416, degrees
// Rankine, over a face marked 40, 60, 80 (straight up), 100 and 130 °C.
// Built as every engine dial is (instruments/engine/engine_dials.h).
#include "instruments/engine/engine_dials.h"

namespace {
extern StaticElement oil_temperature_face;
extern NeedleElement oil_temperature_needle;
extern StaticElement oil_temperature_bezel;
extern ScalePoint oil_temperature_scale[5];
extern std::array<FailureRecord, 3> oil_temperature_needle_failures;
extern std::array<MouseRect, 3> oil_temperature_mouse;

ElementHeader* oil_temperature_elements[] = {&oil_temperature_face.head, nullptr};
}  // namespace

constinit GaugeHeader800 oil_temperature_header =
    gauge_header("Oil_Temperature", oil_temperature_elements, kEngineDialSizeMm, oil_temperature_mouse.data());

namespace {
ElementHeader* oil_temperature_face_children[] = {&oil_temperature_needle.head, nullptr};
constinit StaticElement oil_temperature_face =
    dial_face(oil_temperature_header, BMP_OIL_TEMP_DIAL, oil_temperature_face_children);

ElementHeader* oil_temperature_needle_children[] = {&oil_temperature_bezel.head, nullptr};
constinit NeedleElement oil_temperature_needle =
    dial_needle(oil_temperature_header, BMP_OIL_TEMP_NEEDLE, kEngineDialNeedle, var::kOilTemperature,
                oil_temperature_scale, oil_temperature_needle_failures.data(),
                oil_temperature_needle_children);

constinit StaticElement oil_temperature_bezel = dial_bezel(oil_temperature_header, BMP_OIL_TEMP_BEZEL);

// Degrees Rankine, 492 + 1.8 per °C. 0 °C rests on a stop left of mark 40.
ScalePoint oil_temperature_scale[] = {
    {.x = 29, .y = 44, .value = 492},     // 0 °C
    {.x = 38, .y = 41, .value = 564},     // 40 °C
    {.x = 65, .y = 36, .value = 636},     // 80 °C, straight up
    {.x = 78, .y = 42, .value = 672},     // 100 °C
    {.x = 93, .y = 41, .value = 726},     // 130 °C
};

constinit std::array<FailureRecord, 3> oil_temperature_needle_failures = engine_dial_failures();
constinit std::array<MouseRect, 3> oil_temperature_mouse = tooltip_mouse(tooltip::kOilTemperature);
}  // namespace
