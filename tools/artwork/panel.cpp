// The aircraft's panel: the backgrounds of the main panel and of its pop-up
// windows (throttle quadrant, radio, GPS), written into panel/.
//
// Painted matt anthracite with a fine grain, the instruments in cut-outs
// with their mounting screws, the switches, lamps and controls labelled in
// white. The boxes below are those of panel/panel.cfg (the windows' units are
// the backgrounds' pixels): move a gauge there, move its cut-out here.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "registry.h"

namespace artwork {
namespace {

struct Box {
    double x, y, w, h;
    Point centre() const { return {x + w / 2, y + h / 2}; }
};

constexpr Colour kPaint = Colour::rgb(52, 54, 58);
constexpr Colour kPlate = Colour::rgb(62, 64, 68);  // the engine sub-panel, a shade lighter
constexpr Colour kRecess = Colour::rgb(38, 39, 42);
constexpr Colour kShadow = Colour::rgb(14, 14, 15);
constexpr Colour kEdgeLight = Colour::rgb(92, 95, 100);
constexpr Colour kLabel = Colour::rgb(226, 226, 220);

// Round instruments of the main panel (gauge boxes of panel.cfg).
constexpr Box kRoundInstruments[] = {
    {20, 40, 130, 130},   // G meter
    {20, 200, 130, 130},  // airspeed in knots
    {165, 30, 150, 150},  // airspeed in km/h
    {325, 30, 150, 148},  // attitude
    {485, 28, 150, 155},  // altimeter
    {165, 195, 150, 150}, // turn coordinator
    {325, 193, 150, 155}, // directional gyro
    {485, 195, 150, 150}, // vertical speed
    {660, 30, 150, 150},  // tachometer
    {820, 30, 150, 150},  // manifold pressure and fuel flow
    {660, 195, 100, 100}, // cylinder head temperature
    {770, 195, 100, 100}, // oil pressure
    {880, 195, 100, 100}, // oil temperature
    {660, 305, 100, 100}, // ammeter
    {770, 305, 100, 100}, // fuel forward
    {880, 305, 100, 100}, // fuel aft
};

struct Labelled {
    Box box;
    const char* label;
};

constexpr double kSwitchRowY = 520;
constexpr const char* kSwitchLabels[] = {"BATTERY", "ALTERNATOR", "AVIONICS", "BOOST PUMP", "BEACON", "NAV",
                                         "STROBE", "LANDING", "PANEL", "PITOT HEAT", "SMOKE"};
constexpr Labelled kLamps[] = {
    {{670, 420, 38, 38}, "FUEL FWD"},
    {{720, 420, 38, 38}, "FUEL AFT"},
    {{770, 420, 38, 38}, "OIL PRESS"},
    {{820, 420, 38, 38}, "STALL"},
};
constexpr Labelled kWindowButtons[] = {
    {{720, 536, 19, 19}, "QUAD"},
    {{750, 536, 19, 19}, "RADIO"},
    {{780, 536, 19, 19}, "GPS"},
    {{810, 536, 19, 19}, "COMP"},
};

// A small deterministic grain, so the paint does not look like flat plastic.
void grain(cairo_t* cr, int amplitude) {
    cairo_surface_t* surface = cairo_get_target(cr);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    uint32_t seed = 0x2545F491u;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int delta = int(seed >> 24) % (2 * amplitude + 1) - amplitude;
            uint32_t pixel = row[x];
            auto channel = [&](int shift) {
                const int value = std::clamp(int((pixel >> shift) & 0xFF) + delta, 0, 255);
                return uint32_t(value) << shift;
            };
            row[x] = (pixel & 0xFF000000u) | channel(16) | channel(8) | channel(0);
        }
    }
    cairo_surface_mark_dirty(surface);
}

void rounded_rect(cairo_t* cr, Box b, double radius) {
    cairo_new_path(cr);
    artwork::rounded_rect(cr, b.x, b.y, b.w, b.h, radius);
}

