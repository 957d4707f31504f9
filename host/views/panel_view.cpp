/*
 * Builds a drawable view of a panel layout: the whole screen, the windows a text selects, or one
 * gauge alone. For windows or a gauge, the constructor copies the window configurations into
 * `configs_` and `placed_` and builds its own layout in units, with copies that always show. It
 * then scales every window to fit the requested pixels into a pixel layout, a renderer over it and
 * a changed-only renderer over that. `render` goes through the changed-only renderer;
 * `render_whole` draws the full screen each call.
 */
#include "host/views/panel_view.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "host/bounds/pixel_budget.h"
#include "host/bounds/printable_text.h"
#include "host/panel/panel_file.h"

namespace host {
namespace {

bool same_text(std::string_view a, std::string_view b) {
    // ASCII case-insensitive, byte by byte; texts of different lengths never match.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<uint32_t> number_of(std::string_view text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be decimal digits that fit a `uint32_t`: "12" gives 12, while "", "12a",
    // "-1" and "99999999999" give nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A window of `source` as another layout has it: moved by (-left, -top)
// and drawn `scale` times as large. Edges are rounded, so windows that
// touch on the screen still touch.
ScreenWindow scaled(const ScreenWindow& source, int left, int top, double scale) {
    ScreenWindow window = source;
    const auto edge = [scale](double at) {
        // Clamped to ±1e9 before the `int` conversion, so huge coordinates cannot overflow it.
        return int(std::clamp(std::round(at * scale), -1e9, 1e9));
    };
    window.x = edge(source.x - left);
    window.y = edge(source.y - top);
    // Widths come from rounded right edges: at scale 1.5 a window with x=1 and width 1 spans 2 to
    // 3, and a neighbour starting at x=2 also starts at 3, so they still touch.
    window.width = edge(source.x - left + source.width) - window.x;
    window.height = edge(source.y - top + source.height) - window.y;
    // Pixels per unit follow the actual rounded ratio; a zero-width source keeps its value.
    if (source.width > 0) window.pixels_per_unit_x = source.pixels_per_unit_x * window.width / source.width;
    if (source.height > 0) window.pixels_per_unit_y = source.pixels_per_unit_y * window.height / source.height;
    return window;
}

// Keeps at most the first 80 characters, made printable for error messages.
std::string shown(std::string_view text) { return printable_text(std::string(text.substr(0, 80))); }

}  // namespace

std::string ViewSubject::name() const {
    switch (kind) {
    case ViewKind::Window: return "window=" + target;
    case ViewKind::Gauge: return "gauge=" + target;
    case ViewKind::Screen: break;
    }
    return "screen";
}

std::vector<const ScreenWindow*> select_windows(const PanelLayout& layout, std::string_view text) {
    std::vector<const ScreenWindow*> out;
    const auto with_ident = [&](uint32_t ident) {
        for (const ScreenWindow& window : layout.windows())
            if (window.placed->window->ident == ident) out.push_back(&window);
    };
    // Tries in order: a named window ident, the text read as a number used as an ident, that
    // number as a window number, then a title match; the last two return only their first match.
    if (const auto ident = panel_window_ident(text)) with_ident(*ident);
    if (!out.empty()) return out;
    if (const auto number = number_of(text)) {
        with_ident(*number);
        if (!out.empty()) return out;
        for (const ScreenWindow& window : layout.windows())
            if (window.placed->window->number == int64_t(*number)) return {&window};
    }
    for (const ScreenWindow& window : layout.windows())
        if (same_text(window.placed->window->title, text)) return {&window};
    // Empty here: nothing matched.
    return out;
}

SelectedGauge select_gauge(const PanelLayout& layout, std::string_view text) {
    // "Module!Gauge" splits at the first '!'; the module is compared case-insensitively and the
    // gauge name exactly, only gauges with a live instance count, and the first in window order
    // wins.
    const std::size_t bang = text.find('!');
    if (bang == std::string_view::npos) return {};
    const std::string_view module = text.substr(0, bang), name = text.substr(bang + 1);
    for (const ScreenWindow& window : layout.windows())
        for (const PlacedGauge& gauge : window.placed->gauges)
            if (gauge.instance && gauge.line->gauge == name && same_text(gauge.line->module, module))
                return {&window, &gauge};
    return {};
}

PanelView::PanelView(const PanelLayout& screen, const ViewSubject& subject, std::optional<ViewPixels> fit) : subject_(subject) {
    // The view in units: the screen itself, or copies of what it shows.
    std::vector<ScreenWindow> windows;
    // A screen view keeps the screen's unit size.
    int unit_width = screen.screen_width(), unit_height = screen.screen_height();
    if (subject.kind == ViewKind::Window) {
        const std::vector<const ScreenWindow*> selected = select_windows(screen, subject.target);
        if (selected.empty()) throw std::invalid_argument("the panel has no window \"" + shown(subject.target) + "\"");
        // The drawn windows' bounding box; `left` still above `right` after the loop means none is
        // drawn with a positive size.
        int left = std::numeric_limits<int>::max(), top = left, right = std::numeric_limits<int>::min(), bottom = right;
        for (const ScreenWindow* window : selected) {
            if (!window->drawn || window->width <= 0 || window->height <= 0) continue;
            left = std::min(left, window->x), top = std::min(top, window->y);
            right = std::max(right, window->x + window->width), bottom = std::max(bottom, window->y + window->height);
        }
        if (left > right) throw std::invalid_argument("the window \"" + shown(subject.target) + "\" is not drawn");
        // Reserved to the most entries pushed, so the pointers taken to their back elements stay
        // valid through every later push.
        configs_.reserve(selected.size());
        placed_.reserve(selected.size());
        for (const ScreenWindow* window : selected) {
            // Undrawn windows are dropped, while drawn ones of zero size are still copied.
            if (!window->drawn) continue;
            // Always open: no ident to follow, visible.
            configs_.push_back(*window->placed->window);
            configs_.back().ident.reset();
            configs_.back().visible = true;
            placed_.push_back(*window->placed);
            placed_.back().window = &configs_.back();
            // At scale 1 this only shifts to the box's origin: a window at (100, 50) in a box
            // starting at (80, 40) lands at (20, 10).
            ScreenWindow copy = scaled(*window, left, top, 1.0);
            copy.placed = &placed_.back();
            windows.push_back(copy);
        }
        unit_width = right - left, unit_height = bottom - top;
    } else if (subject.kind == ViewKind::Gauge) {
        const SelectedGauge selected = select_gauge(screen, subject.target);
        if (!selected.gauge)
            throw std::invalid_argument("the panel has no gauge \"" + shown(subject.target) +
                                        "\" (give it as Module!Gauge)");
        const ScreenBox box = screen.box_of(*selected.window, *selected.gauge);
        // One window of the gauge's box, holding the gauge alone at its origin.
        configs_.reserve(1);
        placed_.reserve(1);
        configs_.push_back(*selected.window->placed->window);
        PanelWindow& config = configs_.back();
        config.ident.reset();
        config.visible = true;
        // Background and gauge list are cleared, so only the selected gauge is drawn.
        config.background.clear();
        config.background_colour.reset();
        config.gauges.clear();
        PlacedWindow placed;
        placed.window = &config;
        placed.gauges = {*selected.gauge};
        placed.gauges.front().x = placed.gauges.front().y = 0;
        placed_.push_back(std::move(placed));
        ScreenWindow window = *selected.window;
        window.placed = &placed_.back();
        window.x = window.y = 0;
        // Rounded, and at least 1 unit: a box 0.4 units wide gives 1.
        window.width = std::max(1, int(std::round(box.width)));
        window.height = std::max(1, int(std::round(box.height)));
        windows.push_back(window);
        unit_width = window.width, unit_height = window.height;
    }
    if (subject.kind == ViewKind::Screen) {
        // A screen view borrows the caller's layout, which must outlive the view.
        units_ = &screen;
        for (const ScreenWindow& window : screen.windows()) windows.push_back(window);
    } else {
        own_units_ = std::make_unique<PanelLayout>(unit_width, unit_height, windows);
        units_ = own_units_.get();
    }

    // The scale that fits the pixels asked for.
    int width = unit_width, height = unit_height;
    if (fit) {
        if (fit->width < kMinViewSide || fit->height < kMinViewSide)
            throw std::invalid_argument("a view is drawn at least " + std::to_string(kMinViewSide) + " pixels a side");
        if (const std::string why = image_over_budget("a view", fit->width, fit->height);
            !why.empty())
            throw std::invalid_argument(why);
        // The smaller ratio keeps the aspect: 800×600 units fit into 400×400 pixels at 0.5, giving
        // 400×300.
        scale_ = std::min(double(fit->width) / unit_width, double(fit->height) / unit_height);
        // Clamped so that rounding never exceeds the pixels asked for; with no `fit` the pixel
        // size is the unit size.
        width = std::clamp(int(std::round(unit_width * scale_)), 1, fit->width);
        height = std::clamp(int(std::round(unit_height * scale_)), 1, fit->height);
    }
    std::vector<ScreenWindow> drawn;
    for (const ScreenWindow& window : windows) drawn.push_back(scaled(window, 0, 0, scale_));
    pixels_ = std::make_unique<PanelLayout>(width, height, std::move(drawn));
    renderer_ = std::make_unique<PanelRenderer>(*pixels_);
    // Built in this order because each object refers to the one made before it.
    changes_ = std::make_unique<ChangedOnlyRenderer>(*renderer_);
}

PanelView::~PanelView() = default;

// Returns a reference to the changed-only renderer's image.
const Image& PanelView::render(const HostState& state, RenderReport* report) { return changes_->render(state, report); }

Image PanelView::render_whole(const HostState& state, RenderReport* report) {
    // Draws the full screen on every call, outside the change tracking.
    return renderer_->render_screen(state, report);
}

}  // namespace host
