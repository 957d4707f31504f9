// Views: what one client sees of the running panel, drawn at that client's
// pixels.
//
// A view is the whole screen, one window alone (all the windows that share
// an ident, as they lie to one another on the screen), or one gauge alone.
// It has a size of its own in screen pixels (its units: the screen's, the
// windows' bounding box, the gauge's box) and is drawn at one scale, chosen
// so that the view fits the pixels the client asks for, keeping its shape:
// a phone at device pixel ratio 3 gets three pixels a unit, drawn by the
// renderer at that scale rather than stretched by the browser.
//
// Each view keeps its own layout at its scale (the windows' places, sizes
// and gauge boxes multiplied), its own renderer over it and its own
// changed-only chain (host/render/changed_only_renderer.h), so that it draws
// and sends only what changed in it, and equals the full redraw of its own
// layout pixel for pixel (tests/changed_only_render_test.cpp flies views of
// every kind at several scales).
//
// A window or gauge view is drawn whether or not the host has the window
// open: a window put on a tablet stays there, as an undocked window does.
// The whole screen follows the host's windows.
//
// Limits: the drawn size is within the pixel budget (host/bounds/
// pixel_budget.h); a client asking for more is refused with the reason.
// Errors: std::invalid_argument with a message for the viewer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/panel/panel_layout.h"
#include "host/render/changed_only_renderer.h"
#include "host/render/panel_renderer.h"

namespace host {

enum class ViewKind { Screen, Window, Gauge };

struct ViewSubject {
    ViewKind kind = ViewKind::Screen;
    // Window: an ident name, a number or a title; gauge: "Module!Gauge".
    std::string target;

    // "screen", "window=GPS_PANEL", "gauge=Velan_Instr!Altimeter".
    std::string name() const;
    bool operator==(const ViewSubject&) const = default;
};

// The windows `text` names, in stacking order: an ident name (GPS_PANEL)
// or number names every window with that ident; a number that is no ident
// names the window of that [WindowNN] number; anything else a title (any
// case). Empty when none matches.
std::vector<const ScreenWindow*> select_windows(const PanelLayout& layout, std::string_view text);

// The gauge "Module!Gauge" names (its first line on the panel, in stacking
// order), with its window; null when none.
struct SelectedGauge {
    const ScreenWindow* window = nullptr;
    const PlacedGauge* gauge = nullptr;
};
SelectedGauge select_gauge(const PanelLayout& layout, std::string_view text);

// Pixels a client asks a view to fill.
struct ViewPixels {
    int width = 0, height = 0;
};
// The least a side of a view may be drawn.
constexpr int kMinViewSide = 16;

class PanelView {
public:
    // The view `subject` of `screen` (which must outlive it), drawn as large as
    // fits `fit` keeping its shape (none: at one pixel a unit). Throws
    // std::invalid_argument for a window or gauge the panel has not, and for
    // a size below kMinViewSide or past the pixel budget.
    PanelView(const PanelLayout& screen, const ViewSubject& subject, std::optional<ViewPixels> fit = std::nullopt);
    ~PanelView();
    PanelView(const PanelView&) = delete;
    PanelView& operator=(const PanelView&) = delete;

    const ViewSubject& subject() const { return subject_; }
    // The view in units (screen pixels): where pointer positions are given.
    const PanelLayout& units() const { return *units_; }
    // The view at its scale: what is drawn.
    const PanelLayout& pixels() const { return *pixels_; }
    int width() const { return pixels_->screen_width(); }
    int height() const { return pixels_->screen_height(); }
    double scale() const { return scale_; }

    // The view drawn over its last picture, redrawing what changed, and the
    // areas drawn again (ChangedOnlyRenderer).
    const Image& render(const HostState& state, RenderReport* report = nullptr);
    const std::vector<PixelRect>& dirty() const { return changes_->dirty(); }
    // The last picture render() drew.
    const Image& screen() const { return changes_->screen(); }
    // The same picture drawn whole, for comparison and thumbnails.
    Image render_whole(const HostState& state, RenderReport* report = nullptr);
    // The gauge under a point given in units.
    std::optional<PanelHit> hit(const HostState& state, double x, double y) const { return units_->hit(state, x, y); }

private:
    ViewSubject subject_;
    // Copies of the windows a window or gauge view shows, always open.
    std::vector<PanelWindow> configs_;
    std::vector<PlacedWindow> placed_;
    std::unique_ptr<PanelLayout> own_units_;
    const PanelLayout* units_ = nullptr;
    std::unique_ptr<PanelLayout> pixels_;
    double scale_ = 1.0;
    std::unique_ptr<PanelRenderer> renderer_;
    std::unique_ptr<ChangedOnlyRenderer> changes_;
};

}  // namespace host
