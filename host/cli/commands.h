// Command line: the commands of panelhost, shared by the one-shot commands
// and the script runner. Each returns the JSON record it prints; failures
// throw std::exception with a message for the "error" field.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/host_variables.h"
#include "host/cli/json_report.h"
#include "host/session/panel_session.h"

#include "host/bounds/input_files.h"

namespace host::cli {

// A module named on the command line: a path to a module file (anything with
// a directory part, or an existing file), or a bare module name found beside
// the panelhost executable ("Velan_Instr" -> Velan_Instr.so / .gau). A folder
// is refused here, with its name.
std::filesystem::path resolve_module(const std::string& argument);
// The module file resolve_module() names, opened once (a regular file of at
// most kMaxModuleFileBytes; a bare name only inside the executable's
// folder); what cannot be opened throws ModuleError naming it and why.
InputFile open_module(const std::string& argument);
// Where bare module names are found: the panelhost executable's folder.
std::filesystem::path module_directory();

// A host variable named by its name ("airspeed") or its token ("61"), one
// of framework/host_variables.h; anything else throws std::invalid_argument
// naming the nearest variables.
const HostVariable& parse_variable(const std::string& text);
// "VARIABLE=VALUE[UNIT]" -> (token, value in the host's unit): the variable
// as parse_variable reads it, the value a number followed by nothing (the
// host's own unit) or by one of the variable's display units ("100kt",
// "80C", "1500ft"); throws std::invalid_argument.
std::pair<uint32_t, double> parse_assignment(const std::string& text);
// Installs a gauge of `module` by name; a name the module does not have
// throws SessionError naming the nearest gauges, as the panel reader does.
GaugeInstance& install_gauge(PanelSession& session, GaugeModule& module, const std::string& gauge,
                             const std::string& parameters);
uint32_t parse_u32(const std::string& text, const char* what);
int32_t parse_i32(const std::string& text, const char* what);
// A count of frames: an integer in 0 .. kMaxFramesPerCommand.
int parse_frame_count(const std::string& text, const char* what);
// Throws std::invalid_argument when `count` frames are more than a command runs.
void check_frame_count(int count, const char* what);

// What is applied before a gauge is drawn.
struct RunOptions {
    std::vector<std::string> assignments;  // VARIABLE=VALUE[UNIT]
    std::vector<uint32_t> failures;
    std::string parameters;
    int frames = 1;
};

struct ClickOptions {
    int32_t x = 0, y = 0;
    int hold = 0;  // frames held after the press
    std::optional<std::pair<int32_t, int32_t>> drag;
};

void apply_assignments(HostState& state, const std::vector<std::string>& assignments);

Json list_command(const std::string& module);
Json probe_command(const std::string& module, const std::string& gauge, const RunOptions& options);
Json click_command(const std::string& module, const std::string& gauge, const RunOptions& options,
                   const ClickOptions& click);

// A whole click on an installed instance: press, `hold` frames, the drag,
// release. Reports the tooltip at the point, each mouse action, and the key
// events, window operations and variable changes it caused.
Json click_instance(PanelSession& session, GaugeInstance& instance, const ClickOptions& click);

}  // namespace host::cli
