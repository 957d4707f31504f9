// Command line: `panelhost serve PANEL_DIR`, the live panel in a browser.
//
// One PanelSession runs the panel; a frame thread runs the host frames at a
// fixed rate (the flight profile first, when it plays), draws the open
// windows and publishes each picture as PNG. The page (host/ui, built into
// the program) long-polls for the next picture, sends presses, drags and
// releases in screen pixels, asks for the cursor and tooltip under the
// pointer, and sets variables, failures and the demo flight. Every request
// and every frame takes the one session lock, so module code runs on one
// thread at a time.
//
// Natively only: it needs the renderer and cpp-httplib. It listens on the
// loopback address unless told otherwise.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host::cli {

struct ServeRequest {
    std::filesystem::path panel_dir;
    std::filesystem::path gauges_dir;  // empty: beside panelhost
    int port = 8080;                   // 0: any free port
    std::string bind = "127.0.0.1";
    double fps = 18;                   // host frames per second
};

// Serves until SIGINT or SIGTERM. Prints one JSON line when listening
// ({"command":"serve","ok":true,"url":...,"port":...}) or on failure; returns
// the exit status.
int serve_command(const ServeRequest& request);

// The page's files, by name (index.html, panel.js, panel.css).
struct UiFile {
    const char* name;
    const char* content;
};
const std::vector<UiFile>& ui_files();

}  // namespace host::cli
