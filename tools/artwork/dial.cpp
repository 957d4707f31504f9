/*
 * Implements the drawing helpers: conversion between clockwise-from-up degrees and pixel points, a
 * Cairo ARGB Canvas that turns into a palette Picture, and primitives from discs, rings and ticks
 * up to whole faces, covers, screws, knobs and needles. A caller makes a Canvas, draws through its
 * cairo_t with these helpers, each of which sets its own source before filling or stroking, then
 * calls picture(). Text uses DejaVu faces read from fixed file paths. They are loaded on first use
 * and cached in function-local statics, so the first text call fails with an exception if a font
 * file is missing. Scale maps gauge values to needle directions through direction().
 */
#include "dial.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <map>
#include <stdexcept>

namespace artwork {
namespace {

// Converts to Cairo's radians; polar, arc_band, text rotation and knob shading all go through it.
double radians(double degrees) { return degrees * kPi / 180.0; }

// Fonts are read from their files, not looked up through the system's font
// configuration, so the same glyphs are drawn on every machine.
cairo_font_face_t* font_face(FontStyle style) {
    // Initialised once, on the first request for any style; a failure throws before anything is
    // cached.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType cannot be initialised");
        return lib;
    }();
    // One Cairo face per style, so each font file is opened at most once per run.
    static std::map<FontStyle, cairo_font_face_t*> faces;
    if (auto found = faces.find(style); found != faces.end()) return found->second;
    // Any style other than regular or bold, in practice condensed_bold, takes the condensed bold
    // file.
    const char* file = style == FontStyle::regular ? "DejaVuSans.ttf"
                       : style == FontStyle::bold  ? "DejaVuSans-Bold.ttf"
                                                   : "DejaVuSansCondensed-Bold.ttf";
    const std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + file;
    FT_Face face = nullptr;
    // An unreadable file throws and leaves the cache unchanged, so a later call tries the file
    // again.
    if (FT_New_Face(library, path.c_str(), 0, &face))
        throw std::runtime_error("cannot read the font " + path + " (Debian package fonts-dejavu-core)");
    // Unhinted loading, together with the Canvas's hinting options, keeps outlines off the pixel
    // grid so glyph shapes do not vary with position.
    cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    faces[style] = cairo_face;
    return cairo_face;
}

}  // namespace

// Subtracting the cosine turns "up" into smaller y. For example, centre (100,148), radius 86, 90°
// gives (186,148), and 0° gives (100,62).
Point polar(Point centre, double radius, double degrees) {
    return {centre.x + radius * std::sin(radians(degrees)), centre.y - radius * std::cos(radians(degrees))};
}

// atan2(dx, -dy) measures clockwise from up, the inverse of polar. For example, from (100,148) to
// (39,88) gives atan2(-61,60) = -45.5°, which is returned as 314.5°.
double direction(Point from, Point to) {
    double degrees = std::atan2(to.x - from.x, -(to.y - from.y)) * 180.0 / kPi;
    return degrees < 0 ? degrees + 360.0 : degrees;
}

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
    // Hinting off and grey antialiasing make text outlines scale smoothly instead of snapping to
    // whole pixels.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
}

// The context is destroyed before the surface it draws on.
Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

// Affects only shapes drawn after the call.
void Canvas::set_antialias(bool on) { cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE); }

