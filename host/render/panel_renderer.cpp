#include "host/render/panel_renderer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "host/bounds/saturating.h"
#include "host/render/panel_marks.h"
#include "host/render/pixman_image.h"
#include "host/resources/bmp_file.h"

namespace host {
namespace {

constexpr uint32_t kScreenGround = 0xFF202428;  // opaque dark grey under the windows

// A background bitmap file as opaque pixels (every colour drawn, black too).
// The header is read and checked against the pixel budget first, the
// bitmap's pixels are charged to `held`, and only the bitmap itself is read
// from the file, whatever follows it.
Image read_background(const std::filesystem::path& file, PixelAccount& held) {
    int64_t charged = 0;
    try {
        const Bitmap bitmap = read_bmp_file(file, [&](const BitmapInfo& info) {
            const int64_t pixels = int64_t(info.width) * info.height;
            if (const std::string why = held.charge(pixels, "the background"); !why.empty())
                throw BitmapError(why);
            charged = pixels;
        });
        Image image{bitmap.width(), bitmap.height(), {}};
        image.pixels.reserve(bitmap.pixels.size());
        for (const Rgb& colour : bitmap.pixels)
            image.pixels.push_back(0xFF000000u | uint32_t(colour.r) << 16 | uint32_t(colour.g) << 8 | colour.b);
        return image;
    } catch (...) {
        held.refund(charged);
        throw;
    }
}

pixman_image_t* wrap(Image& image) {
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height, image.pixels.data(),
                                    image.width * 4);
}

// Draws `source` over `canvas`, its whole extent fitted into the box. Only
// the box's part on the canvas is visited; a box that is not finite, or so
// small that a canvas pixel would span more source pixels than pixman's
// fixed-point transforms hold, draws nothing.
void composite_into(Image& canvas, const Image& source, const ScreenBox& box) {
    if (source.width <= 0 || source.height <= 0 || !(box.width > 0) || !(box.height > 0)) return;
    if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) || !std::isfinite(box.height))
        return;
    constexpr double kMostSourcePixelsPerPixel = 8192;
    const double scale_x = source.width / box.width, scale_y = source.height / box.height;
    if (scale_x > kMostSourcePixelsPerPixel || scale_y > kMostSourcePixelsPerPixel) return;
    const double left = std::max(std::floor(box.x), 0.0), top = std::max(std::floor(box.y), 0.0);
    const double right = std::min(std::ceil(box.x + box.width), double(canvas.width));
    const double bottom = std::min(std::ceil(box.y + box.height), double(canvas.height));
    if (!(left < right && top < bottom)) return;
    // Within the canvas now, so within int.
    const int x0 = int(left), y0 = int(top), x1 = int(right), y1 = int(bottom);

    PixmanImage destination(wrap(canvas));
    PixmanImage picture(wrap(const_cast<Image&>(source)));  // read only: a composite source
    const bool exact = scale_x == 1.0 && scale_y == 1.0 && box.x == std::floor(box.x) && box.y == std::floor(box.y);
    int source_x = 0, source_y = 0;
    if (exact) {
        // The box lies over the canvas, so these stay within the source.
        source_x = int(left - box.x);
        source_y = int(top - box.y);
    } else {
        // Canvas pixel (x0 + i) samples the source at ((x0 - box.x) + i) * scale_x:
        // within the source's extent, well inside the 16.16 fixed-point range.
        pixman_transform_t transform;
        pixman_transform_init_identity(&transform);
        transform.matrix[0][0] = pixman_double_to_fixed(scale_x);
        transform.matrix[0][2] = pixman_double_to_fixed((left - box.x) * scale_x);
        transform.matrix[1][1] = pixman_double_to_fixed(scale_y);
        transform.matrix[1][2] = pixman_double_to_fixed((top - box.y) * scale_y);
        pixman_image_set_transform(picture.get(), &transform);
        pixman_image_set_filter(picture.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
        // The box's edge pixels blend with the picture's own edge, not with
        // the nothing beyond it: a stretched background stays solid to its
        // window's border.
        pixman_image_set_repeat(picture.get(), PIXMAN_REPEAT_PAD);
    }
    pixman_image_composite32(PIXMAN_OP_OVER, picture.get(), nullptr, destination.get(), source_x, source_y, 0, 0, x0,
                             y0, x1 - x0, y1 - y0);
}

}  // namespace

PanelRenderer::PanelRenderer(const PanelLayout& layout) : layout_(layout) {
    for (const ScreenWindow& window : layout.windows()) {
        Image background;
        if (window.drawn && !window.placed->background.empty()) {
            try {
                background = read_background(window.placed->background, held_);
            } catch (const std::exception& error) {
                problems_.push_back(error.what());
            }
        }
        backgrounds_.push_back(std::move(background));
    }
}

PanelRenderer::~PanelRenderer() = default;

