// Throttle and mixture: push-pull levers seen from above. The background
// holds the fixed part (the shaft coming out of its mounting); the knob
// slides along the shaft and is tall enough to cover the rest of the shaft
// at every position of its travel (40 px for the throttle, 39 for the
// mixture), so the shaft shows only between the mounting and the knob.
#include <cmath>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {



// A polished round bar along y, lit from the left.
void shaft(cairo_t* cr, double centre_x, double top, double bottom, double width) {
    cairo_pattern_t* chrome = cairo_pattern_create_linear(centre_x - width / 2, 0, centre_x + width / 2, 0);
    cairo_pattern_add_color_stop_rgb(chrome, 0.0, 0.35, 0.35, 0.37);
    cairo_pattern_add_color_stop_rgb(chrome, 0.3, 0.92, 0.92, 0.93);
    cairo_pattern_add_color_stop_rgb(chrome, 0.65, 0.55, 0.55, 0.58);
    cairo_pattern_add_color_stop_rgb(chrome, 1.0, 0.20, 0.20, 0.22);
    cairo_rectangle(cr, centre_x - width / 2, top, width, bottom - top);
    cairo_set_source(cr, chrome);
    cairo_fill(cr);
    cairo_pattern_destroy(chrome);
}

// A hexagonal bolt head, lit from the upper left.
void bolt_head(cairo_t* cr, Point centre, double radius) {
    cairo_new_path(cr);
    for (int i = 0; i < 6; ++i) {
        const Point p = polar(centre, radius, 60.0 * i);
        i == 0 ? cairo_move_to(cr, p.x, p.y) : cairo_line_to(cr, p.x, p.y);
    }
    cairo_close_path(cr);
    cairo_pattern_t* metal = cairo_pattern_create_linear(centre.x - radius, centre.y - radius, centre.x + radius,
                                                         centre.y + radius);
    cairo_pattern_add_color_stop_rgb(metal, 0, 0.80, 0.80, 0.82);
    cairo_pattern_add_color_stop_rgb(metal, 1, 0.25, 0.25, 0.27);
    cairo_set_source(cr, metal);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(metal);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, Colour::rgb(25, 25, 27));
    cairo_stroke(cr);
    shaded_disc(cr, centre, radius * 0.55, Colour::rgb(110, 110, 114), Colour::rgb(190, 190, 194));
}

// A knob seen from above: a ferrule round the shaft at the top of the
// bitmap, then the grip, a rounded body with a gloss towards the upper left.
struct KnobShape {
    double centre_x;
    double ferrule_width, ferrule_bottom;
    double body_top, body_bottom, body_width, corner;
    Colour light, dark;
    int ribs;  // grip ribs across the body (0: smooth)
};

void knob_from_above(cairo_t* cr, const KnobShape& k) {
    const double left = k.centre_x - k.body_width / 2;
    shaft(cr, k.centre_x, 0, k.ferrule_bottom, k.ferrule_width);
    cairo_new_path(cr);
    cairo_rectangle(cr, k.centre_x - k.ferrule_width / 2, 0, k.ferrule_width, k.ferrule_bottom);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, Colour::rgb(30, 30, 32));
    cairo_stroke(cr);

    rounded_rect(cr, left, k.body_top, k.body_width, k.body_bottom - k.body_top, k.corner);
    cairo_pattern_t* body = cairo_pattern_create_linear(left, 0, left + k.body_width, 0);
    cairo_pattern_add_color_stop_rgb(body, 0.0, k.dark.r, k.dark.g, k.dark.b);
    cairo_pattern_add_color_stop_rgb(body, 0.28, k.light.r, k.light.g, k.light.b);
    cairo_pattern_add_color_stop_rgb(body, 0.55, (k.light.r + k.dark.r) / 2, (k.light.g + k.dark.g) / 2,
                                     (k.light.b + k.dark.b) / 2);
    cairo_pattern_add_color_stop_rgb(body, 1.0, k.dark.r * 0.6, k.dark.g * 0.6, k.dark.b * 0.6);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_line_width(cr, 1.2);
    set_colour(cr, Colour::rgb(12, 12, 12));
    cairo_stroke(cr);

    // Grip ribs: thin dark grooves across the body.
    for (int i = 1; i <= k.ribs; ++i) {
        const double y = k.body_top + (k.body_bottom - k.body_top) * i / (k.ribs + 1);
        cairo_new_path(cr);
        cairo_move_to(cr, left + 3, y);
        cairo_line_to(cr, left + k.body_width - 3, y);
        cairo_set_line_width(cr, 1.3);
        set_colour(cr, Colour(k.dark.r * 0.55, k.dark.g * 0.55, k.dark.b * 0.55));
        cairo_stroke(cr);
    }
    // Gloss.
    cairo_save(cr);
    cairo_translate(cr, left + k.body_width * 0.3, k.body_top + (k.body_bottom - k.body_top) * 0.28);
    cairo_scale(cr, k.body_width * 0.1, (k.body_bottom - k.body_top) * 0.16);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    set_colour(cr, Colour(1, 1, 1, 0.35));
    cairo_fill(cr);
}

