// Switches: the two-position toggle switches, the NAV/GPS selector and the
// magneto and starter key.
#include <cmath>
#include <string>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {


// A hexagonal nut seen from the front, lit from the upper left.
void hex_nut(cairo_t* cr, Point centre, double radius) {
    cairo_new_path(cr);
    for (int i = 0; i < 6; ++i) {
        const Point p = polar(centre, radius, 30.0 + 60.0 * i);
        i == 0 ? cairo_move_to(cr, p.x, p.y) : cairo_line_to(cr, p.x, p.y);
    }
    cairo_close_path(cr);
    cairo_pattern_t* metal = cairo_pattern_create_linear(centre.x - radius, centre.y - radius, centre.x + radius,
                                                         centre.y + radius);
    cairo_pattern_add_color_stop_rgb(metal, 0, 0.78, 0.78, 0.80);
    cairo_pattern_add_color_stop_rgb(metal, 0.5, 0.50, 0.50, 0.53);
    cairo_pattern_add_color_stop_rgb(metal, 1, 0.22, 0.22, 0.24);
    cairo_set_source(cr, metal);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(metal);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, Colour::rgb(30, 30, 32));
    cairo_stroke(cr);
    // The threaded bushing the lever comes out of.
    shaded_disc(cr, centre, radius * 0.55, Colour::rgb(70, 70, 74), Colour::rgb(170, 170, 174));
    disc(cr, centre, radius * 0.32, Colour::rgb(24, 24, 26));
}

// A toggle lever (bat handle) from the bushing at `centre`, pointing up
// (`up`) or down; the tip, nearer the eye, is drawn wider, with a ball end.
void toggle_lever(cairo_t* cr, Point centre, double length, double base_width, double tip_width, bool up) {
    const double sign = up ? -1.0 : 1.0;
    const double tip_y = centre.y + sign * length;
    cairo_new_path(cr);
    cairo_move_to(cr, centre.x - base_width / 2, centre.y);
    cairo_line_to(cr, centre.x - tip_width / 2, tip_y);
    cairo_line_to(cr, centre.x + tip_width / 2, tip_y);
    cairo_line_to(cr, centre.x + base_width / 2, centre.y);
    cairo_close_path(cr);
    // Chrome: bright on the left, dark on the right, a highlight stripe.
    cairo_pattern_t* chrome = cairo_pattern_create_linear(centre.x - tip_width / 2, 0, centre.x + tip_width / 2, 0);
    cairo_pattern_add_color_stop_rgb(chrome, 0.0, 0.55, 0.55, 0.58);
    cairo_pattern_add_color_stop_rgb(chrome, 0.3, 0.95, 0.95, 0.96);
    cairo_pattern_add_color_stop_rgb(chrome, 0.6, 0.60, 0.60, 0.63);
    cairo_pattern_add_color_stop_rgb(chrome, 1.0, 0.25, 0.25, 0.27);
    cairo_set_source(cr, chrome);
    cairo_fill(cr);
    cairo_pattern_destroy(chrome);
    // The ball end.
    const double ball = tip_width * 0.62;
    shaded_disc(cr, {centre.x, tip_y}, ball, Colour::rgb(250, 250, 252), Colour::rgb(70, 70, 74));
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, tip_y, ball - 0.4, 0, 2 * kPi);
    cairo_set_line_width(cr, 0.8);
    set_colour(cr, Colour::rgb(40, 40, 42));
    cairo_stroke(cr);
    disc(cr, {centre.x - ball * 0.35, tip_y - ball * 0.35}, ball * 0.28, Colour::rgb(255, 255, 255));
}

// Two-position switch, 52x52: the panel shows through the background, the
// lever bitmaps carry the nut, its washer and the lever.
constexpr Point kSwitchCentre{26, 26};

Picture switch_back() {
    Canvas canvas(52, 52);  // pure black: nothing drawn over the panel
    return canvas.picture();
}

Picture switch_lever(bool up) {
    Canvas canvas(52, 52);
    cairo_t* cr = canvas.cr();
    bezel(cr, kSwitchCentre, 10.5, 15.5, Colour::rgb(150, 150, 154), Colour::rgb(30, 30, 32));
    hex_nut(cr, kSwitchCentre, 11.5);
    toggle_lever(cr, kSwitchCentre, 19, 6, 9, up);
    return canvas.picture();
}

