// Command line: the reference of every host variable, key event, failure,
// panel window and tooltip (docs/variables.md), written from the framework's
// tables and from what the gauges are seen to read and fire.
//
// What a gauge reads is found, not declared: each gauge of the modules is
// installed alone, run a frame, and each of its mouse rectangles clicked
// (a Winsel button once with each step command), while the host records every
// variable read (the element chain's and the module's own lookups) and every
// key event fired. The demo flight's column is its table of settings
// (host/model/demo_flight.h); the effects are the aircraft model's.
#pragma once

#include <filesystem>
#include <string>

namespace host::cli {

// The reference as Markdown; modules are found in `gauges_dir` (default:
// beside panelhost). Throws std::exception when a module cannot be loaded.
std::string vocabulary_markdown(const std::filesystem::path& gauges_dir);

}  // namespace host::cli
