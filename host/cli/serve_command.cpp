/*
 * Runs `panelhost serve` and turns `--feed` / `--feed-controls` into a FlightGear link. Without
 * PANELHOST_SERVE, both entry points only report that the feature is absent, though `open_feed`
 * still accepts an empty feed. With it, `serve_command` builds the flight source, an optional
 * replay recording and the feed, then hands them to a `LivePanel` with a web server in front. It
 * prints one JSON line and blocks in `server.run()`. A function-local static `StopOnSignals`
 * blocks SIGINT/SIGTERM and turns either into `server.stop()`, then waits for `finish()` after
 * `live.stop()`. Any exception along the way becomes one JSON failure line and exit status 1.
 */
#include "host/cli/serve_command.h"

#include <iostream>

#include "host/cli/json_report.h"

#include <stdexcept>

#if defined(PANELHOST_SERVE)
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "host/cli/commands.h"
#include "host/feed/flightgear_link.h"
#include "host/live/live_panel.h"
#include "host/web/web_server.h"
#endif

namespace host::cli {
namespace {

// Uses the same one-line JSON shape as the success line, so a caller parses both alike; the result
// is meant to be returned as the exit status.
int print_failure(const std::string& error) {
    std::cout << Json{{"command", "serve"}, {"ok", false}, {"error", error}}.dump() << std::endl;
    return 1;
}

}  // namespace

#if !defined(PANELHOST_SERVE)

// An empty feed is still accepted here, so requests that do not ask for the feed work in builds
// without it.
std::shared_ptr<feed::FlightGearLink> open_feed(const std::string& feed, const std::string&) {
    if (feed.empty()) return nullptr;
    throw std::invalid_argument("the simulator feed is not in this build of panelhost (Linux only)");
}

int serve_command(const ServeRequest&) {
    return print_failure("the live panel is not in this build of panelhost (it needs the renderer, which is built "
                         "for Linux only)");
}

#else

// The check that controls need a source comes first. For "flightgear:5500", the prefix is stripped
// and "5500" goes to `parse_endpoint` as the listen endpoint; the controls text goes through the
// same parser for the telnet console.
std::shared_ptr<feed::FlightGearLink> open_feed(const std::string& source, const std::string& controls) {
    if (source.empty()) {
        if (!controls.empty()) throw std::invalid_argument("--feed-controls needs --feed");
        return nullptr;
    }
    constexpr std::string_view kFlightGear = "flightgear:";
    if (!source.starts_with(kFlightGear))
        throw std::invalid_argument("--feed takes flightgear:PORT or flightgear:ADDRESS:PORT, not " + source);
    feed::FlightGearLink::Options options;
    options.listen = feed::parse_endpoint(source.substr(kFlightGear.size()));
    if (!controls.empty()) options.console = feed::parse_endpoint(controls);
    return std::make_shared<feed::FlightGearLink>(options);
}

// SIGINT and SIGTERM end serve within kStopTime whatever a module does: a
// thread of its own waits for them (every other thread has them blocked),
// stops the server, and ends the process if the frame thread and the
// modules have not finished by then.
constexpr auto kStopTime = std::chrono::milliseconds(1500);

// `signals` is the set that is blocked and waited for; `mutex`, `finished_signal` and `finished`
// hand the news that shutdown completed from `finish()` to the watcher thread.
struct StopOnSignals {
    sigset_t signals;
    std::mutex mutex;
    std::condition_variable finished_signal;
    bool finished = false;

    StopOnSignals() {
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        // The mask is inherited by threads created later, so SIGINT/SIGTERM reach only `sigwait`
        // in the watcher rather than an arbitrary thread.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts
    }
    void watch(web::WebServer& server) {
        std::thread([this, &server] {
            int number = 0;
            // If `sigwait` fails, the watcher ends without stopping the server.
            if (sigwait(&signals, &number) != 0) return;
            server.stop();
            std::unique_lock lock(mutex);
            // If `finish()` does not arrive within `kStopTime`, `_exit(0)` ends the process
            // without running destructors, so a stuck frame thread or module cannot hold serve
            // open.
            if (!finished_signal.wait_for(lock, kStopTime, [this] { return finished; })) _exit(0);
        }).detach();
    }
    // Called only after `live.stop()` has returned, so the watcher's wait sees `finished` and lets
    // the normal return proceed.
    void finish() {
        std::lock_guard lock(mutex);
        finished = true;
        finished_signal.notify_all();
    }
};

int serve_command(const ServeRequest& request) {
    // Being static, it is built once, on the first call and before `LivePanel` or `WebServer` can
    // start any thread, which is the order the signal mask needs.
    static StopOnSignals stop;
    try {
        const FlightSource source =
            request.flight.empty() ? default_flight_source() : flight_source_named(request.flight);
        std::shared_ptr<const FlightRecording> replay;
        if (!request.replay.empty())
            replay = std::make_shared<const FlightRecording>(read_recording_file(request.replay));
        std::shared_ptr<feed::FlightGearLink> feed = open_feed(request.feed, request.feed_controls);
        LivePanel live({.panel_dir = request.panel_dir,
                        .modules_dir = request.gauges_dir.empty() ? module_directory() : request.gauges_dir,
                        .fps = request.fps,
                        .screen = request.screen,
                        .flight = source,
                        .model = {.program = request.jsbsim, .aircraft_dir = request.aircraft_dir},
                        .record_file = request.record,
                        .replay = replay,
                        .replay_name = request.replay.filename().string(),
                        .feed = feed,
                        .watch = true});
        web::WebServer server(live, {.bind = request.bind,
                                     .port = static_cast<uint16_t>(request.port),
                                     .allowed_hosts = request.allowed_hosts});
        // The watcher is armed before the live panel starts, so a signal during startup still
        // reaches `server.stop()`.
        stop.watch(server);
        live.start();
        // Reports `server.port()` rather than `request.port`, which matters when port 0 lets the
        // system pick one; `feed` is the link's listening status, or null without a feed.
        std::cout << Json{{"command", "serve"}, {"ok", true}, {"url", server.url()}, {"port", server.port()},
                          {"fps", request.fps}, {"screen", {live.screen_width(), live.screen_height()}},
                          {"flight", live.state()["flight_model"]},
                          {"feed", feed ? Json(feed->status()["listening"]) : Json(nullptr)}}
                         .dump()
                  << std::endl;
        // Blocks until `server.stop()`, which the signal watcher calls.
        server.run();
        live.stop();
        stop.finish();
        return 0;
    } catch (const std::exception& error) {
        // Catches failures from every step above, from an unknown flight name to a server that
        // cannot bind.
        return print_failure(error.what());
    }
}

#endif

}  // namespace host::cli
