// Altimeter: the dial with its pressure window and knob housing, the digit
// strip of the pressure drums and its mask, the three pointers, the bezel and
// the setting knob.
#include <cmath>
#include <string>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {

constexpr Point kCentre{151, 150};
constexpr Point kKnobCentre{269, 280};

// The 100 ft pointer turns once per 1000 ft (two-point tables, half a turn
// per 500 ft): one graduation every 20 ft, a figure every 100 ft.
constexpr double degrees_of_feet(double feet) { return feet * 360.0 / 1000.0; }

// The pointers' tips reach the graduations (100 ft pointer: 104 px) and the
// figures (10,000 ft pointer's triangle: 121 px); the pressure window lies
// inside the graduations.
constexpr double kTickInner = 92, kMinorOuter = 102, kMajorOuter = 108;
constexpr double kLabelRadius = 117;

// The window behind the drums, and the low-altitude hatch that the
// 10,000 ft pointer's disc uncovers near the ground (at its cut-out).
constexpr int kWindowX = 127, kWindowY = 213, kWindowW = 46, kWindowH = 20;
constexpr double kHatchFrom = 160, kHatchTo = 200, kHatchInner = 19, kHatchOuter = 45;
constexpr double kDiscRadius = 47;

void knob_housing(cairo_t* cr) {
    shaded_disc(cr, kKnobCentre, 36, Colour::rgb(60, 60, 64), Colour::rgb(18, 18, 20));
}

Picture dial() {
    Canvas canvas(300, 311);
    cairo_t* cr = canvas.cr();
    knob_housing(cr);
    round_face(cr, kCentre, 134, 148);

    for (int step = 0; step < 50; ++step) {
        const bool major = step % 5 == 0;
        graduation(cr, kCentre, degrees_of_feet(step * 20), kTickInner, major ? kMajorOuter : kMinorOuter,
                   major ? 3.4 : 1.8, ink::white);
    }
    for (int figure = 0; figure <= 9; ++figure)
        label_at(cr, std::to_string(figure), kCentre, degrees_of_feet(figure * 100), kLabelRadius, 22, ink::white,
                 FontStyle::condensed_bold);

    // Low-altitude hatch: white and black diagonal stripes in a sector.
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_arc(cr, kCentre.x, kCentre.y, kHatchOuter, (kHatchFrom - 90) * kPi / 180, (kHatchTo - 90) * kPi / 180);
    cairo_arc_negative(cr, kCentre.x, kCentre.y, kHatchInner, (kHatchTo - 90) * kPi / 180,
                       (kHatchFrom - 90) * kPi / 180);
    cairo_close_path(cr);
    cairo_clip(cr);
    fill_rect(cr, kCentre.x - 50, kCentre.y, 100, 50, Colour::rgb(20, 20, 20));
    cairo_set_line_width(cr, 3.0);
    set_colour(cr, ink::white);
    for (double x = kCentre.x - 100; x < kCentre.x + 60; x += 7) {
        cairo_move_to(cr, x, kCentre.y + 50);
        cairo_line_to(cr, x + 50, kCentre.y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);

    text_centred(cr, "ALT", {kCentre.x, 72}, 14, ink::white, FontStyle::bold);
    text_centred(cr, "100 FEET", {kCentre.x, 89}, 9, ink::white, FontStyle::bold);

    // The pressure window: a framed slot, pure black behind the drums.
    cairo_new_path(cr);
    cairo_rectangle(cr, kWindowX - 4, kWindowY - 4, kWindowW + 8, kWindowH + 8);
    set_colour(cr, Colour::rgb(150, 150, 154));
    cairo_fill(cr);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, kWindowX, kWindowY, kWindowW, kWindowH);
    cairo_fill(cr);
    cairo_restore(cr);
    text_centred(cr, "mb", {193, kWindowY + kWindowH / 2.0}, 12, ink::white, FontStyle::bold);
    return canvas.picture();
}

// Eleven 22-pixel cells, 0 9 8 ... 1 0 from the top, white on near-black:
// the drums read the rolling-digit positions off this order.
Picture drum_strip() {
    Canvas canvas(12, 242);
    cairo_t* cr = canvas.cr();
    fill_rect(cr, 0, 0, 12, 242, Colour::rgb(8, 8, 8));
    for (int cell = 0; cell <= 10; ++cell)
        text_centred(cr, std::to_string((10 - cell) % 10), {6, cell * 22 + 11.0}, 17, ink::white,
                     FontStyle::condensed_bold);
    return canvas.picture(Colour::rgb(8, 8, 8));
}

// The whole 12 x 22 cell shows.
Picture drum_mask() {
    Picture mask{12, 22, std::vector<Rgb8>(12 * 22, Rgb8{1, 1, 1}), true};
    return mask;
}

Picture pointer_100ft() {
    Canvas canvas(138, 20);
    needle(canvas.cr(), {.pivot = {33, 10},
                         .tip_x = 137.5,
                         .width = 5.0,
                         .tip_width = 3.4,
                         .arrow = false,
                         .tail_x = 6,
                         .tail_width = 10,
                         .hub_radius = 8.0});
    return canvas.picture();
}

