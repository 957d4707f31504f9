// Command line: pictures of a gauge, as PNG files. Rendering needs pixman
// and libpng, which the Windows build of panelhost goes without: there the
// commands parse as usual and then report that rendering is not built in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/cli/commands.h"

namespace host::cli {

// Whether this build of panelhost can render.
bool rendering_available();
// Throws the error every rendering command answers with where it is not.
[[noreturn]] void rendering_not_built();

// A range of values for one variable: STEPS equal steps from FROM to TO, so
// STEPS + 1 pictures ("61=0:200:10" draws 0, 20, ..., 200).
struct Sweep {
    uint32_t token = 0;
    double from = 0, to = 0;
    int steps = 0;
    double value(int index) const { return steps == 0 ? from : from + (to - from) * index / steps; }
};
// "TOKEN=FROM:TO:STEPS"; throws std::invalid_argument.
Sweep parse_sweep(const std::string& text);
// Most pictures one sweep draws.
constexpr int kMaxSweepSteps = 400;

struct RenderRequest {
    std::string out;  // the PNG file
    double scale = 1.0;
    std::optional<Sweep> sweep;  // a contact sheet instead of one picture
};

// Installs the gauge, applies the run options, runs the frames (at least one)
// and writes its picture, or a contact sheet over the sweep's values, each
// drawn after setting the value and running the frames.
Json render_command(const std::string& module, const std::string& gauge, const RunOptions& options,
                    const RenderRequest& request);

// Makes the script command "render FILE [--scale S]" draw the current
// instance (this build's renderer, where it has one).
void register_render_script_command();

}  // namespace host::cli
