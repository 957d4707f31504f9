// Render: the screen of a running panel, frame after frame, redrawing only
// what changed since the frame before.
//
// It keeps the screen, and for every gauge of the open windows the draw
// states it last drew and the picture it drew from them. A frame renders
// again only the gauges whose draw states differ in a field the gauge
// renderer reads (draws_alike, host/render/gauge_renderer.h), whose window
// opened, or whose drawing became possible or impossible (the frame's pixel
// account); a window that opens or closes makes its whole rectangle dirty,
// with its gauges' boxes (the whole screen when it marks missing gauges,
// whose labels may reach beyond). A gauge rendered again makes dirty only
// the screen pixels that sample a picture pixel that changed (the whole box
// when its size or place changed). The dirty area is then composed again
// in stacking order, clipped to it: the ground, each open window's
// background, every gauge picture that overlaps it, the missing-gauge marks.
// Every step gives each pixel the value the full redraw
// (PanelRenderer::render_screen) gives it, so the screen is the full
// redraw's, pixel for pixel.
//
// A changed gauge's picture is drawn from a kept canvas of its elements
// before the first that changed (a dial under its needles), when those have
// stood still since it was drawn.
//
// What is kept is bounded: the pictures by the frame's pixel account (as
// the full redraw's canvases are), the prefix canvases by an account of
// their own (kMaxHeldCopyPixels; past it a gauge is drawn whole), and a
// closed window's gauges let go of both. Errors: as render_screen, listed in
// the report.
#pragma once

#include <vector>

#include "host/render/panel_renderer.h"
#include "host/render/pixman_image.h"

namespace host {

class ChangedOnlyRenderer {
public:
    // `renderer` (its layout and backgrounds, its prepared bitmaps) must outlive this.
    explicit ChangedOnlyRenderer(PanelRenderer& renderer);
    ~ChangedOnlyRenderer();
    ChangedOnlyRenderer(const ChangedOnlyRenderer&) = delete;
    ChangedOnlyRenderer& operator=(const ChangedOnlyRenderer&) = delete;

    // The open windows as `state` has them, drawn over the last frame: the
    // first call draws the whole screen. The picture stays valid (and
    // unchanged) until the next call.
    const Image& render(const HostState& state, RenderReport* report = nullptr);
    // The screen areas the last render() drew again, not overlapping; empty
    // when nothing changed.
    const std::vector<PixelRect>& dirty() const { return dirty_; }
    const Image& screen() const { return screen_; }
    // The whole screen composed again from the pictures kept, none rendered
    // anew (after a first render()): the least any redraw costs.
    const Image& compose_kept(const HostState& state);

private:
    struct GaugeMemory;
    struct WindowMemory;

    void compose(const HostState& state, const PixelRegion& dirty);
    // The gauge's new picture into spare_, from its kept prefix when the
    // elements before `first_changed` are those the prefix was drawn from.
    void render_picture(GaugeMemory& gauge, const PlacedGauge& placed, const PanelRenderer::GaugePlace& place,
                        std::size_t first_changed);

    PanelRenderer& renderer_;
    Image screen_;
    Image spare_;  // a gauge's new picture, before it takes the old one's place
    PixelAccount prefixes_{kMaxHeldCopyPixels, "the canvases kept of elements that stand still"};
    bool drawn_ = false;
    std::vector<WindowMemory> windows_;  // per window of the layout
    std::vector<PixelRect> dirty_;
};

}  // namespace host
