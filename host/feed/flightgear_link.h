// Feed: a running FlightGear drives the panel and takes its controls.
//
// In: a UDP socket bound to the address the user names (loopback unless
// told otherwise) takes the packets of flightgear/Protocol/velan-panel.xml
// on its own thread. Each packet is checked whole (flightgear_packet.h);
// a refused one is counted by its reason and changes nothing. The newest
// good packet is written into the host variables once a frame, by
// exchange(). When no good packet has come for kStaleSeconds the state says
// so and the gauges hold their last values.
//
// Out: the panel's controls (levers, key, switches: the Control and
// Magnetos fields) that the panel moved since the last frame are sent to
// FlightGear's telnet console as `set PROPERTY VALUE` lines, only when the
// user named the console's address. A simulator that moves a control itself
// moves the panel's one: the fed value is written only when it changes, so
// the panel's move is not undone by the packets sent before FlightGear heard
// of it. The console is written on a thread of its own, newest value per
// property, so a slow or absent console never holds up a frame.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/model/host_state.h"

namespace host::feed {

constexpr double kStaleSeconds = 2.0;
// Below this indicated airspeed the stall warning stays off (FlightGear's
// own horn keeps silent there too).
constexpr double kStallWarningMinKnots = 10.0;

// "ADDRESS:PORT" or "PORT" (loopback), "[v6]:PORT" for IPv6; throws
// std::invalid_argument with a message for the user.
struct Endpoint {
    std::string address = "127.0.0.1";
    uint16_t port = 0;
    std::string text() const;
};
Endpoint parse_endpoint(const std::string& text, const std::string& default_address = "127.0.0.1");

// The telnet console's line for a control's new host value, e.g.
// "set /controls/engines/engine[0]/throttle 0.5" (empty for a token that is
// not a control FlightGear has).
std::vector<std::string> control_commands(uint32_t token, const HostState& state);

// The newest values per console line key, sent by a thread of its own.
class ConsoleWriter {
public:
    explicit ConsoleWriter(Endpoint console);
    ~ConsoleWriter();
    ConsoleWriter(const ConsoleWriter&) = delete;
    ConsoleWriter& operator=(const ConsoleWriter&) = delete;
    // Queues `set PROPERTY VALUE` lines; a newer line for a property
    // replaces one not yet sent.
    void send(const std::vector<std::string>& commands);
    nlohmann::ordered_json status() const;

private:
    void run();

    const Endpoint console_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::string> pending_;  // property -> line
    std::vector<std::string> order_;              // properties in the order first queued
    bool stopping_ = false;
    bool connected_ = false;
    uint64_t sent_ = 0;
    std::string error_;
    std::thread thread_;
};

class FlightGearLink {
public:
    struct Options {
        Endpoint listen;                  // where the packets come
        std::optional<Endpoint> console;  // FlightGear's telnet console; none: controls stay here
        double stale_seconds = kStaleSeconds;  // silence after which the state says "no data"
    };
    // Binds the socket (throws std::runtime_error with the reason when it cannot).
    explicit FlightGearLink(const Options& options);
    ~FlightGearLink();
    FlightGearLink(const FlightGearLink&) = delete;
    FlightGearLink& operator=(const FlightGearLink&) = delete;

    // The port bound (the one asked, or the one given for port 0).
    uint16_t port() const { return port_; }
    // Once a frame: sends what the panel moved, then writes the newest packet.
    void exchange(HostState& state);
    // Counts, the last packet's age, the no-data message and the console's state.
    nlohmann::ordered_json status() const;
    // Good packets taken so far.
    uint64_t packets() const { return accepted_; }

private:
    using Clock = std::chrono::steady_clock;
    void receive();

    int socket_ = -1;
    int wake_pipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::string listen_text_;
    double stale_seconds_ = kStaleSeconds;
    std::thread thread_;

    mutable std::mutex mutex_;  // the newest packet and the counts
    std::vector<double> newest_;
    uint64_t newest_number_ = 0;
    Clock::time_point newest_at_{};
    std::atomic<uint64_t> accepted_{0};
    std::map<std::string, uint64_t> refused_;
    std::string last_refusal_;
    Clock::time_point started_at_ = Clock::now();

    // Frame thread only.
    uint64_t applied_number_ = 0;
    std::vector<double> applied_;          // the FlightGear values last written
    std::map<uint32_t, double> controls_;  // control tokens as the last frame left them
    std::unique_ptr<ConsoleWriter> console_;
};

}  // namespace host::feed
