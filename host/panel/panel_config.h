// Panel: the panel configuration file (panel.cfg) and loading it into a
// session.
//
// The file is INI-like. [Window Titles] names the windows; [Window00],
// [Window01], ... describe them, read from Window00 upward to the first
// missing number. A window has a background bitmap (file=), a size in its own
// units (size_mm=W[,H]; gauge boxes are given in these units), a screen
// position (position=0..8), visibility (visible=0/1), a panel window ident
// (ident=NAME or number) that buttons open and close it by, and a size ratio
// (window_size_ratio=). Its gauges are gaugeNN=Module!Gauge, x, y, w[, h][,
// parameter text], read from gauge00 upward to the first missing number. A
// fifth field that is a plain integer is h; anything else there starts the
// parameter text, which runs to the end of the line, commas included.
// Keys and section names are case-insensitive; a line starting with ";" or
// "//" is a comment, and "//" ends any line. Other sections of the file
// ([Views], [Vcockpit01], ...) belong to the simulator and are passed over.
//
// Reading never stops at a fault: a bad line is skipped with a message that
// names the file and line, and the rest of the panel is read. Loading does the
// same for a module or gauge that cannot be found.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/panel/panel_session.h"

namespace host {

struct PanelMessage {
    std::filesystem::path file;
    int line = 0;  // 1-based; 0 when the message is about the file as a whole
    std::string text;
};

struct PanelGaugeLine {
    int line = 0;
    int number = 0;  // NN of gaugeNN
    std::string module;
    std::string gauge;
    int x = 0, y = 0, width = 0;
    std::optional<int> height;  // none: from the gauge's aspect ratio
    std::string parameters;
};

struct PanelWindow {
    int number = 0;  // NN of [WindowNN]
    int line = 0;    // line of the section header
    std::string title;
    std::optional<uint32_t> ident;
    std::string background;  // file= as written, relative to the panel folder
    int background_line = 0;
    std::optional<std::pair<int, int>> size;  // size_mm=; height may come from the background
    std::optional<int> position;              // 0..8: screen corner, edge centre or centre
    bool visible = true;
    double size_ratio = 1.0;
    std::vector<PanelGaugeLine> gauges;
};

struct PanelConfig {
    std::filesystem::path file;
    std::vector<PanelWindow> windows;  // Window00 upward, in order
    std::vector<PanelMessage> messages;
};

// Reads panel configuration text; `file` names it in the messages.
PanelConfig parse_panel_config(std::string_view text, const std::filesystem::path& file);
// Reads a panel.cfg file (a missing file gives one message and no window).
PanelConfig read_panel_config(const std::filesystem::path& file);

// The ident of a panel window name ("GPS_PANEL" -> 225), exact spelling.
std::optional<uint32_t> panel_window_ident(std::string_view name);
// The name of a panel window ident, or empty.
std::string panel_window_name(uint32_t ident);

// A gauge line installed in the session, with where and how large it is drawn.
struct PlacedGauge {
    const PanelGaugeLine* line = nullptr;
    GaugeInstance* instance = nullptr;
    int x = 0, y = 0, width = 0, height = 0;  // the box, in window units
    std::pair<int, int> pixel_size{0, 0};    // the gauge's own root bitmap size
    bool pixel_size_known = false;           // false: no bitmap size, drawn 1:1 in its box
    double scale_x = 1.0, scale_y = 1.0;     // window units per gauge pixel
};

struct PlacedWindow {
    const PanelWindow* window = nullptr;
    std::filesystem::path background;  // resolved file; empty when none
    std::pair<int, int> background_pixels{0, 0};
    std::pair<int, int> size{0, 0};  // window units (size_mm, or the background's pixels)
    std::vector<PlacedGauge> gauges;
};

// Holds pointers into its own `config`: it moves, it does not copy.
struct LoadedPanel {
    LoadedPanel() = default;
    LoadedPanel(LoadedPanel&&) = default;
    LoadedPanel& operator=(LoadedPanel&&) = default;
    LoadedPanel(const LoadedPanel&) = delete;
    LoadedPanel& operator=(const LoadedPanel&) = delete;

    PanelConfig config;
    std::vector<PlacedWindow> windows;
    std::vector<PanelMessage> messages;  // the reader's, then the loader's
};

// Loads every window's gauges into `session`: each module once, from
// `gauges_dir` (the platform's file name for the module, spelled in any case),
// each gauge by its exact name, one instance per line with its parameter
// text. Windows with an ident are opened or closed in the session's host
// state as their visibility says. A module or gauge that cannot be found
// leaves a message and the rest loads.
LoadedPanel load_panel(PanelSession& session, PanelConfig config, const std::filesystem::path& gauges_dir);
// read_panel_config(panel_dir / "panel.cfg") and load_panel.
LoadedPanel load_panel_folder(PanelSession& session, const std::filesystem::path& panel_dir,
                              const std::filesystem::path& gauges_dir);

}  // namespace host
