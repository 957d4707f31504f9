#include "host/render/panel_marks.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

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

// A label set to fit a box: one line, or "Module!" over "Gauge", in the
// largest size from 11 down to 7 pixels that fits the box's width; what does
// not fit even then is cut with an ellipsis, so that a label never runs out of
// its own box into its neighbours'. A box of no size (0) takes the label whole.
struct LabelLayout {
    std::vector<std::string> lines;
    double size = 11, width = 0, height = 0;
};

double text_width(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// Labels longer than this many bytes are cut first (at a character's start):
// fitting measures the text once for each character it drops.
constexpr std::size_t kMaxLabelBytes = 160;

LabelLayout fit_label(cairo_t* cr, std::string text, double room_width, double room_height) {
    if (text.size() > kMaxLabelBytes) {
        std::size_t end = kMaxLabelBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end) + "\u2026";
    }
    const auto measure = [&](LabelLayout& layout) {
        cairo_set_font_size(cr, layout.size);
        layout.width = 0;
        for (const std::string& line : layout.lines) layout.width = std::max(layout.width, text_width(cr, line));
        layout.height = layout.size * (1.25 * double(layout.lines.size()) + 0.1);
    };
    LabelLayout whole{{text}};
    measure(whole);
    if (room_width <= 0 || whole.width <= room_width) return whole;
    std::vector<std::vector<std::string>> splits = {{text}};
    if (const auto bang = text.find('!'); bang != std::string::npos && bang + 1 < text.size())
        splits.insert(splits.begin(), {text.substr(0, bang + 1), text.substr(bang + 1)});
    for (double size = 11; size >= 7; size -= 1)
        for (const auto& lines : splits) {
            LabelLayout layout{lines, size};
            measure(layout);
            if (layout.width <= room_width && (lines.size() == 1 || layout.height <= room_height)) return layout;
        }
    // Still too wide: the smallest size, each line cut to the room.
    LabelLayout cut{splits.front(), 7};
    measure(cut);
    if (cut.lines.size() > 1 && cut.height > room_height) cut.lines = {text};
    cairo_set_font_size(cr, cut.size);
    const std::string ellipsis = "\u2026";
    for (std::string& line : cut.lines) {
        std::string kept = line;
        bool shortened = false;
        while (!kept.empty() && text_width(cr, kept + (shortened ? ellipsis : "")) > room_width) {
            unsigned char last = 0;
            do {  // one whole UTF-8 character
                last = static_cast<unsigned char>(kept.back());
                kept.pop_back();
            } while (!kept.empty() && (last & 0xC0) == 0x80);
            shortened = true;
        }
        line = kept + (shortened ? ellipsis : "");
    }
    measure(cut);
    return cut;
}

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
    const LabelLayout layout = fit_label(cr, printable_text(label), width >= 2 && height >= 2 ? width - 8 : 0,
                                         width >= 2 && height >= 2 ? height - 8 : 0);
    // Inside the canvas, whatever the box: a label at the edge is moved in.
    text_x = std::clamp(text_x, 2.0, std::max(2.0, canvas.width - layout.width - 2));
    text_y = std::clamp(text_y, 1.0, std::max(1.0, canvas.height - layout.height - 1));
    cairo_set_font_size(cr, layout.size);
    cairo_set_source_rgba(cr, kLabelGround[0], kLabelGround[1], kLabelGround[2], kLabelGround[3]);
    cairo_rectangle(cr, text_x - 2, text_y - 1, layout.width + 4, layout.height + 2);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, kLine[0], kLine[1], kLine[2]);
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        cairo_move_to(cr, text_x, text_y + layout.size * (1.0 + 1.25 * double(i)));
        cairo_show_text(cr, layout.lines[i].c_str());
    }
    cairo_surface_flush(surface.get());
}

}  // namespace host
