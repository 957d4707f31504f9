// Chronograph: the panel clock with its 15-minute totaliser, the turning
// 60-minute bezel, the four hands and the case front with the start/stop
// knob and the reset lever.
#include <cmath>
#include <string>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {


constexpr Point kCentre{131, 130};     // hour, minute and seconds hands; the bezel's turning point
constexpr Point kTotaliser{131, 173};  // the totaliser hand
constexpr double kDialRadius = 95;     // the dial, inside the bezel ring
constexpr double kRingInner = 95, kRingOuter = 113;
constexpr double kCaseOuter = 128;

// The bezel sprite: its mask's top-left corner sits at (18,15), and the host
// turns the texture about its centre put on kCentre.
constexpr Point kMaskOrigin{18, 15};
constexpr int kBezelSize = 234;
constexpr Point kTextureCentre{kBezelSize / 2.0, kBezelSize / 2.0};

// Where the hands point (the gauge's two-point tables, continued beyond
// their second point at the same rate).
const Scale kHourScale{kCentre, {{0, {131, 30}}, {21600, {131, 230}}}};
const Scale kMinuteScale{kCentre, {{0, {131, 30}}, {1800, {131, 230}}}};
const Scale kTotaliserScale{kTotaliser, {{0, {131, 143}}, {450, {131, 203}}}};
const Scale kSecondsScale{kCentre, {{0, {131, 30}}, {30, {131, 230}}}};
// Each table spans half a turn; beyond it the same rate continues.
double turn(const Scale& scale, double value, double half_turn) {
    const double half_turns = std::floor(value / half_turn);
    return std::fmod(scale.degrees(value - half_turns * half_turn) + 180.0 * half_turns, 360.0);
}

constexpr Colour kDial = Colour::rgb(14, 14, 15);
constexpr Colour kChronoHand = Colour::rgb(235, 95, 25);  // the chronograph's own hands: orange


// The mounting plate under the whole clock.
void plate(cairo_t* cr) {
    rounded_rect(cr, 0, 0, 264, 323, 14);
    set_colour(cr, Colour::rgb(58, 58, 62));
    cairo_fill(cr);
    rounded_rect(cr, 1.5, 1.5, 261, 320, 13);
    cairo_pattern_t* paint = cairo_pattern_create_linear(0, 0, 264, 323);
    cairo_pattern_add_color_stop_rgb(paint, 0, 0.16, 0.16, 0.17);
    cairo_pattern_add_color_stop_rgb(paint, 1, 0.08, 0.08, 0.085);
    cairo_set_source(cr, paint);
    cairo_fill(cr);
    cairo_pattern_destroy(paint);
}

Picture face() {
    Canvas canvas(264, 323);
    cairo_t* cr = canvas.cr();
    plate(cr);
    // The case body round the bezel; the bezel ring itself is the sprite.
    shaded_disc(cr, kCentre, kCaseOuter, Colour::rgb(60, 60, 64), Colour::rgb(16, 16, 18));
    disc(cr, kCentre, kRingOuter + 1, Colour::rgb(10, 10, 10));
    disc(cr, kCentre, kDialRadius, kDial);

    // Minute track: 60 marks, longer every five minutes.
    for (int minute = 0; minute < 60; ++minute) {
        const double degrees = turn(kMinuteScale, minute * 60.0, 1800);
        const bool five = minute % 5 == 0;
        graduation(cr, kCentre, degrees, five ? 78 : 86, 92, five ? 2.2 : 1.2, ink::white);
    }
    // Hour marks: wide batons, a double one at twelve; figures at 12, 3 and 9
    // (the totaliser takes the place of the six).
    for (int hour = 0; hour < 12; ++hour) {
        const double degrees = turn(kHourScale, hour * 3600.0, 21600);
        if (hour == 0) {
            graduation(cr, kCentre, degrees - 2.2, 70, 84, 4.0, ink::white);
            graduation(cr, kCentre, degrees + 2.2, 70, 84, 4.0, ink::white);
        } else {
            graduation(cr, kCentre, degrees, 72, 84, 4.5, ink::white);
        }
    }
    label_at(cr, "12", kCentre, turn(kHourScale, 0, 21600), 56, 20, ink::white);
    label_at(cr, "3", kCentre, turn(kHourScale, 3 * 3600.0, 21600), 59, 20, ink::white);
    label_at(cr, "9", kCentre, turn(kHourScale, 9 * 3600.0, 21600), 59, 20, ink::white);

    // The totaliser: a ring with a mark every minute, figures 0, 5, 10.
    disc(cr, kTotaliser, 27, Colour::rgb(38, 38, 40));
    disc(cr, kTotaliser, 25.5, Colour::rgb(22, 22, 24));
    for (int minute = 0; minute < 15; ++minute) {
        const double degrees = turn(kTotaliserScale, minute * 60.0, 450);
        const bool five = minute % 5 == 0;
        graduation(cr, kTotaliser, degrees, five ? 18 : 21, 25, five ? 2.0 : 1.2, ink::white);
    }
    for (int minute : {0, 5, 10})
        label_at(cr, std::to_string(minute), kTotaliser, turn(kTotaliserScale, minute * 60.0, 450), 12.5, 9,
                 ink::white, FontStyle::condensed_bold);
    return canvas.picture(kDial);
}

