// Directional gyro: the face, the compass card and its mask (which carries
// the fixed aircraft symbol and lubber marks), the drift knob and the bezel.
#include <cmath>
#include <string>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {

constexpr Point kCentre{143, 145};      // the card's pivot, in gauge pixels
constexpr Point kCardCentre{128, 128};  // the same point in card pixels
constexpr Point kKnobCentre{32, 270};
constexpr double kBezelInner = 124, kBezelOuter = 142;

void drift_knob(cairo_t* cr, Point centre) {
    knob(cr, centre, 23.5, 22);
    // An index line along +x shows the knob's turn.
    cairo_new_path(cr);
    cairo_move_to(cr, centre.x + 4, centre.y);
    cairo_line_to(cr, centre.x + 15, centre.y);
    cairo_set_line_width(cr, 2.5);
    set_colour(cr, ink::white);
    cairo_stroke(cr);
}

Picture face() {
    Canvas canvas(286, 295);
    cairo_t* cr = canvas.cr();
    shaded_disc(cr, kKnobCentre, 27, Colour::rgb(60, 60, 64), Colour::rgb(18, 18, 20));
    round_face(cr, kCentre, kBezelInner + 4, kBezelOuter);
    disc(cr, kCentre, 4, Colour::rgb(120, 120, 124));  // the centre pin
    drift_knob(cr, kKnobCentre);
    return canvas.picture();
}

// The compass card, N at the top, white on dark grey over the whole square.
Picture card() {
    Canvas canvas(256, 256);
    cairo_t* cr = canvas.cr();
    fill_rect(cr, 0, 0, 256, 256, Colour::rgb(46, 47, 50));
    for (int degrees = 0; degrees < 360; degrees += 5) {
        const bool ten = degrees % 10 == 0, thirty = degrees % 30 == 0;
        graduation(cr, kCardCentre, degrees, thirty ? 100 : ten ? 106 : 113, 126, ten ? 2.6 : 1.6, ink::white);
    }
    for (int degrees = 0; degrees < 360; degrees += 30) {
        static const char* const kLetters[] = {"N", "E", "S", "W"};
        const bool cardinal = degrees % 90 == 0;
        const std::string text = cardinal ? kLetters[degrees / 90] : std::to_string(degrees / 10);
        // Printed radially, their tops to the rim, as on a real card.
        text_centred(cr, text, polar(kCardCentre, 84, degrees), cardinal ? 24 : 20, ink::white,
                     FontStyle::condensed_bold, degrees);
    }
    return canvas.picture(Colour::rgb(46, 47, 50));
}

// The card shows through a (1,1,1) disc over the whole square; the aircraft
// symbol, the lubber line and marks and a legend are drawn into the mask in
// white, as no other element draws them. Without antialiasing: the mask's
// colours must stay exact.
Picture mask() {
    Canvas canvas(256, 256);
    cairo_t* cr = canvas.cr();
    canvas.set_antialias(false);
    disc(cr, kCardCentre, 128, ink::mask_show);

    const Colour white = Colour::rgb(250, 250, 250);
    set_colour(cr, white);
    // Aircraft symbol: an arrowhead outline on the centre.
    const Point c = kCardCentre;
    cairo_new_path(cr);
    cairo_move_to(cr, c.x, c.y - 30);
    cairo_line_to(cr, c.x + 20, c.y + 16);
    cairo_line_to(cr, c.x, c.y + 6);
    cairo_line_to(cr, c.x - 20, c.y + 16);
    cairo_close_path(cr);
    cairo_set_line_width(cr, 3.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
    // Lubber line from the symbol's nose up to the top edge.
    fill_rect(cr, c.x - 1, 2, 3, c.y - 32, white);
    // Lubber marks: triangles pointing inwards at the left, right and bottom.
    for (double degrees : {90.0, 180.0, 270.0}) {
        const Point tip = polar(c, 104, degrees);
        const Point b1 = polar(c, 124, degrees - 5), b2 = polar(c, 124, degrees + 5);
        cairo_new_path(cr);
        cairo_move_to(cr, tip.x, tip.y);
        cairo_line_to(cr, b1.x, b1.y);
        cairo_line_to(cr, b2.x, b2.y);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    text_centred(cr, "DIRECTIONAL", {c.x, c.y + 30}, 10, white, FontStyle::condensed_bold);
    text_centred(cr, "GYRO", {c.x, c.y + 42}, 10, white, FontStyle::condensed_bold);

    Picture picture = canvas.picture();
    picture.exact = true;
    return picture;
}

Picture knob_bitmap() {
    Canvas canvas(48, 48);
    drift_knob(canvas.cr(), {24, 24});
    return canvas.picture();
}

Picture cover() {
    Canvas canvas(286, 295);
    cairo_t* cr = canvas.cr();
    round_cover(cr, kCentre, kBezelInner, kBezelOuter);
    for (double degrees : {45.0, 135.0, 225.0, 315.0})
        screw(cr, polar(kCentre, (kBezelInner + kBezelOuter) / 2 + 1, degrees), 5, degrees + 30);
    disc(cr, kCentre, 4, Colour::rgb(120, 120, 124));  // the centre pin
    disc(cr, kCentre, 1.8, Colour::rgb(60, 60, 62));
    drift_knob(cr, kKnobCentre);
    return canvas.picture();
}

const Register r1060("Velan_DirGyro_Back_286x295", 8, face);
const Register r1070("Velan_DirGyro_Compass_256x256", 8, card);
const Register r1071("Velan_DirGyro_Mask_256x256", 8, mask);
const Register r1080("Velan_DirGyro_Knob_48x48", 8, knob_bitmap);
const Register r1090("Velan_DirGyro_Cover_286x295", 8, cover);

// Heading 0 (the card as drawn; the preview does not apply the mask, which
// carries the symbol), drift 0: the knob turned a quarter anticlockwise.
const RegisterPreview p1({"directional_gyro", 286, 295,
                          {{"Velan_DirGyro_Back_286x295", {0, 0}},
                           {"Velan_DirGyro_Compass_256x256", {15, 17}},
                           {"Velan_DirGyro_Cover_286x295", {0, 0}},
                           {"Velan_DirGyro_Knob_48x48", {32, 270}, true, {24, 24}, 0}}});

}  // namespace
}  // namespace artwork
