#include "host/render/changed_only_renderer.h"

#include <algorithm>
#include <cmath>

#include "host/render/pixman_image.h"

namespace host {
namespace {

// The screen pixels that differ when `now` is composited into `box` in place
// of `before` (both of one size): those whose sampling reaches a picture
// pixel that changed, within `shown`. A picture is sampled bilinearly when
// its box is not whole pixels of its size, so a changed picture pixel
// reaches the screen pixels around where it lands; a margin of two pixels
// holds the sampling's rounding.
PixelRect changed_on_screen(const Image& before, const Image& now, const ScreenBox& box, const PixelRect& shown) {
    const int width = now.width;
    int top = -1, bottom = -1, left = width, right = 0;
    for (int y = 0; y < now.height; ++y) {
        const uint32_t* a = before.pixels.data() + std::size_t(y) * width;
        const uint32_t* b = now.pixels.data() + std::size_t(y) * width;
        if (std::equal(a, a + width, b)) continue;
        if (top < 0) top = y;
        bottom = y + 1;
        int x = 0;
        while (x < left && a[x] == b[x]) ++x;
        left = std::min(left, x);
        int end = width;
        while (end > right && a[end - 1] == b[end - 1]) --end;
        right = std::max(right, end);
    }
    if (top < 0) return {};
    const double per_pixel_x = box.width / now.width, per_pixel_y = box.height / now.height;
    const double x0 = std::floor(box.x + (left - 1) * per_pixel_x) - 2, x1 = std::ceil(box.x + (right + 1) * per_pixel_x) + 2;
    const double y0 = std::floor(box.y + (top - 1) * per_pixel_y) - 2, y1 = std::ceil(box.y + (bottom + 1) * per_pixel_y) + 2;
    const int clipped_x0 = int(std::clamp(x0, double(shown.x), double(shown.x + shown.width)));
    const int clipped_x1 = int(std::clamp(x1, double(shown.x), double(shown.x + shown.width)));
    const int clipped_y0 = int(std::clamp(y0, double(shown.y), double(shown.y + shown.height)));
    const int clipped_y1 = int(std::clamp(y1, double(shown.y), double(shown.y + shown.height)));
    return {clipped_x0, clipped_y0, clipped_x1 - clipped_x0, clipped_y1 - clipped_y0};
}

}  // namespace

struct ChangedOnlyRenderer::GaugeMemory {
    bool current = false;  // `elements` and `picture` are what the screen shows
    std::vector<DrawState> elements;
    bool has_picture = false;
    Image picture;
    ScreenBox box;        // where the picture is composited
    PixelRect shown;      // the screen pixels it touches
    RenderReport report;  // of its last render
    std::string refusal;  // why it is not drawn this frame; empty when it is
    // The canvas after elements [0, prefix_end), which have not changed since
    // it was drawn (a dial under its needles): a picture starts from it.
    Image prefix;
    std::size_t prefix_end = 0;
    RenderReport prefix_report;

    void drop_prefix(PixelAccount& prefixes) {
        prefixes.refund(int64_t(prefix.width) * prefix.height);
        prefix = Image{};
        prefix_end = 0;
    }

