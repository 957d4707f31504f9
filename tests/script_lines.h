// Tests: a script run through panelhost's script runner in a fresh session,
// with the JSON line each command printed.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/script.h"
#include "host/loading/module_file.h"
#include "tests/module_under_test.h"

namespace test_support {

struct ScriptRun {
    bool all_ok = false;                  // every command succeeded
    std::vector<host::cli::Json> lines;   // one per command, in order
    std::string printed;                  // the output as printed, for failure messages
};

inline ScriptRun run_script_text(const std::string& script) {
    std::istringstream input(script);
    std::ostringstream output;
    ScriptRun run;
    run.all_ok = host::cli::run_script(input, output);
    run.printed = output.str();
    std::istringstream printed(run.printed);
    for (std::string line; std::getline(printed, line);) run.lines.push_back(host::cli::Json::parse(line));
    return run;
}

}  // namespace test_support
