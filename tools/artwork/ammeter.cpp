// Ammeter: battery current from -30 A (the side marked minus) through 0
// straight up to +30 A (the side marked plus), the white bar needle and the
// ribbed bezel.
#include <cstdlib>
#include <string>

#include "registry.h"
#include "small_dial.h"

namespace artwork {
namespace {
using namespace small_dial;

// Amperes, as in the gauge's table.
const Scale kScale{kPivot, {{-30, {38, 41}}, {0, {65, 34}}, {30, {92, 41}}}};

Picture face() {
    Canvas canvas(130, 130);
    small_dial::face(canvas, "AMP", "");
    for (int amps = -30; amps <= 30; amps += 5) {
        const bool major = amps % 10 == 0;
        tick(canvas, kScale.degrees(amps), major);
        if (amps % 30 == 0) figure(canvas, std::to_string(std::abs(amps)), kScale.degrees(amps));
    }
    // The signs inside the scale's ends.
    cairo_t* cr = canvas.cr();
    text_centred(cr, "\u2212", polar(kPivot, 33, kScale.degrees(-25)), 14, ink::white, FontStyle::bold);
    text_centred(cr, "+", polar(kPivot, 33, kScale.degrees(25)), 14, ink::white, FontStyle::bold);
    return canvas.picture();
}

Picture cover() { return small_dial::cover(18); }

const Register r360("Velan_Amps_Back_130x130", 8, face);
const Register r370("Velan_Amps_Needle_48x2_o0", 4, needle);
const Register r380("Velan_Amps_Cover_130x130", 8, cover);

// Charging at 8 A.
const RegisterPreview p1({"ammeter", 130, 130,
                          {{"Velan_Amps_Back_130x130", {0, 0}},
                           {"Velan_Amps_Needle_48x2_o0", kPivot, true, {0, 1}, kScale.degrees(8)},
                           {"Velan_Amps_Cover_130x130", {0, 0}}}});

}  // namespace
}  // namespace artwork