RenderBitmaps& PanelRenderer::bitmaps_for(const GaugeInstance& instance) {
    // The module's bitmaps are the session's; here they are prepared for
    // drawing, once per module.
    const void* key = instance.bitmaps;
    auto found = render_bitmaps_.find(key);
    if (found != render_bitmaps_.end()) return *found->second;
    if (instance.bitmaps) return *(render_bitmaps_[key] = std::make_unique<RenderBitmaps>(*instance.bitmaps, &held_));
    return *(render_bitmaps_[key] = std::make_unique<RenderBitmaps>());
}

void PanelRenderer::draw_window(const ScreenWindow& window, Image& canvas, int origin_x, int origin_y,
                                PixelAccount& frame, RenderReport* report) {
    if (!window.drawn) return;
    // The background fitted into the window; a window without one shows
    // its background_color= when it has one.
    const Image& background = backgrounds_[std::size_t(&window - layout_.windows().data())];
    const ScreenBox window_box{double(origin_x), double(origin_y), double(window.width), double(window.height)};
    if (background.width > 0) {
        composite_into(canvas, background, window_box);
    } else if (const auto& colour = window.placed->window->background_colour) {
        const uint32_t pixel = 0xFF000000u | uint32_t(colour->red) << 16 | uint32_t(colour->green) << 8 | colour->blue;
        const int left = std::max(origin_x, 0), top = std::max(origin_y, 0);
        const int right = std::min(saturating_add(origin_x, window.width), canvas.width);
        const int bottom = std::min(saturating_add(origin_y, window.height), canvas.height);
        for (int y = top; y < bottom; ++y)
            std::fill_n(canvas.pixels.begin() + std::ptrdiff_t(y) * canvas.width + left, std::max(right - left, 0), pixel);
    }
    // A gauge needs no more canvas pixels than its window has: a box larger
    // than the window is drawn from a canvas of the window's size at most.
    const double window_pixels = double(std::max(window.width, 1)) * double(std::max(window.height, 1));
    for (const PlacedGauge& gauge : window.placed->gauges) {
        ScreenBox box = layout_.box_of(window, gauge);
        box.x += origin_x - window.x;
        box.y += origin_y - window.y;
        const auto& [pixel_width, pixel_height] = gauge.pixel_size;
        const bool sized = gauge.pixel_size_known && pixel_width > 0 && pixel_height > 0;
        double scale = 1.0;
        if (sized) {
            const double fits_window = std::sqrt(window_pixels / (double(pixel_width) * double(pixel_height)));
            scale = std::min(std::max(box.width / pixel_width, box.height / pixel_height), fits_window);
            scale = std::isnan(scale) ? 1.0 : std::clamp(scale, 1.0 / 16, kMaxRenderScale);
        }
        RenderOptions options{.scale = scale, .size = std::nullopt};
        if (sized) options.size = gauge.pixel_size;
        try {
            RenderBitmaps& bitmaps = bitmaps_for(*gauge.instance);
            const auto [canvas_width, canvas_height] =
                gauge_canvas_size(gauge.instance->drawing.elements, bitmaps, options);
            if (const std::string why = frame.charge(int64_t(canvas_width) * canvas_height, "its canvas");
                !why.empty())
                throw RenderError(why + "; it is not drawn");
            RenderReport gauge_report;
            const Image picture = render_gauge(gauge.instance->drawing.elements, bitmaps, options, &gauge_report);
            if (!sized) box.width = picture.width, box.height = picture.height;
            composite_into(canvas, picture, box);
            if (report) {
                report->drawn += gauge_report.drawn;
                report->hidden += gauge_report.hidden;
                for (std::string& problem : gauge_report.problems)
                    report->problems.push_back(gauge.line->gauge + ": " + problem);
            }
        } catch (const std::exception& error) {
            if (report) report->problems.push_back(gauge.line->gauge + ": " + error.what());
        }
    }
    // What the panel names and the host could not load, marked in place.
    for (const MissingGauge& missing : window.placed->missing) {
        ScreenBox box = layout_.box_of(window, missing);
        box.x += origin_x - window.x;
        box.y += origin_y - window.y;
        draw_missing_gauge(canvas, box, missing.label);
    }
}

Image PanelRenderer::render_window(const ScreenWindow& window, RenderReport* report) {
    Image canvas{std::max(window.width, 1), std::max(window.height, 1), {}};
    PixelAccount frame(kMaxFramePixels, "one frame");
    (void)frame.charge(int64_t(canvas.width) * canvas.height, "the window");
    canvas.pixels.assign(std::size_t(canvas.width) * std::size_t(canvas.height), 0);
    draw_window(window, canvas, 0, 0, frame, report);
    return canvas;
}

Image PanelRenderer::render_screen(const HostState& state, RenderReport* report) {
    Image canvas{layout_.screen_width(), layout_.screen_height(), {}};
    PixelAccount frame(kMaxFramePixels, "one frame");
    (void)frame.charge(int64_t(canvas.width) * canvas.height, "the screen");
    canvas.pixels.assign(std::size_t(canvas.width) * std::size_t(canvas.height), kScreenGround);
    for (const ScreenWindow& window : layout_.windows())
        if (PanelLayout::is_open(window, state)) draw_window(window, canvas, window.x, window.y, frame, report);
    return canvas;
}

}  // namespace host
