// Command line: `panelhost panel PANEL_DIR`, a panel folder loaded and
// described (windows, placed gauges, messages).
#pragma once

#include <filesystem>
#include <optional>

#include "host/cli/json_report.h"
#include "host/panel/panel_loader.h"

namespace host::cli {

Json panel_json(const LoadedPanel& panel, const HostState& state);

// Loads PANEL_DIR/panel.cfg with modules from `gauges_dir` (empty: beside
// panelhost) for `screen` (none: the panel's own). A folder without a
// readable panel.cfg is an error; faults of single lines are listed under
// "messages" and the rest is described.
Json panel_command(const std::filesystem::path& panel_dir, const std::filesystem::path& gauges_dir,
                   std::optional<ScreenSize> screen = std::nullopt);

}  // namespace host::cli
