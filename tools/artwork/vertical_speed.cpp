// Vertical speed indicator: dial in hundreds of feet per minute with 0 at
// 9 o'clock, the needle and the bezel.
#include <cmath>
#include <cstdlib>
#include <string>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {

constexpr Point kCentre{152, 152};

// Where the needle points for each graduation in ft/min (the gauge's scale
// table, whose values are the same graduations in host units). There is no
// point at 0: the needle sweeps evenly from 500 down to 500 up.
const Scale kScale{kCentre,
                   {{-2500, {272, 162}},
                    {-2000, {253, 210}},
                    {-1500, {210, 252}},
                    {-1000, {142, 268}},
                    {-500, {70, 233}},
                    {500, {70, 70}},
                    {1000, {141, 38}},
                    {1500, {211, 50}},
                    {2000, {254, 93}},
                    {2500, {273, 141}}}};

// The needle's tip (110 px from the hub) reaches into the graduations;
// the figures stand inside them.
constexpr double kTickInner = 104, kMinorOuter = 114, kMajorOuter = 124;
constexpr double kLabelRadius = 84;

Picture dial() {
    Canvas canvas(300, 300);
    cairo_t* cr = canvas.cr();
    round_face(cr, kCentre, 134, 147);

    // Fine graduations every 100 ft/min up to 1000, then every 250.
    for (int fpm = -2500; fpm <= 2500; fpm += 50) {
        const bool major = fpm % 500 == 0;
        const bool minor = std::abs(fpm) <= 1000 ? fpm % 100 == 0 : fpm % 250 == 0;
        if (!major && !minor) continue;
        if (std::abs(fpm) == 2500) continue;  // the stops stand there
        graduation(cr, kCentre, kScale.degrees(fpm), kTickInner, major ? kMajorOuter : kMinorOuter,
                   major ? 3.4 : 1.8, ink::white);
    }
    // 0 at 9 o'clock, between the two 500 graduations.
    const double zero = kScale.degrees(0);
    graduation(cr, kCentre, zero, kTickInner - 4, kMajorOuter + 2, 4.0, ink::white);
    label_at(cr, "0", kCentre, zero, kLabelRadius, 24, ink::white, FontStyle::condensed_bold);
    for (int figure : {5, 10, 20}) {
        label_at(cr, std::to_string(figure), kCentre, kScale.degrees(figure * 100), kLabelRadius, 22, ink::white,
                 FontStyle::condensed_bold);
        label_at(cr, std::to_string(figure), kCentre, kScale.degrees(-figure * 100), kLabelRadius, 22, ink::white,
                 FontStyle::condensed_bold);
    }
    // 25 at 3 o'clock between the climb and descent stops.
    const double up_stop = kScale.degrees(2500), down_stop = kScale.degrees(-2500);
    label_at(cr, "25", kCentre, (up_stop + down_stop) / 2, kLabelRadius + 4, 20, ink::white,
             FontStyle::condensed_bold);
    for (double stop : {up_stop, down_stop}) graduation(cr, kCentre, stop, kTickInner, kMajorOuter + 2, 5.0, ink::white);

    // Climb above, descent below, and the unit.
    text_centred(cr, "UP", {104, 112}, 12, ink::white, FontStyle::bold);
    text_centred(cr, "DOWN", {108, 192}, 12, ink::white, FontStyle::bold);
    text_centred(cr, "100 pieds/mn", {166, 212}, 13, ink::white, FontStyle::condensed_bold);
    return canvas.picture();
}

Picture needle_vsi() {
    Canvas canvas(176, 20);
    needle(canvas.cr(), {.pivot = {66, 10},
                         .tip_x = 175.5,
                         .width = 5.5,
                         .tip_width = 3.0,
                         .arrow = false,
                         .tail_x = 8,
                         .tail_width = 11,
                         .hub_radius = 9.0});
    return canvas.picture();
}

Picture cover() {
    Canvas canvas(300, 300);
    round_cover(canvas.cr(), kCentre, 129, 147);
    return canvas.picture();
}

const Register r50("Velan_VSI_Backgr_300x300", 8, dial);
const Register r60("Velan_VSI_Needle_176x20_o66", 8, needle_vsi);
const Register r70("Velan_VSI_Cover_NS_300x300", 8, cover);

const RegisterPreview p1({"vertical_speed", 300, 300,
                          {{"Velan_VSI_Backgr_300x300", {0, 0}},
                           {"Velan_VSI_Needle_176x20_o66", {152, 152}, true, {66, 10}, kScale.degrees(700)},
                           {"Velan_VSI_Cover_NS_300x300", {0, 0}}}});

}  // namespace
}  // namespace artwork
