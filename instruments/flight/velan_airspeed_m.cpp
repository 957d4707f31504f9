// Airspeed indicator with a km/h dial ("Airspeed_M"): one needle on the host's
// indicated airspeed in knots, through a scale whose points are the dial's
// km/h graduations converted to knots. No code of its own.
#include <iterator>

#include "framework/velan_gauges.h"

namespace {
extern StaticElement airspeed_m_face;
extern NeedleElement airspeed_m_needle;
extern StaticElement airspeed_m_bezel;
extern ScalePoint airspeed_m_scale[10];
extern FailureRecord airspeed_m_needle_failures[3];
extern MouseRect airspeed_m_mouse[3];

ElementHeader* airspeed_m_elements[] = {&airspeed_m_face.head, nullptr};
}  // namespace

GaugeHeader800 airspeed_m_header = {
    .head = {
        .version = 800,
        .name = "Airspeed_M",
        .elements = airspeed_m_elements,
        .size_mm = 100,
        .mouse_rects = airspeed_m_mouse,
    },
};

namespace {
// Dial graduated 50 to 400 km/h.
ElementHeader* airspeed_m_face_children[] = {&airspeed_m_needle.head, nullptr};
StaticElement airspeed_m_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_ASI_DIAL_KMH, .gauge = &airspeed_m_header.head,
             .children = airspeed_m_face_children, .draw_flags = 0x4003},
};

// Needle on host variable 61, indicated airspeed in knots, turning about the
// dial's centre.
ElementHeader* airspeed_m_needle_children[] = {&airspeed_m_bezel.head, nullptr};
NeedleElement airspeed_m_needle = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_ASI_NEEDLE, .x = 150, .y = 150, .pivot_x = 53, .pivot_y = 13,
             .gauge = &airspeed_m_header.head, .children = airspeed_m_needle_children,
             .failures = airspeed_m_needle_failures, .draw_flags = 0x4083},
    .var = {.token = var::kAirspeed},
    .scale = airspeed_m_scale,
    .scale_length = std::size(airspeed_m_scale),
};

StaticElement airspeed_m_bezel = {
    .head = {.kind = kStatic, .bitmap_id = BMP_ASI_BEZEL, .gauge = &airspeed_m_header.head, .draw_flags = 0x3},
};

// The dial's km/h graduations in the knots of host variable 61. The factor is
// the dial's own (0.534 rather than 1/1.852), kept as the product so that every
// point sits where the artwork has its graduation.
constexpr double knots_of_kmh(double kmh) { return kmh * 0.534; }

ScalePoint airspeed_m_scale[] = {
    {.x = 150, .y = 70, .value = 0.0},
    {.x = 162, .y = 69, .value = knots_of_kmh(50)},
    {.x = 232, .y = 126, .value = knots_of_kmh(100)},
    {.x = 220, .y = 204, .value = knots_of_kmh(150)},
    {.x = 156, .y = 240, .value = knots_of_kmh(200)},
    {.x = 94, .y = 221, .value = knots_of_kmh(250)},
    {.x = 69, .y = 162, .value = knots_of_kmh(300)},
    {.x = 80, .y = 110, .value = knots_of_kmh(350)},
    {.x = 119, .y = 76, .value = knots_of_kmh(400)},
    {.x = 119, .y = 76, .value = knots_of_kmh(800)},  // stop: above 400 km/h the needle stays there
};

FailureRecord airspeed_m_needle_failures[] = {
    {.key = failure::kAirspeed, .action = failure::kZero},
    {.key = failure::kPitotStatic, .action = failure::kBottom},
    {.key = 0},
};

MouseRect airspeed_m_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kAirspeed},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};
}  // namespace
