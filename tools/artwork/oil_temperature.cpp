// Oil temperature: a face marked 40, 60, 80 (straight up), 100 and 130 °C,
// the white bar needle and the ribbed bezel.
#include <string>

#include "registry.h"
#include "small_dial.h"

namespace artwork {
namespace {
using namespace small_dial;

// °C: the gauge's table holds degrees Rankine (492 + 1.8 per °C).
const Scale kScale{kPivot, {{0, {29, 44}}, {40, {38, 41}}, {80, {65, 36}}, {100, {78, 42}}, {130, {93, 41}}}};

Picture face() {
    Canvas canvas(130, 130);
    small_dial::face(canvas, "OIL TEMP", "°C");
    for (int celsius = 40; celsius <= 130; celsius += 10) {
        const bool labelled = celsius == 40 || celsius == 60 || celsius == 80 || celsius == 100 || celsius == 130;
        tick(canvas, kScale.degrees(celsius), labelled);
        if (labelled) figure(canvas, std::to_string(celsius), kScale.degrees(celsius), 8.5, 65);
    }
    // The stop left of 40, where a cold engine's needle rests.
    disc(canvas.cr(), polar(kPivot, 49, kScale.degrees(0)), 1.8, ink::grey);
    return canvas.picture();
}

Picture cover() { return small_dial::cover(16); }

const Register r300("Velan_OilTemp_Back_130x130", 8, face);
const Register r310("Velan_OilTemp_Nedl_48x2_o0", 4, needle);
const Register r320("Velan_OilTemp_Cover_130x130", 8, cover);

// 85 °C.
const RegisterPreview p1({"oil_temperature", 130, 130,
                          {{"Velan_OilTemp_Back_130x130", {0, 0}},
                           {"Velan_OilTemp_Nedl_48x2_o0", kPivot, true, {0, 1}, kScale.degrees(85)},
                           {"Velan_OilTemp_Cover_130x130", {0, 0}}}});

}  // namespace
}  // namespace artwork
