// Panel: the windows of a loaded panel laid out on one screen, and the
// pointer on it: which gauge a screen point is over, and where that is in
// the gauge's own pixels. Geometry only; drawing is the renderer's.
//
// The screen is the panel's (LoadedPanel::screen: asked for, or as large as
// the main window's background). A window given window_size= takes that
// share of the screen (its background fitted into it); otherwise it is as
// large as its background in pixels, or as its size in window units when it
// has none. It sits at window_pos= (a share of the screen) when given, else
// where position= puts it (0..8: the corners, edge centres and centre, row
// by row from the top left; none means the top left). Gauge boxes are
// turned from window units into those pixels. Windows lie by zorder=
// (higher on top), in file order where equal, so pop-ups lie over the main
// panel.
//
// Within the pixel budget (host/bounds/pixel_budget.h): a window without a
// background larger than a picture may be is left out, with its gauges; a
// screen beyond the budget keeps its width and loses height.
//
// Errors: the layout never fails; what it had to cut is in problems().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/model/host_state.h"
#include "host/panel/panel_loader.h"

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

class PanelLayout {
public:
    // `panel` must outlive the layout.
    explicit PanelLayout(const LoadedPanel& panel);
    // A layout made of windows already placed (a view of some windows of
    // another layout, at another scale): a screen of `width` x `height`,
    // the windows in stacking order. Their placed windows must outlive it.
    PanelLayout(int width, int height, std::vector<ScreenWindow> windows);

    int screen_width() const { return screen_width_; }
    int screen_height() const { return screen_height_; }
    const std::vector<ScreenWindow>& windows() const { return windows_; }
    const std::vector<std::string>& problems() const { return problems_; }

    // Whether the window is shown: by its ident's state in the host, or by
    // visible= when it has no ident.
    static bool is_open(const ScreenWindow& window, const HostState& state);
    // The window whose ident is `ident`, or null.
    const ScreenWindow* find_window(uint32_t ident) const;

    ScreenBox box_of(const ScreenWindow& window, const PlacedGauge& gauge) const;
    // Where a missing gauge's line puts it: its box when the line gives a
    // width (and its height, or a square), else a box of no size at x, y.
    ScreenBox box_of(const ScreenWindow& window, const MissingGauge& gauge) const;

    // The gauge under a screen point: the topmost open window holding the
    // point, and in it the last drawn gauge whose box holds it. A window
    // with a background bitmap or colour hides what lies below it, also where
    // it has no gauge.
    std::optional<PanelHit> hit(const HostState& state, double x, double y) const;
    // A screen point in the pixels of a gauge (for drags beyond its box); a
    // point far beyond ends at the limits of int.
    std::pair<int32_t, int32_t> gauge_point(const ScreenWindow& window, const PlacedGauge& gauge, double x,
                                            double y) const;

private:
    int screen_width_ = 0, screen_height_ = 0;
    std::vector<ScreenWindow> windows_;
    std::vector<std::string> problems_;
};

}  // namespace host
