// Attitude indicator: the face with its fixed bank scale, the horizon and
// bank pointer cards with their circular masks, the aircraft symbol and the
// bezel with the two knobs.
#include <cmath>
#include <vector>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {

constexpr Point kCentre{147, 146};        // the cards' pivot, in gauge pixels
constexpr Point kCardCentre{128, 128};    // the same point in card pixels
constexpr Point kSymbolKnob{30, 259};     // raises and lowers the aircraft symbol
constexpr Point kCageKnob{274, 270};      // PULL TO CAGE
constexpr double kBezelInner = 137, kBezelOuter = 146;

// The bank card shows within 120 px of the centre; the fixed scale stands
// just outside, the pointer just inside.
constexpr double kScaleInner = 121, kScaleOuter = 131;
constexpr double kPointerInner = 106, kPointerOuter = 119;

void case_plate(cairo_t* cr) {
    // A dark square case with rounded corners that carries the knobs.
    const double r = 34, w = 310, h = 306;
    cairo_new_path(cr);
    cairo_arc(cr, r, r, r, kPi, 1.5 * kPi);
    cairo_arc(cr, w - r, r, r, 1.5 * kPi, 2 * kPi);
    cairo_arc(cr, w - r, h - r, r, 0, 0.5 * kPi);
    cairo_arc(cr, r, h - r, r, 0.5 * kPi, kPi);
    cairo_close_path(cr);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(shade, 0, 44 / 255.0, 44 / 255.0, 47 / 255.0);
    cairo_pattern_add_color_stop_rgb(shade, 1, 22 / 255.0, 22 / 255.0, 24 / 255.0);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
}

void knobs(cairo_t* cr) {
    knob(cr, kSymbolKnob, 23, 20);
    knob(cr, kCageKnob, 31, 26);
    text_centred(cr, "PULL", {kCageKnob.x, kCageKnob.y - 5}, 8, ink::white, FontStyle::condensed_bold);
    text_centred(cr, "TO CAGE", {kCageKnob.x, kCageKnob.y + 6}, 8, ink::white, FontStyle::condensed_bold);
}

Picture face() {
    Canvas canvas(310, 306);
    cairo_t* cr = canvas.cr();
    case_plate(cr);
    disc(cr, kCentre, kBezelOuter - 1, Colour::rgb(14, 14, 15));

    // The gyro sphere: dark, lit from the upper left.
    cairo_pattern_t* sphere = cairo_pattern_create_radial(kCentre.x - 40, kCentre.y - 50, 8, kCentre.x, kCentre.y,
                                                          kBezelInner + 2);
    cairo_pattern_add_color_stop_rgb(sphere, 0, 78 / 255.0, 80 / 255.0, 86 / 255.0);
    cairo_pattern_add_color_stop_rgb(sphere, 0.7, 34 / 255.0, 35 / 255.0, 38 / 255.0);
    cairo_pattern_add_color_stop_rgb(sphere, 1, 16 / 255.0, 16 / 255.0, 17 / 255.0);
    cairo_new_path(cr);
    cairo_arc(cr, kCentre.x, kCentre.y, kBezelInner + 2, 0, 2 * kPi);
    cairo_set_source(cr, sphere);
    cairo_fill(cr);
    cairo_pattern_destroy(sphere);

    // Bank scale: marks at 10, 20, 30, 60 and 90 degrees each side.
    for (int side : {-1, 1}) {
        for (int bank : {10, 20}) graduation(cr, kCentre, side * bank, kScaleInner, kScaleInner + 7, 2.2, ink::white);
        for (int bank : {30, 60}) graduation(cr, kCentre, side * bank, kScaleInner, kScaleOuter + 4, 3.2, ink::white);
        graduation(cr, kCentre, side * 90, kScaleInner - 4, kScaleOuter + 4, 6.0, ink::white);
        // 45 degrees: a small triangle.
        const Point tip = polar(kCentre, kScaleInner, side * 45.0);
        const Point b1 = polar(kCentre, kScaleInner + 8, side * 45.0 - 2.2), b2 = polar(kCentre, kScaleInner + 8, side * 45.0 + 2.2);
        cairo_new_path(cr);
        cairo_move_to(cr, tip.x, tip.y);
        cairo_line_to(cr, b1.x, b1.y);
        cairo_line_to(cr, b2.x, b2.y);
        cairo_close_path(cr);
        set_colour(cr, ink::white);
        cairo_fill(cr);
    }
    // The zero index: a triangle pointing down at the bank pointer.
    const Point tip = polar(kCentre, kScaleInner, 0);
    const Point b1 = polar(kCentre, kScaleOuter + 4, -4.5), b2 = polar(kCentre, kScaleOuter + 4, 4.5);
    cairo_new_path(cr);
    cairo_move_to(cr, tip.x, tip.y);
    cairo_line_to(cr, b1.x, b1.y);
    cairo_line_to(cr, b2.x, b2.y);
    cairo_close_path(cr);
    set_colour(cr, ink::white);
    cairo_fill(cr);

    knobs(cr);
    return canvas.picture();
}

