// Render: a whole loaded panel, each window's background with its gauges
// scaled into their boxes, and the windows laid out on one screen.
//
// The screen is as large as the largest window. Each window sits where its
// position= puts it (0..8: the corners, edge centres and centre, row by row
// from the top left; none means the top left) and is drawn at its
// background's pixel size, or at its size in window units when it has no
// background; gauge boxes are turned from window units into those pixels.
// Windows are drawn in file order, so pop-ups lie over the main panel; a
// window without a background shows only its gauges.
//
// A gauge is rendered at the scale of its box (the larger of its two axes),
// then fitted into the box with bilinear sampling, so that boxes with another
// aspect ratio than the gauge's bitmap still fill exactly.
//
// The renderer also answers the pointer: which gauge a screen point is over
// and where that is in the gauge's own pixels.
//
// Within the pixel budget (host/bounds/pixel_budget.h): the backgrounds and
// module bitmaps one panel keeps share one account; a window without a
// background larger than a picture may be is not drawn; a gauge is drawn
// from a canvas no larger than its window; and the canvases of one frame
// share the frame's account, a gauge past it listed as a problem and not
// drawn.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/panel/panel_config.h"
#include "host/render/gauge_renderer.h"

namespace host {

// A window's place on the screen, in screen pixels.
struct ScreenWindow {
    const PlacedWindow* placed = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    double pixels_per_unit_x = 1.0, pixels_per_unit_y = 1.0;
    bool drawn = true;  // false: too large to draw, left out with its gauges
};

// A gauge's box on the screen, in screen pixels.
struct ScreenBox {
    double x = 0, y = 0, width = 0, height = 0;
};

// A screen point over a gauge.
struct PanelHit {
    const ScreenWindow* window = nullptr;
    const PlacedGauge* gauge = nullptr;
    int32_t gauge_x = 0, gauge_y = 0;  // in the gauge's pixels
};

class PanelRenderer {
public:
    // `panel` must outlive the renderer. Backgrounds are read here; one that
    // cannot be decoded leaves its window transparent and a problem listed.
    explicit PanelRenderer(const LoadedPanel& panel);
    ~PanelRenderer();
    PanelRenderer(const PanelRenderer&) = delete;
    PanelRenderer& operator=(const PanelRenderer&) = delete;

    int screen_width() const { return screen_width_; }
    int screen_height() const { return screen_height_; }
    const std::vector<ScreenWindow>& windows() const { return windows_; }
    // Problems found while reading the backgrounds.
    const std::vector<std::string>& problems() const { return problems_; }

    // Whether the window is shown: by its ident's state in the host, or by
    // visible= when it has no ident.
    static bool is_open(const ScreenWindow& window, const HostState& state);
    // The window whose ident is `ident`, or null.
    const ScreenWindow* find_window(uint32_t ident) const;

    ScreenBox box_of(const ScreenWindow& window, const PlacedGauge& gauge) const;

    // One window alone, on a canvas of its own size.
    Image render_window(const ScreenWindow& window, RenderReport* report = nullptr);
    // Every open window on the screen, over an opaque dark ground.
    Image render_screen(const HostState& state, RenderReport* report = nullptr);

    // The gauge under a screen point: the topmost open window holding the
    // point, and in it the last drawn gauge whose box holds it.
    std::optional<PanelHit> hit(const HostState& state, double x, double y) const;
    // A screen point in the pixels of a gauge (for drags beyond its box).
    std::pair<int32_t, int32_t> gauge_point(const ScreenWindow& window, const PlacedGauge& gauge, double x,
                                            double y) const;

private:
    void draw_window(const ScreenWindow& window, Image& canvas, int origin_x, int origin_y, PixelAccount& frame,
                     RenderReport* report);
    RenderBitmaps& bitmaps_for(const GaugeInstance& instance);

    const LoadedPanel& panel_;
    // The backgrounds and module bitmaps kept (declared before what charges
    // it, so that it outlives them).
    PixelAccount held_{kMaxHeldBitmapPixels, "the bitmaps one panel keeps"};
    int screen_width_ = 0, screen_height_ = 0;
    std::vector<ScreenWindow> windows_;
    std::vector<Image> backgrounds_;  // per window; empty image when none
    std::vector<std::string> problems_;
    std::map<const void*, std::unique_ptr<ModuleBitmaps>> module_bitmaps_;
    std::map<const void*, std::unique_ptr<RenderBitmaps>> render_bitmaps_;
};

}  // namespace host