Picture Canvas::picture(Colour backdrop) const {
    // Flushing makes pending drawing visible in the buffer before it is read; rows are addressed
    // by stride, which may exceed width times four.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    Picture out{width_, height_, {}, false};
    out.pixels.reserve(std::size_t(width_) * std::size_t(height_));
    const double back[3] = {backdrop.r * 255.0, backdrop.g * 255.0, backdrop.b * 255.0};
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width_; ++x) {
            // Premultiplied means each channel already includes its alpha, so composing adds
            // backdrop times (1 - alpha). For example, alpha 192 with red 150 over ink::face (16)
            // gives 150 + 16 × 0.247 = 154.
            const uint32_t argb = row[x];  // premultiplied
            const int alpha = int(argb >> 24);
            // Pixels under half coverage become kTransparent whatever their colour, so faint edges
            // vanish rather than turning into dark fringes.
            if (alpha < 128) {
                out.pixels.push_back(kTransparent);
                continue;
            }
            const double cover = 1.0 - alpha / 255.0;
            auto compose = [&](int shift, int k) {
                // Clamped to 255 so rounding cannot wrap the byte.
                return uint8_t(std::lround(std::min(255.0, double((argb >> shift) & 0xFF) + back[k] * cover)));
            };
            out.pixels.push_back({compose(16, 0), compose(8, 1), compose(0, 2)});
        }
    }
    return out;
}

void set_colour(cairo_t* cr, Colour c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void fill_rect(cairo_t* cr, double x, double y, double w, double h, Colour c) {
    cairo_rectangle(cr, x, y, w, h);
    set_colour(cr, c);
    cairo_fill(cr);
}

// A new sub-path keeps the arc from being joined by a line to any current point.
void disc(cairo_t* cr, Point centre, double radius, Colour c) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * kPi);
    set_colour(cr, c);
    cairo_fill(cr);
}

void shaded_disc(cairo_t* cr, Point centre, double radius, Colour light, Colour dark) {
    // The gradient runs between points 0.7 radius out along the diagonal, so its ends fall on the
    // rim at the upper left and lower right.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(centre.x - radius * 0.7, centre.y - radius * 0.7,
                                                            centre.x + radius * 0.7, centre.y + radius * 0.7);
    cairo_pattern_add_color_stop_rgba(gradient, 0, light.r, light.g, light.b, light.a);
    cairo_pattern_add_color_stop_rgba(gradient, 1, dark.r, dark.g, dark.b, dark.a);
    cairo_new_sub_path(cr);
    cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * kPi);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

void bezel(cairo_t* cr, Point centre, double inner, double outer, Colour light, Colour dark) {
    // The ring: lit at the upper left of its outer slope.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(centre.x - outer, centre.y - outer,
                                                            centre.x + outer, centre.y + outer);
    cairo_pattern_add_color_stop_rgba(gradient, 0.0, light.r, light.g, light.b, 1);
    cairo_pattern_add_color_stop_rgba(gradient, 0.55, (light.r + dark.r) / 2, (light.g + dark.g) / 2,
                                      (light.b + dark.b) / 2, 1);
    cairo_pattern_add_color_stop_rgba(gradient, 1.0, dark.r, dark.g, dark.b, 1);
    // The outer circle is traced clockwise and the inner one anticlockwise, so the opposite
    // windings leave the centre unfilled.
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, centre.y, outer, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, centre.x, centre.y, inner, 2 * kPi, 0);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);

    // The inner slope, lit the other way, and a shadow line where it meets the glass.
    const double slope = std::max(2.0, (outer - inner) * 0.3);
    cairo_pattern_t* inner_gradient = cairo_pattern_create_linear(centre.x - inner, centre.y - inner,
                                                                  centre.x + inner, centre.y + inner);
    cairo_pattern_add_color_stop_rgba(inner_gradient, 0.0, dark.r, dark.g, dark.b, 1);
    cairo_pattern_add_color_stop_rgba(inner_gradient, 1.0, light.r, light.g, light.b, 1);
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, centre.y, inner + slope, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, centre.x, centre.y, inner, 2 * kPi, 0);
    cairo_set_source(cr, inner_gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(inner_gradient);

    // The two dark strokes sit 0.6 px inside each edge so their 1.2 px lines stay within the ring.
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, centre.y, inner + 0.6, 0, 2 * kPi);
    cairo_set_line_width(cr, 1.2);
    set_colour(cr, Colour::rgb(10, 10, 10));
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, centre.y, outer - 0.6, 0, 2 * kPi);
    cairo_set_line_width(cr, 1.2);
    set_colour(cr, Colour::rgb(14, 14, 14));
    cairo_stroke(cr);
}

