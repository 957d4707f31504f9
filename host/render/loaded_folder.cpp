/*
 * Loads a panel folder and builds its objects in order: folder check, load into the session, then
 * a layout over the panel, a renderer over the layout, and a changed-only renderer over that
 * renderer. messages() merges the loader's, layout's and renderer's text into one list.
 */
#include "host/render/loaded_folder.h"

#include <stdexcept>
#include <system_error>

namespace host {

LoadedFolder::LoadedFolder(const std::filesystem::path& panel_dir, const std::filesystem::path& modules_dir,
                           std::optional<ScreenSize> screen) {
    check_panel_folder(panel_dir);
    panel = load_panel_folder(session, panel_dir, modules_dir, screen);
    if (panel.config.windows.empty() && !panel.messages.empty() && panel.messages.front().line == 0)
        throw std::runtime_error(panel.config.file.string() + ": " + panel.messages.front().text);
    layout = std::make_unique<PanelLayout>(panel);
    renderer = std::make_unique<PanelRenderer>(*layout);
    changes = std::make_unique<ChangedOnlyRenderer>(*renderer);
}

std::vector<std::string> LoadedFolder::messages() const {
    std::vector<std::string> out;
    for (const PanelMessage& message : panel.messages)
        out.push_back(message.file.filename().string() + ":" + std::to_string(message.line) + ": " + message.text);
    for (const std::string& problem : layout->problems()) out.push_back(problem);
    for (const std::string& problem : renderer->problems()) out.push_back(problem);
    return out;
}

}  // namespace host