Picture switch_down() { return switch_lever(false); }
Picture switch_up() { return switch_lever(true); }

// NAV/GPS selector, 30x60: a black plate, NAV above, GPS below.
constexpr Point kSelectorCentre{15, 30};

Picture selector_back() {
    Canvas canvas(30, 60);
    cairo_t* cr = canvas.cr();
    fill_rect(cr, 0, 0, 30, 60, Colour::rgb(62, 62, 66));
    fill_rect(cr, 1, 1, 28, 58, Colour::rgb(14, 14, 15));
    text_centred(cr, "NAV", {15, 6.5}, 8.5, ink::white, FontStyle::bold);
    text_centred(cr, "GPS", {15, 53.5}, 8.5, ink::white, FontStyle::bold);
    return canvas.picture();
}

Picture selector_lever(bool up) {
    Canvas canvas(30, 60);
    cairo_t* cr = canvas.cr();
    bezel(cr, kSelectorCentre, 6.0, 9.0, Colour::rgb(150, 150, 154), Colour::rgb(30, 30, 32));
    hex_nut(cr, kSelectorCentre, 6.5);
    toggle_lever(cr, kSelectorCentre, 13, 3.5, 5.5, up);
    return canvas.picture(Colour::rgb(14, 14, 15));
}

Picture selector_nav() { return selector_lever(true); }
Picture selector_gps() { return selector_lever(false); }

// Magneto and starter key, 89x79: the key positions OFF, R, L, BOTH and
// START, from left to right over the top of the lock (the left click area
// turns towards OFF, the right one towards START).
constexpr Point kLockCentre{44, 47};
constexpr double kKeyDegrees[5] = {-65, -32, 0, 32, 65};
constexpr double kLabelRadius[5] = {34, 32, 32, 33, 34};
const char* const kKeyLabels[5] = {"OFF", "R", "L", "BOTH", "START"};
constexpr Colour kStarterPlate = Colour::rgb(18, 18, 19);

Picture starter_back() {
    Canvas canvas(89, 79);
    cairo_t* cr = canvas.cr();
    // Plate with rounded corners and a thin lit edge.
    auto plate = [&](double inset, Colour c) {
        const double r = 8 - inset, x0 = inset, y0 = inset, x1 = 89 - inset, y1 = 79 - inset;
        cairo_new_path(cr);
        cairo_arc(cr, x0 + r, y0 + r, r, kPi, 1.5 * kPi);
        cairo_arc(cr, x1 - r, y0 + r, r, 1.5 * kPi, 2 * kPi);
        cairo_arc(cr, x1 - r, y1 - r, r, 0, 0.5 * kPi);
        cairo_arc(cr, x0 + r, y1 - r, r, 0.5 * kPi, kPi);
        cairo_close_path(cr);
        set_colour(cr, c);
        cairo_fill(cr);
    };
    plate(0, Colour::rgb(70, 70, 74));
    plate(1.2, kStarterPlate);
    for (int i = 0; i < 5; ++i) {
        graduation(cr, kLockCentre, kKeyDegrees[i], 19.5, 23, 2.0, ink::white);
        const bool start = i == 4;
        label_at(cr, kKeyLabels[i], kLockCentre, kKeyDegrees[i], kLabelRadius[i], start ? 8.5 : 9.5,
                 start ? ink::red : ink::white, FontStyle::condensed_bold);
    }
    // The lock: a chrome escutcheon around the dark barrel with its slot.
    bezel(cr, kLockCentre, 13.5, 18.5, Colour::rgb(200, 200, 204), Colour::rgb(60, 60, 64));
    shaded_disc(cr, kLockCentre, 13.5, Colour::rgb(30, 30, 32), Colour::rgb(70, 70, 74));
    return canvas.picture(kStarterPlate);
}

