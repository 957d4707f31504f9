// Oil pressure: a face marked 0 to 10 bar with 6 straight up, the white bar
// needle and the ribbed bezel.
#include <string>

#include "registry.h"
#include "small_dial.h"

namespace artwork {
namespace {
using namespace small_dial;

// Bar: the gauge's table holds pounds per square foot (12527 = 6 bar, 20879 = 10 bar).
const Scale kScale{kPivot, {{0, {34, 36}}, {6, {65, 36}}, {10, {96, 36}}}};

Picture face() {
    Canvas canvas(130, 130);
    small_dial::face(canvas, "OIL PRESS", "bar");
    for (int bar = 0; bar <= 10; ++bar) {
        const bool labelled = bar == 0 || bar == 3 || bar == 6 || bar == 8 || bar == 10;
        tick(canvas, kScale.degrees(bar), labelled);
        if (labelled) figure(canvas, std::to_string(bar), kScale.degrees(bar));
    }
    return canvas.picture();
}

Picture cover() { return small_dial::cover(14); }

const Register r270("Velan_OilPres_Back_130x130", 8, face);
const Register r280("Velan_OilPres_Nedl_48x2_o0", 4, needle);
const Register r290("Velan_OilPres_Cover_130x130", 8, cover);

// 4.5 bar.
const RegisterPreview p1({"oil_pressure", 130, 130,
                          {{"Velan_OilPres_Back_130x130", {0, 0}},
                           {"Velan_OilPres_Nedl_48x2_o0", kPivot, true, {0, 1}, kScale.degrees(4.5)},
                           {"Velan_OilPres_Cover_130x130", {0, 0}}}});

}  // namespace
}  // namespace artwork
