// Command line: `panelhost serve PANEL_DIR`, the live panel in a browser.
//
// The live panel (host/live) runs the panel folder; the web server
// (host/web) serves the page, its requests and the push channel. This
// command wires the two together, prints the line that says where the page
// is, and serves until SIGINT or SIGTERM.
//
// Natively only: it needs the renderer. It listens on the loopback address
// unless told otherwise, and answers only requests that name it (see
// host/web/live_routes.h).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/panel/panel_loader.h"

namespace host::feed {
class FlightGearLink;
}

namespace host::cli {

constexpr int kDefaultServePort = 8137;

struct ServeRequest {
    std::filesystem::path panel_dir;
    std::filesystem::path gauges_dir;  // empty: beside panelhost
    int port = kDefaultServePort;      // 0: any free port
    std::string bind = "127.0.0.1";
    std::vector<std::string> allowed_hosts;  // more names the page may be reached by
    double fps = 18;                         // host frames per second
    std::optional<ScreenSize> screen;        // none: the panel's own
    std::string flight;                      // jsbsim, model or demo; empty: JSBSim where installed
    std::filesystem::path jsbsim;            // the JSBSim program; empty: found on the PATH
    std::filesystem::path aircraft_dir;      // the aircraft's folder; empty: the project's
    std::filesystem::path record;            // the host variables of every frame into this file
    std::filesystem::path replay;            // a recording loaded for the page's replay controls
    // "flightgear:PORT" or "flightgear:ADDRESS:PORT": FlightGear's packets
    // drive the panel (loopback unless an address is named); empty: none.
    std::string feed;
    // "ADDRESS:PORT" or "PORT" (loopback) of FlightGear's telnet console,
    // which then takes the panel's controls; empty: they stay in the panel.
    std::string feed_controls;
};

// The link a --feed / --feed-controls pair asks for (null for an empty feed);
// throws std::invalid_argument with a message for the user.
std::shared_ptr<feed::FlightGearLink> open_feed(const std::string& feed, const std::string& controls);

// Serves until SIGINT or SIGTERM. Prints one JSON line when listening
// ({"command":"serve","ok":true,"url":...,"port":...}) or on failure; returns
// the exit status.
int serve_command(const ServeRequest& request);

}  // namespace host::cli
