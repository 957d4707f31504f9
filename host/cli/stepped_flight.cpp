/*
 * Drives the host variables one frame at a time from one of four sources: a FlightGear feed, the
 * built-in aircraft model, a JSBSim script flown in full before the first frame, or the demo
 * flight. The constructor checks the options, picks the source (a non-empty feed overrides the
 * flight name) and sets the starting state. `frame(index, state)` is then called with 0, 1, 2, …,
 * and the first call is recognised by `last_index` still being -1. The script commands `flight`
 * and `feed` wrap a `SteppedFlight` in `ScriptContext::flight_frame` with a counter of their own.
 * Build flags decide which sources exist; a missing one throws `std::invalid_argument` at
 * construction.
 */
#include "host/cli/stepped_flight.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "host/cli/commands.h"
#include "host/cli/script.h"
#include "host/cli/serve_command.h"
#include "host/model/aircraft_model.h"
#include "host/model/demo_flight.h"

#if defined(PANELHOST_FLIGHT_MODEL)
#include "host/flight/flight_link.h"
#include "host/flight/model_script.h"
#endif
#if defined(PANELHOST_SERVE)
#include "host/feed/flightgear_link.h"
#endif

namespace host::cli {

using Clock = std::chrono::steady_clock;

// `last_index` is -1 until the first frame; `started` is the wall-clock anchor the feed's frames
// are timed from.
struct SteppedFlight::State {
    std::string source;
    double fps = 10;
    DemoFlight demo;
    AircraftModel model;
    int last_index = -1;
#if defined(PANELHOST_FLIGHT_MODEL)
    std::optional<ScriptFlight> script;
#endif
#if defined(PANELHOST_SERVE)
    std::shared_ptr<feed::FlightGearLink> feed;
#endif
    Clock::time_point started{};
};

SteppedFlight::SteppedFlight(const SteppedFlightOptions& options, HostState& state) : state_(std::make_unique<State>()) {
    State& s = *state_;
    // Written as a negated conjunction so NaN fails too; 0, 61 and NaN are rejected, while 60 and
    // 0.5 pass.
    if (!(options.fps > 0 && options.fps <= 60)) throw std::invalid_argument("the frames per second must lie in (0, 60]");
    s.fps = options.fps;
    s.source = options.feed.empty() ? options.flight : "feed";
    if (s.source != "feed" && s.source != "demo" && s.source != "model" && s.source != "jsbsim")
        throw std::invalid_argument("the flight must be jsbsim, model or demo, not " + options.flight.substr(0, 40));
    if (s.source == "feed") {
#if defined(PANELHOST_SERVE)
        s.feed = open_feed(options.feed, options.feed_controls);
#else
        throw std::invalid_argument("the simulator feed is not in this build of panelhost (Linux only)");
#endif
        // A feed supplies the whole state, so the demo and model setup below is skipped.
        return;
    }
    if (!options.feed_controls.empty()) throw std::invalid_argument("--feed-controls needs --feed");
    // The aircraft parked, switches as the demo flight sets them, engine cold.
    s.demo.apply(state);
    // The model starts from the parked state that the demo just set, and this runs for jsbsim as
    // well, whose electrics the model later steps.
    s.model.start(state);
    if (s.source != "jsbsim") return;
#if defined(PANELHOST_FLIGHT_MODEL)
    // `shown` is the last whole second printed (-1: progress never called), so the callback prints
    // at most once per second; for example, 3.2 s and 3.7 s print "3" once.
    int shown = -1;
    const std::string who = options.who;
    s.script = fly_model_script({.program = options.jsbsim,
                                 .aircraft_dir = options.aircraft_dir,
                                 .aircraft = "velan",
                                 .script = options.script,
                                 .rate_hz = options.fps,
                                 .end_seconds = options.seconds,
                                 .progress = [&](double flown, double end) {
                                     const int now = int(flown);
                                     if (now == shown) return;
                                     shown = now;
                                     if (end > 0)
                                         std::fprintf(stderr, "%s: JSBSim flew %d of %.0f s of %s\n", who.c_str(), now,
                                                      end, options.script.c_str());
                                     else
                                         std::fprintf(stderr, "%s: JSBSim flew %d s of %s\n", who.c_str(), now,
                                                      options.script.c_str());
                                 }});
    // The summary line is printed only if progress ran at least once.
    if (shown >= 0)
        std::fprintf(stderr, "%s: JSBSim flew %s, %.1f s, in %.1f s\n", who.c_str(), options.script.c_str(),
                     s.script->end_time(), s.script->wall_seconds);
#else
    throw std::invalid_argument("the flight model (JSBSim) is not in this build of panelhost (Linux only)");
#endif
}

SteppedFlight::~SteppedFlight() = default;

void SteppedFlight::frame(int index, HostState& state) {
    State& s = *state_;
    // At 18 fps one step is about 0.0556 s.
    const double step = 1 / s.fps;
    const bool first = s.last_index < 0;
    s.last_index = index;
    if (s.source == "feed") {
#if defined(PANELHOST_SERVE)
        // Real time: frame `index` waits for its moment.
        if (first) s.started = Clock::now();
        // At 10 fps, frame 25 waits until 2.5 s after the first frame. A frame that is already
        // late does not sleep, so late frames run back to back instead of being dropped.
        std::this_thread::sleep_until(s.started + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(index * step)));
        s.feed->exchange(state);
#endif
        return;
    }
    if (s.source == "model") {
        // The first frame keeps the started state; each later frame advances by one step.
        if (!first) s.model.step(state, step);
        return;
    }
#if defined(PANELHOST_FLIGHT_MODEL)
    if (s.script) {
        const double time = index * step;
        // The second argument converts elapsed seconds to hours times the hourly precession; at
        // 1800 s it is half of `kGyroPrecessionPerHour`.
        s.script->apply(s.script->row_at(time), time * kGyroPrecessionPerHour / 3600, state);
        // The script's rows set the flight values, while the electrics still come from the
        // aircraft model.
        if (!first) s.model.step_electrics(state, step);
        return;
    }
#endif
    // The demo flight's values while it lasts; past its end the aircraft
    // model carries on from them.
    if (first || !s.demo.finished()) {
        // The first frame shows the demo at its start; later frames advance it by one step before
        // applying.
        if (!first) s.demo.advance(step);
        s.demo.apply(state);
    } else {
        // Past the demo's end, the model steps on from the last values the demo applied.
        s.model.step(state, step);
    }
}

