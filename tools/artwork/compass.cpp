// Magnetic compass: the housing with its lubber line, the heading strip read
// from behind and the window mask.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {


// The window through which the strip shows, and the lubber line in it.
constexpr int kWindowLeft = 21, kWindowRight = 89, kWindowTop = 28, kWindowBottom = 76;
constexpr int kLubberLeft = 54, kLubberRight = 56;

// The strip: 7/6 px per degree, headings falling to the right (a card read
// from behind), N centred at x 475 and again at x 55.
constexpr double kPixelsPerDegree = 35.0 / 30.0;
constexpr double kNorthX = 475;
const Colour kStripGrey = Colour::rgb(52, 53, 56);
const Colour kStripInk = Colour::rgb(236, 234, 222);


Picture housing() {
    Canvas canvas(111, 111);
    cairo_t* cr = canvas.cr();
    // The body: a dark rounded box, lit from the upper left.
    cairo_new_path(cr);
    rounded_rect(cr, 0.5, 0.5, 110, 110, 16);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 111, 111);
    cairo_pattern_add_color_stop_rgb(shade, 0, 62 / 255.0, 62 / 255.0, 66 / 255.0);
    cairo_pattern_add_color_stop_rgb(shade, 1, 20 / 255.0, 20 / 255.0, 22 / 255.0);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    // The window's frame and the dark glass behind the strip.
    cairo_new_path(cr);
    rounded_rect(cr, kWindowLeft - 5, kWindowTop - 5, kWindowRight - kWindowLeft + 11, kWindowBottom - kWindowTop + 11, 12);
    set_colour(cr, Colour::rgb(120, 120, 124));
    cairo_fill(cr);
    cairo_new_path(cr);
    rounded_rect(cr, kWindowLeft - 2, kWindowTop - 2, kWindowRight - kWindowLeft + 5, kWindowBottom - kWindowTop + 5, 10);
    set_colour(cr, Colour::rgb(24, 24, 26));
    cairo_fill(cr);
    // The lubber line, 3 px wide over the window's height.
    fill_rect(cr, kLubberLeft, kWindowTop, kLubberRight - kLubberLeft + 1, kWindowBottom - kWindowTop + 1,
              Colour::rgb(250, 250, 250));
    for (Point p : {Point{9, 9}, Point{102, 9}, Point{9, 102}, Point{102, 102}}) screw(cr, p, 5, 40);
    text_centred(cr, "COMPASS", {55.5, 93}, 8, ink::white, FontStyle::condensed_bold);
    return canvas.picture();
}

Picture strip() {
    Canvas canvas(531, 82);
    cairo_t* cr = canvas.cr();
    fill_rect(cr, 0, 0, 531, 82, kStripGrey);
    for (int step = -4; step <= 48; ++step) {
        const int heading = step * 10;
        const double x = kNorthX - heading * kPixelsPerDegree;
        if (x < -10 || x > 541) continue;
        const bool labelled = heading % 30 == 0;
        // A tick every 10 degrees below the labels, longer under a label.
        fill_rect(cr, x - 1, labelled ? 60 : 64, 2, labelled ? 16 : 12, kStripInk);
        if (!labelled) continue;
        const int on_card = ((heading % 360) + 360) % 360;
        static const char* const kLetters[] = {"N", "E", "S", "W"};
        const std::string text = on_card % 90 == 0 ? kLetters[on_card / 90] : std::to_string(on_card / 10);
        text_centred(cr, text, {x, 44}, on_card % 90 == 0 ? 22 : 18, kStripInk, FontStyle::bold);
    }
    // A line under the ticks, like the card's rim.
    fill_rect(cr, 0, 75, 531, 2, kStripInk);
    return canvas.picture(kStripGrey);
}

// The window with curved corners, interrupted at the lubber line so the
// housing's line stays visible; pixel by pixel so its edges are exact.
Picture mask() {
    Picture picture{111, 111, std::vector<Rgb8>(111 * 111, kTransparent), true};
    const double radius = 9;
    for (int y = kWindowTop; y <= kWindowBottom; ++y)
        for (int x = kWindowLeft; x <= kWindowRight; ++x) {
            if (x >= kLubberLeft && x <= kLubberRight) continue;
            // Distance into a corner's rounding, if the pixel lies in a corner square.
            const double cx = std::clamp(x + 0.5, kWindowLeft + radius, kWindowRight + 1 - radius);
            const double cy = std::clamp(y + 0.5, kWindowTop + radius, kWindowBottom + 1 - radius);
            if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) > radius * radius) continue;
            picture.pixels[std::size_t(y) * 111 + std::size_t(x)] = {1, 1, 1};
        }
    return picture;
}

const Register r1220("Velan_Compass_Housing_111x111", 8, housing);
const Register r1230("Velan_Compass_Strip_531x82", 8, strip);
const Register r1231("Velan_Compass_Mask_111x111", 8, mask);

const RegisterPreview p1({"magnetic_compass", 111, 111, {{"Velan_Compass_Housing_111x111", {0, 0}}}});

}  // namespace
}  // namespace artwork
