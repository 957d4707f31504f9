// Fuel quantity, aft tank ("Fuel_Qty_Aft"): one needle on variable 383, the
// tank's level as a fraction of 8388608 (full), over a face marked 0, 1/2
// and 1.
// Built as every engine dial is (instruments/engine/engine_dials.h).
#include "instruments/engine/engine_dials.h"

namespace {
extern StaticElement fuel_qty_aft_face;
extern NeedleElement fuel_qty_aft_needle;
extern StaticElement fuel_qty_aft_bezel;
extern ScalePoint fuel_qty_aft_scale[4];
extern std::array<FailureRecord, 3> fuel_qty_aft_needle_failures;
extern std::array<MouseRect, 3> fuel_qty_aft_mouse;

ElementHeader* fuel_qty_aft_elements[] = {&fuel_qty_aft_face.head, nullptr};
}  // namespace

constinit GaugeHeader800 fuel_qty_aft_header =
    gauge_header("Fuel_Qty_Aft", fuel_qty_aft_elements, kEngineDialSizeMm, fuel_qty_aft_mouse.data());

namespace {
ElementHeader* fuel_qty_aft_face_children[] = {&fuel_qty_aft_needle.head, nullptr};
constinit StaticElement fuel_qty_aft_face =
    dial_face(fuel_qty_aft_header, BMP_FUEL_QTY_DIAL, fuel_qty_aft_face_children);

ElementHeader* fuel_qty_aft_needle_children[] = {&fuel_qty_aft_bezel.head, nullptr};
constinit NeedleElement fuel_qty_aft_needle =
    dial_needle(fuel_qty_aft_header, BMP_FUEL_QTY_NEEDLE, kEngineDialNeedle, var::kFuelAft, fuel_qty_aft_scale,
                fuel_qty_aft_needle_failures.data(), fuel_qty_aft_needle_children);

constinit StaticElement fuel_qty_aft_bezel = dial_bezel(fuel_qty_aft_header, BMP_FUEL_QTY_BEZEL);

// Tank level units. The half and full marks sit one and two units above the
// exact half (4194304) and full (8388608) levels, so a full tank reads a hair
// short of mark 1.
ScalePoint fuel_qty_aft_scale[] = {
    {.x = 32, .y = 54, .value = -1},       // stop left of mark 0
    {.x = 38, .y = 42, .value = 0},        // 0, empty
    {.x = 65, .y = 34, .value = 4194305},  // 1/2, straight up
    {.x = 94, .y = 40, .value = 8388610},  // 1, full
};

constinit std::array<FailureRecord, 3> fuel_qty_aft_needle_failures = engine_dial_failures();
constinit std::array<MouseRect, 3> fuel_qty_aft_mouse = tooltip_mouse(tooltip::kFuelQuantity);
}  // namespace
