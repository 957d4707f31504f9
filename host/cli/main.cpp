// panelhost: loads gauge modules and drives their gauges without the
// simulator, printing JSON for tests and scripts.
//
//   panelhost list MODULE
//   panelhost probe MODULE GAUGE [--set VARIABLE=VALUE]... [--fail KEY]... [--param TEXT] [--frames N]
//   panelhost click MODULE GAUGE X Y [--set ...] [--fail KEY]... [--param TEXT] [--hold N] [--drag X Y]
//   panelhost render MODULE GAUGE --out FILE.png [--set ...] [--fail KEY]... [--param TEXT] [--frames N]
//                    [--scale S] [--sweep VARIABLE=FROM:TO:STEPS]
//   panelhost panel PANEL_DIR [--gauges DIR]
//   panelhost render-panel PANEL_DIR --out FILE.png [--set ...] [--fail KEY]... [--frames N] [--window IDENT|all]
//   panelhost play-flight PANEL_DIR [--out DIR] [--record FILE] [--replay FILE] [--fps N] [--seconds S] [--max-frames N]
//   panelhost profile PANEL_DIR [--gauges DIR] [--emulated DIR] [--native-only] [--frames N]
//   panelhost serve PANEL_DIR [--port N] [--bind ADDR] [--allow-host NAME]... [--fps N] [--record FILE] [--replay FILE]
//                   [--flight jsbsim|model|demo] [--jsbsim PROGRAM] [--aircraft DIR]
//                   [--feed flightgear:[ADDR:]PORT] [--feed-controls [ADDR:]PORT]
//   panelhost vocabulary [--gauges DIR]
//   panelhost script [FILE|-]
#include <CLI/CLI.hpp>
#include <cmath>
#include <fstream>
#include <iostream>

#include "host/bounds/input_files.h"
#include "host/bounds/input_limits.h"
#include "host/cli/commands.h"
#include "host/cli/panel_command.h"
#include "host/cli/panel_render_command.h"
#include "host/cli/profile_command.h"
#include "host/cli/serve_command.h"
#include "host/cli/render_command.h"
#include "host/cli/script.h"
#include "host/cli/stepped_flight.h"
#include "host/cli/vocabulary_command.h"
#if defined(PANELHOST_WORKER)
#include <unistd.h>

#include "host/worker/module_worker.h"
#endif

