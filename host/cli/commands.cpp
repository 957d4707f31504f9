/*
 * Carries out the one-gauge commands and the argument parsing they share, each returning a JSON
 * record and throwing a std::exception on failure. A module argument is taken as a path or as a
 * bare name looked up beside the executable, opened once, and loaded into a PanelSession. A gauge
 * of that module is installed only after the run options (assignments, failures) are set on the
 * session's state. list, probe and click each build a fresh session, so nothing carries over
 * between calls. click_instance instead works on a session and instance the caller already holds.
 */
#include "host/cli/commands.h"

#include "host/loading/folder_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "host/bounds/input_limits.h"
#include "host/model/name_suggestions.h"
#include "host/model/variable_values.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace host::cli {
namespace {

// The folder of the running program: on Windows from the process's module file name, elsewhere
// from the /proc/self/exe link. Where that link cannot be read, the working directory itself
// stands in, so bare module names are then looked up there.
std::filesystem::path executable_directory() {
#if defined(_WIN32)
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
#else
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
#endif
}

// Reads a whole decimal integer, or a hexadecimal one after 0x or 0X, and every character must be
// consumed. from_chars takes no plus sign, no spaces, and no minus for unsigned types. "0x1F"
// gives 31. "0x" alone is only two characters, so it stays decimal, reads 0 and stops at x, and is
// refused. "4294967296" for uint32_t fails with result_out_of_range and is refused too.
template <typename Integer>
Integer parse_integer(const std::string& text, const char* what) {
    Integer value = 0;
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    const auto result = std::from_chars(begin, end, value, base);
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        throw std::invalid_argument(std::string(what) + " \"" + text + "\" is not a valid integer");
    return value;
}

// The order matters. The frame count is checked first, so a bad count fails before any module is
// opened. The assignments and failure keys are then set on the session's state. Only after that is
// the module loaded and the gauge installed with the parameter text.
GaugeInstance& install_with(PanelSession& session, const std::string& module, const std::string& gauge,
                            const RunOptions& options) {
    check_frame_count(options.frames, "frame count");
    apply_assignments(session.state(), options.assignments);
    for (uint32_t key : options.failures) session.state().set_failure(key, true);
    return install_gauge(session, session.load(open_module(module)), gauge, options.parameters);
}

// Passes the text through printable_text, so bytes that are not UTF-8 still print inside the
// quotes of a message.
std::string quoted(const std::string& text) { return "\"" + printable_text(text) + "\""; }

}  // namespace

std::filesystem::path module_directory() { return executable_directory(); }

// An argument is taken as a path when it has a directory part or names something that exists. The
// error_code overload keeps a failing check from throwing; anything else is a bare name.
std::filesystem::path resolve_module(const std::string& argument) {
    const std::filesystem::path given(argument);
    std::error_code error;
    if (given.has_parent_path() || std::filesystem::exists(given, error)) {
        if (std::filesystem::is_directory(given, error))
            throw std::invalid_argument(given.string() + ": is a folder, not a module file");
        return given;
    }
    // A bare name: a module file beside panelhost, and nowhere else.
    for (const std::string& file_name : module_file_names(argument)) {
        const FolderLookup lookup =
            find_in_folder(executable_directory(), file_name, FolderNames::FileNameOnly, kMaxModuleFileBytes);
        if (!lookup.refusal.empty()) throw std::invalid_argument("module " + argument + " is refused: " + lookup.refusal);
        if (lookup.file) return lookup.file->path();
    }
    // No candidate matched, so the error lists a suggestion drawn from the module names present
    // beside the executable.
    const std::vector<std::string> known = module_names_in(executable_directory());
    throw std::invalid_argument("no module " + quoted(argument) + " beside panelhost in " +
                                executable_directory().string() + name_suggestion(argument, known) +
                                "; give a module name found there, or a module file's path");
}

// For a bare name the folder lookup has already opened the file, so it is handed back as is.
// resolve_module runs only when that lookup finds nothing or the argument is a path. For an
// unmatched bare name it throws its suggestion error; a path is then opened under the same size
// limit.
InputFile open_module(const std::string& argument) {
    const std::filesystem::path given(argument);
    std::error_code error;
    if (!given.has_parent_path() && !std::filesystem::exists(given, error)) {
        for (const std::string& file_name : module_file_names(argument)) {
            FolderLookup lookup =
                find_in_folder(executable_directory(), file_name, FolderNames::FileNameOnly, kMaxModuleFileBytes);
            if (!lookup.refusal.empty()) throw std::invalid_argument("module " + argument + " is refused: " + lookup.refusal);
            if (lookup.file) return std::move(*lookup.file);
        }
    }
    const std::filesystem::path file = resolve_module(argument);
    OpenedInput opened = open_input_file(file, kMaxModuleFileBytes);
    if (!opened.file) throw ModuleError(file.string() + ": " + opened.problem);
    return std::move(*opened.file);
}