// The turning bezel, texture: a ring marked every minute, figures every five,
// a triangle at 0. Drawn about the texture's centre.
Picture bezel_texture() {
    Canvas canvas(kBezelSize, kBezelSize);
    cairo_t* cr = canvas.cr();
    const Point c = kTextureCentre;
    bezel(cr, c, kRingInner, kRingOuter + 1, Colour::rgb(70, 70, 74), Colour::rgb(20, 20, 22));
    // The engraved band carrying the marks.
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, kRingOuter - 2.5, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, c.x, c.y, kRingInner + 2.5, 2 * kPi, 0);
    set_colour(cr, Colour::rgb(24, 24, 26));
    cairo_fill(cr);
    for (int minute = 0; minute < 60; ++minute) {
        const double degrees = minute * 6.0;
        if (minute % 5 == 0) {
            if (minute == 0) continue;
            label_at(cr, std::to_string(minute), c, degrees, 104.5, 11, ink::white, FontStyle::condensed_bold);
        } else {
            graduation(cr, c, degrees, 100, 109, 1.4, ink::white);
        }
    }
    // The index triangle at 0, pointing inwards.
    const Point tip = polar(c, 98.5, 0), left = polar(c, 110, -3.6), right = polar(c, 110, 3.6);
    cairo_new_path(cr);
    cairo_move_to(cr, tip.x, tip.y);
    cairo_line_to(cr, left.x, left.y);
    cairo_line_to(cr, right.x, right.y);
    cairo_close_path(cr);
    set_colour(cr, kChronoHand);
    cairo_fill(cr);
    return canvas.picture(Colour::rgb(24, 24, 26));
}

// The bezel's mask: the ring where the texture shows, centred on the
// turning point, which lies at kCentre - kMaskOrigin inside the mask.
Picture bezel_mask() {
    Canvas canvas(kBezelSize, kBezelSize);
    canvas.set_antialias(false);
    cairo_t* cr = canvas.cr();
    const Point c{kCentre.x - kMaskOrigin.x, kCentre.y - kMaskOrigin.y};
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, kRingOuter - 0.5, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, c.x, c.y, kRingInner, 2 * kPi, 0);
    set_colour(cr, ink::mask_show);
    cairo_fill(cr);
    Picture picture = canvas.picture();
    picture.exact = true;
    return picture;
}

// A clock hand pointing along +x from its pivot: a tapered blade with a
// luminous centre line, a short tail and a hub.
struct HandShape {
    int width, height;
    Point pivot;
    double tip_x, blade_width, tail;
    Colour blade, lume;
    double hub;
};

Picture hand(const HandShape& s) {
    Canvas canvas(s.width, s.height);
    cairo_t* cr = canvas.cr();
    const double y = s.pivot.y, w = s.blade_width / 2;
    cairo_new_path(cr);
    cairo_move_to(cr, s.pivot.x - s.tail, y - w * 0.6);
    cairo_line_to(cr, s.pivot.x + (s.tip_x - s.pivot.x) * 0.3, y - w);
    cairo_line_to(cr, s.tip_x - w * 2.2, y - w * 0.8);
    cairo_line_to(cr, s.tip_x, y);
    cairo_line_to(cr, s.tip_x - w * 2.2, y + w * 0.8);
    cairo_line_to(cr, s.pivot.x + (s.tip_x - s.pivot.x) * 0.3, y + w);
    cairo_line_to(cr, s.pivot.x - s.tail, y + w * 0.6);
    cairo_close_path(cr);
    set_colour(cr, s.blade);
    cairo_fill(cr);
    if (s.lume.a > 0) {
        cairo_new_path(cr);
        cairo_move_to(cr, s.pivot.x + s.hub + 4, y);
        cairo_line_to(cr, s.tip_x - w * 2.6, y);
        cairo_set_line_width(cr, std::max(1.2, w * 0.9));
        set_colour(cr, s.lume);
        cairo_stroke(cr);
    }
    disc(cr, s.pivot, s.hub, s.blade);
    disc(cr, s.pivot, s.hub * 0.45, Colour::rgb(60, 60, 62));
    return canvas.picture(kDial);
}

Picture hour_hand() {
    return hand({.width = 80, .height = 12, .pivot = {6, 6}, .tip_x = 78, .blade_width = 7.5, .tail = 5,
                 .blade = Colour::rgb(225, 225, 220), .lume = Colour::rgb(150, 150, 146), .hub = 5.5});
}

Picture minute_hand() {
    return hand({.width = 100, .height = 14, .pivot = {7, 7}, .tip_x = 97, .blade_width = 6.5, .tail = 6,
                 .blade = Colour::rgb(225, 225, 220), .lume = Colour::rgb(150, 150, 146), .hub = 6.5});
}

