// Drawing helpers for instrument artwork, over Cairo.
//
// Angles are in degrees clockwise from straight up about a centre, the way
// the gauges' needle directions are given; positions are in bitmap pixels
// with y downwards. A Canvas starts fully transparent: whatever stays
// transparent becomes the palette's pure black, which the host does not draw.
#pragma once

#include <cairo.h>

#include <numbers>
#include <string>
#include <vector>

#include "palette_bmp.h"

namespace artwork {

constexpr double kPi = std::numbers::pi;

struct Point {
    double x = 0, y = 0;
};

struct Colour {
    double r = 0, g = 0, b = 0, a = 1;
    // From 0-255 components.
    static constexpr Colour rgb(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
};

// The palette of the panel's instruments.
namespace ink {
constexpr Colour white = Colour::rgb(240, 240, 236);
constexpr Colour face = Colour::rgb(16, 16, 17);       // dial faces: near-black, opaque
constexpr Colour case_dark = Colour::rgb(28, 28, 30);  // the dark ring around a face
constexpr Colour grey = Colour::rgb(128, 128, 130);
constexpr Colour green = Colour::rgb(30, 170, 60);
constexpr Colour yellow = Colour::rgb(235, 200, 30);
constexpr Colour red = Colour::rgb(215, 35, 30);
constexpr Colour mask_show = Colour::rgb(1, 1, 1);  // where a strip or texture shows
}  // namespace ink

// The point at `radius` from `centre` in direction `degrees`.
Point polar(Point centre, double radius, double degrees);
// The direction of `to` seen from `from`.
double direction(Point from, Point to);

enum class FontStyle { regular, bold, condensed_bold };

// An ARGB drawing surface of the bitmap's size (RAII over Cairo).
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Masks and other pictures whose colours must stay exact are drawn
    // without antialiasing.
    void set_antialias(bool on);
    // The drawn pixels: alpha below one half is transparent (pure black);
    // partly covered pixels are composed over `backdrop`, the colour they
    // will most likely be seen against.
    Picture picture(Colour backdrop = ink::face) const;

private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

void set_colour(cairo_t* cr, Colour c);
void fill_rect(cairo_t* cr, double x, double y, double w, double h, Colour c);
void disc(cairo_t* cr, Point centre, double radius, Colour c);
// A disc lit from the upper left: `light` at the top-left rim to `dark` at
// the bottom right.
void shaded_disc(cairo_t* cr, Point centre, double radius, Colour light, Colour dark);
// A ring between two radii, lit from the upper left like a turned metal bezel,
// with a thin shadow line at its inner edge.
void bezel(cairo_t* cr, Point centre, double inner, double outer, Colour light, Colour dark);
// The band between two radii from one angle to another, clockwise.
void arc_band(cairo_t* cr, Point centre, double inner, double outer, double from_degrees, double to_degrees,
              Colour c);
// A graduation: a radial line from `inner` to `outer` at `degrees`.
void graduation(cairo_t* cr, Point centre, double degrees, double inner, double outer, double width, Colour c);
// Graduations every `step` degrees from `from` to `to` inclusive.
void graduations(cairo_t* cr, Point centre, double from_degrees, double to_degrees, double step, double inner,
                 double outer, double width, Colour c);

// Text, filled as a path so that it renders the same on every machine.
void text_centred(cairo_t* cr, const std::string& text, Point centre, double size, Colour c,
                  FontStyle style = FontStyle::bold, double rotate_degrees = 0.0);
// A label centred at the point `radius` from `centre` in direction `degrees`,
// upright (the way dial figures are printed).
void label_at(cairo_t* cr, const std::string& text, Point centre, double degrees, double radius, double size,
              Colour c, FontStyle style = FontStyle::bold);

// The face of a round instrument: a near-black disc of `face_radius` in a
// dark case ring out to `case_radius`; outside it stays transparent.
void round_face(cairo_t* cr, Point centre, double face_radius, double case_radius);
// The bezel of a round instrument, from `inner` to `outer`; the glass inside
// and the corners outside stay transparent.
void round_cover(cairo_t* cr, Point centre, double inner, double outer);

// A rectangle with corners rounded to `r`, as a new sub-path (clockwise from
// the top-left corner).
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
// A glass tube of half-height `half` whose centre line follows `centre_y`
// from x = `left` to x = `right`, with round ends, as a closed path.
void curved_tube_path(cairo_t* cr, double left, double right, double half, double (*centre_y)(double x));

// A slot-headed screw.
void screw(cairo_t* cr, Point centre, double radius, double slot_degrees);
// A knurled knob seen from the front.
void knob(cairo_t* cr, Point centre, double radius, int teeth);

// A needle pointing along +x of its bitmap from the pivot: a tapered pointer
// to `tip_x` (arrow-shaped when `arrow`), a counterweight to `tail_x` and a
// hub on the pivot.
struct NeedleShape {
    Point pivot;
    double tip_x;           // x of the pointer's tip
    double width;           // pointer width near the hub
    double tip_width;       // pointer width just before the tip
    bool arrow = false;     // an arrow head instead of a plain point
    double tail_x;          // x of the counterweight's far end
    double tail_width;      // counterweight width
    double hub_radius;
    Colour pointer = ink::white;
    Colour counterweight = ink::grey;
};
void needle(cairo_t* cr, const NeedleShape& shape);

// A needle scale: value-to-direction by linear interpolation between points
// of a scale table, clockwise, the way the host turns a needle.
class Scale {
public:
    struct Entry {
        double value;
        Point point;
    };
    Scale(Point centre, std::vector<Entry> entries);
    double degrees(double value) const;

private:
    Point centre_;
    std::vector<Entry> entries_;
};

}  // namespace artwork
