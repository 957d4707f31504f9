// Command line: the script runner, a line-based run of commands that keeps
// one panel session (modules, instances, variables, the held mouse button)
// from line to line and prints one JSON line per command.
#pragma once

#include <functional>
#include <memory>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/cli/json_report.h"
#include "host/model/aircraft_model.h"
#include "host/recording/recording_player.h"
#include "host/session/panel_session.h"

namespace host::cli {

struct ScriptContext {
    PanelSession session;
    GaugeModule* module = nullptr;  // the module `install` takes gauges from
    int instance = 0;               // the instance commands act on (0: none)
    // The aircraft model, stepped by 1 / model_fps before every `frame` once
    // `model on` turned it on (0: off, the default, so that variables set by
    // hand stay as they were set).
    AircraftModel model;
    int model_fps = 0;
    // `record FILE`: every frame's variables go to the file (as the frame
    // reads them), one row per frame at 1 / fps apart.
    std::unique_ptr<RecordingFileWriter> recorder;
    int recorded_frames = 0;
    // `replay FILE`: every frame first takes the recording's next row.
    std::unique_ptr<RecordingPlayer> player;
    // `flight SOURCE` and `feed flightgear:PORT` (stepped_flight.h): every
    // frame first takes the flight's next frame; null: none.
    std::function<void(HostState&)> flight_frame;
};

// One script command: the words after the command name, and the raw text
// after the command name (for parameter texts, taken verbatim). Returns the
// fields of its JSON line; throws std::exception on failure.
using ScriptCommand = std::function<Json(ScriptContext&, const std::vector<std::string>& words,
                                         const std::string& rest)>;

// Adds (or replaces) a script command; the command set is open so that
// other front ends (rendering) can add theirs.
void register_script_command(const std::string& name, ScriptCommand command);

// The script commands and what each does, for `script --help`.
const char* script_commands_help();

// Runs every line of `input`; returns true when every command succeeded.
bool run_script(std::istream& input, std::ostream& output);

}  // namespace host::cli
