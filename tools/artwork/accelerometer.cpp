// G meter: the dial with its reset knob, the current and memory needles and
// the bezel.
#include <string>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {

constexpr Point kCentre{131, 131};
constexpr Point kKnobCentre{27, 235};

// The needles' scale table in G (the gauge's values are 624 per G): the
// scale runs clockwise from -5 G at the lower right through 0 G on the left
// to +10 G on the right, more than half a turn in its last step.
const Scale kScale{kCentre, {{-5, {201, 201}}, {0, {44, 167}}, {10, {223, 169}}}};

// The current needle's tip (105.5 px) reaches the graduations, the memory
// needles' (98.5 px) their inner ends; the arcs lie inside, the figures
// further in.
constexpr double kTickInner = 97, kMinorOuter = 106, kMajorOuter = 111;
constexpr double kArcInner = 89, kArcOuter = 95;
constexpr double kLabelRadius = 74;

void reset_knob(cairo_t* cr) {
    knob(cr, kKnobCentre, 24, 22);
    text_centred(cr, "RESET", kKnobCentre, 7, ink::white, FontStyle::condensed_bold);
}

// A stop: a radial bar with short arms pointing away from the scale.
void bracket(cairo_t* cr, double degrees, double away) {
    graduation(cr, kCentre, degrees, kTickInner - 2, kMajorOuter + 2, 3.0, ink::white);
    for (double radius : {kTickInner - 0.5, kMajorOuter + 0.5})
        arc_band(cr, kCentre, radius - 1.5, radius + 1.5, away < 0 ? degrees - 4 : degrees, away < 0 ? degrees : degrees + 4,
                 ink::white);
}

Picture dial() {
    Canvas canvas(260, 260);
    cairo_t* cr = canvas.cr();
    round_face(cr, kCentre, 118, 128);

    // Limits: normal range in green, red at its ends.
    arc_band(cr, kCentre, kArcInner, kArcOuter, 187.5, 358, ink::green);
    arc_band(cr, kCentre, kArcInner, kArcOuter, 184.5, 187.5, ink::red);
    arc_band(cr, kCentre, kArcInner, kArcOuter, 358, 361.5, ink::red);

    for (int half_g = -9; half_g <= 19; ++half_g) {
        const bool whole = half_g % 2 == 0;
        graduation(cr, kCentre, kScale.degrees(half_g / 2.0), kTickInner, whole ? kMajorOuter : kMinorOuter,
                   whole ? 3.2 : 1.8, ink::white);
    }
    for (int g = -4; g <= 10; g += 2) {
        const std::string figure = g < 0 ? "\xE2\x88\x92" + std::to_string(-g) : std::to_string(g);
        label_at(cr, figure, kCentre, kScale.degrees(g), kLabelRadius, 19, ink::white, FontStyle::condensed_bold);
    }
    bracket(cr, kScale.degrees(-5), -1);
    bracket(cr, kScale.degrees(10), 1);

    text_centred(cr, "G", {kCentre.x, 96}, 18, ink::white, FontStyle::bold);
    text_centred(cr, "ACCELERATION", {kCentre.x, 168}, 11, ink::white, FontStyle::condensed_bold);
    reset_knob(cr);
    return canvas.picture();
}

Picture needle_current() {
    Canvas canvas(148, 30);
    needle(canvas.cr(), {.pivot = {42, 15},
                         .tip_x = 147.5,
                         .width = 6.0,
                         .tip_width = 3.6,
                         .arrow = false,
                         .tail_x = 4,
                         .tail_width = 16,
                         .hub_radius = 11});
    return canvas.picture();
}

// Both memory needles: slimmer, with a lighter counterweight.
Picture needle_memory() {
    Canvas canvas(142, 30);
    needle(canvas.cr(), {.pivot = {43, 15},
                         .tip_x = 141.5,
                         .width = 3.4,
                         .tip_width = 2.2,
                         .arrow = false,
                         .tail_x = 10,
                         .tail_width = 9,
                         .hub_radius = 7});
    return canvas.picture();
}

Picture cover() {
    Canvas canvas(260, 260);
    cairo_t* cr = canvas.cr();
    round_cover(cr, kCentre, 114, 128);
    reset_knob(cr);
    return canvas.picture();
}

const Register r200("Velan_GMeter_Back_260x260", 8, dial);
const Register r210("Velan_Gmeter_Ndl1_148x30_o42", 8, needle_current);
const Register r220("Velan_Gmeter_Ndl2_142x30_o43", 8, needle_memory);
const Register r230("Velan_Gmeter_Cover_260x260", 8, cover);

// Level flight at 1 G after a pull to 4.5 G and a push to -1.5 G.
const RegisterPreview p1({"accelerometer", 260, 260,
                          {{"Velan_GMeter_Back_260x260", {0, 0}},
                           {"Velan_Gmeter_Ndl1_148x30_o42", {131, 131}, true, {42, 15}, kScale.degrees(1)},
                           {"Velan_Gmeter_Ndl2_142x30_o43", {131, 131}, true, {43, 15}, kScale.degrees(-1.5)},
                           {"Velan_Gmeter_Ndl2_142x30_o43", {131, 131}, true, {43, 15}, kScale.degrees(4.5)},
                           {"Velan_Gmeter_Cover_260x260", {0, 0}}}});

}  // namespace
}  // namespace artwork
