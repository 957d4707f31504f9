/*
 * Draws the parts shared by the small engine dials into 130 x 130 canvases: the face with its name
 * and unit, ticks and figures placed by angle about the pivot, the bar needle and the ribbed
 * bezel. The gauge files draw a face first, then add tick and figure calls at angles from their
 * own scales, and they register needle and cover as they are.
 */
#include "small_dial.h"

#include <cmath>

namespace artwork::small_dial {

void face(Canvas& canvas, const std::string& name, const std::string& unit) {
    cairo_t* cr = canvas.cr();
    round_face(cr, kCentre, kFaceRadius, kCaseRadius);
    // Under the pivot, where the needle never passes.
    text_centred(cr, name, {65, 103}, 9, ink::white, FontStyle::bold);
    if (!unit.empty()) text_centred(cr, unit, {65, 114}, 8, ink::white, FontStyle::bold);
}

void tick(Canvas& canvas, double degrees, bool major, Colour c) {
    // Each tick starts at kTickInner, just outside the needle's tip. Major ticks reach farther and
    // are drawn wider.
    graduation(canvas.cr(), kPivot, degrees, kTickInner, major ? kMajorOuter : kMinorOuter, major ? 2.4 : 1.3, c);
}

void figure(Canvas& canvas, const std::string& text, double degrees, double size, double radius) {
    label_at(canvas.cr(), text, kPivot, degrees, radius, size, ink::white, FontStyle::condensed_bold);
}

Picture needle() {
    Canvas canvas(48, 2);
    // With antialiasing off the bar keeps hard edges and is made of pure white pixels only.
    canvas.set_antialias(false);
    fill_rect(canvas.cr(), 0, 0, 48, 2, ink::white);
    return canvas.picture();
}

Picture cover(int ribs) {
    Canvas canvas(130, 130);
    cairo_t* cr = canvas.cr();
    round_cover(cr, kCentre, kFaceRadius - 1, kCaseRadius);
    // Grooves across the ring's lower half, from 3 o'clock round to 9 o'clock.
    const double step = 180.0 / ribs;
    for (int i = 0; i < ribs; ++i) {
        // Each rib spans 180/ribs degrees, and its groove fills the last 45% of that span. With 14
        // ribs a step is about 12.86 degrees and the groove about 5.8.
        const double from = 90.0 + i * step;
        arc_band(cr, kCentre, kFaceRadius + 2, kCaseRadius - 1.5, from + step * 0.55, from + step,
                 Colour::rgb(16, 16, 17));
    }
    // The hub cap over the needle's root.
    shaded_disc(cr, kPivot, 5.5, Colour::rgb(170, 170, 172), Colour::rgb(40, 40, 42));
    // A smaller, darker disc is drawn over the first, so the hub cap shows as a rim around a
    // centre.
    shaded_disc(cr, kPivot, 3.2, Colour::rgb(60, 60, 62), Colour::rgb(120, 120, 124));
    return canvas.picture();
}

}  // namespace artwork::small_dial