void arc_band(cairo_t* cr, Point centre, double inner, double outer, double from_degrees, double to_degrees,
              Colour c) {
    // Cairo's angles run clockwise from +x; ours clockwise from up.
    const double a0 = radians(from_degrees - 90.0), a1 = radians(to_degrees - 90.0);
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, centre.y, outer, a0, a1);
    // Going back along the inner radius the other way closes the band into a single outline.
    cairo_arc_negative(cr, centre.x, centre.y, inner, a1, a0);
    cairo_close_path(cr);
    set_colour(cr, c);
    cairo_fill(cr);
}

void graduation(cairo_t* cr, Point centre, double degrees, double inner, double outer, double width, Colour c) {
    const Point a = polar(centre, inner, degrees), b = polar(centre, outer, degrees);
    cairo_new_path(cr);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_set_line_width(cr, width);
    // Butt caps end the line exactly at `inner` and `outer`. A negative `inner`, as screw passes,
    // carries the line through the centre.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    set_colour(cr, c);
    cairo_stroke(cr);
}

void graduations(cairo_t* cr, Point centre, double from_degrees, double to_degrees, double step, double inner,
                 double outer, double width, Colour c) {
    // The epsilon keeps a range that is an exact multiple of `step` from losing its last tick to
    // rounding; 0 to 90 in steps of 7.5 gives count 12 and 13 ticks.
    const int count = int(std::floor((to_degrees - from_degrees) / step + 1e-9));
    for (int i = 0; i <= count; ++i) graduation(cr, centre, from_degrees + i * step, inner, outer, width, c);
}

void text_centred(cairo_t* cr, const std::string& text, Point centre, double size, Colour c, FontStyle style,
                  double rotate_degrees) {
    // Save and restore keep the translation, rotation, font and source from leaking into later
    // drawing.
    cairo_save(cr);
    cairo_set_font_face(cr, font_face(style));
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_translate(cr, centre.x, centre.y);
    cairo_rotate(cr, radians(rotate_degrees));
    cairo_new_path(cr);
    // The bearings centre the ink box of the glyphs, not their advance box, on the point, so
    // figures sit visually centred.
    cairo_move_to(cr, -extents.x_bearing - extents.width / 2, -extents.y_bearing - extents.height / 2);
    cairo_text_path(cr, text.c_str());
    set_colour(cr, c);
    cairo_fill(cr);
    cairo_restore(cr);
}

void label_at(cairo_t* cr, const std::string& text, Point centre, double degrees, double radius, double size,
              Colour c, FontStyle style) {
    // No rotation is passed, so the label stays upright at any angle.
    text_centred(cr, text, polar(centre, radius, degrees), size, c, style);
}

void round_face(cairo_t* cr, Point centre, double face_radius, double case_radius) {
    // The case disc first, then a dark rim 1.5 px wider than the face, then the face itself over
    // both.
    shaded_disc(cr, centre, case_radius, Colour::rgb(52, 52, 55), Colour::rgb(20, 20, 22));
    disc(cr, centre, face_radius + 1.5, Colour::rgb(10, 10, 10));
    // A faint sheen towards the upper left keeps the face from looking flat.
    cairo_pattern_t* sheen = cairo_pattern_create_radial(centre.x - face_radius * 0.35, centre.y - face_radius * 0.4, 0,
                                                         centre.x, centre.y, face_radius);
    cairo_pattern_add_color_stop_rgb(sheen, 0, 30 / 255.0, 30 / 255.0, 32 / 255.0);
    cairo_pattern_add_color_stop_rgb(sheen, 1, 12 / 255.0, 12 / 255.0, 13 / 255.0);
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, centre.y, face_radius, 0, 2 * kPi);
    cairo_set_source(cr, sheen);
    cairo_fill(cr);
    cairo_pattern_destroy(sheen);
}

