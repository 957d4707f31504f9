// Manifold pressure and fuel flow indicator: one face with two scales (manifold
// pressure over the top, fuel flow under the pivot), two needles marked M and
// F on one pivot, and the bezel.
#include <cstdio>
#include <string>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {

constexpr Point kCentre{150, 150};  // face, bezel and the needles' common pivot

// inHg: the gauge's table holds pounds per square foot (inHg x 70.7328).
const Scale kPressureScale{kCentre, {{0, {33, 128}}, {10, {35, 120}}, {35, {265, 120}}}};
// gal/h: the gauge's table holds pounds per hour (gal/h x 6).
const Scale kFlowScale{kCentre,
                       {{0, {270, 150}},
                        {3, {270, 163}},
                        {6, {265, 193}},
                        {8, {255, 215}},
                        {10, {232, 243}},
                        {12, {195, 267}},
                        {14, {141, 274}},
                        {16, {83, 255}},
                        {18, {39, 203}},
                        {19, {31, 171}},
                        {20, {27, 160}}}};

// Graduations end where the needles' tips (118 from the pivot) end.
constexpr double kTickInner = 109, kMinorOuter = 119, kMajorInner = 103, kMajorOuter = 122;
constexpr double kLabelRadius = 89;

Picture face() {
    Canvas canvas(300, 300);
    cairo_t* cr = canvas.cr();
    round_face(cr, kCentre, 136, 149);

    for (int inhg = 10; inhg <= 35; ++inhg) {
        const bool major = inhg % 5 == 0;
        graduation(cr, kCentre, kPressureScale.degrees(inhg), major ? kMajorInner : kTickInner,
                   major ? kMajorOuter : kMinorOuter, major ? 3.4 : 1.8, ink::white);
        if (major)
            label_at(cr, std::to_string(inhg), kCentre, kPressureScale.degrees(inhg), kLabelRadius, 21, ink::white,
                     FontStyle::condensed_bold);
    }
    text_centred(cr, "MAN PRESS", {150, 98}, 14, ink::white, FontStyle::bold);
    text_centred(cr, "in Hg", {150, 116}, 13, ink::white, FontStyle::bold);

    // Figures every 4 gal/h: the scale is tight at its low end.
    for (int gph = 3; gph <= 19; ++gph) {
        const bool major = gph == 3 || gph % 2 == 0;
        graduation(cr, kCentre, kFlowScale.degrees(gph), major ? kMajorInner : kTickInner,
                   major ? kMajorOuter : kMinorOuter, major ? 3.4 : 1.8, ink::white);
        if (gph % 4 == 2)
            label_at(cr, std::to_string(gph), kCentre, kFlowScale.degrees(gph), kLabelRadius, 19, ink::white,
                     FontStyle::condensed_bold);
    }
    // The red mark at 20 gal/h.
    graduation(cr, kCentre, kFlowScale.degrees(20), kMajorInner - 4, kMajorOuter + 2, 5.0, ink::red);
    text_centred(cr, "FUEL FLOW", {150, 186}, 14, ink::white, FontStyle::bold);
    text_centred(cr, "gal/h", {150, 204}, 13, ink::white, FontStyle::bold);
    return canvas.picture();
}

// A long pointer with a light tail, and near its tip a white flag carrying
// the scale's letter, printed upright when the needle points up.
Picture marked_needle(const char* letter) {
    Canvas canvas(177, 19);
    cairo_t* cr = canvas.cr();
    needle(cr, {.pivot = {58, 10},
                .tip_x = 176.5,
                .width = 4.5,
                .tip_width = 2.6,
                .arrow = false,
                .tail_x = 22,
                .tail_width = 7,
                .hub_radius = 8});
    const Point flag{128, 10};
    disc(cr, flag, 8.2, ink::white);
    text_centred(cr, letter, flag, 11.5, Colour::rgb(16, 16, 16), FontStyle::bold, 90.0);
    return canvas.picture();
}

Picture needle_pressure() { return marked_needle("M"); }
Picture needle_flow() { return marked_needle("F"); }

Picture cover() {
    Canvas canvas(300, 300);
    round_cover(canvas.cr(), kCentre, 130, 149);
    return canvas.picture();
}

const Register r1150("Velan_Man_Press_Back_300x300", 8, face);
const Register r1160("Velan_Man_Press_Ndl_MP_177x19_o58", 8, needle_pressure);
const Register r1170("Velan_Man_Press_Ndl_FF_177x19_o58", 8, needle_flow);
const Register r1180("Velan_Man_Press_Cover_300x300", 8, cover);

// 24 inHg and 9 gal/h.
const RegisterPreview p1({"manifold_fuel_flow", 300, 300,
                          {{"Velan_Man_Press_Back_300x300", {0, 0}},
                           {"Velan_Man_Press_Ndl_MP_177x19_o58", kCentre, true, {58, 10}, kPressureScale.degrees(24)},
                           {"Velan_Man_Press_Ndl_FF_177x19_o58", kCentre, true, {58, 10}, kFlowScale.degrees(9)},
                           {"Velan_Man_Press_Cover_300x300", {0, 0}}}});

}  // namespace
}  // namespace artwork
