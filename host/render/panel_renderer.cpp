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
Image read_background(const InputFile& file, PixelAccount& held) {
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

pixman_image_t* wrap(Image& image, pixman_format_code_t format = PIXMAN_a8r8g8b8) {
    return pixman_image_create_bits(format, image.width, image.height, image.pixels.data(), image.width * 4);
}

// Whether composite_into draws anything of `source` fitted into `box`: not
// for a box that is not finite, or so small that a canvas pixel would span
// more source pixels than pixman's fixed-point transforms hold.
bool can_composite(const Image& source, const ScreenBox& box) {
    if (source.width <= 0 || source.height <= 0 || !(box.width > 0) || !(box.height > 0)) return false;
    if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) || !std::isfinite(box.height))
        return false;
    constexpr double kMostSourcePixelsPerPixel = 8192;
    return source.width / box.width <= kMostSourcePixelsPerPixel && source.height / box.height <= kMostSourcePixelsPerPixel;
}

// The canvas pixels [x0, x1) x [y0, y1) that a box covers; empty when it
// lies off the canvas or is not finite.
PixelRect pixels_of(const ScreenBox& box, int canvas_width, int canvas_height) {
    if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) || !std::isfinite(box.height))
        return {};
    const double left = std::max(std::floor(box.x), 0.0), top = std::max(std::floor(box.y), 0.0);
    const double right = std::min(std::ceil(box.x + box.width), double(canvas_width));
    const double bottom = std::min(std::ceil(box.y + box.height), double(canvas_height));
    if (!(left < right && top < bottom)) return {};
    // Within the canvas now, so within int.
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

// The parts of `clip` within `area` as the destination's clip region (no
// clip: the whole canvas); false when none lies within it.
bool set_clip(pixman_image_t* destination, const std::vector<PixelRect>* clip, const PixelRect& area) {
    if (!clip) return true;
    std::vector<pixman_box32_t> boxes;
    for (const PixelRect& rect : *clip) {
        const int x0 = std::max(rect.x, area.x), y0 = std::max(rect.y, area.y);
        const int x1 = std::min(rect.x + rect.width, area.x + area.width);
        const int y1 = std::min(rect.y + rect.height, area.y + area.height);
        if (x0 < x1 && y0 < y1) boxes.push_back({x0, y0, x1, y1});
    }
    if (boxes.empty()) return false;
    PixelRegion region;
    pixman_region32_init_rects(region.get(), boxes.data(), int(boxes.size()));
    pixman_image_set_clip_region32(destination, region.get());
    return true;
}

// Draws `source` over `canvas`, its whole extent fitted into the box. Only
// the box's part on the canvas (and in `clip`) is visited. Each canvas pixel
// gets the same value whatever the clip: the sampling is fixed by the box.
// `format` says how to read the source: an opaque one (x8r8g8b8) is copied
// rather than blended, which gives the same pixels faster.
void composite_into(Image& canvas, const Image& source, const ScreenBox& box, const std::vector<PixelRect>* clip,
                    pixman_format_code_t format = PIXMAN_a8r8g8b8) {
    if (!can_composite(source, box)) return;
    const PixelRect pixels = pixels_of(box, canvas.width, canvas.height);
    if (pixels.empty()) return;
    const int x0 = pixels.x, y0 = pixels.y;
    const double left = x0, top = y0;
    const double scale_x = source.width / box.width, scale_y = source.height / box.height;

    PixmanImage destination(wrap(canvas));
    if (!set_clip(destination.get(), clip, pixels)) return;
    PixmanImage picture(wrap(const_cast<Image&>(source), format));  // read only: a composite source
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
                             y0, pixels.width, pixels.height);
}

// Fills `rect` of `canvas` with one colour.
void fill(Image& canvas, const PixelRect& rect, uint32_t pixel) {
    if (rect.empty()) return;
    if (pixman_fill(canvas.pixels.data(), canvas.width, 32, rect.x, rect.y, rect.width, rect.height, pixel)) return;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        std::fill_n(canvas.pixels.begin() + std::ptrdiff_t(y) * canvas.width + rect.x, rect.width, pixel);
}