// A screwed-on plate: its own paint, a light upper-left edge, a dark lower
// right one, a screw in each corner.
void plate(cairo_t* cr, Box b, Colour paint) {
    rounded_rect(cr, {b.x + 1.5, b.y + 1.5, b.w, b.h}, 6);
    set_colour(cr, kShadow);
    cairo_fill(cr);
    rounded_rect(cr, b, 6);
    set_colour(cr, paint);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, kEdgeLight);
    cairo_stroke(cr);
    const double inset = 9;
    screw(cr, {b.x + inset, b.y + inset}, 3.5, 30);
    screw(cr, {b.x + b.w - inset, b.y + inset}, 3.5, 120);
    screw(cr, {b.x + inset, b.y + b.h - inset}, 3.5, 75);
    screw(cr, {b.x + b.w - inset, b.y + b.h - inset}, 3.5, 160);
}

// The hole a round instrument sits in: a dark shadow ring just outside the
// case, lit along the lower right rim, and four mounting screws.
void cut_out(cairo_t* cr, Box b) {
    const Point c = b.centre();
    const double radius = std::min(b.w, b.h) / 2;
    disc(cr, c, radius + 3.5, kShadow);
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, radius + 3.0, -0.1 * M_PI, 0.6 * M_PI);
    cairo_set_line_width(cr, 1.2);
    set_colour(cr, kEdgeLight);
    cairo_stroke(cr);
    const double corner = radius * 0.86;
    int turn = 0;
    for (const double degrees : {315.0, 45.0, 135.0, 225.0})
        screw(cr, polar(c, corner * std::sqrt(2.0) * 0.93, degrees), radius > 60 ? 4.0 : 3.2, 20.0 + 47 * turn++);
}

void label(cairo_t* cr, const std::string& text, Point centre, double size = 8.5) {
    text_centred(cr, text, centre, size, kLabel, FontStyle::condensed_bold);
}

void recess(cairo_t* cr, Box b) {
    rounded_rect(cr, b, 4);
    set_colour(cr, kRecess);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, kShadow);
    cairo_stroke(cr);
}

// The close button's corner of a pop-up: a small dark seat for it.
void button_seat(cairo_t* cr, Box b) { recess(cr, {b.x - 2, b.y - 2, b.w + 4, b.h + 4}); }

Picture main_panel() {
    Canvas canvas(1024, 600);
    cairo_t* cr = canvas.cr();
    fill_rect(cr, 0, 0, 1024, 600, kPaint);
    // Glareshield lip along the top.
    cairo_pattern_t* lip = cairo_pattern_create_linear(0, 0, 0, 18);
    cairo_pattern_add_color_stop_rgb(lip, 0, 0.09, 0.09, 0.10);
    cairo_pattern_add_color_stop_rgb(lip, 1, 0.16, 0.16, 0.17);
    cairo_rectangle(cr, 0, 0, 1024, 18);
    cairo_set_source(cr, lip);
    cairo_fill(cr);
    cairo_pattern_destroy(lip);
    fill_rect(cr, 0, 18, 1024, 1.5, kEdgeLight);

    // Engine and systems on their own plate, right of the flight instruments.
    plate(cr, {648, 22, 366, 488}, kPlate);
    // Switch row and window buttons in a recessed strip along the bottom.
    recess(cr, {10, 512, 1004, 84});
    grain(cr, 3);

    for (const Box& b : kRoundInstruments) cut_out(cr, b);
    // Chronograph, lower left, and the inverted-flight ball under the gyro.
    recess(cr, {31, 346, 108, 130});
    recess(cr, {321, 356, 158, 73});
    label(cr, "INVERTED", {400, 437});

    label(cr, "MAGNETOS - START", {214.5, 455});
    label(cr, "NAV  /  GPS", {290, 440});
    label(cr, "THROTTLE", {534.5, 472});
    label(cr, "MIXTURE", {622, 452});

    for (const Labelled& lamp : kLamps) {
        disc(cr, lamp.box.centre(), lamp.box.w / 2 + 2.5, kShadow);
        label(cr, lamp.label, {lamp.box.centre().x, lamp.box.y + lamp.box.h + 10}, 7.5);
    }

    for (int i = 0; i < 11; ++i) {
        const double x = 20 + 62 * i;
        fill_rect(cr, x + 4, kSwitchRowY + 2, 44, 48, kShadow);
        label(cr, kSwitchLabels[i], {x + 26, kSwitchRowY + 62}, 7.5);
    }
    label(cr, "MASTER", {20 + 57, kSwitchRowY - 4}, 7);
    label(cr, "LIGHTS", {20 + 62 * 5.5 + 26, kSwitchRowY - 4}, 7);
    for (const Labelled& button : kWindowButtons) {
        button_seat(cr, button.box);
        label(cr, button.label, {button.box.centre().x, button.box.y + 30}, 7);
    }
    label(cr, "WINDOWS", {774.5, 528}, 7);

    // Limits placard.
    rounded_rect(cr, {852, 526, 152, 48}, 3);
    set_colour(cr, Colour::rgb(24, 24, 26));
    cairo_fill(cr);
    label(cr, "AEROBATIC CATEGORY", {928, 538}, 8);
    // The G meter's red marks.
    label(cr, "LIMIT LOAD  +5 G  /  \xE2\x88\x92" "3 G", {928, 551}, 8);
    label(cr, "SOLO FROM FRONT SEAT ONLY", {928, 564}, 7);
    return canvas.picture(kPaint);
}

