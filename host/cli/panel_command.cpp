/*
 * Turns a loaded panel folder into a JSON description. panel_command checks and loads the folder
 * through a PanelSession, then panel_json walks each placed window, its placed and missing gauges,
 * and adds the config's not-drawn items and the load messages. A PanelLayout built from the same
 * panel supplies the screen size and each window's on-screen box, matched by the placed window's
 * address. Optional values that are absent become JSON null rather than being left out, so every
 * window object carries the same keys.
 */
#include "host/cli/panel_command.h"

#include <stdexcept>

#include "host/cli/commands.h"
#include "host/panel/panel_layout.h"

namespace host::cli {
namespace {

// A first value of zero or below counts as unknown: (640, 480) gives [640, 480], while (0, 480)
// gives null.
Json optional_pair(const std::pair<int, int>& value) {
    return value.first > 0 ? Json{value.first, value.second} : Json(nullptr);
}

Json gauge_json(const PlacedGauge& gauge) {
    const GaugeHeader* header = gauge.instance->header;
    // Only the first mouse rectangle's tooltip is reported; a header with no mouse rectangles
    // reports tooltip 0.
    const uint32_t tooltip = header->mouse_rects ? header->mouse_rects[0].tooltip_id : 0;
    return Json{{"line", gauge.line->line},
                {"number", gauge.line->number},
                {"module", gauge.line->module},
                {"gauge", gauge.line->gauge},
                {"instance", gauge.instance->id},
                {"box", {gauge.x, gauge.y, gauge.width, gauge.height}},
                {"pixel_size", gauge.pixel_size_known ? Json{gauge.pixel_size.first, gauge.pixel_size.second}
                                                      : Json(nullptr)},
                {"scale", {gauge.scale_x, gauge.scale_y}},
                {"parameters", gauge.line->parameters},
                {"tooltip", tooltip_json(tooltip)}};
}

// An empty optional becomes null, otherwise a two-element array of the fractions.
Json optional_fractions(const std::optional<std::pair<double, double>>& value) {
    return value ? Json{value->first, value->second} : Json(nullptr);
}

}  // namespace

Json panel_json(const LoadedPanel& panel, const HostState& state) {
    const PanelLayout layout(panel);
    Json windows = Json::array();
    for (const PlacedWindow& placed : panel.windows) {
        const PanelWindow& window = *placed.window;
        Json gauges = Json::array();
        for (const PlacedGauge& gauge : placed.gauges) gauges.push_back(gauge_json(gauge));
        Json missing = Json::array();
        for (const MissingGauge& gauge : placed.missing)
            missing.push_back(Json{{"line", gauge.line->line}, {"gauge", gauge.label}, {"reason", gauge.reason}});
        // The layout's windows are matched by the placed window's address and only when drawn, so
        // screen_box stays null for an undrawn window; if several entries match, the last one
        // wins.
        Json screen_box = nullptr;
        for (const ScreenWindow& on_screen : layout.windows())
            if (on_screen.placed == &placed && on_screen.drawn)
                screen_box = Json{on_screen.x, on_screen.y, on_screen.width, on_screen.height};
        Json colour = nullptr;
        if (window.background_colour)
            colour = Json{window.background_colour->red, window.background_colour->green, window.background_colour->blue};
        // ident_name stays null both when the window has no ident and when panel_window_name gives
        // an empty string for it.
        Json ident = nullptr, ident_name = nullptr;
        if (window.ident) {
            ident = *window.ident;
            if (const std::string name = panel_window_name(*window.ident); !name.empty()) ident_name = name;
        }
        // "open" takes the host state's flag when the window has an ident; a window without one
        // falls back to its configured visible flag.
        windows.push_back(Json{
            {"number", window.number},
            {"line", window.line},
            {"title", window.title},
            {"ident", ident},
            {"ident_name", ident_name},
            {"background", placed.background.empty() ? Json(nullptr) : Json(placed.background.generic_string())},
            {"background_pixels", optional_pair(placed.background_pixels)},
            {"size", optional_pair(placed.size)},
            {"position", window.position ? Json(*window.position) : Json(nullptr)},
            {"window_pos", optional_fractions(window.screen_position)},
            {"window_size", optional_fractions(window.screen_size)},
            {"screen_box", screen_box},
            {"zorder", window.zorder},
            {"background_color", colour},
            {"visible", window.visible},
            {"open", window.ident ? state.window_open(*window.ident) : window.visible},
            {"size_ratio", window.size_ratio},
            {"gauges", gauges},
            {"missing", missing},
        });
    }
    Json messages = Json::array();
    for (const PanelMessage& message : panel.messages)
        messages.push_back(
            Json{{"file", message.file.generic_string()}, {"line", message.line}, {"text", message.text}});
    Json not_drawn = Json::array();
    for (const NotDrawn& item : panel.config.not_drawn) not_drawn.push_back(Json{{"line", item.line}, {"what", item.what}});
    return Json{{"file", panel.config.file.generic_string()},
                {"screen", {layout.screen_width(), layout.screen_height()}},
                {"windows", windows},
                {"not_drawn", not_drawn},
                {"messages", messages}};
}

Json panel_command(const std::filesystem::path& panel_dir, const std::filesystem::path& gauges_dir,
                   std::optional<ScreenSize> screen) {
    check_panel_folder(panel_dir);
    PanelSession session;
    // An empty gauges_dir falls back to the folder returned by module_directory(). The session
    // stays alive to the end because its state supplies the open flags in panel_json.
    const LoadedPanel panel =
        load_panel_folder(session, panel_dir, gauges_dir.empty() ? module_directory() : gauges_dir, screen);
    if (panel.config.windows.empty() && !panel.messages.empty() && panel.messages.front().line == 0)
        throw std::runtime_error(panel.config.file.string() + ": " + panel.messages.front().text);
    Json out = {{"command", "panel"}, {"ok", true}};
    // update merges the description's keys into the same object as "command" and "ok", so the
    // result is one flat object.
    out.update(panel_json(panel, session.state()));
    return out;
}

}  // namespace host::cli