    void let_go(PixelAccount& prefixes) {
        current = has_picture = false;
        picture = Image{};
        drop_prefix(prefixes);
        elements = {};
        report = {};
    }
};

struct ChangedOnlyRenderer::WindowMemory {
    bool open = false;
    std::vector<GaugeMemory> gauges;
};

ChangedOnlyRenderer::ChangedOnlyRenderer(PanelRenderer& renderer) : renderer_(renderer) {
    for (const ScreenWindow& window : renderer_.layout().windows()) {
        WindowMemory memory;
        memory.gauges.resize(window.placed->gauges.size());
        windows_.push_back(std::move(memory));
    }
}

ChangedOnlyRenderer::~ChangedOnlyRenderer() = default;

const Image& ChangedOnlyRenderer::render(const HostState& state, RenderReport* report) {
    const PanelLayout& layout = renderer_.layout();
    const int width = layout.screen_width(), height = layout.screen_height();
    PixelRegion dirty;
    if (!drawn_) {
        screen_.width = width, screen_.height = height;
        screen_.pixels.assign(std::size_t(width) * std::size_t(height), 0);
        dirty.add(0, 0, width, height);
        drawn_ = true;
    }
    const auto add = [&](const PixelRect& rect) { dirty.add(rect.x, rect.y, rect.width, rect.height); };

    // The same account the full redraw charges, in the same order, so the
    // same gauges are left out.
    PixelAccount frame(kMaxFramePixels, "one frame");
    (void)frame.charge(int64_t(width) * height, "the screen");
    const std::vector<ScreenWindow>& windows = layout.windows();
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const ScreenWindow& window = windows[w];
        WindowMemory& memory = windows_[w];
        const bool open = window.drawn && PanelLayout::is_open(window, state);
        if (open != memory.open) {
            // Its whole rectangle, and its gauges wherever their boxes lie.
            add(PanelRenderer::touched_pixels(
                {double(window.x), double(window.y), double(window.width), double(window.height)}, width, height));
            for (const GaugeMemory& gauge : memory.gauges)
                if (gauge.has_picture) add(gauge.shown);
            if (!window.placed->missing.empty()) dirty.add(0, 0, width, height);
            memory.open = open;
        }
        if (!open) {
            for (GaugeMemory& gauge : memory.gauges) gauge.let_go(prefixes_);
            continue;
        }
        for (std::size_t g = 0; g < window.placed->gauges.size(); ++g) {
            const PlacedGauge& placed = window.placed->gauges[g];
            GaugeMemory& gauge = memory.gauges[g];
            const PanelRenderer::GaugePlace place = renderer_.place_gauge(window, placed, window.x, window.y);
            try {
                renderer_.charge_gauge(placed, place, frame);
                gauge.refusal.clear();
            } catch (const std::exception& error) {
                gauge.refusal = placed.line->gauge + ": " + error.what();
                if (gauge.has_picture) add(gauge.shown);
                gauge.let_go(prefixes_);
                continue;
            }
            const std::vector<DrawState>& elements = placed.instance->drawing.elements;
            // The first element that draws differently; none: the picture stands.
            std::size_t first_changed = 0;
            if (gauge.current) {
                const std::size_t common = std::min(elements.size(), gauge.elements.size());
                while (first_changed < common && draws_alike(elements[first_changed], gauge.elements[first_changed]))
                    ++first_changed;
                if (first_changed == elements.size() && elements.size() == gauge.elements.size()) continue;
            }
            const bool had_picture = gauge.has_picture;
            try {
                // Into the spare canvas, so that the old picture is there to compare.
                render_picture(gauge, placed, place, first_changed);
            } catch (const std::exception& error) {
                gauge.elements = elements;
                gauge.current = true;
                gauge.drop_prefix(prefixes_);
                gauge.report = {};
                gauge.report.problems.push_back(error.what());
                if (had_picture) add(gauge.shown);
                gauge.has_picture = false;
                continue;
            }
            gauge.elements = elements;  // keeps its allocation
            gauge.current = true;
            const ScreenBox box = PanelRenderer::picture_box(place, spare_);
            const PixelRect shown = PanelRenderer::touched_pixels(box, width, height);
            if (had_picture && gauge.picture.width == spare_.width && gauge.picture.height == spare_.height &&
                box.x == gauge.box.x && box.y == gauge.box.y && box.width == gauge.box.width &&
                box.height == gauge.box.height) {
                // Only the screen pixels that sample a changed picture pixel.
                add(changed_on_screen(gauge.picture, spare_, box, shown));
            } else {
                if (had_picture) add(gauge.shown);
                add(shown);
            }
            std::swap(gauge.picture, spare_);
            gauge.has_picture = true;
            gauge.box = box;
            gauge.shown = shown;
        }
    }

