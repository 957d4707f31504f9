// Inverted-flight ball: an inclinometer mounted upside down. The plate with
// its white tube, the ball, and the same plate with the tube cut out, drawn
// over the ball.
#include <cmath>
#include <string>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {


// The ball: 15 px across, its bitmap at (86,31) when centred, so its centre
// rests at (94,39). It moves b * 25/64 px sideways and drops 3 b^2 / 8192 px,
// so the tube's centre line drops 6 px at 50 px either side.
constexpr double kRestX = 94, kRestY = 39;
constexpr double kBallRadius = 7.5;
constexpr double kTubeHalfHeight = 9.5;
constexpr double kTubeLeft = 30, kTubeRight = 158;
double tube_centre_y(double x) {
    const double dx = (x - kRestX) / 50.0;
    return kRestY + 6.0 * dx * dx;
}

void tube_path(cairo_t* cr, double grow) {
    curved_tube_path(cr, kTubeLeft + kTubeHalfHeight, kTubeRight - kTubeHalfHeight, kTubeHalfHeight + grow,
                     tube_centre_y);
}

// The plate, its upside-down figures and the tube's rim; the tube itself is
// filled by the caller.
void plate(cairo_t* cr) {
    const double w = 185, h = 80, r = 12;
    cairo_new_path(cr);
    cairo_arc(cr, w - r, r, r, -0.5 * kPi, 0);
    cairo_arc(cr, w - r, h - r, r, 0, 0.5 * kPi);
    cairo_arc(cr, r, h - r, r, 0.5 * kPi, kPi);
    cairo_arc(cr, r, r, r, kPi, 1.5 * kPi);
    cairo_close_path(cr);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(shade, 0, 50 / 255.0, 50 / 255.0, 54 / 255.0);
    cairo_pattern_add_color_stop_rgb(shade, 1, 24 / 255.0, 24 / 255.0, 26 / 255.0);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    screw(cr, {12, 40}, 5, 30);
    screw(cr, {173, 40}, 5, 120);
    // Mounted upside down, so its figures read upside down.
    const char* const figures[] = {"10", "5", "0", "5", "10"};
    for (int i = 0; i < 5; ++i) {
        const double x = kRestX + (i - 2) * 25.0;
        text_centred(cr, figures[i], {x, 14}, 11, ink::white, FontStyle::bold, 180);
        graduation(cr, {x, tube_centre_y(x)}, 0, kTubeHalfHeight + 2.5, kTubeHalfHeight + 5, 1.5, ink::white);
    }
    text_centred(cr, "INVERTED", {kRestX, 68}, 8, ink::grey, FontStyle::condensed_bold, 180);
    tube_path(cr, 2);
    set_colour(cr, Colour::rgb(14, 14, 15));
    cairo_fill(cr);
}

Picture plate_with_tube() {
    Canvas canvas(185, 80);
    cairo_t* cr = canvas.cr();
    plate(cr);
    tube_path(cr, 0);
    cairo_pattern_t* glass = cairo_pattern_create_linear(0, 28, 0, 58);
    cairo_pattern_add_color_stop_rgb(glass, 0, 246 / 255.0, 246 / 255.0, 242 / 255.0);
    cairo_pattern_add_color_stop_rgb(glass, 1, 206 / 255.0, 206 / 255.0, 200 / 255.0);
    cairo_set_source(cr, glass);
    cairo_fill(cr);
    // Two reference lines either side of the centred ball.
    for (double x : {kRestX - kBallRadius - 2.5, kRestX + kBallRadius + 0.5})
        fill_rect(cr, x, kRestY - kTubeHalfHeight, 2, 2 * kTubeHalfHeight, Colour::rgb(60, 60, 62));
    return canvas.picture();
}

Picture ball() {
    Canvas canvas(16, 16);
    shaded_disc(canvas.cr(), {8, 8}, kBallRadius, Colour::rgb(84, 84, 90), Colour::rgb(16, 16, 18));
    return canvas.picture(Colour::rgb(230, 230, 226));
}

// The same plate with the tube cut out (pure black), so the ball shows only
// inside the tube.
Picture plate_cover() {
    Canvas canvas(185, 80);
    cairo_t* cr = canvas.cr();
    plate(cr);
    canvas.set_antialias(false);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    tube_path(cr, 0);
    cairo_fill(cr);
    cairo_restore(cr);
    return canvas.picture();
}

const Register r1190("Velan_InvBall_Plate_185x80", 8, plate_with_tube);
const Register r1200("Velan_InvBall_Ball_16x16", 8, ball);
const Register r1210("Velan_InvBall_Cover_185x80", 8, plate_cover);

const RegisterPreview p1({"inverse_ball", 185, 80,
                          {{"Velan_InvBall_Plate_185x80", {0, 0}},
                           {"Velan_InvBall_Ball_16x16", {86 - 25, 31 + 1.5}},
                           {"Velan_InvBall_Cover_185x80", {0, 0}}}});

}  // namespace
}  // namespace artwork
