// Panel: a panel description loaded into a session: its modules opened, its
// gauges installed, each placed in its window's units.
//
// Modules are opened from a gauges folder (the platform's file name for the
// module spelled in any case, found by folder_files.h: a file name in that
// folder and nothing else), once per module; gauges are looked up by their
// exact name; one instance is installed per line with its parameter text.
// Backgrounds are found in the panel's folder and its subfolders, their
// sizes read from their headers (resources/bmp_file.h). Every file is opened
// once, inside its folder (folder_files.h): a module, panel.cfg or background
// reached through a link out of its folder, or that is a FIFO, a device or
// a folder, is refused, and what was checked is what is read.
//
// Errors: loading never stops at a fault; a module or gauge that cannot be
// found, a background that cannot be read, leaves a message (PanelMessage)
// and the rest loads.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/panel/panel_file.h"
#include "host/session/panel_session.h"

namespace host {

// A gauge line installed in the session, with where and how large it is drawn.
struct PlacedGauge {
    const PanelGaugeLine* line = nullptr;
    GaugeInstance* instance = nullptr;
    int x = 0, y = 0, width = 0, height = 0;  // the box, in window units
    std::pair<int, int> pixel_size{0, 0};    // the gauge's own root bitmap size
    bool pixel_size_known = false;           // false: no bitmap size, drawn 1:1 in its box
    double scale_x = 1.0, scale_y = 1.0;     // window units per gauge pixel
};

// A gauge line whose module or gauge could not be had: the page and the
// renderer outline its box with its name, or mark its place when the line
// gives no size.
struct MissingGauge {
    const PanelGaugeLine* line = nullptr;
    std::string label;   // "Module!Gauge"
    std::string reason;  // why it is missing
};

struct PlacedWindow {
    const PanelWindow* window = nullptr;
    std::filesystem::path background;  // resolved file; empty when none
    // The background file, open: drawn from this descriptor, never by name.
    std::shared_ptr<const InputFile> background_file;
    std::pair<int, int> background_pixels{0, 0};
    std::pair<int, int> size{0, 0};  // window units (size_mm, or the background's pixels)
    std::vector<PlacedGauge> gauges;
    std::vector<MissingGauge> missing;
};

// The host's screen: what window_pos= and window_size= are fractions of,
// and what file_NNNN= picks a background for.
struct ScreenSize {
    int width = 0, height = 0;
};
// The screen when none is asked for and the main window does not size it.
constexpr ScreenSize kDefaultScreen{1024, 768};
// The smallest screen side asked for that the host accepts.
constexpr int kMinScreenSide = 16;

// "WxH" (or "W*H", "W×H") as a screen size, within the pixel budget;
// anything else throws std::invalid_argument saying what is wrong.
ScreenSize parse_screen_size(std::string_view text);

// Holds pointers into its own `config`: it moves, it does not copy.
struct LoadedPanel {
    LoadedPanel() = default;
    LoadedPanel(LoadedPanel&&) = default;
    LoadedPanel& operator=(LoadedPanel&&) = default;
    LoadedPanel(const LoadedPanel&) = delete;
    LoadedPanel& operator=(const LoadedPanel&) = delete;

    PanelConfig config;
    ScreenSize screen;
    std::vector<PlacedWindow> windows;
    std::vector<PanelMessage> messages;  // the reader's, then the loader's
};

// Loads every window's gauges into `session`: each module once, from
// `gauges_dir` (the platform's file name for the module, spelled in any case),
// each gauge by its exact name, one instance per line with its parameter
// text. Windows with an ident are opened or closed in the session's host
// state as their visibility says. A module that cannot be had leaves one
// message (with how many lines name it, and the first); a gauge that cannot
// be found leaves a message on its line; either is kept as a MissingGauge
// and the rest loads.
//
// `screen` is the host's screen; by default it is as large as the main
// window's background (Window00's file=), or kDefaultScreen without one.
// A gauge line without a width takes the gauge's own size: its root
// bitmap's pixels in the window's units (the window's size_mm over its
// background's pixels; one unit a pixel without them).
LoadedPanel load_panel(PanelSession& session, PanelConfig config, const std::filesystem::path& gauges_dir,
                       std::optional<ScreenSize> screen = std::nullopt);
// Throws std::runtime_error unless `panel_dir` is a folder; a file given in
// its place (panel/panel.cfg) is answered with the folder to pass instead.
void check_panel_folder(const std::filesystem::path& panel_dir);
// read_panel_config(panel_dir / "panel.cfg") and load_panel.
LoadedPanel load_panel_folder(PanelSession& session, const std::filesystem::path& panel_dir,
                              const std::filesystem::path& gauges_dir,
                              std::optional<ScreenSize> screen = std::nullopt);

}  // namespace host
