// Turn coordinator: the dial with its flag and ball tube, the aircraft
// symbol, the ball, the tube's reference lines, the flag cover and the bezel.
#include <cmath>
#include <vector>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {

constexpr Point kCentre{130, 130};
constexpr double kBezelInner = 122, kBezelOuter = 129.5;

// The symbol's index square sits 108 px from the centre; the marks it points
// at stand just beyond it.
constexpr double kIndexDistance = 108;
constexpr double kMarkInner = 113, kMarkOuter = 121;

// The flag painted on the dial, and the cover icon that hides it.
constexpr int kFlagX = 77, kFlagY = 156, kFlagW = 22, kFlagH = 17;

// The ball: 23 px across, its bitmap at (117,191) when centred, so its
// centre rests at (129,206). It moves b * 59/128 px sideways and rises
// b^2 / 2048 px, so the tube's centre line rises 8 px at 59 px either side.
constexpr Point kBallRest{129, 206};
constexpr double kBallRadius = 11.5;
constexpr double kTubeHalfHeight = 14;
constexpr double kTubeLeft = 57, kTubeRight = 202;  // the reference-line bitmap's span
double tube_centre_y(double x) {
    const double dx = (x - kBallRest.x) / 59.0;
    return kBallRest.y - 8.0 * dx * dx;
}

// The curved glass tube as a closed path with rounded ends.
void tube_path(cairo_t* cr, double grow) {
    curved_tube_path(cr, kTubeLeft + kTubeHalfHeight, kTubeRight - kTubeHalfHeight, kTubeHalfHeight + grow,
                     tube_centre_y);
}

Picture dial() {
    Canvas canvas(260, 260);
    cairo_t* cr = canvas.cr();
    shaded_disc(cr, kCentre, kBezelOuter, Colour::rgb(44, 44, 47), Colour::rgb(18, 18, 20));
    cairo_pattern_t* face = cairo_pattern_create_radial(kCentre.x - 40, kCentre.y - 50, 10, kCentre.x, kCentre.y,
                                                        kBezelInner + 2);
    cairo_pattern_add_color_stop_rgb(face, 0, 96 / 255.0, 98 / 255.0, 102 / 255.0);
    cairo_pattern_add_color_stop_rgb(face, 1, 56 / 255.0, 57 / 255.0, 60 / 255.0);
    cairo_new_path(cr);
    cairo_arc(cr, kCentre.x, kCentre.y, kBezelInner + 2, 0, 2 * kPi);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);

    // The marks of level flight and of the 4-minute turn either way.
    for (double degrees : {-15.0, 0.0, 15.0}) graduation(cr, kCentre, degrees, kMarkInner, kMarkOuter, 5, ink::white);
    text_centred(cr, "L", polar(kCentre, 100, -28), 13, ink::white, FontStyle::bold);
    text_centred(cr, "R", polar(kCentre, 100, 28), 13, ink::white, FontStyle::bold);

    text_centred(cr, "360\xC2\xB0 4 min.", {kCentre.x, 76}, 12, ink::white, FontStyle::condensed_bold);
    text_centred(cr, "NO PITCH", {158, 160}, 8.5, ink::white, FontStyle::condensed_bold);
    text_centred(cr, "INFORMATION", {158, 170}, 8.5, ink::white, FontStyle::condensed_bold);

    // The warning flag: red and white stripes.
    cairo_save(cr);
    cairo_rectangle(cr, kFlagX, kFlagY, kFlagW, kFlagH);
    cairo_clip(cr);
    fill_rect(cr, kFlagX, kFlagY, kFlagW, kFlagH, ink::red);
    set_colour(cr, ink::white);
    cairo_set_line_width(cr, 3.5);
    for (double x = kFlagX - kFlagH; x < kFlagX + kFlagW; x += 9) {
        cairo_move_to(cr, x, kFlagY + kFlagH);
        cairo_line_to(cr, x + kFlagH, kFlagY);
    }
    cairo_stroke(cr);
    cairo_restore(cr);

    // The tube housing and the glass tube with its pale liquid.
    const double top = 179, bottom = 229, left = kTubeLeft - 6, right = kTubeRight + 6, r = 10;
    cairo_new_path(cr);
    cairo_arc(cr, right - r, top + r, r, -0.5 * kPi, 0);
    cairo_arc(cr, right - r, bottom - r, r, 0, 0.5 * kPi);
    cairo_arc(cr, left + r, bottom - r, r, 0.5 * kPi, kPi);
    cairo_arc(cr, left + r, top + r, r, kPi, 1.5 * kPi);
    cairo_close_path(cr);
    set_colour(cr, Colour::rgb(26, 26, 28));
    cairo_fill(cr);
    tube_path(cr, 1.5);
    set_colour(cr, Colour::rgb(20, 20, 22));
    cairo_fill(cr);
    tube_path(cr, 0);
    cairo_pattern_t* glass = cairo_pattern_create_linear(0, 185, 0, 222);
    cairo_pattern_add_color_stop_rgb(glass, 0, 226 / 255.0, 226 / 255.0, 218 / 255.0);
    cairo_pattern_add_color_stop_rgb(glass, 1, 176 / 255.0, 176 / 255.0, 170 / 255.0);
    cairo_set_source(cr, glass);
    cairo_fill(cr);
    return canvas.picture();
}

