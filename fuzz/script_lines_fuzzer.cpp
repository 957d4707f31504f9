// Feeds arbitrary text to panelhost's script runner, line by line, with the
// two gauge modules of the build to load. Whatever the lines, every command
// answers with one JSON line that parses (valid UTF-8 whatever the bytes),
// numbered in order, with its command, ok, and an error when it failed; and
// the runner's result says whether every line succeeded.
//
// Each input's work is kept small, so that a slow input is a finding and not
// its length: at most 64 lines are run, frame and hold counts above 16 are
// cut to 16, and `load` takes only the build's own modules by name (a path
// would load any library of the machine, with its code).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/script.h"

namespace {

constexpr std::size_t kMostLines = 64;
constexpr const char* kMostFrames = "16";

[[noreturn]] void finding(const char* what, const std::string& detail = "") {
    __builtin_printf("script_lines_fuzzer: %s %s\n", what, detail.c_str());
    std::abort();
}

// `word` when it is a count of at most 16 frames, else "16".
std::string capped(const std::string& word) {
    char* end = nullptr;
    const long count = std::strtol(word.c_str(), &end, 10);
    return *end == '\0' && count >= 0 && count <= 16 ? word : kMostFrames;
}

// The line with its frame and hold counts capped (a line of other words is
// kept byte for byte).
std::string cap_work(const std::string& line) {
    std::istringstream split(line);
    std::vector<std::string> words;
    for (std::string word; split >> word;) words.push_back(word);
    bool changed = false;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const bool count = (i == 0 && words[0] == "frame") || (words[0] == "click" && words[i] == "--hold");
        if (count && capped(words[i + 1]) != words[i + 1]) words[i + 1] = capped(words[i + 1]), changed = true;
    }
    if (!changed) return line;
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

// Whether the runner takes the line for a command (what it answers).
bool is_command(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream split(line);
    std::string name;
    return split >> name && name[0] != '#';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    host::cli::register_script_command(
        "load", [](host::cli::ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
            if (words.size() != 1 || (words[0] != "Velan_Instr" && words[0] != "Winsel"))
                throw std::invalid_argument("usage: load Velan_Instr|Winsel");
            context.module = &context.session.load(std::filesystem::path(MODULE_DIR) /
                                                   host::module_file_name(words[0]));
            return host::cli::Json{{"module", context.module->name()}};
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::istringstream whole(std::string(reinterpret_cast<const char*>(data), size));
    std::string script;
    std::size_t commands = 0, lines = 0;
    for (std::string line; lines < kMostLines && std::getline(whole, line); ++lines) {
        line = cap_work(line);
        commands += is_command(line);
        script += line + "\n";
    }

    std::istringstream input(script);
    std::ostringstream output;
    const bool all_ok = host::cli::run_script(input, output);

    std::istringstream printed(output.str());
    std::size_t answers = 0;
    bool every_ok = true;
    int64_t previous_line = 0;
    for (std::string text; std::getline(printed, text); ++answers) {
        if (!host::cli::Json::accept(text)) finding("an answer that is not JSON:", text);
        const host::cli::Json answer = host::cli::Json::parse(text);
        if (!answer.is_object() || !answer.contains("line") || !answer["line"].is_number_integer() ||
            !answer.contains("command") || !answer["command"].is_string() || !answer.contains("ok") ||
            !answer["ok"].is_boolean())
            finding("an answer without line, command and ok:", text);
        const int64_t line = answer["line"];
        if (line <= previous_line || line > int64_t(lines)) finding("an answer out of order:", text);
        previous_line = line;
        if (!answer["ok"].get<bool>()) {
            every_ok = false;
            if (!answer.contains("error") || !answer["error"].is_string() || answer["error"].get<std::string>().empty())
                finding("a failure without its error:", text);
        }
    }
    if (answers != commands) finding("not one answer per command");
    if (all_ok != every_ok) finding("the runner's result disagrees with its answers");
    return 0;
}
