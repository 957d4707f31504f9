// Magneto and starter key ("Starter"): a face labelled OFF, R, L, BOTH, START
// and the key turned to one of them. The host turns the key itself: the left
// half of the key steps it towards OFF, the right half towards START.
#include "framework/host_services.h"
#include "framework/velan_gauges.h"

namespace {
extern StaticElement starter_face;
extern IconElement starter_key;
extern MouseRect starter_mouse[];
double GAUGE_CALL starter_key_picture(IconElement* key);

ElementHeader* starter_elements[] = {&starter_face.head, nullptr};
}  // namespace

GaugeHeader800 starter_header = {
    .head = {
        .version = 800,
        .name = "Starter",
        .elements = starter_elements,
        .size_mm = 36,
        .mouse_rects = starter_mouse,
    },
};

namespace {
ElementHeader* starter_face_children[] = {&starter_key.head, nullptr};
StaticElement starter_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_STARTER_FACE, .gauge = &starter_header.head,
             .children = starter_face_children, .draw_flags = 0x3},
};

// The key at OFF, R, L, BOTH and START: bitmaps 1261 to 1265. Bound to host
// variable 400 (right magneto on); the picture comes from starter_key_picture.
IconElement starter_key = {
    .head = {.kind = kIcon, .bitmap_id = BMP_STARTER_OFF, .gauge = &starter_header.head, .draw_flags = 0x3},
    .var = {.token = var::kRightMagneto},
    .value_factor = 1.0,
    .bitmap_count = 5,
    .callback = starter_key_picture,
};

// The two halves overlap for x from 35 to 44; the strip right of x = 80 is no
// click area.
MouseRect starter_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kStarter},
    {.kind = kMouseChild, .width = 45, .height = 79, .cursor = kCursorDownArrow,
     .event_flags = kMouseLeftRepeat, .event_id = event::kKeyTowardsOff},  // key one position towards OFF
    {.kind = kMouseChild, .x = 35, .width = 45, .height = 79, .cursor = kCursorUpArrow,
     .event_flags = kMouseLeftRepeat, .event_id = event::kKeyTowardsStart},  // key one position towards START
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};

// Reads host variables 399 (left magneto) and 401 (starter) through lookup_var
// and the key's own 400 (right magneto); returns the picture index, 4 (START)
// while the starter reads exactly 1.0, else 2 x left + right. No state.
double GAUGE_CALL starter_key_picture(IconElement* key) {
    HostVar left_magneto = {.token = var::kLeftMagneto};
    lookup_var(&left_magneto);
    HostVar starter = {.token = var::kStarter};
    lookup_var(&starter);
    if (starter.value == 1.0) return 4.0;
    return 2.0 * left_magneto.value + key->var.value;
}
}  // namespace
