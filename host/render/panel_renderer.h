// Render: a whole loaded panel drawn as its layout (host/panel/panel_layout.h)
// places it: each open window's background, with its gauges scaled into
// their boxes. Windows without a background show only their gauges.
//
// A gauge is rendered at the scale of its box (the larger of its two axes),
// then fitted into the box with bilinear sampling, so that boxes with another
// aspect ratio than the gauge's bitmap still fill exactly.
//
// Within the pixel budget (host/bounds/pixel_budget.h): the backgrounds and
// module bitmaps one panel keeps share one account; a gauge is drawn from a
// canvas no larger than its window; and the canvases of one frame share the
// frame's account, a gauge past it listed as a problem and not drawn.
//
// Errors: drawing never stops at a fault; what could not be drawn is listed
// in problems() (backgrounds) or in the RenderReport of a render.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/panel/panel_layout.h"
#include "host/render/gauge_renderer.h"

namespace host {

class PanelRenderer {
public:
    // `layout` (and the panel it lays out) must outlive the renderer.
    // Backgrounds are read here; one that cannot be decoded leaves its
    // window transparent and a problem listed.
    explicit PanelRenderer(const PanelLayout& layout);
    ~PanelRenderer();
    PanelRenderer(const PanelRenderer&) = delete;
    PanelRenderer& operator=(const PanelRenderer&) = delete;

    const PanelLayout& layout() const { return layout_; }
    // Problems found while reading the backgrounds.
    const std::vector<std::string>& problems() const { return problems_; }

    // One window alone, on a canvas of its own size.
    Image render_window(const ScreenWindow& window, RenderReport* report = nullptr);
    // Every open window on the screen, over an opaque dark ground.
    Image render_screen(const HostState& state, RenderReport* report = nullptr);

private:
    void draw_window(const ScreenWindow& window, Image& canvas, int origin_x, int origin_y, PixelAccount& frame,
                     RenderReport* report);
    RenderBitmaps& bitmaps_for(const GaugeInstance& instance);

    const PanelLayout& layout_;
    // The backgrounds and module bitmaps kept (declared before what charges
    // it, so that it outlives them).
    PixelAccount held_{kMaxHeldBitmapPixels, "the bitmaps one panel keeps"};
    std::vector<Image> backgrounds_;  // per window of the layout; empty image when none
    std::vector<std::string> problems_;
    std::map<const void*, std::unique_ptr<RenderBitmaps>> render_bitmaps_;
};

}  // namespace host
