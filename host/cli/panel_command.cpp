#include "host/cli/panel_command.h"

#include <stdexcept>

#include "host/cli/commands.h"

namespace host::cli {
namespace {

Json optional_pair(const std::pair<int, int>& value) {
    return value.first > 0 ? Json{value.first, value.second} : Json(nullptr);
}

Json gauge_json(const PlacedGauge& gauge) {
    const GaugeHeader* header = gauge.instance->header;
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

}  // namespace

Json panel_json(const LoadedPanel& panel, const HostState& state) {
    Json windows = Json::array();
    for (const PlacedWindow& placed : panel.windows) {
        const PanelWindow& window = *placed.window;
        Json gauges = Json::array();
        for (const PlacedGauge& gauge : placed.gauges) gauges.push_back(gauge_json(gauge));
        Json ident = nullptr, ident_name = nullptr;
        if (window.ident) {
            ident = *window.ident;
            if (const std::string name = panel_window_name(*window.ident); !name.empty()) ident_name = name;
        }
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
            {"visible", window.visible},
            {"open", window.ident ? state.window_open(*window.ident) : window.visible},
            {"size_ratio", window.size_ratio},
            {"gauges", gauges},
        });
    }
    Json messages = Json::array();
    for (const PanelMessage& message : panel.messages)
        messages.push_back(
            Json{{"file", message.file.generic_string()}, {"line", message.line}, {"text", message.text}});
    return Json{{"file", panel.config.file.generic_string()}, {"windows", windows}, {"messages", messages}};
}

Json panel_command(const std::filesystem::path& panel_dir, const std::filesystem::path& gauges_dir) {
    std::error_code error;
    if (!std::filesystem::is_directory(panel_dir, error))
        throw std::runtime_error(panel_dir.string() + " is not a folder");
    PanelSession session;
    const LoadedPanel panel =
        load_panel_folder(session, panel_dir, gauges_dir.empty() ? module_directory() : gauges_dir);
    if (panel.config.windows.empty() && !panel.messages.empty() && panel.messages.front().line == 0)
        throw std::runtime_error(panel.config.file.string() + ": " + panel.messages.front().text);
    Json out = {{"command", "panel"}, {"ok", true}};
    out.update(panel_json(panel, session.state()));
    return out;
}

}  // namespace host::cli