std::optional<double> SteppedFlight::length() const {
    const State& s = *state_;
    if (s.source == "demo") return demo_flight_seconds();
#if defined(PANELHOST_FLIGHT_MODEL)
    // The script's end time plus one frame, rounded to milliseconds; an end of 120 s at 18 fps
    // gives 120.056.
    if (s.script) return std::round((s.script->end_time() + 1 / s.fps) * 1000) / 1000;
#endif
    // The feed and the model have no fixed length.
    return std::nullopt;
}

// Only the demo has phases; other sources give an empty string.
std::string SteppedFlight::phase() const { return state_->source == "demo" ? state_->demo.sample().phase : ""; }

std::string SteppedFlight::source() const { return state_->source; }

Json SteppedFlight::report() const {
    const State& s = *state_;
    Json out = {{"source", s.source}, {"fps", s.fps}};
#if defined(PANELHOST_FLIGHT_MODEL)
    if (s.script)
        out["jsbsim"] = {{"script", s.script->script}, {"rows", s.script->times.size()},
                         {"seconds", s.script->end_time()}, {"wall_seconds", s.script->wall_seconds}};
#endif
#if defined(PANELHOST_SERVE)
    if (s.feed) out["feed"] = s.feed->status();
#endif
    return out;
}

namespace {

// The script's default frame rate, as `model on`'s.
constexpr double kScriptFps = 18;

// At most three digits, so "18" counts as a rate, while "1000" or "x5" does not and falls to the
// other cases in the command parsers.
bool all_digits(const std::string& word) {
    return !word.empty() && word.size() <= 3 && word.find_first_not_of("0123456789") == std::string::npos;
}

// Every later `frame` first takes the flight's next frame.
Json start_flight(ScriptContext& context, const SteppedFlightOptions& options) {
    // Shared pointers let the copyable `std::function` hold the flight and its counter. Assigning
    // it replaces any earlier flight, whose `SteppedFlight` is then released.
    auto flight = std::make_shared<SteppedFlight>(options, context.session.state());
    // The counter starts at 0 so the first `frame` after this command is the flight's first frame.
    auto index = std::make_shared<int>(0);
    context.flight_frame = [flight, index](HostState& state) { flight->frame((*index)++, state); };
    Json out = flight->report();
    if (const auto length = flight->length()) out["length"] = *length;
    return out;
}

// `flight off`, `feed off`: the host's variables stay as the last frame left them.
Json stop_flight(ScriptContext& context, const std::vector<std::string>& words, const char* usage) {
    // `words[0]` is "off"; any further word is a usage error.
    if (words.size() != 1) throw std::invalid_argument(usage);
    context.flight_frame = nullptr;
    return {{"source", nullptr}};
}

int script_fps(const std::string& word) {
    const int fps = parse_i32(word, "frames per second");
    // Whole numbers only, unlike the constructor's (0, 60] range, which also allows fractions.
    if (fps < 1 || fps > 60) throw std::invalid_argument("the frames per second must lie in 1 .. 60");
    return fps;
}

}  // namespace

void register_flight_script_commands() {
    register_script_command("flight", [](ScriptContext& context, const std::vector<std::string>& words,
                                         const std::string&) -> Json {
        const char* usage = "usage: flight jsbsim [SCRIPT] [FPS] | flight model [FPS] | flight demo [FPS] | flight off";
        if (words.empty() || words.size() > 3) throw std::invalid_argument(usage);
        if (words[0] == "off") return stop_flight(context, words, usage);
        SteppedFlightOptions options{.flight = words[0], .fps = kScriptFps, .who = "script"};
        if (words[0] != "jsbsim" && words[0] != "model" && words[0] != "demo") throw std::invalid_argument(usage);
        // "flight jsbsim taxi.xml 10" gives script taxi.xml at 10 fps, "flight jsbsim 10" keeps
        // the default script at 10 fps, and "flight model foo" is a usage error.
        for (std::size_t i = 1; i < words.size(); ++i) {
            // One rate, last: "flight demo 5 6" is a mistake, not a rate of 6.
            if (all_digits(words[i]) && i + 1 == words.size()) options.fps = script_fps(words[i]);
            else if (words[0] == "jsbsim" && i == 1) options.script = words[i];
            else throw std::invalid_argument(usage);
        }
        return start_flight(context, options);
    });
    register_script_command("feed", [](ScriptContext& context, const std::vector<std::string>& words,
                                       const std::string&) -> Json {
        const char* usage = "usage: feed flightgear:[ADDRESS:]PORT [FPS] | feed off";
        if (words.empty() || words.size() > 2) throw std::invalid_argument(usage);
        if (words[0] == "off") return stop_flight(context, words, usage);
        SteppedFlightOptions options{.feed = words[0], .fps = kScriptFps, .who = "script"};
        // The rate is optional; without it the feed runs at `kScriptFps`.
        if (words.size() == 2) {
            if (!all_digits(words[1])) throw std::invalid_argument(usage);
            options.fps = script_fps(words[1]);
        }
        return start_flight(context, options);
    });
}

}  // namespace host::cli