PixelRect intersection(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x0 >= x1 || y0 >= y1) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// A window's rectangle on a canvas, within it.
PixelRect window_pixels(const ScreenWindow& window, int origin_x, int origin_y, const Image& canvas) {
    const int left = std::max(origin_x, 0), top = std::max(origin_y, 0);
    const int right = std::min(saturating_add(origin_x, window.width), canvas.width);
    const int bottom = std::min(saturating_add(origin_y, window.height), canvas.height);
    if (left >= right || top >= bottom) return {};
    return {left, top, right - left, bottom - top};
}

}  // namespace

PanelRenderer::PanelRenderer(const PanelLayout& layout) : layout_(layout) {
    for (const ScreenWindow& window : layout.windows()) {
        Image background;
        if (window.drawn && window.placed->background_file) {
            try {
                background = read_background(*window.placed->background_file, held_);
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

bool PanelRenderer::covers_opaquely(const ScreenWindow& window) const {
    if (!window.drawn || window.width <= 0 || window.height <= 0) return false;
    const Image& background = backgrounds_[std::size_t(&window - layout_.windows().data())];
    if (background.width > 0)
        return can_composite(background, {double(window.x), double(window.y), double(window.width), double(window.height)});
    return window.placed->window->background_colour.has_value();
}

void PanelRenderer::fill_ground(Image& screen, const HostState& state, const std::vector<PixelRect>* clip) const {
    PixelRegion ground;
    if (clip) {
        for (const PixelRect& rect : *clip) ground.add(rect.x, rect.y, rect.width, rect.height);
        ground.clip_to(screen.width, screen.height);
    } else {
        ground.add(0, 0, screen.width, screen.height);
    }
    // What an open opaque window covers is drawn over in full anyway.
    for (const ScreenWindow& window : layout_.windows()) {
        if (!PanelLayout::is_open(window, state) || !covers_opaquely(window)) continue;
        const PixelRect covered = window_pixels(window, window.x, window.y, screen);
        if (covered.empty()) continue;
        pixman_region32_t* region = ground.get();
        pixman_region32_t rect;
        pixman_region32_init_rect(&rect, covered.x, covered.y, unsigned(covered.width), unsigned(covered.height));
        pixman_region32_subtract(region, region, &rect);
        pixman_region32_fini(&rect);
    }
    ground.for_each_box([&](int x, int y, int width, int height) { fill(screen, {x, y, width, height}, kScreenGround); });
}

void PanelRenderer::draw_window_ground(const ScreenWindow& window, Image& canvas, int origin_x, int origin_y,
                                       const std::vector<PixelRect>* clip) const {
    // The background fitted into the window; a window without one shows
    // its background_color= when it has one.
    const Image& background = backgrounds_[std::size_t(&window - layout_.windows().data())];
    const ScreenBox window_box{double(origin_x), double(origin_y), double(window.width), double(window.height)};
    if (background.width > 0) {
        // Every background pixel is opaque: copied, not blended.
        composite_into(canvas, background, window_box, clip, PIXMAN_x8r8g8b8);
    } else if (const auto& colour = window.placed->window->background_colour) {
        const uint32_t pixel = 0xFF000000u | uint32_t(colour->red) << 16 | uint32_t(colour->green) << 8 | colour->blue;
        const PixelRect rect = window_pixels(window, origin_x, origin_y, canvas);
        if (!clip) {
            fill(canvas, rect, pixel);
        } else {
            for (const PixelRect& part : *clip) fill(canvas, intersection(rect, part), pixel);
        }
    }
}

PanelRenderer::GaugePlace PanelRenderer::place_gauge(const ScreenWindow& window, const PlacedGauge& gauge,
                                                     int origin_x, int origin_y) const {
    GaugePlace place;
    place.box = layout_.box_of(window, gauge);
    place.box.x += origin_x - window.x;
    place.box.y += origin_y - window.y;
    // A gauge needs no more canvas pixels than its window has: a box larger
    // than the window is drawn from a canvas of the window's size at most.
    const double window_pixels = double(std::max(window.width, 1)) * double(std::max(window.height, 1));
    const auto& [pixel_width, pixel_height] = gauge.pixel_size;
    place.sized = gauge.pixel_size_known && pixel_width > 0 && pixel_height > 0;
    double scale = 1.0;
    if (place.sized) {
        const double fits_window = std::sqrt(window_pixels / (double(pixel_width) * double(pixel_height)));
        scale = std::min(std::max(place.box.width / pixel_width, place.box.height / pixel_height), fits_window);
        scale = std::isnan(scale) ? 1.0 : std::clamp(scale, 1.0 / 16, kMaxRenderScale);
    }
    place.options = RenderOptions{.scale = scale, .size = std::nullopt};
    if (place.sized) place.options.size = gauge.pixel_size;
    return place;
}

void PanelRenderer::charge_gauge(const PlacedGauge& gauge, const GaugePlace& place, PixelAccount& frame) {
    RenderBitmaps& bitmaps = bitmaps_for(*gauge.instance);
    const auto [canvas_width, canvas_height] = gauge_canvas_size(gauge.instance->drawing.elements, bitmaps, place.options);
    if (const std::string why = frame.charge(int64_t(canvas_width) * canvas_height, "its canvas"); !why.empty())
        throw RenderError(why + "; it is not drawn");
}

void PanelRenderer::render_gauge_alone(const ScreenWindow& window, const PlacedGauge& gauge) {
    const GaugePlace place = place_gauge(window, gauge, window.x, window.y);
    RenderReport report;
    render_gauge_picture(gauge, place, gauge_canvas_, report);
}

void PanelRenderer::render_gauge_picture(const PlacedGauge& gauge, const GaugePlace& place, Image& picture,
                                         RenderReport& report) {
    render_gauge_into(picture, gauge.instance->drawing.elements, bitmaps_for(*gauge.instance), place.options, &report);
}

void PanelRenderer::prepare_gauge_picture(const PlacedGauge& gauge, const GaugePlace& place, Image& picture) {
    prepare_gauge_canvas(picture, gauge.instance->drawing.elements, bitmaps_for(*gauge.instance), place.options);
}

void PanelRenderer::draw_gauge_elements(const PlacedGauge& gauge, const GaugePlace& place, Image& picture,
                                        std::size_t first, std::size_t end, RenderReport& report) {
    host::draw_gauge_elements(picture, gauge.instance->drawing.elements, first, end, bitmaps_for(*gauge.instance),
                              place.options, &report);
}

ScreenBox PanelRenderer::picture_box(const GaugePlace& place, const Image& picture) {
    ScreenBox box = place.box;
    if (!place.sized) box.width = picture.width, box.height = picture.height;
    return box;
}

PixelRect PanelRenderer::touched_pixels(const ScreenBox& box, int canvas_width, int canvas_height) {
    return pixels_of(box, canvas_width, canvas_height);
}

void PanelRenderer::composite_picture(Image& canvas, const Image& picture, const ScreenBox& box,
                                      const std::vector<PixelRect>* clip) {
    composite_into(canvas, picture, box, clip);
}

void PanelRenderer::draw_marks(const ScreenWindow& window, Image& canvas, int origin_x, int origin_y,
                               const std::vector<PixelRect>* clip) const {
    // What the panel names and the host could not load, marked in place.
    for (const MissingGauge& missing : window.placed->missing) {
        ScreenBox box = layout_.box_of(window, missing);
        box.x += origin_x - window.x;
        box.y += origin_y - window.y;
        draw_missing_gauge(canvas, box, missing.label, clip);
    }
}

void PanelRenderer::draw_window(const ScreenWindow& window, Image& canvas, int origin_x, int origin_y,
                                PixelAccount& frame, RenderReport* report) {
    if (!window.drawn) return;
    draw_window_ground(window, canvas, origin_x, origin_y, nullptr);
    for (const PlacedGauge& gauge : window.placed->gauges) {
        const GaugePlace place = place_gauge(window, gauge, origin_x, origin_y);
        try {
            charge_gauge(gauge, place, frame);
            RenderReport gauge_report;
            render_gauge_picture(gauge, place, gauge_canvas_, gauge_report);
            composite_picture(canvas, gauge_canvas_, picture_box(place, gauge_canvas_), nullptr);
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
    draw_marks(window, canvas, origin_x, origin_y, nullptr);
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
    canvas.pixels.resize(std::size_t(canvas.width) * std::size_t(canvas.height));
    fill_ground(canvas, state, nullptr);
    for (const ScreenWindow& window : layout_.windows())
        if (PanelLayout::is_open(window, state)) draw_window(window, canvas, window.x, window.y, frame, report);
    return canvas;
}

}  // namespace host
