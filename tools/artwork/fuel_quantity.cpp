// Fuel quantity (the forward and aft gauges share these bitmaps): a face
// marked 0, 1/2 and 1, the white bar needle and the ribbed bezel.
#include "registry.h"
#include "small_dial.h"

namespace artwork {
namespace {
using namespace small_dial;

// Fraction of a full tank: the gauge's table holds the level times 8388608
// (with the half and full points one and two units above).
const Scale kScale{kPivot, {{-1.0 / 8388608, {32, 54}}, {0, {38, 42}}, {0.5, {65, 34}}, {1, {94, 40}}}};

Picture face() {
    Canvas canvas(130, 130);
    small_dial::face(canvas, "FUEL", "");
    for (int eighth = 0; eighth <= 8; ++eighth) {
        const bool major = eighth % 4 == 0;
        tick(canvas, kScale.degrees(eighth / 8.0), major || eighth % 2 == 0);
    }
    figure(canvas, "0", kScale.degrees(0));
    figure(canvas, "1/2", kScale.degrees(0.5));
    figure(canvas, "1", kScale.degrees(1));
    // The stop left of 0, where the needle rests without power.
    disc(canvas.cr(), polar(kPivot, 49, kScale.degrees(-1.0 / 8388608)), 1.8, ink::grey);
    return canvas.picture();
}

Picture cover() { return small_dial::cover(12); }

const Register r240("Velan_Fuel_Qty_Back_130x130", 8, face);
const Register r250("Velan_Fuel_Qty_Needle_48x2_o0", 4, needle);
const Register r260("Velan_Fuel_Qty_Cover_130x130", 8, cover);

// Three quarters full.
const RegisterPreview p1({"fuel_quantity", 130, 130,
                          {{"Velan_Fuel_Qty_Back_130x130", {0, 0}},
                           {"Velan_Fuel_Qty_Needle_48x2_o0", kPivot, true, {0, 1}, kScale.degrees(0.75)},
                           {"Velan_Fuel_Qty_Cover_130x130", {0, 0}}}});

}  // namespace
}  // namespace artwork
