// Command line: what each gauge of a panel costs and what went wrong, the
// panel flown on the native modules and on the shipped 32-bit files (the
// emulated CPU) side by side: per gauge, the time of its refresh and of its
// drawing per frame, the module's value callbacks per frame, and its faults
// with the last message. Needs the renderer, as render-panel does.
#pragma once

#include <filesystem>
#include <optional>

#include "host/cli/commands.h"
#include "host/panel/panel_loader.h"

namespace host::cli {

struct ProfileRequest {
    std::filesystem::path panel_dir;
    std::filesystem::path gauges_dir;    // empty: beside panelhost
    std::filesystem::path emulated_dir;  // the .gau files; empty: build/win32 beside the build, when it has them
    bool native_only = false;
    int frames = 90;  // of the demo flight, at 18 frames/s: five seconds
    std::optional<ScreenSize> screen;
};

Json profile_command(const ProfileRequest& request);

}  // namespace host::cli