Picture throttle_window() {
    Canvas canvas(280, 240);
    cairo_t* cr = canvas.cr();
    fill_rect(cr, 0, 0, 280, 240, kShadow);
    plate(cr, {2, 2, 274, 234}, kPaint);
    grain(cr, 3);
    label(cr, "THROTTLE QUADRANT", {130, 20}, 10);
    recess(cr, {16, 46, 172, 161});
    recess(cr, {191, 86, 80, 80});
    label(cr, "THROTTLE", {102, 220});
    label(cr, "MIXTURE", {231, 178});
    button_seat(cr, {255, 6, 19, 19});
    return canvas.picture(kPaint);
}

Picture radio_window() {
    Canvas canvas(360, 170);
    cairo_t* cr = canvas.cr();
    fill_rect(cr, 0, 0, 360, 170, kShadow);
    plate(cr, {2, 2, 354, 164}, kPaint);
    grain(cr, 3);
    label(cr, "RADIO", {180, 18}, 10);
    // The set's face: two display windows, the simulator's radio shows in them.
    recess(cr, {128, 32, 190, 78});
    for (int i = 0; i < 2; ++i) {
        const double y = 40 + 34 * i;
        fill_rect(cr, 170, y, 140, 26, Colour::rgb(20, 30, 24));
        label(cr, i == 0 ? "COM" : "NAV", {149, y + 13}, 9);
    }
    label(cr, "AVIONICS", {42, 152});
    label(cr, "NAV/GPS", {95, 162}, 7.5);
    label(cr, "GPS", {309.5, 158}, 7.5);
    button_seat(cr, {300, 130, 19, 19});
    button_seat(cr, {335, 6, 19, 19});
    return canvas.picture(kPaint);
}

Picture gps_window() {
    Canvas canvas(320, 220);
    cairo_t* cr = canvas.cr();
    fill_rect(cr, 0, 0, 320, 220, kShadow);
    plate(cr, {2, 2, 314, 214}, kPaint);
    grain(cr, 3);
    label(cr, "GPS", {135, 18}, 10);
    // The screen, in its bezel; the simulator's moving map is drawn into it.
    rounded_rect(cr, {16, 30, 238, 170}, 8);
    set_colour(cr, Colour::rgb(30, 31, 34));
    cairo_fill(cr);
    rounded_rect(cr, {24, 38, 222, 154}, 3);
    set_colour(cr, Colour::rgb(18, 26, 36));
    cairo_fill(cr);
    label(cr, "SOURCE", {285, 132}, 7.5);
    label(cr, "RADIO", {279.5, 182}, 7.5);
    button_seat(cr, {270, 152, 19, 19});
    button_seat(cr, {295, 6, 19, 19});
    return canvas.picture(kPaint);
}

RegisterPanel main_entry{"Velan_Panel_Main_1024x600", main_panel};
RegisterPanel throttle_entry{"Velan_Panel_Throttle_280x240", throttle_window};
RegisterPanel radio_entry{"Velan_Panel_Radio_360x170", radio_window};
RegisterPanel gps_entry{"Velan_Panel_Gps_320x220", gps_window};

}  // namespace
}  // namespace artwork
