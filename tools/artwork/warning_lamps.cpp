// Warning lamps (fuel low, oil pressure, stall share these two bitmaps): a red
// annunciator lens in a knurled bezel, unlit and lit. The lit picture is
// drawn over the unlit one, so it carries the whole lamp.
#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {

constexpr Point kCentre{19, 19};
constexpr double kLensRadius = 11.5;

void lamp_bezel(cairo_t* cr) {
    knob(cr, kCentre, 18.5, 24);
    disc(cr, kCentre, kLensRadius + 2.0, Colour::rgb(14, 14, 14));
}

// A domed lens: `rim` at its edge to `core` at its middle, and a small
// highlight at the upper left where the panel's light catches the glass.
void lens(cairo_t* cr, Colour core, Colour rim, double highlight) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(kCentre.x - 1.5, kCentre.y - 1.5, 0, kCentre.x, kCentre.y,
                                                        kLensRadius);
    cairo_pattern_add_color_stop_rgb(glow, 0.0, core.r, core.g, core.b);
    cairo_pattern_add_color_stop_rgb(glow, 1.0, rim.r, rim.g, rim.b);
    cairo_new_path(cr);
    cairo_arc(cr, kCentre.x, kCentre.y, kLensRadius, 0, 6.283185307179586);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    disc(cr, {kCentre.x - 4.0, kCentre.y - 4.5}, 2.6, Colour{1, 1, 1, highlight});
}

Picture lamp_off() {
    Canvas canvas(38, 38);
    lamp_bezel(canvas.cr());
    lens(canvas.cr(), Colour::rgb(110, 22, 20), Colour::rgb(45, 8, 8), 0.45);
    return canvas.picture(Colour::rgb(60, 60, 62));
}

Picture lamp_on() {
    Canvas canvas(38, 38);
    lamp_bezel(canvas.cr());
    lens(canvas.cr(), Colour::rgb(255, 215, 190), Colour::rgb(235, 20, 10), 0.8);
    return canvas.picture(Colour::rgb(60, 60, 62));
}

const Register r480("Velan_Red_Light_Off_38x38", 8, lamp_off);
const Register r490("Velan_Red_Light_On_38x38", 8, lamp_on);

const RegisterPreview p1({"warning_lamp_off", 38, 38, {{"Velan_Red_Light_Off_38x38", {0, 0}}}});
const RegisterPreview p2({"warning_lamp_on", 38, 38,
                          {{"Velan_Red_Light_Off_38x38", {0, 0}}, {"Velan_Red_Light_On_38x38", {0, 0}}}});

}  // namespace
}  // namespace artwork
