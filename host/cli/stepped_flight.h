// Command line: what flies the aircraft in the commands that run frame by
// frame (play-flight, a script's `flight` and `feed`), one frame at a time:
//
//   demo    the built-in demo flight; past its end the host's engine model
//           carries on from it;
//   model   the host's engine model alone (the aircraft stands);
//   jsbsim  JSBSim flying one of the aircraft's scripts (by default its demo
//           flight: take-off, loop, roll, inverted flight, landing), flown
//           first, headless and faster than real time (host/flight/
//           model_script.h), then its rows frame by frame; the electrics are
//           the host's, from its engine speed;
//   feed    a running simulator's packets (flightgear:[ADDRESS:]PORT), in
//           real time: each frame waits for its time on the clock.
//
// Frame `index` shows time index / fps; the same options give the same
// frames, but for the feed.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/cli/json_report.h"
#include "host/model/host_state.h"

namespace host::cli {

struct SteppedFlightOptions {
    std::string flight = "demo";  // jsbsim, model or demo
    // flightgear:PORT or flightgear:ADDRESS:PORT: the feed flies instead;
    // feed_controls: [ADDRESS:]PORT of its console, which takes the controls.
    std::string feed = {}, feed_controls = {};
    double fps = 10;
    std::string script = "demo";         // the aircraft's JSBSim script
    std::filesystem::path jsbsim = {};        // the JSBSim program; empty: found
    std::filesystem::path aircraft_dir = {};  // empty: the project's aircraft
    std::optional<double> seconds = {};       // JSBSim stops there; none: the script's end
    std::string who = "play-flight";     // names the progress lines on standard error
};

class SteppedFlight {
public:
    // Flies a JSBSim script at once (progress on standard error) and opens a
    // feed; throws std::exception with a message for the user.
    SteppedFlight(const SteppedFlightOptions& options, HostState& state);
    ~SteppedFlight();
    SteppedFlight(const SteppedFlight&) = delete;
    SteppedFlight& operator=(const SteppedFlight&) = delete;

    // Writes frame `index`'s values into the variables (frames run in order).
    void frame(int index, HostState& state);
    // The flight's own length, seconds; none when it has no end (model, feed).
    std::optional<double> length() const;
    // The demo flight's phase at the last frame ("" for the others).
    std::string phase() const;
    std::string source() const;  // demo, model, jsbsim or feed
    Json report() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Adds the script commands `flight` and `feed` (docs/panelhost.md).
void register_flight_script_commands();

}  // namespace host::cli
