#include "host/render/panel_renderer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "host/bounds/saturating.h"
#include "host/render/pixman_image.h"

namespace host {
namespace {

constexpr uint32_t kScreenGround = 0xFF202428;  // opaque dark grey under the windows
constexpr std::size_t kBmpFileHeader = 14;
constexpr std::size_t kDibHeader = 40;

// A background bitmap file as opaque pixels (every colour drawn, black too).
// The header is read and checked against the pixel budget first, the
// bitmap's pixels are charged to `held`, and only the bitmap itself is read
// from the file, whatever follows it.
Image read_background(const std::filesystem::path& file, PixelAccount& held) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw BitmapError(file.string() + ": cannot be opened");
    std::vector<uint8_t> bytes(kBmpFileHeader + kDibHeader);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto got = std::size_t(in.gcount());
    if (got <= kBmpFileHeader || bytes[0] != 'B' || bytes[1] != 'M') throw BitmapError(file.string() + ": not a BMP file");
    try {
        if (got < bytes.size()) throw BitmapError("truncated bitmap header");
        const std::size_t needed = dib_bytes_needed(bytes.data() + kBmpFileHeader, kDibHeader);
        bytes.resize(kBmpFileHeader + needed);
        in.read(reinterpret_cast<char*>(bytes.data()) + kBmpFileHeader + kDibHeader,
                std::streamsize(needed - kDibHeader));
        bytes.resize(kBmpFileHeader + kDibHeader + std::size_t(in.gcount()));
        const BitmapInfo info = read_dib_info(bytes.data() + kBmpFileHeader, bytes.size() - kBmpFileHeader);
        const int64_t pixels = int64_t(info.width) * info.height;
        if (const std::string why = held.charge(pixels, "the background"); !why.empty()) throw BitmapError(why);
        try {
            const Bitmap bitmap = decode_dib(bytes.data() + kBmpFileHeader, bytes.size() - kBmpFileHeader);
            Image image{bitmap.width(), bitmap.height(), {}};
            image.pixels.reserve(bitmap.pixels.size());
            for (const Rgb& colour : bitmap.pixels)
                image.pixels.push_back(0xFF000000u | uint32_t(colour.r) << 16 | uint32_t(colour.g) << 8 | colour.b);
            return image;
        } catch (...) {
            held.refund(pixels);
            throw;
        }
    } catch (const BitmapError& error) {
        throw BitmapError(file.string() + ": " + error.what());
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
    }
    pixman_image_composite32(PIXMAN_OP_OVER, picture.get(), nullptr, destination.get(), source_x, source_y, 0, 0, x0,
                             y0, x1 - x0, y1 - y0);
}

// Screen offset of a window of `size` inside `screen` for position 0..8.
int place(int position_part, int screen, int size) {
    switch (position_part) {
    case 1: return (screen - size) / 2;
    case 2: return screen - size;
    default: return 0;
    }
}

}  // namespace

PanelRenderer::PanelRenderer(const LoadedPanel& panel) : panel_(panel) {
    for (const PlacedWindow& placed : panel.windows) {
        ScreenWindow window;
        window.placed = &placed;
        Image background;
        if (!placed.background.empty()) {
            try {
                background = read_background(placed.background, held_);
            } catch (const std::exception& error) {
                problems_.push_back(error.what());
            }
        }
        const auto [units_x, units_y] = placed.size;
        if (background.width > 0) {
            window.width = background.width;
            window.height = background.height;
        } else {
            window.width = std::max(units_x, 0);
            window.height = std::max(units_y, 0);
            // Drawn at its size in units: a size beyond the budget leaves the
            // window out (the loader has said so in its messages).
            if (!image_over_budget("a window", window.width, window.height).empty() && window.width > 0 &&
                window.height > 0) {
                window.drawn = false;
                window.width = window.height = 0;
            }
        }
        if (units_x > 0 && units_y > 0 && window.drawn) {
            window.pixels_per_unit_x = double(window.width) / units_x;
            window.pixels_per_unit_y = double(window.height) / units_y;
        }
        screen_width_ = std::max(screen_width_, window.width);
        screen_height_ = std::max(screen_height_, window.height);
        windows_.push_back(window);
        backgrounds_.push_back(std::move(background));
    }
    screen_width_ = std::max(screen_width_, 1);
    screen_height_ = std::max(screen_height_, 1);
    // One wide and one tall window could span a screen beyond the budget:
    // the screen keeps its width and loses height.
    if (const std::string why = image_over_budget("the screen", screen_width_, screen_height_); !why.empty()) {
        screen_height_ = int(std::min<int64_t>(screen_height_, kMaxImagePixels / screen_width_));
        problems_.push_back(why + "; it is cut to " + std::to_string(screen_width_) + " x " +
                            std::to_string(screen_height_));
    }
    for (ScreenWindow& window : windows_) {
        const int position = window.placed->window->position.value_or(0);
        window.x = place(position % 3, screen_width_, window.width);
        window.y = place(position / 3, screen_height_, window.height);
    }
}

