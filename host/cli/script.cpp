/*
 * Runs a line-based script of host commands against one session and prints one JSON line per
 * command line, carrying its line number, its name and "ok". run_script reads each line through
 * read_line, splits it into a name and words, and keeps the raw text after the name for install.
 * It then calls the handler found for that name in a table that later registration can replace.
 * All commands share one ScriptContext: the session, the loaded module, the current instance id,
 * the aircraft model and its rate, and an optional recorder and player. frame drives these in a
 * fixed order before each session frame. A command that throws gets "ok": false with the message,
 * the script goes on, and run_script returns whether every run line succeeded.
 */
#include "host/cli/script.h"

#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "host/bounds/input_limits.h"
#include "host/cli/commands.h"
#include "host/model/variable_values.h"

namespace host::cli {
namespace {

// The current id can name an instance that has been killed since; find then gives null and this
// throws.
GaugeInstance& current_instance(ScriptContext& context) {
    GaugeInstance* instance = context.session.find(context.instance);
    if (!instance) throw std::runtime_error("no gauge instance is installed");
    return *instance;
}

// Both bounds are inclusive: (1, 1) means exactly one word.
void expect_words(const std::vector<std::string>& words, std::size_t least, std::size_t most, const char* usage) {
    if (words.size() < least || words.size() > most) throw std::invalid_argument(std::string("usage: ") + usage);
}

Json load(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    expect_words(words, 1, 1, "load MODULE");
    // Loading another module replaces context.module for later installs, but leaves the current
    // instance as it was.
    context.module = &context.session.load(open_module(words[0]));
    return {{"module", context.module->name()}, {"gauge_count", context.module->gauges().size()}};
}

Json install(ScriptContext& context, const std::vector<std::string>& words, const std::string& rest) {
    if (words.empty()) throw std::invalid_argument("usage: install GAUGE [PARAMETER TEXT]");
    if (!context.module) throw std::runtime_error("no module is loaded");
    // Checked before installing, so a full session refuses without changing anything.
    if (context.session.instances().size() >= kMaxGaugeInstances)
        throw std::runtime_error("the session already has " + std::to_string(kMaxGaugeInstances) +
                                 " gauge instances, the most it keeps; kill one first");
    // The parameter text is everything after the gauge name and one space.
    std::string parameters;
    // `rest` begins right after the command name. Finding the gauge name in it and skipping one
    // character gives the parameter text with its inner spacing kept. For example, " ADI  left 2"
    // with gauge ADI gives " left 2". When the name ends the line, `after` equals the size and no
    // parameters are passed.
    const auto name_at = rest.find(words[0]);
    const auto after = name_at + words[0].size();
    if (after < rest.size()) parameters = rest.substr(after + 1);
    // The snapshot taken before the call lets add_changes report only what this command changed,
    // as set, frame, model, hold, drag and kill also do.
    const Changes since = changes_from_now(context.session.state());
    GaugeInstance& instance = install_gauge(context.session, *context.module, words[0], parameters);
    // A newly installed instance becomes the current one.
    context.instance = instance.id;
    Json out = {{"instance", instance.id}, {"gauge", words[0]}, {"parameters", instance.parameters}};
    add_changes(out, context.session.state(), since);
    return out;
}

Json use(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    expect_words(words, 1, 1, "use INSTANCE");
    const int id = parse_i32(words[0], "instance");
    if (!context.session.find(id)) throw std::runtime_error("no gauge instance " + words[0]);
    context.instance = id;
    return {{"instance", id}};
}

Json set(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    if (words.empty()) throw std::invalid_argument("usage: set NAME=VALUE[UNIT]...");
    const Changes since = changes_from_now(context.session.state());
    // The words are assigned in order; a word that cannot be parsed throws, after any earlier
    // words have already been applied.
    apply_assignments(context.session.state(), words);
    Json out = Json::object();
    add_changes(out, context.session.state(), since);
    return out;
}

// get NAME [UNIT] ...: each variable in its host unit, or in the unit that
// follows its name ("get airspeed km/h altitude"), keyed as asked.
Json get(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    if (words.empty()) throw std::invalid_argument("usage: get VARIABLE [UNIT]...");
    Json values = Json::object();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const TypedVariable variable = parse_variable_name(words[i]);
        // The aircraft's heading reads as the compass shows it.
        const uint32_t token = variable.token == kAircraftHeading ? var::kCompassHeading : variable.token;
        const double value = context.session.state().variable(token);
        // The next word counts as a unit only when it is a display unit of this variable;
        // otherwise it is read as the next variable's name. "get airspeed km/h altitude" gives the
        // keys "airspeed km/h" and "altitude".
        const DisplayUnit* unit = i + 1 < words.size() ? find_display_unit(*variable.known, words[i + 1]) : nullptr;
        if (unit) {
            values[words[i] + " " + words[i + 1]] = from_host_value(*unit, value);
            ++i;
        } else {
            values[words[i]] = value;
        }
    }
    return {{"values", values}};
}

Json fail_or_repair(ScriptContext& context, const std::vector<std::string>& words, bool active) {
    if (words.empty()) throw std::invalid_argument(active ? "usage: fail KEY..." : "usage: repair KEY...");
    // Keys are set one at a time, so a bad key throws after the keys before it have taken effect.
    // The answer lists the state's failures after the change.
    for (const std::string& word : words) context.session.state().set_failure(parse_u32(word, "failure key"), active);
    return {{"failures", context.session.state().failures()}};
}

Json frame(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    expect_words(words, 0, 1, "frame [COUNT]");
    const int count = words.empty() ? 1 : parse_frame_count(words[0], "frame count");
    const Changes since = changes_from_now(context.session.state());
    Json actions = Json::array();
    // Each frame runs in this order: the flight callback, the model step of 1/fps seconds, the
    // replay, the recorder, and finally the session frame, which therefore sees every change made
    // before it.
    for (int i = 0; i < count; ++i) {
        HostState& state = context.session.state();
        if (context.flight_frame) context.flight_frame(state);
        if (context.model_fps > 0) context.model.step(state, 1.0 / context.model_fps);
        // The player is advanced to the time stored at row index rows_passed(), so each frame
        // moves the replay on by row rather than by elapsed time. Once it reaches the end it is
        // left alone.
        if (context.player && !context.player->at_end())
            context.player->advance_to(context.player->recording().time(context.player->rows_passed()), state, nullptr);
        // The recorded time is the frame count over the model's rate, or over 18 when the model is
        // off. At 18 fps, frame 36 is written at 2.0 s.
        if (context.recorder)
            context.recorder->write(context.recorded_frames++ / double(context.model_fps > 0 ? context.model_fps : 18),
                                    state);
        const MouseAction action = context.session.frame();
        // Only presses that reached a child and called its handler or fired its event are
        // reported.
        if (action.child && (action.handler_called || action.event_fired)) actions.push_back(action_json(action));
    }
    Json out = {{"frames", count}, {"actions", actions}};
    add_changes(out, context.session.state(), since);
    return out;
}

// The aircraft model's default rate: the simulator's frames per second.
constexpr int kModelFps = 18;

Json model(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    const char* usage = "model on [FPS] | model off";
    // Accepts "on", "on FPS" and "off" only.
    if (words.empty() || words.size() > 2 || (words[0] != "on" && words[0] != "off") ||
        (words[0] == "off" && words.size() > 1))
        throw std::invalid_argument(std::string("usage: ") + usage);
    const Changes since = changes_from_now(context.session.state());
    if (words[0] == "off") {
        context.model_fps = 0;
    } else {
        const int fps = words.size() > 1 ? parse_i32(words[1], "frames per second") : kModelFps;
        if (fps < 1 || fps > 60) throw std::invalid_argument("the model's frames per second must lie in 1 .. 60");
        // The model starts only when it is turned on from off; changing the rate while it runs
        // keeps its state.
        if (context.model_fps == 0) context.model.start(context.session.state());
        context.model_fps = fps;
    }
    Json out = {{"model", context.model_fps > 0}, {"fps", context.model_fps}};
    add_changes(out, context.session.state(), since);
    return out;
}

Json record(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    expect_words(words, 1, 1, "record FILE | record stop");
    if (words[0] == "stop") {
        if (!context.recorder) throw std::runtime_error("nothing is being recorded");
        // The recorder leaves the context before close, so a close that throws still leaves the
        // script free to record again.
        std::unique_ptr<RecordingFileWriter> recorder = std::move(context.recorder);
        recorder->close();
        return {{"file", recorder->file().string()}, {"rows", recorder->rows()}, {"full", recorder->full()}};
    }
    if (context.recorder) throw std::runtime_error("already recording into " + context.recorder->file().string() +
                                                   "; record stop first");
    context.recorder = std::make_unique<RecordingFileWriter>(words[0]);
    // The count restarts, so times in a new file start at 0.
    context.recorded_frames = 0;
    return {{"file", words[0]}, {"columns", recorded_columns().size()}};
}

Json replay(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    expect_words(words, 1, 1, "replay FILE | replay stop");
    if (words[0] == "stop") {
        if (!context.player) throw std::runtime_error("no recording is being replayed");
        const std::size_t rows = context.player->rows_passed();
        context.player.reset();
        return {{"rows_played", rows}};
    }
    // The whole file is read at once; starting a replay replaces any player that was already
    // running.
    auto recording = std::make_shared<const FlightRecording>(read_recording_file(words[0]));
    context.player = std::make_unique<RecordingPlayer>(recording);
    Json columns = Json::array();
    for (const RecordingColumn& column : recording->columns()) columns.push_back(column_header(column));
    return {{"file", words[0]}, {"source", recording->source}, {"rows", recording->rows()},
            {"seconds", recording->last_time() - recording->first_time()}, {"columns", columns},
            {"ignored_columns", recording->ignored_columns}};
}

Json probe(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    expect_words(words, 0, 1, "probe [INSTANCE]");
    // A given instance becomes the current one, with the same checks as use.
    if (!words.empty()) use(context, words, "");
    GaugeInstance& instance = current_instance(context);
    // An instance that has not run a frame yet gets one, so its draw state has something to show.
    if (instance.drawing.frames == 0) context.session.frame();
    return instance_json(instance);
}

Json click(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    const char* usage = "click X Y [--hold N] [--drag X Y]";
    if (words.size() < 2) throw std::invalid_argument(std::string("usage: ") + usage);
    ClickOptions options;
    options.x = parse_i32(words[0], "x");
    options.y = parse_i32(words[1], "y");
    // Flags may come in any order; an unknown flag, or one without all its numbers, throws the
    // usage.
    for (std::size_t i = 2; i < words.size(); ++i) {
        if (words[i] == "--hold" && i + 1 < words.size()) {
            options.hold = parse_frame_count(words[++i], "hold");
        } else if (words[i] == "--drag" && i + 2 < words.size()) {
            options.drag = std::make_pair(parse_i32(words[i + 1], "x"), parse_i32(words[i + 2], "y"));
            i += 2;
        } else {
            throw std::invalid_argument(std::string("usage: ") + usage);
        }
    }
    return click_instance(context.session, current_instance(context), options);
}

Json hold(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    expect_words(words, 2, 2, "hold X Y");
    GaugeInstance& instance = current_instance(context);
    const Changes since = changes_from_now(context.session.state());
    // The press is made on the current instance, and the button stays held until release.
    const MouseAction action = context.session.press(instance, parse_i32(words[0], "x"), parse_i32(words[1], "y"));
    Json out = {{"instance", instance.id}, {"target", action_json(action)}};
    add_changes(out, context.session.state(), since);
    return out;
}

Json drag(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    expect_words(words, 2, 2, "drag X Y");
    // drag only moves a button that hold is still pressing.
    if (!context.session.mouse_held()) throw std::runtime_error("the mouse button is not held");
    const Changes since = changes_from_now(context.session.state());
    const MouseAction action = context.session.move(parse_i32(words[0], "x"), parse_i32(words[1], "y"));
    Json out = {{"action", action.handler_called || action.event_fired ? action_json(action) : Json(nullptr)}};
    add_changes(out, context.session.state(), since);
    return out;
}

Json release(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    expect_words(words, 0, 0, "release");
    // release is always called; the answer tells whether the button was actually held.
    const bool was_held = context.session.mouse_held();
    context.session.release();
    return {{"released", was_held}};
}

// Starts the current module again when its worker was lost (a crash, a
// call over its time, a limit), its gauges installed in it anew; a module
// that runs is left as it is.
Json restart(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    expect_words(words, 0, 0, "restart");
    if (!context.module) throw std::runtime_error("no module is loaded");
    // Modules that run in the host's process have no worker, so they are refused.
    if (context.module->runs_on() == "native")
        throw std::runtime_error(context.module->name() + " runs in the host's own process: it has no worker to restart");
    // Read before the restart, so the answer keeps the reason the module had stopped.
    const std::string stopped = context.module->stopped();
    const bool restarted = context.session.restart(*context.module);
    Json reinstalled = Json::array();
    // After a restart, each instance of this module is listed with its fault from being installed
    // again.
    if (restarted)
        for (const auto& instance : context.session.instances())
            if (instance->module == context.module)
                reinstalled.push_back({{"instance", instance->id}, {"fault", instance->fault}});
    return {{"module", context.module->name()}, {"restarted", restarted}, {"was_stopped", stopped},
            {"reinstalled", reinstalled}};
}

Json kill(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    expect_words(words, 0, 1, "kill [INSTANCE]");
    // Without an id, kill removes the current instance. When the current one is killed, the last
    // remaining instance becomes current, or 0 when none is left.
    const int id = words.empty() ? context.instance : parse_i32(words[0], "instance");
    const Changes since = changes_from_now(context.session.state());
    context.session.kill(id);
    if (id == context.instance) {
        const auto& instances = context.session.instances();
        context.instance = instances.empty() ? 0 : instances.back()->id;
    }
    Json out = {{"killed", id}};
    add_changes(out, context.session.state(), since);
    return out;
}

Json state(ScriptContext& context, const std::vector<std::string>& words, const std::string&) {
    expect_words(words, 0, 0, "state");
    return state_json(context.session.state());
}

// Stands in for render until a build with the renderer registers its own command.
Json render_unavailable(ScriptContext&, const std::vector<std::string>&, const std::string&) {
    throw std::runtime_error("render is not available in this build of panelhost");
}

Json flight_unavailable(ScriptContext&, const std::vector<std::string>&, const std::string&) {
    throw std::runtime_error("flight and feed are not available in this build of panelhost");
}

std::map<std::string, ScriptCommand>& commands() {
    // Built on first use and kept, so register_script_command can replace entries before a script
    // runs.
    static std::map<std::string, ScriptCommand> table = {
        {"load", load},
        {"install", install},
        {"use", use},
        {"set", set},
        {"get", get},
        {"fail", [](ScriptContext& c, const auto& w, const auto&) { return fail_or_repair(c, w, true); }},
        {"repair", [](ScriptContext& c, const auto& w, const auto&) { return fail_or_repair(c, w, false); }},
        {"frame", frame},
        {"model", model},
        {"record", record},
        {"replay", replay},
        {"probe", probe},
        {"click", click},
        {"hold", hold},
        {"drag", drag},
        {"release", release},
        {"kill", kill},
        {"restart", restart},
        {"state", state},
        {"render", render_unavailable},
        {"flight", flight_unavailable},
        {"feed", flight_unavailable},
    };
    return table;
}

// Reads one line of at most kMaxScriptLineBytes into `line`; the rest of a
// longer line is skipped and `too_long` set. False at the end of the input.
bool read_line(std::istream& input, std::string& line, bool& too_long) {
    // Reads byte by byte from the stream buffer, so the string never grows past the cap however
    // long the input line is. At end of input it returns true only if it read something, so a last
    // line without a newline still runs.
    line.clear();
    too_long = false;
    std::streambuf* buffer = input.rdbuf();
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            input.setstate(std::ios::eofbit);
            return !line.empty() || too_long;
        }
        if (c == '\n') return true;
        if (line.size() < kMaxScriptLineBytes) line += char(c);
        else too_long = true;
    }
}

}  // namespace

