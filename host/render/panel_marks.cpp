#include "host/render/panel_marks.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "host/bounds/printable_text.h"

namespace host {
namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

// The marks' colours: amber lines on a dark label.
constexpr double kLine[3] = {1.0, 0.75, 0.2};
constexpr double kLabelGround[4] = {0.1, 0.1, 0.1, 0.8};

}  // namespace

void draw_missing_gauge(Image& canvas, const ScreenBox& box, const std::string& label,
                        const std::vector<PixelRect>* clip) {
    if (canvas.width <= 0 || canvas.height <= 0) return;
    if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) || !std::isfinite(box.height))
        return;
    // The canvas's pixels are premultiplied ARGB, as Cairo's ARGB32 is.
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(canvas.pixels.data()), CAIRO_FORMAT_ARGB32, canvas.width, canvas.height,
        canvas.width * 4));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    if (clip) {
        for (const PixelRect& rect : *clip) cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
        cairo_clip(cr);
    }
    // Far outside the canvas nothing shows; keep Cairo's numbers small.
    const double limit = 4.0 * std::max(canvas.width, canvas.height);
    const double x = std::clamp(box.x, -limit, limit), y = std::clamp(box.y, -limit, limit);
    const double width = std::clamp(box.width, 0.0, limit), height = std::clamp(box.height, 0.0, limit);

    cairo_set_source_rgb(cr, kLine[0], kLine[1], kLine[2]);
    cairo_set_line_width(cr, 2);
    double text_x = x + 4, text_y = y + 4;
    if (width >= 2 && height >= 2) {
        const double dashes[] = {6, 4};
        cairo_set_dash(cr, dashes, 2, 0);
        cairo_rectangle(cr, x + 1, y + 1, width - 2, height - 2);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    } else {
        // A cross where the line puts the gauge, the name beside it.
        cairo_move_to(cr, x - 6, y);
        cairo_line_to(cr, x + 6, y);
        cairo_move_to(cr, x, y - 6);
        cairo_line_to(cr, x, y + 6);
        cairo_stroke(cr);
        text_x = x + 8;
        text_y = y - 8;
    }
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    const std::string text = printable_text(label);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_set_source_rgba(cr, kLabelGround[0], kLabelGround[1], kLabelGround[2], kLabelGround[3]);
    cairo_rectangle(cr, text_x - 2, text_y - 1, extents.x_advance + 4, 15);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, kLine[0], kLine[1], kLine[2]);
    cairo_move_to(cr, text_x, text_y + 11);
    cairo_show_text(cr, text.c_str());
    cairo_surface_flush(surface.get());
}

}  // namespace host
