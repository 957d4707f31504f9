/*
 * Places a loaded panel's windows on a screen and answers which gauge lies under a screen point.
 * The constructor sizes each window from a screen fraction, its background bitmap's pixels, or its
 * own size units, in that order. It then places the window by fraction or by the 3x3 position
 * grid, and works out pixels per unit for its gauges. Finally it sorts the windows by zorder,
 * bottom first. box_of maps a gauge line's units into screen pixels, and hit walks windows
 * top-down, then gauge_point converts the point into the hit gauge's own pixels. Each ScreenWindow
 * keeps a pointer into the LoadedPanel, so the panel must outlive the layout.
 */
#include "host/panel/panel_layout.h"

#include <algorithm>
#include <cmath>

#include "host/bounds/pixel_budget.h"
#include "host/bounds/saturating.h"

namespace host {
namespace {

// Screen offset of a window of `size` inside `screen` for position 0..8.
int place(int position_part, int screen, int size) {
    // position % 3 picks the column and position / 3 the row. A 600-pixel window on a 1920-pixel
    // screen at position 4 lands at (1920 - 600) / 2 = 660. A window larger than the screen gets a
    // negative offset.
    switch (position_part) {
    case 1: return (screen - size) / 2;
    case 2: return screen - size;
    default: return 0;
    }
}

}  // namespace

PanelLayout::PanelLayout(const LoadedPanel& panel) {
    // At least 1, so the budget division below and the fraction scaling never work with a zero
    // side.
    screen_width_ = std::max(panel.screen.width, 1);
    screen_height_ = std::max(panel.screen.height, 1);
    // A screen beyond the budget keeps its width and loses height.
    if (const std::string why = image_over_budget("the screen", screen_width_, screen_height_); !why.empty()) {
        screen_width_ = std::min(screen_width_, kMaxImageSide);
        // The height is also limited to kMaxImagePixels / width, so the cut screen fits the pixel
        // budget.
        screen_height_ = int(std::min<int64_t>({int64_t(screen_height_), int64_t(kMaxImageSide),
                                                kMaxImagePixels / screen_width_}));
        problems_.push_back(why + "; it is cut to " + std::to_string(screen_width_) + " x " +
                            std::to_string(screen_height_));
    }
    for (const PlacedWindow& placed : panel.windows) {
        const PanelWindow& config = *placed.window;
        ScreenWindow window;
        window.placed = &placed;
        const auto [units_x, units_y] = placed.size;
        if (config.screen_size) {
            // A share of the screen; the background is fitted into it.
            window.width = std::max(1, clamp_to_integer<int>(std::round(config.screen_size->first * screen_width_)));
            window.height = std::max(1, clamp_to_integer<int>(std::round(config.screen_size->second * screen_height_)));
        } else if (!placed.background.empty() && placed.background_pixels.first > 0) {
            window.width = placed.background_pixels.first;
            window.height = placed.background_pixels.second;
        } else {
            // With neither a fraction nor a bitmap, the size units are taken as pixels, and
            // negatives as 0.
            window.width = std::max(units_x, 0);
            window.height = std::max(units_y, 0);
        }
        // A window beyond what a picture may be is left out (the loader has
        // said so when it comes from size_mm).
        if (!image_over_budget("a window", window.width, window.height).empty() && window.width > 0 &&
            window.height > 0) {
            // An oversized window is kept in the list but marked not drawn, with zero size, so hit
            // skips it.
            window.drawn = false;
            window.width = window.height = 0;
        }
        if (units_x > 0 && units_y > 0 && window.drawn) {
            // A bitmap 800 pixels wide in a window of 400 units gives 2 screen pixels per unit.
            // Without both unit sides, the scale keeps its default value.
            window.pixels_per_unit_x = double(window.width) / units_x;
            window.pixels_per_unit_y = double(window.height) / units_y;
        }
        if (config.screen_position) {
            window.x = clamp_to_integer<int>(std::round(config.screen_position->first * screen_width_));
            window.y = clamp_to_integer<int>(std::round(config.screen_position->second * screen_height_));
        } else {
            // Without a position, the window goes to the top-left corner (0).
            const int position = config.position.value_or(0);
            window.x = place(position % 3, screen_width_, window.width);
            window.y = place(position / 3, screen_height_, window.height);
        }
        windows_.push_back(window);
    }
    // Higher zorder lies on top; equal ones in file order.
    std::stable_sort(windows_.begin(), windows_.end(), [](const ScreenWindow& a, const ScreenWindow& b) {
        return a.placed->window->zorder < b.placed->window->zorder;
    });
}

PanelLayout::PanelLayout(int width, int height, std::vector<ScreenWindow> windows)
    : screen_width_(std::max(width, 1)), screen_height_(std::max(height, 1)), windows_(std::move(windows)) {}

bool PanelLayout::is_open(const ScreenWindow& window, const HostState& state) {
    const PanelWindow& config = *window.placed->window;
    // A window with an ident is open when the host state says so; visible= applies only to windows
    // without one.
    return config.ident ? state.window_open(*config.ident) : config.visible;
}

const ScreenWindow* PanelLayout::find_window(uint32_t ident) const {
    // Returns the first match in bottom-to-top order. A window without an ident never equals an
    // ident.
    for (const ScreenWindow& window : windows_)
        if (window.placed->window->ident == ident) return &window;
    return nullptr;
}

ScreenBox PanelLayout::box_of(const ScreenWindow& window, const PlacedGauge& gauge) const {
    // Gauge units are scaled by the window's pixels per unit and offset by its corner, in
    // fractional screen pixels.
    return {window.x + gauge.x * window.pixels_per_unit_x, window.y + gauge.y * window.pixels_per_unit_y,
            gauge.width * window.pixels_per_unit_x, gauge.height * window.pixels_per_unit_y};
}

ScreenBox PanelLayout::box_of(const ScreenWindow& window, const MissingGauge& gauge) const {
    const PanelGaugeLine& line = *gauge.line;
    // With no bitmap to size it, a missing width gives 0 and a missing height copies the width:
    // width 50 alone gives a 50 x 50 box.
    const double width = line.width.value_or(0), height = line.height.value_or(line.width.value_or(0));
    return {window.x + line.x * window.pixels_per_unit_x, window.y + line.y * window.pixels_per_unit_y,
            width * window.pixels_per_unit_x, height * window.pixels_per_unit_y};
}

std::optional<PanelHit> PanelLayout::hit(const HostState& state, double x, double y) const {
    // Walks from the top window down, and checks each window's gauges from the last one to the
    // first.
    for (auto window = windows_.rbegin(); window != windows_.rend(); ++window) {
        if (!window->drawn || !is_open(*window, state)) continue;
        const bool inside_window =
            x >= window->x && x < window->x + window->width && y >= window->y && y < window->y + window->height;
        const auto& gauges = window->placed->gauges;
        for (auto gauge = gauges.rbegin(); gauge != gauges.rend(); ++gauge) {
            const ScreenBox box = box_of(*window, *gauge);
            // Boxes are half-open: the right and bottom edges belong to the neighbour. The box is
            // not checked against the window's own rectangle, so a gauge sticking out can still be
            // hit.
            if (x < box.x || x >= box.x + box.width || y < box.y || y >= box.y + box.height) continue;
            const auto [gauge_x, gauge_y] = gauge_point(*window, *gauge, x, y);
            return PanelHit{&*window, &*gauge, gauge_x, gauge_y};
        }
        // A window with a bitmap or a colour hides what lies below it, even
        // where it has no gauge; one with neither is see-through.
        if (inside_window && (!window->placed->background.empty() || window->placed->window->background_colour))
            return std::nullopt;
    }
    // Nothing was hit, either because no window is open there or because only see-through windows
    // lie under the point.
    return std::nullopt;
}

std::pair<int32_t, int32_t> PanelLayout::gauge_point(const ScreenWindow& window, const PlacedGauge& gauge, double x,
                                                     double y) const {
    const ScreenBox box = box_of(window, gauge);
    double per_pixel_x = 1.0, per_pixel_y = 1.0;  // screen pixels per gauge pixel
    // When the gauge's pixel size is known, the box is divided by it: a 200-pixel box over a
    // 100-pixel gauge gives 2, so a point 50 pixels in maps to gauge pixel 25. Otherwise one
    // screen pixel is one gauge pixel.
    if (gauge.pixel_size_known && gauge.pixel_size.first > 0 && gauge.pixel_size.second > 0) {
        per_pixel_x = box.width / gauge.pixel_size.first;
        per_pixel_y = box.height / gauge.pixel_size.second;
    }
    return {clamp_to_integer<int32_t>(std::floor((x - box.x) / per_pixel_x)),
            clamp_to_integer<int32_t>(std::floor((y - box.y) / per_pixel_y))};
}

}  // namespace host