uint32_t parse_u32(const std::string& text, const char* what) { return parse_integer<uint32_t>(text, what); }
int32_t parse_i32(const std::string& text, const char* what) { return parse_integer<int32_t>(text, what); }

void check_frame_count(int count, const char* what) {
    if (count < 0 || count > kMaxFramesPerCommand)
        throw std::invalid_argument(std::string(what) + " " + std::to_string(count) + " is out of range: 0 .. " +
                                    std::to_string(kMaxFramesPerCommand));
}

// Goes through parse_i32, so "0x10" counts as 16 frames. The result then meets the same range
// check as check_frame_count, so "-1" parses but is refused.
int parse_frame_count(const std::string& text, const char* what) {
    const int32_t count = parse_i32(text, what);
    check_frame_count(count, what);
    return count;
}

const HostVariable& parse_variable(const std::string& text) { return *parse_variable_name(text).known; }

// The qualified name is needed: unqualified inside host::cli, parse_assignment would find this
// very function and call itself.
std::pair<uint32_t, double> parse_assignment(const std::string& text) { return host::parse_assignment(text); }

GaugeInstance& install_gauge(PanelSession& session, GaugeModule& module, const std::string& gauge,
                             const std::string& parameters) {
    // Checked here rather than left to session.install, so the error can carry a suggestion drawn
    // from the gauge names the module does have. Gauge headers with no name are left out of that
    // list.
    if (!module.find_gauge(gauge)) {
        std::vector<std::string> known;
        for (const GaugeHeader* header : module.gauges())
            if (const char* name = header->name) known.emplace_back(name);  // a copy: the record is packed
        throw SessionError(module.name() + " has no gauge \"" + gauge + "\"" + name_suggestion(gauge, known));
    }
    return session.install(module, gauge, parameters);
}

// Assignments are parsed and applied in the order given. A malformed one throws before any later
// one is applied, and the earlier ones stay set.
void apply_assignments(HostState& state, const std::vector<std::string>& assignments) {
    for (const std::string& assignment : assignments) {
        const auto [token, value] = parse_assignment(assignment);
        apply_assignment(state, token, value);
    }
}

Json list_command(const std::string& module) {
    PanelSession session;
    // Json is ordered, so update() appends the catalogue's keys after command and ok, which print
    // first.
    Json out = {{"command", "list"}, {"ok", true}};
    out.update(catalogue_json(session.load(open_module(module))));
    return out;
}

Json probe_command(const std::string& module, const std::string& gauge, const RunOptions& options) {
    PanelSession session;
    GaugeInstance& instance = install_with(session, module, gauge, options);
    // The frames run after install, so the printed draw state reflects them. Zero frames prints
    // the state as install left it.
    for (int i = 0; i < options.frames; ++i) session.frame();
    Json out = {{"command", "probe"}, {"ok", true}};
    out.update(instance_json(instance));
    out["failures"] = session.state().failures();
    return out;
}

// hold is checked here as well as by the command line, so every caller is held to the same range.
Json click_instance(PanelSession& session, GaugeInstance& instance, const ClickOptions& click) {
    check_frame_count(click.hold, "hold");
    // The snapshot is taken before the press, so the reported changes include what the press
    // itself did.
    const Changes since = changes_from_now(session.state());
    Json actions = Json::array();
    // Only actions that hit a child rectangle and called a handler or fired an event are listed.
    // The press is listed here and is also reported as target.
    auto record = [&](const MouseAction& action) {
        if (action.child && (action.handler_called || action.event_fired)) actions.push_back(action_json(action));
    };
    const MouseAction pressed = session.press(instance, click.x, click.y);
    record(pressed);
    // Each held frame may yield a mouse action of its own, kept by the same rule. The drag comes
    // after all held frames, and the release is not recorded.
    for (int i = 0; i < click.hold; ++i) record(session.frame());
    if (click.drag) record(session.move(click.drag->first, click.drag->second));
    session.release();

    // The tooltip is looked up at the click point in the instance's mouse map, independently of
    // what the press hit.
    Json out = {{"instance", instance.id},
                {"gauge", record_text_json(instance.header->name)},
                {"point", {click.x, click.y}},
                {"tooltip", tooltip_json(tooltip_at(instance.mouse, click.x, click.y))},
                {"target", action_json(pressed)},
                {"actions", actions}};
    if (!pressed.child) out["target"] = nullptr;
    add_changes(out, session.state(), since);
    return out;
}

Json click_command(const std::string& module, const std::string& gauge, const RunOptions& options,
                   const ClickOptions& click) {
    PanelSession session;
    GaugeInstance& instance = install_with(session, module, gauge, options);
    for (int i = 0; i < options.frames; ++i) session.frame();
    // The module's name is added here because click_instance reports only the instance.
    Json out = {{"command", "click"}, {"ok", true}, {"module", instance.module->name()}};
    out.update(click_instance(session, instance, click));
    return out;
}

}  // namespace host::cli