// Throttle, 109x102: the shaft between two bolt heads that hold its
// mounting; the knob slider sits at (8,55), so the shaft's axis is x 58.5.
constexpr double kThrottleAxis = 58.5;

Picture throttle_back() {
    Canvas canvas(109, 102);
    cairo_t* cr = canvas.cr();
    shaft(cr, kThrottleAxis, 12, 102, 10);
    rounded_rect(cr, 18, 2, 81, 20, 6);
    cairo_pattern_t* plate = cairo_pattern_create_linear(0, 2, 0, 22);
    cairo_pattern_add_color_stop_rgb(plate, 0, 0.30, 0.30, 0.32);
    cairo_pattern_add_color_stop_rgb(plate, 1, 0.10, 0.10, 0.11);
    cairo_set_source(cr, plate);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(plate);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, Colour::rgb(8, 8, 9));
    cairo_stroke(cr);
    // The bushing the shaft runs through, between the two bolts.
    rounded_rect(cr, kThrottleAxis - 9, 6, 18, 14, 3);
    set_colour(cr, Colour::rgb(120, 120, 124));
    cairo_fill(cr);
    rounded_rect(cr, kThrottleAxis - 7, 8, 14, 12, 2);
    set_colour(cr, Colour::rgb(60, 60, 64));
    cairo_fill(cr);
    shaft(cr, kThrottleAxis, 14, 22, 10);
    bolt_head(cr, {31, 12}, 7);
    bolt_head(cr, {86, 12}, 7);
    return canvas.picture(Colour::rgb(60, 60, 64));
}

Picture throttle_knob() {
    Canvas canvas(101, 116);
    knob_from_above(canvas.cr(), {.centre_x = 50.5,
                                  .ferrule_width = 16,
                                  .ferrule_bottom = 14,
                                  .body_top = 11,
                                  .body_bottom = 114,
                                  .body_width = 92,
                                  .corner = 30,
                                  .light = Colour::rgb(74, 74, 78),
                                  .dark = Colour::rgb(14, 14, 15),
                                  .ribs = 0});
    return canvas.picture();
}

// Mixture, 60x60: the red-topped shaft coming out of its hexagonal bushing;
// the knob slider sits at (3,56), so the axis is x 30.5.
constexpr double kMixtureAxis = 30.5;

Picture mixture_back() {
    Canvas canvas(60, 60);
    cairo_t* cr = canvas.cr();
    shaft(cr, kMixtureAxis, 10, 60, 7);
    // A red index band round the shaft, the mixture's colour.
    cairo_rectangle(cr, kMixtureAxis - 4, 21, 8, 3);
    set_colour(cr, ink::red);
    cairo_fill(cr);
    bolt_head(cr, {kMixtureAxis, 11}, 9);
    return canvas.picture(Colour::rgb(60, 60, 64));
}

Picture mixture_knob() {
    Canvas canvas(55, 72);
    knob_from_above(canvas.cr(), {.centre_x = 27.5,
                                  .ferrule_width = 11,
                                  .ferrule_bottom = 10,
                                  .body_top = 8,
                                  .body_bottom = 70,
                                  .body_width = 50,
                                  .corner = 12,
                                  .light = Colour::rgb(235, 60, 50),
                                  .dark = Colour::rgb(120, 14, 10),
                                  .ribs = 7});
    return canvas.picture();
}

const Register r150("Velan_Throttle_109x102", 8, throttle_back);
const Register r160("Velan_Throttle_Knob_101x116", 8, throttle_knob);
const Register r170("Velan_Mixture_Backgr_60x60", 8, mixture_back);
const Register r180("Velan_Mixture_Btn_55x72", 8, mixture_knob);

// The knobs at idle/lean (0) and at full (16384): 40 and 39 px higher.
const RegisterPreview p1({"throttle_idle", 109, 175,
                          {{"Velan_Throttle_109x102", {0, 0}}, {"Velan_Throttle_Knob_101x116", {8, 55}}}});
const RegisterPreview p2({"throttle_full", 109, 175,
                          {{"Velan_Throttle_109x102", {0, 0}}, {"Velan_Throttle_Knob_101x116", {8, 15}}}});
const RegisterPreview p3({"mixture_lean", 60, 130,
                          {{"Velan_Mixture_Backgr_60x60", {0, 0}}, {"Velan_Mixture_Btn_55x72", {3, 56}}}});
const RegisterPreview p4({"mixture_rich", 60, 130,
                          {{"Velan_Mixture_Backgr_60x60", {0, 0}}, {"Velan_Mixture_Btn_55x72", {3, 17}}}});

}  // namespace
}  // namespace artwork