// Seen from behind and drawn pointing along +x: the wings along the height
// through the pivot (20,130), the fuselage on the pivot, the fin along +x and
// the index square 108 px out.
Picture aircraft_symbol() {
    Canvas canvas(150, 260);
    cairo_t* cr = canvas.cr();
    const Point pivot{20, 130};
    cairo_new_path(cr);
    cairo_move_to(cr, pivot.x - 4, pivot.y - 100);
    cairo_line_to(cr, pivot.x + 2, pivot.y - 100);
    cairo_line_to(cr, pivot.x + 5, pivot.y - 12);
    cairo_line_to(cr, pivot.x + 5, pivot.y + 12);
    cairo_line_to(cr, pivot.x + 2, pivot.y + 100);
    cairo_line_to(cr, pivot.x - 4, pivot.y + 100);
    cairo_line_to(cr, pivot.x - 5, pivot.y + 12);
    cairo_line_to(cr, pivot.x - 5, pivot.y - 12);
    cairo_close_path(cr);
    set_colour(cr, ink::white);
    cairo_fill(cr);
    // Tailplane and fin.
    fill_rect(cr, pivot.x + 12, pivot.y - 26, 4, 52, ink::white);
    cairo_new_path(cr);
    cairo_move_to(cr, pivot.x, pivot.y - 5);
    cairo_line_to(cr, pivot.x + 44, pivot.y - 1.5);
    cairo_line_to(cr, pivot.x + 44, pivot.y + 1.5);
    cairo_line_to(cr, pivot.x, pivot.y + 5);
    cairo_close_path(cr);
    cairo_fill(cr);
    disc(cr, pivot, 13, ink::white);
    shaded_disc(cr, pivot, 7, Colour::rgb(90, 90, 94), Colour::rgb(40, 40, 42));
    fill_rect(cr, pivot.x + kIndexDistance - 4, pivot.y - 4, 8, 8, ink::white);
    return canvas.picture(Colour::rgb(76, 77, 80));
}

Picture ball() {
    Canvas canvas(24, 30);
    shaded_disc(canvas.cr(), {12, 15}, kBallRadius, Colour::rgb(170, 170, 174), Colour::rgb(60, 60, 64));
    return canvas.picture(Colour::rgb(200, 200, 194));
}

// Two dark lines either side of the centred ball; the rest pure black.
Picture ball_cover() {
    Canvas canvas(146, 41);
    cairo_t* cr = canvas.cr();
    for (double x : {kBallRest.x - kBallRadius - 2.5, kBallRest.x + kBallRadius + 0.5})
        fill_rect(cr, x - kTubeLeft, kBallRest.y - kTubeHalfHeight - 182, 2, 2 * kTubeHalfHeight,
                  Colour::rgb(24, 24, 26));
    return canvas.picture(Colour::rgb(200, 200, 194));
}

// Exactly over the flag: a dark slot lit along its top and left edges.
Picture flag_cover() {
    Canvas canvas(kFlagW, kFlagH);
    cairo_t* cr = canvas.cr();
    fill_rect(cr, 0, 0, kFlagW, kFlagH, Colour::rgb(120, 120, 124));
    fill_rect(cr, 1, 1, kFlagW - 1, kFlagH - 1, Colour::rgb(36, 36, 38));
    fill_rect(cr, 2, 2, kFlagW - 3, kFlagH - 3, Colour::rgb(24, 24, 26));
    return canvas.picture();
}

Picture cover() {
    Canvas canvas(260, 260);
    round_cover(canvas.cr(), kCentre, kBezelInner, kBezelOuter);
    return canvas.picture();
}

const Register r1000("Velan_Turn_Backgr_260x260", 8, dial);
const Register r1010("Velan_TurnPlane_150x260_o20", 8, aircraft_symbol);
const Register r1020("Velan_Turn_Ball_24x30", 8, ball);
const Register r1030("Velan_Turn_BallCover_146x41", 8, ball_cover);
const Register r1040("Velan_Turn_Icon_22x17", 8, flag_cover);
const Register r1050("Velan_Turn_Cover_260x260", 8, cover);

// A standard-rate turn to the right with the ball a little out.
const RegisterPreview p1({"turn_coordinator", 260, 260,
                          {{"Velan_Turn_Backgr_260x260", {0, 0}},
                           {"Velan_Turn_Ball_24x30", {117 + 20, 191 - 1}},
                           {"Velan_Turn_BallCover_146x41", {57, 182}},
                           {"Velan_Turn_Icon_22x17", {77, 156}},
                           {"Velan_TurnPlane_150x260_o20", {130, 130}, true, {20, 130}, 15},
                           {"Velan_Turn_Cover_260x260", {0, 0}}}});

}  // namespace
}  // namespace artwork