// A mask: a (1,1,1) disc of the given diameter whose pixels span x from
// `left` and y from `top`, (0,0,0) around it. Drawn pixel by pixel so the
// disc's extent is exact.
Picture disc_mask(int left, int top, int diameter) {
    Picture mask{256, 256, std::vector<Rgb8>(256 * 256, kTransparent), true};
    const double cx = left + diameter / 2.0, cy = top + diameter / 2.0, r = diameter / 2.0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) mask.pixels[std::size_t(y) * 256 + std::size_t(x)] = {1, 1, 1};
        }
    return mask;
}

// The horizon bar across the middle, with two short ticks below it, on pure
// black so the sphere shows around it.
Picture horizon_card() {
    Canvas canvas(256, 256);
    cairo_t* cr = canvas.cr();
    fill_rect(cr, 0, kCardCentre.y - 2.5, 256, 5, ink::white);
    for (double x : {kCardCentre.x - 26, kCardCentre.x + 26}) fill_rect(cr, x - 1.5, kCardCentre.y + 2, 3, 12, ink::white);
    return canvas.picture(Colour::rgb(40, 40, 44));
}

Picture horizon_mask() { return disc_mask(37, 38, 182); }

// The bank pointer: a short bar above the centre, under the zero index.
Picture bank_card() {
    Canvas canvas(256, 256);
    cairo_t* cr = canvas.cr();
    const Point a = polar(kCardCentre, kPointerInner, 0);
    cairo_new_path(cr);
    cairo_move_to(cr, a.x - 3, a.y);
    cairo_line_to(cr, a.x - 4.5, kCardCentre.y - kPointerOuter);
    cairo_line_to(cr, a.x + 4.5, kCardCentre.y - kPointerOuter);
    cairo_line_to(cr, a.x + 3, a.y);
    cairo_close_path(cr);
    set_colour(cr, ink::white);
    cairo_fill(cr);
    return canvas.picture(Colour::rgb(40, 40, 44));
}

Picture bank_mask() { return disc_mask(8, 9, 240); }

// The aircraft symbol: its centre dot sits on the pivot (147,146) when the
// symbol rests at (33,139), so the dot is at (114,7) of the bitmap; wings
// either side with a gap, and a stand below the dot.
Picture aircraft_symbol() {
    Canvas canvas(188, 29);
    cairo_t* cr = canvas.cr();
    const Point dot{114, 7};
    const Colour orange = Colour::rgb(240, 150, 30);
    for (int side : {-1, 1}) {
        cairo_new_path(cr);
        const double inner = dot.x + side * 16, outer = dot.x + side * 72;
        cairo_move_to(cr, inner, dot.y - 2.5);
        cairo_line_to(cr, outer, dot.y - 2.5);
        cairo_line_to(cr, outer, dot.y + 2.5);
        cairo_line_to(cr, inner + side * 10, dot.y + 2.5);
        cairo_line_to(cr, inner + side * 6, dot.y + 8);
        cairo_line_to(cr, inner, dot.y + 8);
        cairo_close_path(cr);
        set_colour(cr, ink::white);
        cairo_fill_preserve(cr);
        // A dark edge keeps the wings apart from the horizon bar in level flight.
        cairo_set_line_width(cr, 1.2);
        set_colour(cr, Colour::rgb(30, 30, 32));
        cairo_stroke(cr);
    }
    // The stand: a slim trapezoid from below the dot to the bottom.
    cairo_new_path(cr);
    cairo_move_to(cr, dot.x - 2, dot.y + 6);
    cairo_line_to(cr, dot.x + 2, dot.y + 6);
    cairo_line_to(cr, dot.x + 11, 28.5);
    cairo_line_to(cr, dot.x - 11, 28.5);
    cairo_close_path(cr);
    set_colour(cr, Colour::rgb(90, 90, 95));
    cairo_fill(cr);
    disc(cr, dot, 4.0, orange);
    return canvas.picture(Colour::rgb(40, 40, 44));
}

Picture cover() {
    Canvas canvas(310, 306);
    cairo_t* cr = canvas.cr();
    round_cover(cr, kCentre, kBezelInner, kBezelOuter);
    knobs(cr);
    return canvas.picture();
}

const Register r1100("Velan_Attitude_Back_310x306", 8, face);
const Register r1110("Velan_Attitude_Pitch_Card_256x256", 8, horizon_card);
const Register r1111("Velan_Attitude_Pitch_Mask_256x256", 8, horizon_mask);
const Register r1120("Velan_Attitude_Bank_Card_256x256", 8, bank_card);
const Register r1121("Velan_Attitude_Bank_Mask_256x256", 8, bank_mask);
const Register r1130("Velan_Attitude_Plane_188x29", 8, aircraft_symbol);
const Register r1140("Velan_Attitude_Cover_310x306", 8, cover);

// Level flight, wings level: the cards as drawn (pure black around them, so
// no mask is needed to judge them in place).
const RegisterPreview p1({"attitude", 310, 306,
                          {{"Velan_Attitude_Back_310x306", {0, 0}},
                           {"Velan_Attitude_Bank_Card_256x256", {19, 18}},
                           {"Velan_Attitude_Pitch_Card_256x256", {19, 18}},
                           {"Velan_Attitude_Plane_188x29", {33, 139}},
                           {"Velan_Attitude_Cover_310x306", {0, 0}}}});

}  // namespace
}  // namespace artwork
