// Panel: the panel configuration file (panel.cfg) read into a description
// of its windows and gauge lines; nothing is looked up or loaded here.
//
// The file is INI-like. [Window Titles] names the windows; [Window00],
// [Window01], ... describe them, read from Window00 upward to the first
// missing number. A window has a background bitmap (file=), a size in its own
// units (size_mm=W[,H]; gauge boxes are given in these units), a screen
// position (position=0..8), visibility (visible=0/1), a panel window ident
// (ident=NAME or number) that buttons open and close it by, and a size ratio
// (window_size_ratio=, also spelt windowsize_ratio=). Its gauges are gaugeNN=Module!Gauge, x, y[, w[,
// h]][, parameter text], read from gauge00 upward to the first missing
// number: after x and y, plain integers are w then h, and the first field
// that is not a plain integer starts the parameter text, which runs to the
// end of the line, commas included. Many files also place and size windows
// as fractions of the screen (window_pos=X,Y, window_size=W,H, or
// window_size=F for F of both), stack pop-ups
// (zorder=), colour a window without a bitmap (background_color=R,G,B) and
// give backgrounds for several screen widths (file_1024=, file_640=, ...).
// Keys and section names are case-insensitive; a line starting with ";" or
// "//" is a comment, and "//" ends any line. The virtual cockpit's sections
// ([VCockpitNN]) and web-instrument lines (htmlgaugeNN=) are read and
// listed as not drawn; the other sections of the file ([Views], [Color],
// ...) belong to the simulator and are passed over without a word.
//
// Errors: reading never stops at a fault; a bad line is skipped with a
// message (PanelMessage) that names the file and line, and the rest of the
// panel is read.
#pragma once

#include <cstdint>
#include <filesystem>

#include "host/bounds/input_files.h"
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    int x = 0, y = 0;
    std::optional<int> width;   // none: the gauge's own size (its root bitmap's pixels)
    std::optional<int> height;  // none: from the gauge's aspect ratio
    std::string parameters;
};

// A colour given in a panel file (background_color=R,G,B).
struct PanelColour {
    uint8_t red = 0, green = 0, blue = 0;
};

struct PanelWindow {
    int number = 0;  // NN of [WindowNN]
    int line = 0;    // line of the section header
    std::string title;
    std::optional<uint32_t> ident;
    std::string background;  // file= as written, relative to the panel folder
    int background_line = 0;
    // file_NNNN= (file_1024, file_640, ...): the background for screens NNNN
    // pixels wide, with the line that gives it.
    std::vector<std::pair<int, std::pair<std::string, int>>> background_variants;
    std::optional<std::pair<int, int>> size;  // size_mm=; height may come from the background
    std::optional<int> position;              // 0..8: screen corner, edge centre or centre
    // window_pos= and window_size=: place and size as fractions of the screen,
    // which take precedence over position= and the background's size.
    std::optional<std::pair<double, double>> screen_position;
    std::optional<std::pair<double, double>> screen_size;
    int zorder = 0;  // higher lies on top; equal ones in file order
    std::optional<PanelColour> background_colour;  // fills a window without a bitmap
    bool visible = true;
    double size_ratio = 1.0;
    std::vector<PanelGaugeLine> gauges;
};

// What the file holds that the host reads but does not draw: the virtual
// cockpit's sections (textures on 3D models) and web-instrument lines.
struct NotDrawn {
    int line = 0;
    std::string what;  // "[VCockpit01] (2 gauges)", "htmlgauge00 in [Window02]"
};

struct PanelConfig {
    std::filesystem::path file;
    std::vector<PanelWindow> windows;  // Window00 upward, in order
    std::vector<NotDrawn> not_drawn;  // in file order
    std::vector<PanelMessage> messages;
};

// Reads panel configuration text; `file` names it in the messages.
PanelConfig parse_panel_config(std::string_view text, const std::filesystem::path& file);
// Reads a panel.cfg file (a missing file gives one message and no window):
// a regular file of at most kMaxPanelFileBytes, links followed (the user
// named it).
PanelConfig read_panel_config(const std::filesystem::path& file);
// Reads an open panel.cfg (found in its folder).
PanelConfig read_panel_config(const InputFile& file);

// The ident of a panel window name ("GPS_PANEL" -> 225), exact spelling.
std::optional<uint32_t> panel_window_ident(std::string_view name);
// The name of a panel window ident, or empty.
std::string panel_window_name(uint32_t ident);

// "[WindowNN]" of a window number, as messages name a window.
std::string window_section_name(int number);

}  // namespace host