const char* script_commands_help() {
    return "Script commands, one a line (# starts a comment); each prints one JSON line:\n"
           "  load MODULE                   load a module file, or a module name beside panelhost\n"
           "  install GAUGE [PARAMETERS]    install a gauge of the loaded module (the rest of the line is its\n"
           "                                parameter text) and make it the current instance\n"
           "  use INSTANCE                  make another instance current\n"
           "  set NAME=VALUE[UNIT]...       set host variables (airspeed=185km/h, bank=30right, 61=100)\n"
           "  get NAME [UNIT]...            read host variables, in the host unit or the unit given\n"
           "  fail KEY... | repair KEY...   make failure keys active or inactive\n"
           "  frame [COUNT]                 run host frames (default 1)\n"
           "  model on [FPS] | model off    run the aircraft model before every frame (default 18 fps)\n"
           "  probe [INSTANCE]              print an instance's draw state\n"
           "  click X Y [--hold N] [--drag X Y]   press and release at gauge pixels\n"
           "  hold X Y | drag X Y | release press, move and release the button separately\n"
           "  kill [INSTANCE]               remove an instance\n"
           "  state                         print the variables, failures, events and windows\n"
           "  render FILE.png [--scale S]   draw the current instance\n"
           "Units and names: docs/variables.md; the commands in full: docs/panelhost.md.";
}