    if (report) {
        *report = {};
        for (std::size_t w = 0; w < windows.size(); ++w) {
            if (!windows_[w].open) continue;
            for (std::size_t g = 0; g < windows_[w].gauges.size(); ++g) {
                const GaugeMemory& gauge = windows_[w].gauges[g];
                const std::string& name = windows[w].placed->gauges[g].line->gauge;
                if (!gauge.refusal.empty()) {
                    report->problems.push_back(gauge.refusal);
                    continue;
                }
                report->drawn += gauge.report.drawn;
                report->hidden += gauge.report.hidden;
                for (const std::string& problem : gauge.report.problems) report->problems.push_back(name + ": " + problem);
            }
        }
    }

    dirty.clip_to(width, height);
    dirty_.clear();
    dirty.for_each_box([&](int x, int y, int box_width, int box_height) {
        dirty_.push_back({x, y, box_width, box_height});
    });
    if (dirty_.empty()) return screen_;

    compose(state, dirty);
    return screen_;
}

void ChangedOnlyRenderer::render_picture(GaugeMemory& gauge, const PlacedGauge& placed,
                                         const PanelRenderer::GaugePlace& place, std::size_t first_changed) {
    const std::size_t count = placed.instance->drawing.elements.size();
    RenderReport rest;
    if (gauge.prefix_end == 0 || first_changed < gauge.prefix_end) {
        // The elements before the first that changed are likely to stand
        // still from now on too.
        gauge.drop_prefix(prefixes_);
        if (first_changed > 0) {
            const auto [width, height] = gauge_canvas_size(placed.instance->drawing.elements,
                                                           renderer_.bitmaps_for(*placed.instance), place.options);
            if (prefixes_.charge(int64_t(width) * height, "a gauge's prefix").empty()) {
                gauge.prefix_end = first_changed;
                renderer_.prepare_gauge_picture(placed, place, gauge.prefix);
                renderer_.draw_gauge_elements(placed, place, gauge.prefix, 0, gauge.prefix_end, gauge.prefix_report);
            }
        }
        if (gauge.prefix_end == 0) {
            renderer_.render_gauge_picture(placed, place, spare_, gauge.report);
            return;
        }
    }
    spare_.width = gauge.prefix.width, spare_.height = gauge.prefix.height;
    spare_.pixels.assign(gauge.prefix.pixels.begin(), gauge.prefix.pixels.end());
    renderer_.draw_gauge_elements(placed, place, spare_, gauge.prefix_end, count, rest);
    gauge.report = gauge.prefix_report;
    gauge.report.drawn += rest.drawn;
    gauge.report.hidden += rest.hidden;
    gauge.report.problems.insert(gauge.report.problems.end(), rest.problems.begin(), rest.problems.end());
}

const Image& ChangedOnlyRenderer::compose_kept(const HostState& state) {
    PixelRegion whole;
    whole.add(0, 0, screen_.width, screen_.height);
    dirty_ = {{0, 0, screen_.width, screen_.height}};
    compose(state, whole);
    return screen_;
}

void ChangedOnlyRenderer::compose(const HostState& state, const PixelRegion& dirty) {
    const std::vector<ScreenWindow>& windows = renderer_.layout().windows();
    // The dirty area composed again, bottom to top, as the full redraw does.
    renderer_.fill_ground(screen_, state, &dirty_);
    for (std::size_t w = 0; w < windows.size(); ++w) {
        if (!windows_[w].open) continue;
        const ScreenWindow& window = windows[w];
        renderer_.draw_window_ground(window, screen_, window.x, window.y, &dirty_);
        for (const GaugeMemory& gauge : windows_[w].gauges) {
            if (!gauge.has_picture) continue;
            if (!dirty.touches(gauge.shown.x, gauge.shown.y, gauge.shown.width, gauge.shown.height)) continue;
            PanelRenderer::composite_picture(screen_, gauge.picture, gauge.box, &dirty_);
        }
        renderer_.draw_marks(window, screen_, window.x, window.y, &dirty_);
    }
}

}  // namespace host
