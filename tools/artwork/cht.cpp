// Cylinder head temperature: a face marked 2, 4 and 6 (hundreds of °F) on a
// short arc over a low pivot, the white needle and the bezel with the hub cap.
#include <string>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {

constexpr Point kCentre{100, 100};  // face and bezel
constexpr Point kPivot{100, 148};   // the needle's position on the gauge

// The face's figures where the gauge's table puts them: 2 (660 R) at the
// left end, 4 (890 R) straight up, 6 (1060 R) at the right end, evenly
// divided between them; 0 °F (460 R) is the stop left of 2.
const Scale kFaceScale{kPivot, {{0, {32, 96}}, {2, {39, 88}}, {4, {100, 64}}, {6, {161, 89}}}};

// The needle is 94 long; graduations end just beyond its tip.
constexpr double kTickInner = 82, kMinorOuter = 90, kMajorOuter = 95, kLabelRadius = 106;

Picture face() {
    Canvas canvas(200, 200);
    cairo_t* cr = canvas.cr();
    round_face(cr, kCentre, 90, 99);
    for (int step = 0; step <= 16; ++step) {
        const double figure = 2 + step * 0.25;
        const bool major = step % 8 == 0, half = step % 4 == 0;
        graduation(cr, kPivot, kFaceScale.degrees(figure), major ? kTickInner - 6 : kTickInner,
                   half ? kMajorOuter : kMinorOuter, half ? 3.0 : 1.6, ink::white);
        if (major)
            label_at(cr, std::to_string(int(figure)), kPivot, kFaceScale.degrees(figure), kLabelRadius, 20, ink::white,
                     FontStyle::condensed_bold);
    }
    disc(cr, polar(kPivot, 86, kFaceScale.degrees(0) - 3.0), 2.6, ink::grey);
    text_centred(cr, "CHT", {100, 172}, 14, ink::white, FontStyle::bold);
    text_centred(cr, "\u00b0F x 100", {100, 124}, 11, ink::white, FontStyle::bold);
    return canvas.picture();
}

// A slim white pointer from the pivot at its left end.
Picture needle() {
    Canvas canvas(95, 6);
    cairo_t* cr = canvas.cr();
    cairo_move_to(cr, 0, 0.6);
    cairo_line_to(cr, 84, 1.6);
    cairo_line_to(cr, 94.8, 3);
    cairo_line_to(cr, 84, 4.4);
    cairo_line_to(cr, 0, 5.4);
    cairo_close_path(cr);
    set_colour(cr, ink::white);
    cairo_fill(cr);
    return canvas.picture();
}

Picture cover() {
    Canvas canvas(200, 200);
    cairo_t* cr = canvas.cr();
    round_cover(cr, kCentre, 88, 99);
    // The hub cap over the needle's root.
    shaded_disc(cr, kPivot, 7.5, Colour::rgb(170, 170, 172), Colour::rgb(40, 40, 42));
    shaded_disc(cr, kPivot, 4.5, Colour::rgb(60, 60, 62), Colour::rgb(120, 120, 124));
    return canvas.picture();
}

const Register r330("Velan_CHT_Back_200x200", 8, face);
const Register r340("Velan_CHT_Needle_95x6_o0", 8, needle);
const Register r350("Velan_CHT_Cover_NS_200x200", 8, cover);

// 380 °F, a little short of mark 4 (mark 4 stands for 430 °F).
const RegisterPreview p1({"cht", 200, 200,
                          {{"Velan_CHT_Back_200x200", {0, 0}},
                           {"Velan_CHT_Needle_95x6_o0", kPivot, true, {0, 3},
                            Scale{kPivot, {{460, {32, 96}}, {660, {39, 88}}, {890, {100, 64}}, {1060, {161, 89}}}}
                                .degrees(840)},
                           {"Velan_CHT_Cover_NS_200x200", {0, 0}}}});

}  // namespace
}  // namespace artwork