void round_cover(cairo_t* cr, Point centre, double inner, double outer) {
    bezel(cr, centre, inner, outer, Colour::rgb(120, 120, 124), Colour::rgb(22, 22, 24));
}

// The slot is a graduation through the centre, 0.8 radius each way, at least 1.2 px wide.
void screw(cairo_t* cr, Point centre, double radius, double slot_degrees) {
    shaded_disc(cr, centre, radius, Colour::rgb(150, 150, 150), Colour::rgb(45, 45, 47));
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, centre.y, radius - 0.5, 0, 2 * kPi);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, Colour::rgb(20, 20, 20));
    cairo_stroke(cr);
    graduation(cr, centre, slot_degrees, -radius * 0.8, radius * 0.8, std::max(1.2, radius * 0.28),
               Colour::rgb(22, 22, 22));
}

void knob(cairo_t* cr, Point centre, double radius, int teeth) {
    // Knurled rim: alternating light and dark teeth, then the lit face.
    for (int i = 0; i < teeth; ++i) {
        // Each tooth takes the first half of its pitch; 24 teeth give 15° pitches with a lit band
        // from 0° to 7.5°.
        const double from = 360.0 * i / teeth, to = 360.0 * (i + 0.5) / teeth;
        // Brightness peaks at 315°, the upper left; the tooth at 0° gets 0.854, or grey 119.
        const double light = 0.5 + 0.5 * std::cos(radians(from + 45.0));
        arc_band(cr, centre, radius * 0.82, radius, from, to, Colour::rgb(int(60 + 70 * light), int(60 + 70 * light), int(62 + 70 * light)));
        // The dark gap stops at 0.96 radius, so the lit teeth stand out at the rim.
        arc_band(cr, centre, radius * 0.82, radius * 0.96, to, from + 360.0 / teeth, Colour::rgb(26, 26, 28));
    }
    shaded_disc(cr, centre, radius * 0.84, Colour::rgb(92, 92, 96), Colour::rgb(30, 30, 32));
    shaded_disc(cr, centre, radius * 0.66, Colour::rgb(40, 40, 43), Colour::rgb(78, 78, 82));
}

void needle(cairo_t* cr, const NeedleShape& s) {
    const double y = s.pivot.y;
    // Counterweight: a rounded bar behind the hub.
    cairo_new_path(cr);
    const double r = s.tail_width / 2;
    cairo_move_to(cr, s.pivot.x, y - r * 0.7);
    cairo_line_to(cr, s.tail_x + r, y - r);
    // The anticlockwise arc from -90° to 90° goes through 180°, so the round end bulges towards
    // smaller x.
    cairo_arc_negative(cr, s.tail_x + r, y, r, -kPi / 2, kPi / 2);
    cairo_line_to(cr, s.pivot.x, y + r * 0.7);
    cairo_close_path(cr);
    cairo_pattern_t* metal = cairo_pattern_create_linear(0, y - r, 0, y + r);
    // Stops scaled by 1.3 can exceed one; Cairo clamps colour stop components to the 0 to 1 range.
    cairo_pattern_add_color_stop_rgb(metal, 0, s.counterweight.r * 1.3, s.counterweight.g * 1.3, s.counterweight.b * 1.3);
    cairo_pattern_add_color_stop_rgb(metal, 1, s.counterweight.r * 0.55, s.counterweight.g * 0.55, s.counterweight.b * 0.55);
    cairo_set_source(cr, metal);
    cairo_fill(cr);
    cairo_pattern_destroy(metal);

    // Pointer: tapered from the hub to the tip.
    cairo_new_path(cr);
    const double w = s.width / 2, tw = s.tip_width / 2;
    cairo_move_to(cr, s.pivot.x, y - w);
    if (s.arrow) {
        // The head is 16% of the pointer's length, capped at 14 px; a 94 px pointer gets 14.
        const double head = std::min(14.0, (s.tip_x - s.pivot.x) * 0.16);
        cairo_line_to(cr, s.tip_x - head, y - tw);
        cairo_line_to(cr, s.tip_x - head, y - tw * 2.2);
        cairo_line_to(cr, s.tip_x, y);
        cairo_line_to(cr, s.tip_x - head, y + tw * 2.2);
        cairo_line_to(cr, s.tip_x - head, y + tw);
    } else {
        // Without an arrow, the point tapers over three tip half-widths.
        cairo_line_to(cr, s.tip_x - tw * 3, y - tw);
        cairo_line_to(cr, s.tip_x, y);
        cairo_line_to(cr, s.tip_x - tw * 3, y + tw);
    }
    cairo_line_to(cr, s.pivot.x, y + w);
    cairo_close_path(cr);
    set_colour(cr, s.pointer);
    cairo_fill(cr);

    // Hub: a dark boss with a lit edge and a bright centre cap.
    shaded_disc(cr, s.pivot, s.hub_radius, Colour::rgb(170, 170, 172), Colour::rgb(40, 40, 42));
    shaded_disc(cr, s.pivot, s.hub_radius * 0.6, Colour::rgb(60, 60, 62), Colour::rgb(120, 120, 124));
}

