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
// The screen's ground colour is filled only where no window with a
// background bitmap or colour covers it; a background is copied, not
// blended, since it is opaque. The full redraw keeps one gauge canvas from
// gauge to gauge and frame to frame. ChangedOnlyRenderer
// (host/render/changed_only_renderer.h) draws the same screen redrawing only
// what changed; both share the steps below.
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
    // One gauge of a window drawn alone, as the full redraw draws it, on the
    // renderer's scratch canvas (what the profile times).
    void render_gauge_alone(const ScreenWindow& window, const PlacedGauge& gauge);

private:
    friend class ChangedOnlyRenderer;

    // Where and how large a gauge is drawn on a canvas.
    struct GaugePlace {
        ScreenBox box;  // on the canvas; an unsized gauge takes its picture's size
        RenderOptions options;
        bool sized = false;
    };

    void draw_window(const ScreenWindow& window, Image& canvas, int origin_x, int origin_y, PixelAccount& frame,
                     RenderReport* report);
    RenderBitmaps& bitmaps_for(const GaugeInstance& instance);

    // The steps of drawing, each limited to `clip` when given (canvas pixels).
    // The ground colour where no open window covers the screen opaquely.
    void fill_ground(Image& screen, const HostState& state, const std::vector<PixelRect>* clip) const;
    // A window's background bitmap or colour.
    void draw_window_ground(const ScreenWindow& window, Image& canvas, int origin_x, int origin_y,
                            const std::vector<PixelRect>* clip) const;
    GaugePlace place_gauge(const ScreenWindow& window, const PlacedGauge& gauge, int origin_x, int origin_y) const;
    // Charges the gauge's canvas to `frame`; throws RenderError when it is
    // not to be drawn (no size, or past the frame's account).
    void charge_gauge(const PlacedGauge& gauge, const GaugePlace& place, PixelAccount& frame);
    void render_gauge_picture(const PlacedGauge& gauge, const GaugePlace& place, Image& picture,
                              RenderReport& report);
    // The same in two steps: the canvas sized and cleared, then elements [first, end) drawn over it.
    void prepare_gauge_picture(const PlacedGauge& gauge, const GaugePlace& place, Image& picture);
    void draw_gauge_elements(const PlacedGauge& gauge, const GaugePlace& place, Image& picture, std::size_t first,
                             std::size_t end, RenderReport& report);
    // The box a gauge's picture is composited into, and the canvas pixels that touches.
    static ScreenBox picture_box(const GaugePlace& place, const Image& picture);
    static PixelRect touched_pixels(const ScreenBox& box, int canvas_width, int canvas_height);
    static void composite_picture(Image& canvas, const Image& picture, const ScreenBox& box,
                                  const std::vector<PixelRect>* clip);
    void draw_marks(const ScreenWindow& window, Image& canvas, int origin_x, int origin_y,
                    const std::vector<PixelRect>* clip) const;
    // Whether the window is drawn opaque over its whole rectangle.
    bool covers_opaquely(const ScreenWindow& window) const;

    const PanelLayout& layout_;
    // The backgrounds and module bitmaps kept (declared before what charges
    // it, so that it outlives them).
    PixelAccount held_{kMaxHeldBitmapPixels, "the bitmaps one panel keeps"};
    std::vector<Image> backgrounds_;  // per window of the layout; empty image when none
    std::vector<std::string> problems_;
    std::map<const void*, std::unique_ptr<RenderBitmaps>> render_bitmaps_;
    Image gauge_canvas_;  // the full redraw's, kept from gauge to gauge
};

}  // namespace host