namespace {

using host::cli::Json;

// Prints a command's record; a failure prints {"command", "ok": false, "error"}.
template <typename Run>
int print_result(const char* command, Run run) {
    // The record is printed with an indent of 2. A std::exception from run() becomes an error
    // record on standard output, with exit status 1. The command name is passed in because a
    // failed run has no record of its own.
    try {
        std::cout << host::cli::dump_json(run(), 2) << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cout << host::cli::dump_json(Json{{"command", command}, {"ok", false}, {"error", error.what()}}, 2)
                  << '\n';
        return 1;
    }
}

// A number of frames a command may run: a whole number in 0 .. the most one
// command runs, checked as the script checks it.
const CLI::Validator kFrameCount(
    [](std::string& text) {
        // The frame count is parsed with the script's own parser and range, so the command line
        // accepts the same texts, hexadecimal included. An empty returned string tells CLI11 the
        // value passes; any other text is the error it shows.
        try {
            host::cli::parse_frame_count(text, "the frame count");
            return std::string();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    },
    "FRAMES");

// CLI11's ranges let a NaN through (it compares false both ways): numbers
// that become sizes and rates must be finite first.
const CLI::Validator kFinite(
    [](std::string& text) {
        double value = 0;
        // lexical_cast fails on text that is not a number. isfinite then refuses nan, inf and
        // -inf, which the range checks chained after it would let through.
        if (CLI::detail::lexical_cast(text, value) && std::isfinite(value)) return std::string();
        return "\"" + text + "\" is not a finite number";
    },
    "FINITE");

// --screen WxH: the host's screen, which window_size= and window_pos= are
// shares of (none: the panel's own).
void add_screen_option(CLI::App* command, std::optional<host::ScreenSize>& screen) {
    // The text is parsed twice. The validator parses it only to report an error through CLI11, and
    // the option function parses it again to store the result in screen. screen is held by
    // reference and must outlive parsing.
    command
        ->add_option_function<std::string>(
            "--screen", [&screen](const std::string& text) { screen = host::parse_screen_size(text); },
            "Host screen in pixels, WIDTHxHEIGHT (default: as large as the main window)")
        ->check(CLI::Validator(
            [](std::string& text) {
                try {
                    host::parse_screen_size(text);
                    return std::string();
                } catch (const std::exception& error) {
                    return std::string(error.what());
                }
            },
            "WIDTHxHEIGHT"));
}

// --set and --fail; --param too where one gauge is installed (a panel's
// gauges take theirs from their lines).
void add_run_options(CLI::App* command, host::cli::RunOptions& options, bool one_gauge = true) {
    // Assignments and failure keys are only collected here. For the one-gauge commands the
    // assignments are parsed when the command runs, so a bad one prints as the command's JSON
    // error, not a CLI11 usage error.
    command->add_option("--set", options.assignments,
                        "Host variable before the first frame, NAME=VALUE[UNIT] or TOKEN=VALUE, repeatable "
                        "(airspeed=185km/h, bank=30right, 61=100; units: docs/variables.md)");
    command->add_option("--fail", options.failures, "Failure key to make active, repeatable (docs/variables.md)");
    // Panel gauges read their parameter texts from their panel lines, so with one_gauge false no
    // --param option is offered.
    if (one_gauge) command->add_option("--param", options.parameters, "Parameter text of the gauge (a panel line's last field)");
}

// MODULE and GAUGE, as every one-gauge command takes them.
void add_gauge_arguments(CLI::App* command, std::string& module, std::string& gauge) {
    command->add_option("MODULE", module,
                        "Module name beside panelhost (Velan_Instr, Winsel), or a module file's path (a .so, or a "
                        "32-bit .gau run on the emulated CPU)")
        ->required();
    command->add_option("GAUGE", gauge, "Gauge name, as `list MODULE` prints it (Airspeed_E)")->required();
}

}  // namespace

int main(int argc, char** argv) {
#if defined(PANELHOST_WORKER)
    // panelhost run again as an emulated module's worker; else every
    // emulated module this run loads gets one.
    if (const int status = host::worker::run_worker_if_asked(argc, argv); status >= 0) _exit(status);
    // Workers are started by running this same program again through /proc/self/exe.
    host::worker::use_workers({.program = "/proc/self/exe"});
#endif
    CLI::App app{"panelhost: loads gauge modules and drives their gauges, printing JSON"};
    app.set_version_flag("--version", std::string("panelhost ") + PANELHOST_VERSION);
    // Exactly one subcommand must be given; a missing or extra one is a CLI11 usage error.
    app.require_subcommand(1);

    // These variables are shared by every subcommand that takes them, which works because only one
    // subcommand is parsed per run. script_file defaults to -, meaning standard input.
    std::string module, gauge, script_file = "-";
    host::cli::RunOptions run;
    host::cli::ClickOptions click;
    // The drag point is read into a plain vector, which CLI11 fills from the two values, and
    // becomes click.drag only after parsing.
    std::vector<int32_t> drag;

    CLI::App* list = app.add_subcommand("list", "Print a module's gauge catalogue");
    list->add_option("MODULE", module,
                     "Module name beside panelhost (Velan_Instr, Winsel), or a module file's path")->required();

    CLI::App* probe = app.add_subcommand("probe", "Install a gauge, run frames and print its draw state");
    add_gauge_arguments(probe, module, gauge);
    add_run_options(probe, run);
    probe->add_option("--frames", run.frames, "Frames to run before printing")->check(kFrameCount);

    CLI::App* click_command = app.add_subcommand("click", "Click a gauge and print what the click did");
    add_gauge_arguments(click_command, module, gauge);
    click_command->add_option("X", click.x, "Gauge pixel to click, from the left of the gauge's bitmap")->required();
    click_command->add_option("Y", click.y, "Gauge pixel to click, from the top")->required();
    add_run_options(click_command, run);
    // The hold count is checked here and again in click_instance.
    click_command->add_option("--hold", click.hold, "Frames the button stays down after the press")
        ->check(kFrameCount);
    // expected(2) makes --drag take exactly two numbers, X then Y.
    click_command->add_option("--drag", drag, "Point the pointer moves to while the button is down")
        ->expected(2);

    CLI::App* render = app.add_subcommand("render", "Draw a gauge into a PNG file, or a contact sheet over a sweep");
    host::cli::RenderRequest picture;
    std::string sweep;
    add_gauge_arguments(render, module, gauge);
    add_run_options(render, run);
    render->add_option("--frames", run.frames, "Frames to run before drawing (at least one runs)")
        ->check(kFrameCount);
    render->add_option("--out", picture.out, "PNG file to write")->required();
    // kFinite runs first, so a NaN never reaches the range, which accepts 1/16 to 16 output pixels
    // per gauge pixel.
    render->add_option("--scale", picture.scale, "Output pixels per gauge pixel")
        ->check(kFinite & CLI::Range(0.0625, 16.0));
    render->add_option("--sweep", sweep,
                       "Contact sheet over a variable: NAME=FROM:TO:STEPS draws STEPS + 1 pictures, FROM and TO with a unit "
                       "or in the host unit (airspeed=0km/h:400km/h:8)");

    CLI::App* panel = app.add_subcommand("panel", "Load a panel folder's panel.cfg and print its windows and gauges");
    std::string panel_dir, gauges_dir;
    panel->add_option("PANEL_DIR", panel_dir, "Folder holding panel.cfg and its bitmaps")->required();
    panel->add_option("--gauges", gauges_dir, "Folder of the gauge modules (default: beside panelhost)");
    std::optional<host::ScreenSize> panel_screen;
    add_screen_option(panel, panel_screen);

    CLI::App* render_panel = app.add_subcommand("render-panel", "Draw a panel folder's open windows into a PNG file");
    host::cli::PanelRenderRequest panel_picture;
    render_panel->add_option("PANEL_DIR", panel_picture.panel_dir, "Folder holding panel.cfg and its bitmaps")
        ->required();
    render_panel->add_option("--gauges", panel_picture.gauges_dir, "Folder of the gauge modules");
    render_panel->add_option("--out", panel_picture.out, "PNG file to write")->required();
    add_run_options(render_panel, panel_picture.run, false);
    render_panel->add_option("--frames", panel_picture.run.frames, "Frames to run before drawing (at least one runs)")
        ->check(kFrameCount);
    render_panel->add_option("--window", panel_picture.window,
                             "One window alone (ident name or number), or all to open every window");
    add_screen_option(render_panel, panel_picture.screen);

    CLI::App* play_flight = app.add_subcommand("play-flight", "Fly a flight through the gauges, writing a PNG per frame");
    host::cli::FlightRequest flight;
    // The seconds and frame limit are read into locals rather than into the request. They are
    // copied only when given, so the request's own defaults survive otherwise.
    double flight_seconds = 0;
    play_flight->add_option("PANEL_DIR", flight.panel_dir, "Folder holding panel.cfg and its bitmaps")->required();
    play_flight->add_option("--gauges", flight.gauges_dir, "Folder of the gauge modules");
    add_screen_option(play_flight, flight.screen);
    play_flight->add_option("--out", flight.out_dir, "Folder for the frames (and flight.mp4)");
    play_flight->add_option("--record", flight.record,
                            "Record the host variables of every frame into FILE (CSV with units, docs/recordings.md)");
    play_flight->add_option("--replay", flight.replay,
                            "Fly a recording (ours or JSBSim's CSV output) instead of the demo flight");
    play_flight->add_option("--fps", flight.fps, "Frames per second of flight")->check(kFinite)->capture_default_str();
    auto* seconds_option =
        play_flight->add_option("--seconds", flight_seconds, "Seconds of flight (default: all)")->check(kFinite);
    int flight_max_frames = 0;
    // PositiveNumber refuses 0 and negative counts.
    auto* max_frames_option = play_flight->add_option("--max-frames", flight_max_frames,
                                                      "Write at most this many frames (the flight is cut short)")
                                  ->check(CLI::PositiveNumber);
    play_flight->add_option("--flight", flight.flight,
                            "What flies: demo (the built-in demo flight, the default), jsbsim (JSBSim flies the "
                            "aircraft's script, headless and faster than real time) or model (the engine model alone)")
        ->check(CLI::IsMember({"jsbsim", "model", "demo"}));
    play_flight->add_option("--script", flight.script,
                            "The aircraft's JSBSim script with --flight jsbsim (default: demo, the demo flight)");
    play_flight->add_option("--jsbsim", flight.jsbsim, "The JSBSim program (default: JSBSim on the PATH)");
    play_flight->add_option("--aircraft", flight.aircraft_dir, "The flight model's aircraft folder");
    play_flight->add_option("--feed", flight.feed,
                            "flightgear:PORT or flightgear:ADDRESS:PORT: FlightGear's UDP packets fly, in real time "
                            "(needs --seconds)");
    play_flight->add_option("--feed-controls", flight.feed_controls,
                            "[ADDRESS:]PORT of FlightGear's telnet console, which then takes the panel's controls");

    CLI::App* profile = app.add_subcommand(
        "profile", "Fly the demo flight on a panel and print what each gauge costs per frame (refresh, drawing, "
                   "module calls) and its faults, native and emulated side by side");
    host::cli::ProfileRequest profile_request;
    profile->add_option("PANEL_DIR", profile_request.panel_dir, "Folder holding panel.cfg and its bitmaps")->required();
    profile->add_option("--gauges", profile_request.gauges_dir, "Folder of the native gauge modules (default: beside panelhost)");
    profile->add_option("--emulated", profile_request.emulated_dir,
                        "Folder of the 32-bit .gau files run on the emulated CPU (default: build/win32 beside the "
                        "build, when it has them)");
    profile->add_flag("--native-only", profile_request.native_only, "Leave the emulated run out");
    // The first frame is not counted, so at least 2 frames are needed for one measured frame.
    // 10800 frames at 18 frames/s come to 600 seconds of flight.
    profile->add_option("--frames", profile_request.frames,
                        "Frames of the demo flight, at 18 frames/s (the first, which prepares the bitmaps, is not counted)")
        ->check(CLI::Range(2, 10800))
        ->capture_default_str();
    add_screen_option(profile, profile_request.screen);

    CLI::App* serve = app.add_subcommand("serve", "Serve the live panel page over HTTP");
    host::cli::ServeRequest serve_request;
    serve->add_option("PANEL_DIR", serve_request.panel_dir, "Folder holding panel.cfg and its bitmaps")->required();
    serve->add_option("--gauges", serve_request.gauges_dir, "Folder of the gauge modules");
    add_screen_option(serve, serve_request.screen);
    // capture_default_str makes the help show the request's default port.
    serve->add_option("--port", serve_request.port, "TCP port (0: any free port)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    serve->add_option("--bind", serve_request.bind, "IP address to listen on")->capture_default_str();
    serve->add_option("--allow-host", serve_request.allowed_hosts,
                      "Another name the page may be reached by (its Host header), repeatable");
    serve->add_option("--record", serve_request.record,
                      "Record the host variables of every frame into FILE (CSV with units, docs/recordings.md)");
    serve->add_option("--replay", serve_request.replay, "Load a recording to play through the gauges (the page's "
                                                        "replay controls)");
    // The rate is checked as finite first, then held to 1 through 60 host frames per second.
    serve->add_option("--fps", serve_request.fps, "Host frames per second")
        ->check(kFinite & CLI::Range(1.0, 60.0))
        ->capture_default_str();
    serve->add_option("--flight", serve_request.flight,
                      "What flies the aircraft: jsbsim (the flight model; the default where it is installed), "
                      "model (the host's engine model) or demo (the demo flight)")
        ->check(CLI::IsMember({"jsbsim", "model", "demo"}));
    serve->add_option("--jsbsim", serve_request.jsbsim, "The JSBSim program (default: JSBSim on the PATH)");
    serve->add_option("--aircraft", serve_request.aircraft_dir, "The flight model's aircraft folder");
    serve->add_option("--feed", serve_request.feed,
                      "flightgear:PORT or flightgear:ADDRESS:PORT: FlightGear's UDP packets drive the panel "
                      "(loopback unless an address is named; see docs/flightgear.md)");
    serve->add_option("--feed-controls", serve_request.feed_controls,
                      "[ADDRESS:]PORT of FlightGear's telnet console, which then takes the panel's controls");

    CLI::App* vocabulary =
        app.add_subcommand("vocabulary", "Print the reference of host variables, key events, failures, windows and "
                                         "tooltips (docs/variables.md) as Markdown");
    std::string vocabulary_gauges;
    vocabulary->add_option("--gauges", vocabulary_gauges, "Folder of the gauge modules (default: beside panelhost)");

    CLI::App* script = app.add_subcommand("script", "Run a script of commands, one JSON line each");
    script->add_option("FILE", script_file, "Script file, or - for standard input")->capture_default_str();
    script->footer(host::cli::script_commands_help());

    // CLI11_PARSE returns from main on a usage error, --help or --version, printing CLI11's own
    // text rather than JSON.
    CLI11_PARSE(app, argc, argv);

    if (list->parsed()) return print_result("list", [&] { return host::cli::list_command(module); });
    if (probe->parsed())
        return print_result("probe", [&] { return host::cli::probe_command(module, gauge, run); });
    if (click_command->parsed()) {
        // expected(2) leaves drag either empty or two long; empty means no drag.
        if (drag.size() == 2) click.drag = std::make_pair(drag[0], drag[1]);
        return print_result("click", [&] { return host::cli::click_command(module, gauge, run, click); });
    }
    if (render->parsed())
        return print_result("render", [&] {
            // The sweep is parsed inside the run, so a malformed sweep prints as the render
            // command's JSON error.
            if (!sweep.empty()) picture.sweep = host::cli::parse_sweep(sweep);
            return host::cli::render_command(module, gauge, run, picture);
        });
    if (panel->parsed())
        return print_result("panel", [&] { return host::cli::panel_command(panel_dir, gauges_dir, panel_screen); });
    if (render_panel->parsed())
        return print_result("render-panel", [&] { return host::cli::render_panel_command(panel_picture); });
    if (play_flight->parsed())
        return print_result("play-flight", [&] {
            // An option object is true only when the option was given on the command line, so
            // otherwise the request keeps its own values.
            if (*seconds_option) flight.seconds = flight_seconds;
            if (*max_frames_option) flight.max_frames = flight_max_frames;
            return host::cli::play_flight_command(flight);
        });
    if (profile->parsed())
        return print_result("profile", [&] { return host::cli::profile_command(profile_request); });
    // serve prints its own output and returns its own status, without going through print_result.
    if (serve->parsed()) return host::cli::serve_command(serve_request);
    // vocabulary prints Markdown, not JSON, so its failure goes to standard error, prefixed with
    // the command's name.
    if (vocabulary->parsed()) {
        try {
            std::cout << host::cli::vocabulary_markdown(vocabulary_gauges);
            return 0;
        } catch (const std::exception& error) {
            std::cerr << "panelhost vocabulary: " << error.what() << '\n';
            return 1;
        }
    }
    // Only the script subcommand is left at this point. The render and flight commands are
    // registered with the script runner here, on this path alone, before it starts.
    host::cli::register_render_script_command();
    host::cli::register_flight_script_commands();
    // With - the script is read from standard input. The exit status is 0 only when run_script
    // reports success.
    if (script_file == "-") return host::cli::run_script(std::cin, std::cout) ? 0 : 1;
    // The file is checked against the host's input file rules before it is opened; an empty
    // problem means it passed.
    std::string problem = host::input_file_problem(script_file);
    std::ifstream file;
    if (problem.empty()) {
        // Opened in binary mode, so the script reader gets the file's bytes and line ends
        // unchanged.
        file.open(script_file, std::ios::binary);
        if (!file) problem = script_file + ": cannot be opened";
    }
    if (!problem.empty()) {
        // This error record prints on one line, unlike the one-shot commands' indented records,
        // matching the script's one JSON line per command.
        std::cout << host::cli::dump_json(Json{{"command", "script"}, {"ok", false}, {"error", problem}}) << '\n';
        return 1;
    }
    return host::cli::run_script(file, std::cout) ? 0 : 1;
}
