// Airspeed indicators: the km/h and knots dials, their needle and bezel.
#include <cstdio>
#include <string>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {

// Draws the airspeed indicator's bitmaps with cairo: a km/h dial and a knots dial on one shared
// face, one needle and one bezel cover. Each drawing function makes its own Canvas and returns its
// Picture. The Register objects bind each function to a name, and the two RegisterPreview objects
// stack dial, needle and cover at a given needle angle. Both scale tables pair a speed with a
// screen point around kCentre, and the dials take their graduation and label angles from them
// through degrees().
constexpr Point kCentre{150, 150};

// Where the needle points for each graduation (the gauges' scale tables).
const Scale kKmhScale{kCentre,
                      {{0, {150, 70}},
                       {50, {162, 69}},
                       {100, {232, 126}},
                       {150, {220, 204}},
                       {200, {156, 240}},
                       {250, {94, 221}},
                       {300, {69, 162}},
                       {350, {80, 110}},
                       {400, {119, 76}}}};
// The table ends at 210, the knots loop's last value.
const Scale kKnotsScale{kCentre,
                        {{0, {150, 70}},
                         {30, {173, 68}},
                         {50, {229, 111}},
                         {100, {179, 236}},
                         {150, {75, 189}},
                         {200, {91, 91}},
                         {210, {107, 78}}}};

// Graduations start where the needle's tip ends; arcs lie inside them.
constexpr double kTickInner = 82, kMinorOuter = 91, kMajorOuter = 99;
// Sits beyond the major ticks' outer end (99), so figures clear the ticks.
constexpr double kLabelRadius = 112;

void airspeed_face(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    round_face(cr, kCentre, 136, 149);
    // Speed ranges: normal, caution, never-exceed.
    arc_band(cr, kCentre, 68, 80, 60, 267, ink::green);
    // Bands join end to start, 60 to 267 to 295 to 298 degrees, so there is no gap between them.
    arc_band(cr, kCentre, 68, 80, 267, 295, ink::yellow);
    arc_band(cr, kCentre, 68, 80, 295, 298, ink::red);
}

Picture dial_kmh() {
    Canvas canvas(300, 300);
    cairo_t* cr = canvas.cr();
    airspeed_face(canvas);
    // Starts at 50, so 0 gets no mark; 36 marks, every 50 major and labelled (8 figures).
    for (int kmh = 50; kmh <= 400; kmh += 10) {
        const bool major = kmh % 50 == 0;
        graduation(cr, kCentre, kKmhScale.degrees(kmh), kTickInner, major ? kMajorOuter : kMinorOuter,
                   major ? 3.2 : 1.7, ink::white);
        if (major) label_at(cr, std::to_string(kmh), kCentre, kKmhScale.degrees(kmh), kLabelRadius, 19, ink::white,
                            FontStyle::condensed_bold);
    }
    text_centred(cr, "km/h", {150, 196}, 16, ink::white, FontStyle::bold);
    return canvas.picture();
}

Picture dial_knots() {
    Canvas canvas(300, 300);
    cairo_t* cr = canvas.cr();
    airspeed_face(canvas);
    // 37 marks from 30 to 210 in steps of 5.
    for (int knots = 30; knots <= 210; knots += 5) {
        // Figures every 10 up to 100, then every 20 up to 200: 110 and 210 get major ticks but no
        // figure.
        const bool labelled = (knots <= 100 && knots % 10 == 0) || (knots > 100 && knots <= 200 && knots % 20 == 0);
        const bool major = knots % 10 == 0;
        graduation(cr, kCentre, kKnotsScale.degrees(knots), kTickInner, major ? kMajorOuter : kMinorOuter,
                   major ? 3.2 : 1.7, ink::white);
        if (labelled)
            label_at(cr, std::to_string(knots), kCentre, kKnotsScale.degrees(knots), kLabelRadius, 19, ink::white,
                     FontStyle::condensed_bold);
    }
    text_centred(cr, "noeuds", {150, 196}, 16, ink::white, FontStyle::bold);
    return canvas.picture();
}

Picture needle_asi() {
    Canvas canvas(140, 26);
    // The pivot (53,13) matches the registered name's suffix and both previews' pivot; the tip
    // reaches almost to the 140-pixel edge.
    needle(canvas.cr(), {.pivot = {53, 13},
                         .tip_x = 139.5,
                         .width = 5.0,
                         .tip_width = 3.0,
                         .arrow = true,
                         .tail_x = 14,
                         .tail_width = 12,
                         .hub_radius = 9.5});
    return canvas.picture();
}

Picture cover_asi() {
    Canvas canvas(300, 300);
    round_cover(canvas.cr(), kCentre, 130, 149);
    return canvas.picture();
}

const Register r10("Velan_ASI_Backgr_M_300x300", 8, dial_kmh);
const Register r40("Velan_ASI_Backgr_E_300x300", 8, dial_knots);
const Register r20("Velan_ASI_Needle_140x26_o53", 8, needle_asi);
const Register r30("Velan_ASI_Cover_NS_300x300", 8, cover_asi);

// The needle's rotation evaluates to 127.6 + 19.44 = 147.04.
const RegisterPreview p1({"airspeed_kmh", 300, 300,
                          {{"Velan_ASI_Backgr_M_300x300", {0, 0}},
                           {"Velan_ASI_Needle_140x26_o53", {150, 150}, true, {53, 13}, 127.6 + 0.4 * 48.6},
                           {"Velan_ASI_Cover_NS_300x300", {0, 0}}}});
// Only the background differs from the km/h preview; needle and cover are shared.
const RegisterPreview p2({"airspeed_knots", 300, 300,
                          {{"Velan_ASI_Backgr_E_300x300", {0, 0}},
                           {"Velan_ASI_Needle_140x26_o53", {150, 150}, true, {53, 13}, 315.0},
                           {"Velan_ASI_Cover_NS_300x300", {0, 0}}}});

}  // namespace
}  // namespace artwork