Picture totaliser_hand() {
    return hand({.width = 29, .height = 12, .pivot = {6, 6}, .tip_x = 28, .blade_width = 3.2, .tail = 4,
                 .blade = kChronoHand, .lume = {0, 0, 0, 0}, .hub = 4.0});
}

Picture seconds_hand() {
    return hand({.width = 100, .height = 16, .pivot = {8, 8}, .tip_x = 99, .blade_width = 2.2, .tail = 7,
                 .blade = kChronoHand, .lume = {0, 0, 0, 0}, .hub = 4.5});
}

// The case front: the rim round the bezel, the plate's screws, the
// start/stop knob below the dial and the reset lever at the lower right.
// Everything inside the rim stays open.
constexpr Point kStartStop{125, 287};
constexpr Point kResetPivot{206, 283};

Picture cover() {
    Canvas canvas(264, 323);
    cairo_t* cr = canvas.cr();
    bezel(cr, kCentre, kRingOuter - 1.5, kCaseOuter, Colour::rgb(150, 150, 156), Colour::rgb(28, 28, 30));
    for (Point p : {Point{16, 16}, Point{248, 16}, Point{16, 307}, Point{248, 307}}) screw(cr, p, 7, 40);

    // Start/stop knob: a knurled push button in a collar.
    disc(cr, kStartStop, 27, Colour::rgb(12, 12, 13));
    knob(cr, kStartStop, 25, 36);
    text_centred(cr, "START", {kStartStop.x, kStartStop.y - 5}, 7.5, Colour::rgb(200, 200, 196),
                 FontStyle::condensed_bold);
    text_centred(cr, "STOP", {kStartStop.x, kStartStop.y + 5}, 7.5, Colour::rgb(200, 200, 196),
                 FontStyle::condensed_bold);

    // Reset lever: a flat blade turning about a screw, its finger grip to the right.
    cairo_new_path(cr);
    cairo_move_to(cr, kResetPivot.x, kResetPivot.y - 6);
    cairo_line_to(cr, kResetPivot.x + 28, kResetPivot.y - 11);
    cairo_arc(cr, kResetPivot.x + 28, kResetPivot.y - 4, 7, -0.5 * kPi, 0.5 * kPi);
    cairo_line_to(cr, kResetPivot.x, kResetPivot.y + 6);
    cairo_close_path(cr);
    cairo_pattern_t* metal = cairo_pattern_create_linear(0, kResetPivot.y - 11, 0, kResetPivot.y + 6);
    cairo_pattern_add_color_stop_rgb(metal, 0, 0.85, 0.85, 0.87);
    cairo_pattern_add_color_stop_rgb(metal, 1, 0.30, 0.30, 0.32);
    cairo_set_source(cr, metal);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(metal);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, Colour::rgb(20, 20, 22));
    cairo_stroke(cr);
    screw(cr, kResetPivot, 6, 120);
    text_centred(cr, "RAZ", {kResetPivot.x + 14, kResetPivot.y + 17}, 8, Colour::rgb(200, 200, 196),
                 FontStyle::condensed_bold);
    return canvas.picture(Colour::rgb(22, 22, 24));
}

const Register r1270("Velan_Chrono_Backgr_264x323", 8, face);
const Register r1280("Velan_Chrono_Seconds_100x16_o8", 8, seconds_hand);
const Register r1290("Velan_Chrono_Totaliser_29x12_o6", 8, totaliser_hand);
const Register r1300("Velan_Chrono_Minute_100x14_o7", 8, minute_hand);
const Register r1310("Velan_Chrono_Hour_80x12_o6", 8, hour_hand);
const Register r1320("Velan_Chrono_Cover_264x323", 8, cover);
const Register r1330("Velan_Chrono_Bezel_234x234", 8, bezel_texture);
const Register r1331("Velan_Chrono_Bezel_Mask_234x234", 8, bezel_mask);

// 10:08:37 with the chronograph at 61.7 s (shows 61) and the bezel turned
// 5 steps back (+30 degrees, anticlockwise on the screen). The preview cannot
// put the texture behind its mask, so it shows the texture turned on its own.
constexpr double kTime = 10 * 3600 + 8 * 60 + 37, kElapsed = 61;
const RegisterPreview p1(
    {"chronograph", 264, 323,
     {{"Velan_Chrono_Backgr_264x323", {0, 0}},
      {"Velan_Chrono_Bezel_234x234", kCentre, true, kTextureCentre, 90.0 - 30.0},
      {"Velan_Chrono_Hour_80x12_o6", kCentre, true, {6, 6}, turn(kHourScale, std::fmod(kTime, 43200), 21600)},
      {"Velan_Chrono_Minute_100x14_o7", kCentre, true, {7, 7}, turn(kMinuteScale, std::fmod(kTime, 3600), 1800)},
      {"Velan_Chrono_Totaliser_29x12_o6", kTotaliser, true, {6, 6}, turn(kTotaliserScale, kElapsed, 450)},
      {"Velan_Chrono_Seconds_100x16_o8", kCentre, true, {8, 8}, turn(kSecondsScale, kElapsed, 30)},
      {"Velan_Chrono_Cover_264x323", {0, 0}}}});

}  // namespace
}  // namespace artwork