Picture pointer_1000ft() {
    Canvas canvas(106, 20);
    needle(canvas.cr(), {.pivot = {32, 10},
                         .tip_x = 105.5,
                         .width = 11.0,
                         .tip_width = 8.0,
                         .arrow = false,
                         .tail_x = 8,
                         .tail_width = 12,
                         .hub_radius = 9.0});
    return canvas.picture();
}

// A dark disc on the hub with a cut-out that uncovers the low-altitude hatch
// of the dial near the ground, the calibration legend, and a thin pointer
// with a triangular tip. The legend reads upright when the pointer is up.
Picture pointer_10000ft() {
    Canvas canvas(171, 99);
    cairo_t* cr = canvas.cr();
    const Point hub{49, 49};
    // The bitmap's +x is the pointer; screen directions at 0 ft are the
    // bitmap's directions turned a quarter anticlockwise.
    auto bitmap_degrees = [](double screen_degrees) { return screen_degrees + 90.0; };

    cairo_new_path(cr);
    cairo_arc(cr, hub.x, hub.y, kDiscRadius, 0, 2 * kPi);
    const double from = (bitmap_degrees(kHatchFrom) - 90) * kPi / 180, to = (bitmap_degrees(kHatchTo) - 90) * kPi / 180;
    cairo_new_sub_path(cr);
    cairo_arc(cr, hub.x, hub.y, kDiscRadius + 1, from, to);
    cairo_arc_negative(cr, hub.x, hub.y, kHatchInner - 1, to, from);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    set_colour(cr, Colour::rgb(44, 44, 48));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.2);
    set_colour(cr, Colour::rgb(96, 96, 100));
    cairo_stroke(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

    text_centred(cr, "ALT CALIBRATED", polar(hub, 31, bitmap_degrees(0)), 7, ink::white, FontStyle::condensed_bold, 90);
    text_centred(cr, "TO 20000 FEET", polar(hub, 21, bitmap_degrees(0)), 7, ink::white, FontStyle::condensed_bold, 90);

    // The pointer: a thin line and a triangle at the figures.
    fill_rect(cr, hub.x, hub.y - 1.2, 110, 2.4, ink::white);
    cairo_new_path(cr);
    cairo_move_to(cr, 155, hub.y - 6);
    cairo_line_to(cr, 170.5, hub.y);
    cairo_line_to(cr, 155, hub.y + 6);
    cairo_close_path(cr);
    set_colour(cr, ink::white);
    cairo_fill(cr);
    shaded_disc(cr, hub, 6, Colour::rgb(150, 150, 152), Colour::rgb(40, 40, 42));
    return canvas.picture(Colour::rgb(44, 44, 48));
}

Picture cover() {
    Canvas canvas(300, 311);
    cairo_t* cr = canvas.cr();
    // The knob housing's rim, under the bezel where they meet.
    bezel(cr, kKnobCentre, 31.5, 36, Colour::rgb(120, 120, 124), Colour::rgb(22, 22, 24));
    round_cover(cr, kCentre, 130, 148);
    return canvas.picture();
}

// A knurled knob with a centre screw whose slot lies along +x, so its turn
// shows.
Picture setting_knob() {
    Canvas canvas(62, 62);
    cairo_t* cr = canvas.cr();
    knob(cr, {31, 31}, 30.5, 28);
    screw(cr, {31, 31}, 8, 90);
    return canvas.picture();
}

const Register r80("Velan_Alti_Backgr_300x311", 8, dial);
const Register r90("Velan_Alti_Baro_nb_12x242", 8, drum_strip);
const Register r91("Velan_Alti_Mb_Mask_12x22", 8, drum_mask);
const Register r100("Velan_Alti_Ndl1_138x20_o33", 8, pointer_100ft);
const Register r110("Velan_Alti_Ndl2_106x20_o32", 8, pointer_1000ft);
const Register r120("Velan_Alti_Ndl3_171x99_049", 8, pointer_10000ft);
const Register r130("Velan_Alti_Cover_300x311", 8, cover);
const Register r140("Velan_Alti_Knob_62x62", 8, setting_knob);

// 3,280 ft with the setting at 1013 mb (knob picture as drawn). The drums
// need their masks, which the preview does not apply.
const RegisterPreview p1({"altimeter", 300, 311,
                          {{"Velan_Alti_Backgr_300x311", {0, 0}},
                           {"Velan_Alti_Ndl3_171x99_049", {151, 150}, true, {49, 49}, degrees_of_feet(32.8)},
                           {"Velan_Alti_Ndl2_106x20_o32", {151, 150}, true, {32, 10}, degrees_of_feet(328)},
                           {"Velan_Alti_Ndl1_138x20_o33", {151, 150}, true, {33, 10}, degrees_of_feet(3280)},
                           {"Velan_Alti_Cover_300x311", {0, 0}},
                           {"Velan_Alti_Knob_62x62", {269, 280}, true, {31, 31}, 90}}});

}  // namespace
}  // namespace artwork
