// Tachometer: the rpm dial with its hour-counter window, the needle, the
// bezel, and the counter's three drum strips with their one-cell masks.
#include <cstdio>
#include <string>

#include "dial.h"
#include "registry.h"

namespace artwork {
namespace {

constexpr Point kCentre{150, 150};  // the round face and bezel
constexpr Point kPivot{150, 152};   // the needle's position on the gauge

// Where the needle points (the gauge's scale table, rpm): 300 on mark 3,
// then clockwise over the top to 3500 on mark 35; 0 rests just below mark 3.
const Scale kRpmScale{kPivot, {{0, {66, 223}}, {300, {51, 199}}, {3500, {218, 231}}}};

// The counter: six drums of 17 x 24 side by side from x = 99, all at y = 229.
constexpr double kDrumX = 99, kDrumY = 229, kDrumWidth = 17, kDrumHeight = 24;
constexpr int kDrums = 6;
constexpr double kCounterWidth = kDrums * kDrumWidth;

// Graduations end where the needle's tip (122 from the pivot) ends.
constexpr double kTickInner = 111, kMinorOuter = 121, kMajorOuter = 124, kMajorInner = 104;
constexpr double kLabelRadius = 89;

Picture tacho_face() {
    Canvas canvas(300, 300);
    cairo_t* cr = canvas.cr();
    round_face(cr, kCentre, 136, 149);
    for (int rpm = 300; rpm <= 3500; rpm += 100) {
        const bool major = rpm % 500 == 0 || rpm == 300;
        graduation(cr, kPivot, kRpmScale.degrees(rpm), major ? kMajorInner : kTickInner,
                   major ? kMajorOuter : kMinorOuter, major ? 3.4 : 1.8, ink::white);
        if (major)
            label_at(cr, std::to_string(rpm / 100), kPivot, kRpmScale.degrees(rpm), kLabelRadius, 21, ink::white,
                     FontStyle::condensed_bold);
    }
    // The stop pin a little below mark 3, where the needle rests at 0 rpm.
    disc(cr, polar(kPivot, 116, kRpmScale.degrees(0) - 3.0), 3.2, ink::grey);
    text_centred(cr, "RPM", {150, 104}, 17, ink::white, FontStyle::bold);
    text_centred(cr, "x100", {150, 123}, 13, ink::white, FontStyle::bold);

    // The counter window: a dark recess framed by a thin lit edge; the drums
    // fill it exactly.
    fill_rect(cr, kDrumX - 4, kDrumY - 4, kCounterWidth + 8, kDrumHeight + 8, Colour::rgb(70, 70, 74));
    fill_rect(cr, kDrumX - 3, kDrumY - 3, kCounterWidth + 6, kDrumHeight + 6, Colour::rgb(12, 12, 12));
    text_centred(cr, "HOURS", {150, 216}, 11, ink::white, FontStyle::bold);
    text_centred(cr, "1/10", {kDrumX + 4.5 * kDrumWidth, 265}, 9, ink::white, FontStyle::bold);
    return canvas.picture();
}

Picture tacho_needle() {
    Canvas canvas(135, 27);
    needle(canvas.cr(), {.pivot = {12, 11},
                         .tip_x = 134.5,
                         .width = 5.5,
                         .tip_width = 3.0,
                         .arrow = false,
                         .tail_x = 0.5,
                         .tail_width = 9,
                         .hub_radius = 10.5});
    return canvas.picture();
}

Picture tacho_cover() {
    Canvas canvas(300, 300);
    cairo_t* cr = canvas.cr();
    round_cover(cr, kCentre, 130, 149);
    // The counter's frame over the drums' edges, with a thin dark gap between
    // neighbouring drums.
    cairo_rectangle(cr, kDrumX - 1, kDrumY - 1, kCounterWidth + 2, kDrumHeight + 2);
    cairo_set_line_width(cr, 2);
    set_colour(cr, Colour::rgb(96, 96, 100));
    cairo_stroke(cr);
    for (int i = 1; i < kDrums; ++i)
        fill_rect(cr, kDrumX + i * kDrumWidth - 0.5, kDrumY, 1, kDrumHeight, Colour::rgb(14, 14, 14));
    return canvas.picture();
}

// A drum cell is shaded like a cylinder: lighter across its middle.
void drum_cells(cairo_t* cr, Colour middle, Colour edge) {
    for (int cell = 0; cell < 11; ++cell) {
        const double top = cell * kDrumHeight;
        cairo_pattern_t* shade = cairo_pattern_create_linear(0, top, 0, top + kDrumHeight);
        cairo_pattern_add_color_stop_rgb(shade, 0.0, edge.r, edge.g, edge.b);
        cairo_pattern_add_color_stop_rgb(shade, 0.5, middle.r, middle.g, middle.b);
        cairo_pattern_add_color_stop_rgb(shade, 1.0, edge.r, edge.g, edge.b);
        cairo_rectangle(cr, 0, top, kDrumWidth, kDrumHeight);
        cairo_set_source(cr, shade);
        cairo_fill(cr);
        cairo_pattern_destroy(shade);
    }
}

// Figures 0 to 9 and 0 again, one per cell, top to bottom.
void drum_figures(cairo_t* cr, Colour ink) {
    for (int cell = 0; cell < 11; ++cell)
        text_centred(cr, std::to_string(cell % 10), {kDrumWidth / 2, cell * kDrumHeight + kDrumHeight / 2}, 18,
                     ink, FontStyle::condensed_bold);
}

Picture strip_white_figures() {
    Canvas canvas(17, 264);
    drum_cells(canvas.cr(), Colour::rgb(34, 34, 36), Colour::rgb(14, 14, 15));
    drum_figures(canvas.cr(), ink::white);
    return canvas.picture();
}

Picture strip_black_figures() {
    Canvas canvas(17, 264);
    drum_cells(canvas.cr(), Colour::rgb(245, 245, 240), Colour::rgb(170, 170, 166));
    drum_figures(canvas.cr(), Colour::rgb(12, 12, 12));
    return canvas.picture(Colour::rgb(220, 220, 216));
}

// The running mark: an hourglass in every cell, so that the drum's turning
// shows the engine is counting.
Picture strip_hourglasses() {
    Canvas canvas(17, 264);
    cairo_t* cr = canvas.cr();
    drum_cells(cr, Colour::rgb(34, 34, 36), Colour::rgb(14, 14, 15));
    for (int cell = 0; cell < 11; ++cell) {
        const double top = cell * kDrumHeight, middle = top + kDrumHeight / 2;
        cairo_new_path(cr);
        cairo_move_to(cr, 3.5, top + 4);
        cairo_line_to(cr, 13.5, top + 4);
        cairo_line_to(cr, 9.2, middle);
        cairo_line_to(cr, 13.5, top + 20);
        cairo_line_to(cr, 3.5, top + 20);
        cairo_line_to(cr, 7.8, middle);
        cairo_close_path(cr);
        set_colour(cr, ink::white);
        cairo_fill(cr);
    }
    return canvas.picture();
}

// A solid window of one cell: the strip shows everywhere in it.
Picture drum_mask() {
    Canvas canvas(17, 24);
    canvas.set_antialias(false);
    fill_rect(canvas.cr(), 0, 0, 17, 24, ink::mask_show);
    Picture picture = canvas.picture();
    picture.exact = true;
    return picture;
}

const Register r420("Velan_Tacho_Back_300x300", 8, tacho_face);
const Register r430("Velan_Tacho_Ndl_135x27_o15", 8, tacho_needle);
const Register r440("Velan_Tacho_Cover_300x300", 8, tacho_cover);
const Register r450("Velan_Tacho_BlackNum_17x264", 8, strip_white_figures);
const Register r451("Velan_Tacho_Mask1_17x24", 8, drum_mask);
const Register r460("Velan_Tacho_WhiteNum_17x264", 8, strip_black_figures);
const Register r461("Velan_Tacho_Mask2_17x24", 8, drum_mask);
const Register r470("Velan_Tacho_Diabolos_17x264", 8, strip_hourglasses);
const Register r471("Velan_Tacho_Mask3_17x24", 8, drum_mask);

// 2450 rpm and the counter at 1234567.8 s: 0342 9, the running mark part way
// through a cell (strip offsets are the drum positions over M times 240).
PreviewLayer drum(const char* strip, const char* mask, int index, double cells) {
    return {strip, {kDrumX + index * kDrumWidth, kDrumY}, false, {}, 0, mask, {0, -cells * kDrumHeight}};
}
const RegisterPreview p1({"tachometer", 300, 300,
                          {{"Velan_Tacho_Back_300x300", {0, 0}},
                           {"Velan_Tacho_Ndl_135x27_o15", kPivot, true, {12, 11}, kRpmScale.degrees(2450)},
                           drum("Velan_Tacho_BlackNum_17x264", "Velan_Tacho_Mask1_17x24", 0, 0),
                           drum("Velan_Tacho_BlackNum_17x264", "Velan_Tacho_Mask1_17x24", 1, 3),
                           drum("Velan_Tacho_BlackNum_17x264", "Velan_Tacho_Mask1_17x24", 2, 4),
                           drum("Velan_Tacho_BlackNum_17x264", "Velan_Tacho_Mask1_17x24", 3, 2),
                           drum("Velan_Tacho_WhiteNum_17x264", "Velan_Tacho_Mask2_17x24", 4, 9),
                           drum("Velan_Tacho_Diabolos_17x264", "Velan_Tacho_Mask3_17x24", 5, 3.55),
                           {"Velan_Tacho_Cover_300x300", {0, 0}}}});

}  // namespace
}  // namespace artwork