// A later registration under the same name replaces the earlier handler.
void register_script_command(const std::string& name, ScriptCommand command) {
    commands()[name] = std::move(command);
}

bool run_script(std::istream& input, std::ostream& output) {
    ScriptContext context;
    bool all_ok = true;
    std::string line;
    bool too_long = false;
    // `number` counts every input line, comments and blanks included, so the reported line matches
    // the input.
    for (int number = 1; read_line(input, line, too_long); ++number) {
        // Removes the carriage return of CRLF input.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream split(line);
        std::string name;
        // Blank lines and lines whose first word starts with '#' are skipped without output.
        if (!(split >> name) || name[0] == '#') continue;
        std::vector<std::string> words;
        for (std::string word; split >> word;) words.push_back(word);
        // The name is the first word, so its first match in the line is the name itself; `rest` is
        // everything after it, leading spaces included.
        const std::string rest = line.substr(line.find(name) + name.size());

        Json out = {{"line", number}, {"command", name}};
        try {
            // A line that was too long still reports its name, but is answered with an error and
            // not run.
            if (too_long)
                throw std::invalid_argument("the line is longer than " + std::to_string(kMaxScriptLineBytes) +
                                            " bytes; it is not run");
            auto found = commands().find(name);
            if (found == commands().end()) throw std::invalid_argument("unknown command \"" + name + "\"");
            Json fields = found->second(context, words, rest);
            out["ok"] = true;
            out.update(fields);
        } catch (const std::exception& error) {
            out["ok"] = false;
            out["error"] = error.what();
            all_ok = false;
        }
        // Each answer is flushed at once, so a program reading the output sees every result as its
        // line finishes.
        output << dump_json(out) << '\n' << std::flush;
    }
    return all_ok;
}

}  // namespace host::cli