PanelRenderer::~PanelRenderer() = default;

bool PanelRenderer::is_open(const ScreenWindow& window, const HostState& state) {
    const PanelWindow& config = *window.placed->window;
    return config.ident ? state.window_open(*config.ident) : config.visible;
}

const ScreenWindow* PanelRenderer::find_window(uint32_t ident) const {
    for (const ScreenWindow& window : windows_)
        if (window.placed->window->ident == ident) return &window;
    return nullptr;
}

ScreenBox PanelRenderer::box_of(const ScreenWindow& window, const PlacedGauge& gauge) const {
    return {window.x + gauge.x * window.pixels_per_unit_x, window.y + gauge.y * window.pixels_per_unit_y,
            gauge.width * window.pixels_per_unit_x, gauge.height * window.pixels_per_unit_y};
}

RenderBitmaps& PanelRenderer::bitmaps_for(const GaugeInstance& instance) {
    const void* key = instance.module;
    auto found = render_bitmaps_.find(key);
    if (found != render_bitmaps_.end()) return *found->second;
    if (instance.module) {
        auto& module = module_bitmaps_[key];
        module = std::make_unique<ModuleBitmaps>(*instance.module);
        return *(render_bitmaps_[key] = std::make_unique<RenderBitmaps>(*module, &held_));
    }
    return *(render_bitmaps_[key] = std::make_unique<RenderBitmaps>());
}

void PanelRenderer::draw_window(const ScreenWindow& window, Image& canvas, int origin_x, int origin_y,
                                PixelAccount& frame, RenderReport* report) {
    if (!window.drawn) return;
    const Image& background = backgrounds_[std::size_t(&window - windows_.data())];
    if (background.width > 0)
        composite_into(canvas, background,
                       {double(origin_x), double(origin_y), double(background.width), double(background.height)});
    // A gauge needs no more canvas pixels than its window has: a box larger
    // than the window is drawn from a canvas of the window's size at most.
    const double window_pixels = double(std::max(window.width, 1)) * double(std::max(window.height, 1));
    for (const PlacedGauge& gauge : window.placed->gauges) {
        ScreenBox box = box_of(window, gauge);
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
    Image canvas{screen_width_, screen_height_, {}};
    PixelAccount frame(kMaxFramePixels, "one frame");
    (void)frame.charge(int64_t(canvas.width) * canvas.height, "the screen");
    canvas.pixels.assign(std::size_t(canvas.width) * std::size_t(canvas.height), kScreenGround);
    for (const ScreenWindow& window : windows_)
        if (is_open(window, state)) draw_window(window, canvas, window.x, window.y, frame, report);
    return canvas;
}

std::optional<PanelHit> PanelRenderer::hit(const HostState& state, double x, double y) const {
    for (auto window = windows_.rbegin(); window != windows_.rend(); ++window) {
        if (!window->drawn || !is_open(*window, state)) continue;
        const bool inside_window =
            x >= window->x && x < window->x + window->width && y >= window->y && y < window->y + window->height;
        const auto& gauges = window->placed->gauges;
        for (auto gauge = gauges.rbegin(); gauge != gauges.rend(); ++gauge) {
            const ScreenBox box = box_of(*window, *gauge);
            if (x < box.x || x >= box.x + box.width || y < box.y || y >= box.y + box.height) continue;
            const auto [gauge_x, gauge_y] = gauge_point(*window, *gauge, x, y);
            return PanelHit{&*window, &*gauge, gauge_x, gauge_y};
        }
        // A window hides what lies below it, even where it has no gauge.
        if (inside_window && !backgrounds_[std::size_t(&*window - windows_.data())].pixels.empty())
            return std::nullopt;
    }
    return std::nullopt;
}

std::pair<int32_t, int32_t> PanelRenderer::gauge_point(const ScreenWindow& window, const PlacedGauge& gauge,
                                                       double x, double y) const {
    const ScreenBox box = box_of(window, gauge);
    double per_pixel_x = 1.0, per_pixel_y = 1.0;  // screen pixels per gauge pixel
    if (gauge.pixel_size_known && gauge.pixel_size.first > 0 && gauge.pixel_size.second > 0) {
        per_pixel_x = box.width / gauge.pixel_size.first;
        per_pixel_y = box.height / gauge.pixel_size.second;
    }
    // A point far beyond the box (a drag off the screen) ends at the limits of int.
    return {clamp_to_integer<int32_t>(std::floor((x - box.x) / per_pixel_x)),
            clamp_to_integer<int32_t>(std::floor((y - box.y) / per_pixel_y))};
}

}  // namespace host