Scale::Scale(Point centre, std::vector<Entry> entries) : centre_(centre), entries_(std::move(entries)) {}

double Scale::degrees(double value) const {
    // The search needs at least two entries in ascending value order. Values below the first entry
    // or above the last extrapolate along the end segment.
    std::size_t i = 1;
    while (i + 1 < entries_.size() && value > entries_[i].value) ++i;
    const Entry& a = entries_[i - 1];
    const Entry& b = entries_[i];
    const double from = direction(centre_, a.point);
    // For example, with pivot (100,148) and value 840 between 660 at (39,88) and 890 at (100,64):
    // from = 314.5, and the raw sweep of -314.5 becomes 45.5.
    double sweep = direction(centre_, b.point) - from;
    if (sweep < 0) sweep += 360.0;  // always clockwise from the lower value
    // Equal values would divide by zero, so the segment's start is used instead. In the example, t
    // = 180/230 = 0.783.
    const double t = b.value == a.value ? 0.0 : (value - a.value) / (b.value - a.value);
    // Adding 360 before fmod keeps extrapolated results in [0, 360). The example gives 314.5 +
    // 35.6 = 350.1°.
    return std::fmod(from + sweep * t + 360.0, 360.0);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    // Each arc joins the previous one with a straight line, so the four arcs and the close make
    // the rectangle's sides.
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_arc(cr, x + w - r, y + r, r, 1.5 * kPi, 2 * kPi);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, 0.5 * kPi);
    cairo_arc(cr, x + r, y + h - r, r, 0.5 * kPi, kPi);
    cairo_close_path(cr);
}

void curved_tube_path(cairo_t* cr, double left, double right, double half, double (*centre_y)(double x)) {
    cairo_new_path(cr);
    // The top edge is sampled every pixel; Cairo treats the first line_to with no current point as
    // a move.
    for (double x = left; x <= right; x += 1) cairo_line_to(cr, x, centre_y(x) - half);
    // The end caps are turned by the slope over the last pixel, so `right - left` must be at least
    // 1 for the samples to be distinct.
    const double slope_r = std::atan2(centre_y(right) - centre_y(right - 1), 1.0);
    cairo_arc(cr, right, centre_y(right), half, -0.5 * kPi + slope_r, 0.5 * kPi + slope_r);
    // The bottom edge runs back right to left, so the outline stays a single closed loop.
    for (double x = right; x >= left; x -= 1) cairo_line_to(cr, x, centre_y(x) + half);
    const double slope_l = std::atan2(centre_y(left + 1) - centre_y(left), 1.0);
    cairo_arc(cr, left, centre_y(left), half, 0.5 * kPi + slope_l, 1.5 * kPi + slope_l);
    cairo_close_path(cr);
}

}  // namespace artwork
