// Ammeter ("Battery_Amps"): one needle on variable 751, the battery current
// in amperes, over a face from -30 (minus side) to +30 (plus side).
// Built as every engine dial is (instruments/engine/engine_dials.h).
#include "instruments/engine/engine_dials.h"

namespace {
extern StaticElement battery_amps_face;
extern NeedleElement battery_amps_needle;
extern StaticElement battery_amps_bezel;
extern ScalePoint battery_amps_scale[3];
extern std::array<FailureRecord, 3> battery_amps_needle_failures;
extern std::array<MouseRect, 3> battery_amps_mouse;

ElementHeader* battery_amps_elements[] = {&battery_amps_face.head, nullptr};
}  // namespace

constinit GaugeHeader800 battery_amps_header =
    gauge_header("Battery_Amps", battery_amps_elements, kEngineDialSizeMm, battery_amps_mouse.data());

namespace {
ElementHeader* battery_amps_face_children[] = {&battery_amps_needle.head, nullptr};
constinit StaticElement battery_amps_face = dial_face(battery_amps_header, BMP_AMPS_DIAL, battery_amps_face_children);

ElementHeader* battery_amps_needle_children[] = {&battery_amps_bezel.head, nullptr};
constinit NeedleElement battery_amps_needle =
    dial_needle(battery_amps_header, BMP_AMPS_NEEDLE, kEngineDialNeedle, var::kBatteryAmps, battery_amps_scale,
                battery_amps_needle_failures.data(), battery_amps_needle_children);

constinit StaticElement battery_amps_bezel = dial_bezel(battery_amps_header, BMP_AMPS_BEZEL);

// Amperes; no current puts the needle straight up.
ScalePoint battery_amps_scale[] = {
    {.x = 38, .y = 41, .value = -30},
    {.x = 65, .y = 34, .value = 0},       // straight up
    {.x = 92, .y = 41, .value = 30},
};

constinit std::array<FailureRecord, 3> battery_amps_needle_failures = engine_dial_failures();
constinit std::array<MouseRect, 3> battery_amps_mouse = tooltip_mouse(tooltip::kAmmeter);
}  // namespace
