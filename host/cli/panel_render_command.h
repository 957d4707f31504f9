// Command line: pictures of a whole panel folder. `render-panel` draws the
// open windows with their gauges into one PNG file (or one window alone);
// `play-flight` flies the demo flight (the aircraft model carries on past its
// end), JSBSim's demo flight (or another of the aircraft's scripts), the
// engine model or a running simulator's feed, or replays a recording, and
// writes a PNG per frame (and a recording), and a video when ffmpeg is on the PATH. Both need the renderer: the Windows build
// parses them and reports that rendering is not built in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/cli/commands.h"
#include "host/panel/panel_loader.h"

namespace host::cli {

struct PanelRenderRequest {
    std::filesystem::path panel_dir;
    std::filesystem::path gauges_dir;  // empty: beside panelhost
    std::string out;                   // the PNG file
    RunOptions run;                    // --set, --fail, --frames
    // Empty: the open windows on the screen. "all": every window opened on
    // the screen. Otherwise a window ident (name or number): that window alone.
    std::string window;
    std::optional<ScreenSize> screen;  // none: the panel's own
};

Json render_panel_command(const PanelRenderRequest& request);

struct FlightRequest {
    std::filesystem::path panel_dir;
    std::filesystem::path gauges_dir;
    std::filesystem::path out_dir;
    double fps = 10;
    std::optional<double> seconds;  // none: the whole flight
    std::optional<int> max_frames;  // none: every frame of the seconds
    std::optional<ScreenSize> screen;  // none: the panel's own
    // --record FILE: the host variables of every frame, in the recording
    // format (host/recording); --replay FILE: a recording flown instead of
    // the demo flight. Without --out no frame is drawn.
    std::filesystem::path record;
    std::filesystem::path replay;
    // What flies when nothing is replayed (stepped_flight.h): demo, jsbsim
    // (the aircraft's `script`) or model; a feed (flightgear:[ADDRESS:]PORT)
    // flies in real time instead.
    std::string flight = "demo";
    std::string script = "demo";
    std::filesystem::path jsbsim, aircraft_dir;
    std::string feed, feed_controls;
};

Json play_flight_command(const FlightRequest& request);

}  // namespace host::cli
