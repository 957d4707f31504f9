// Render: a panel folder loaded into its own session, with a renderer over
// it. What render-panel, play-flight and the live panel start from.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/panel/panel_layout.h"
#include "host/panel/panel_loader.h"
#include "host/render/changed_only_renderer.h"
#include "host/render/panel_renderer.h"
#include "host/session/panel_session.h"

namespace host {

struct LoadedFolder {
    PanelSession session;
    LoadedPanel panel;
    std::unique_ptr<PanelLayout> layout;
    std::unique_ptr<PanelRenderer> renderer;
    // The same screen frame after frame, redrawing what changed (the live panel's).
    std::unique_ptr<ChangedOnlyRenderer> changes;

    // Loads PANEL_DIR/panel.cfg with its modules from `modules_dir` for
    // `screen` (none: the panel's own). A folder without a readable panel.cfg
    // throws std::runtime_error; faults of single lines become messages and
    // the rest of the panel loads.
    LoadedFolder(const std::filesystem::path& panel_dir, const std::filesystem::path& modules_dir,
                 std::optional<ScreenSize> screen = std::nullopt);
    // The loader's messages ("file:line: text"), the layout's and the
    // renderer's problems.
    std::vector<std::string> messages() const;
};

}  // namespace host