// The key turned to position `index`: its head seen edge-on, a bar across
// the lock with a pointer towards the position's label.
Picture starter_key(int index) {
    Canvas canvas(89, 79);
    cairo_t* cr = canvas.cr();
    cairo_save(cr);
    cairo_translate(cr, kLockCentre.x, kLockCentre.y);
    cairo_rotate(cr, kKeyDegrees[index] * kPi / 180.0);
    // Up the bitmap (-y) is the pointing end.
    cairo_new_path(cr);
    cairo_move_to(cr, -6, 8);
    cairo_line_to(cr, -4.5, -15);
    cairo_line_to(cr, 0, -21);
    cairo_line_to(cr, 4.5, -15);
    cairo_line_to(cr, 6, 8);
    cairo_arc(cr, 0, 8, 6, 0, kPi);
    cairo_close_path(cr);
    cairo_pattern_t* metal = cairo_pattern_create_linear(-6, 0, 6, 0);
    cairo_pattern_add_color_stop_rgb(metal, 0.0, 0.45, 0.45, 0.48);
    cairo_pattern_add_color_stop_rgb(metal, 0.35, 0.92, 0.92, 0.93);
    cairo_pattern_add_color_stop_rgb(metal, 1.0, 0.30, 0.30, 0.32);
    cairo_set_source(cr, metal);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(metal);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, Colour::rgb(20, 20, 22));
    cairo_stroke(cr);
    // Pointer line along the front half.
    cairo_new_path(cr);
    cairo_move_to(cr, 0, -4);
    cairo_line_to(cr, 0, -18);
    cairo_set_line_width(cr, 2.0);
    set_colour(cr, Colour::rgb(20, 20, 22));
    cairo_stroke(cr);
    cairo_restore(cr);
    return canvas.picture(kStarterPlate);
}

Picture key_off() { return starter_key(0); }
Picture key_right() { return starter_key(1); }
Picture key_left() { return starter_key(2); }
Picture key_both() { return starter_key(3); }
Picture key_start() { return starter_key(4); }

const Register r400("Velan_Switch_Back", 8, switch_back);
const Register r410("Velan_Switch_Down", 8, switch_down);
const Register r411("Velan_Switch_Up", 8, switch_up);
const Register r1240("Velan_NavGps_Back_30x60", 8, selector_back);
const Register r1250("Velan_NavGps_Nav_30x60", 8, selector_nav);
const Register r1251("Velan_NavGps_Gps_30x60", 8, selector_gps);
const Register r1260("Velan_Starter_Back_89x79", 8, starter_back);
const Register r1261("Velan_Starter_Off_89x79", 8, key_off);
const Register r1262("Velan_Starter_R_89x79", 8, key_right);
const Register r1263("Velan_Starter_L_89x79", 8, key_left);
const Register r1264("Velan_Starter_Both_89x79", 8, key_both);
const Register r1265("Velan_Starter_Start_89x79", 8, key_start);

const RegisterPreview p1({"switch_off", 52, 52, {{"Velan_Switch_Back", {0, 0}}, {"Velan_Switch_Down", {0, 0}}}});
const RegisterPreview p2({"switch_on", 52, 52, {{"Velan_Switch_Back", {0, 0}}, {"Velan_Switch_Up", {0, 0}}}});
const RegisterPreview p3({"nav_gps_nav", 30, 60, {{"Velan_NavGps_Back_30x60", {0, 0}}, {"Velan_NavGps_Nav_30x60", {0, 0}}}});
const RegisterPreview p4({"nav_gps_gps", 30, 60, {{"Velan_NavGps_Back_30x60", {0, 0}}, {"Velan_NavGps_Gps_30x60", {0, 0}}}});
const RegisterPreview p5({"starter_off", 89, 79, {{"Velan_Starter_Back_89x79", {0, 0}}, {"Velan_Starter_Off_89x79", {0, 0}}}});
const RegisterPreview p6({"starter_both", 89, 79, {{"Velan_Starter_Back_89x79", {0, 0}}, {"Velan_Starter_Both_89x79", {0, 0}}}});
const RegisterPreview p7({"starter_start", 89, 79,
                          {{"Velan_Starter_Back_89x79", {0, 0}}, {"Velan_Starter_Start_89x79", {0, 0}}}});

}  // namespace
}  // namespace artwork
