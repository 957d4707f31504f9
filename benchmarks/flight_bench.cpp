// The stick to the picture when JSBSim flies, each hop apart, side by side in
// one run (JSBSim in real time, the aircraft in the air at 4000 ft, 110 kt;
// full aileron right and left in turn after the stick rested centred):
//
//  the model alone (a FlightModel, no panel):
//   - stick to the model: set() to the first packet whose ailerons moved
//     (the console read at the model's next step, that step, the output
//     period);
//   - the aircraft's answer (physics): the model's own time from that packet
//     to the first whose bank moved 0.5° the commanded way (the ailerons'
//     lag, the roll's build-up);
//  the live panel (LivePanel flying JSBSim at 18 frames/s, with a viewer):
//   - stick to the state showing the ailerons moved: the first published
//     frame whose flight state has them moved (the hops above and the host's
//     frame);
//   - stick to changed pixels: the first published picture whose frame's bank
//     moved 0.5° the commanded way (the page then draws it: the browser's
//     share is tests/e2e/measure_flight.mjs's);
//   - the flight values' age when that picture went out (packet to picture);
//   each with frames following the model's packets after an input (the
//   host's way) and with every frame keeping to the 18 frames/s clock (the
//   former way), and the pictures published per second while flying.
// Prints a Markdown table (tools/bench appends it to its own). Needs JSBSim
// (exit status 0 with a note when it is not installed).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/flight/flight_model.h"
#include "host/live/live_panel.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTrials = 20;
constexpr double kBankMoved = 0.5;     // degrees
constexpr double kSurfaceMoved = 0.05;  // of full deflection
const host::FlightStart kStart{.in_air = true, .height_ft = 4000, .airspeed_kt = 110, .heading_deg = 90, .trim = {}};

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Figures {
    std::vector<double> values;
    void add(std::optional<double> value) {
        if (value) values.push_back(*value);
    }
    double at(double share) const {
        if (values.empty()) return NAN;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, std::size_t(std::ceil(share * sorted.size())) - 1)];
    }
    std::string text() const {
        char out[96];
        if (values.empty()) return "none";
        std::snprintf(out, sizeof out, "%.1f / %.1f ms", at(0.5), at(0.95));
        return out;
    }
};

// ---- the model alone -------------------------------------------------------

struct Packet {
    Clock::time_point at;
    double time, aileron, bank;
};

struct ModelHops {
    Figures to_model, physics;
};

ModelHops model_alone() {
    std::mutex mutex;
    std::condition_variable came;
    std::deque<Packet> packets;
    host::FlightModel* model_seen = nullptr;
    const std::size_t aileron = host::reading_index("fcs/aileron-pos-norm");
    const std::size_t bank = host::reading_index("attitude/phi-deg");
    host::FlightModelOptions options;
    options.on_packets = [&] {
        std::lock_guard lock(mutex);
        if (!model_seen) return;
        const host::ModelValues values = model_seen->values();
        packets.push_back({values.received, values.time, values.values[aileron], values.values[bank]});
        if (packets.size() > 1000) packets.pop_front();
        came.notify_all();
    };
    host::FlightModel model(options, kStart);
    {
        std::lock_guard lock(mutex);
        model_seen = &model;
    }
    const auto wait_running = [&] {
        for (int i = 0; i < 150 && !(model.health().status == host::ModelStatus::Running && model.values().time > 1); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    wait_running();
    ModelHops hops;
    for (int trial = 0; trial < kTrials; ++trial) {
        if (trial % 6 == 5) {
            model.start(kStart);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            wait_running();
        }
        model.set(host::Control::Aileron, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const double direction = trial % 2 ? -1 : 1;
        std::unique_lock lock(mutex);
        packets.clear();
        lock.unlock();
        const host::ModelValues before = model.values();
        const double aileron0 = before.values[aileron], bank0 = before.values[bank];
        const Clock::time_point sent = Clock::now();
        model.set(host::Control::Aileron, direction);
        lock.lock();
        std::optional<Packet> moved;
        const Clock::time_point until = sent + std::chrono::milliseconds(1500);
        while (Clock::now() < until) {
            came.wait_until(lock, until, [&] { return !packets.empty(); });
            while (!packets.empty()) {
                const Packet packet = packets.front();
                packets.pop_front();
                if (!moved && (packet.aileron - aileron0) * direction >= kSurfaceMoved) {
                    moved = packet;
                    hops.to_model.add(ms_between(sent, packet.at));
                }
                if (moved && (packet.bank - bank0) * direction >= kBankMoved) {
                    hops.physics.add((packet.time - moved->time) * 1000);
                    goto next;
                }
            }
        }
    next:;
    }
    return hops;
}

// ---- the live panel --------------------------------------------------------

struct PanelHops {
    Figures to_state, to_pixels, values_age;
    double pictures_per_second = 0;
};

// The figures of a changes message (screen_changes.h: their length at 28,
// the JSON from 32).
host::LiveJson figures_of(const std::string& message) {
    if (message.size() < 32) return {};
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= uint32_t(uint8_t(message[28 + i])) << (8 * i);
    if (message.size() < 32 + std::size_t(length)) return {};
    return host::LiveJson::parse(message.substr(32, length), nullptr, false);
}

PanelHops live_panel(bool follow) {
    host::LivePanel::Options options;
    options.panel_dir = GAUGES_PANEL_DIR;
    options.modules_dir = GAUGES_MODULE_DIR;
    options.flight = host::FlightSource::Jsbsim;
    options.frames_follow_model = follow;
    host::LivePanel live(options);
    struct Seen {
        Clock::time_point at;
        double bank, aileron;
        bool picture;
        std::optional<double> age;
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    double bank = 0, aileron = 0;
    live.set_listener([&](const host::LivePublication& publication) {
        const Clock::time_point at = Clock::now();
        std::lock_guard lock(mutex);
        if (publication.state) {
            const host::LiveJson& state = *publication.state;
            // The host's bank is positive for the left wing down.
            bank = -state["variables"].value("80", 0.0);
            const host::LiveJson& surface = state["flight_model"]["surfaces"]["aileron"];
            if (surface.is_number()) aileron = surface.get<double>();
        }
        std::optional<double> age;
        if (publication.changes.message) {
            const host::LiveJson figures = figures_of(*publication.changes.message);
            if (figures.is_object() && figures["flight_values_age_ms"].is_number())
                age = figures["flight_values_age_ms"].get<double>();
        }
        seen.push_back({at, bank, aileron, bool(publication.changes.message), age});
    });
    live.add_viewer();
    live.start();
    const auto start_in_air = [&] {
        live.start_flight({.in_air = true, .height_ft = kStart.height_ft, .airspeed_kt = kStart.airspeed_kt,
                           .heading_deg = kStart.heading_deg});
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    PanelHops hops;
    std::size_t pictures = 0;
    double flying_seconds = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        if (trial % 6 == 0) start_in_air();
        live.stick({.roll = 0});
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const double direction = trial % 2 ? -1 : 1;
        double bank0, aileron0;
        std::size_t from;
        {
            std::lock_guard lock(mutex);
            bank0 = bank, aileron0 = aileron, from = seen.size();
        }
        const Clock::time_point sent = Clock::now();
        live.stick({.roll = direction});
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        std::lock_guard lock(mutex);
        bool state_seen = false;
        for (std::size_t i = from; i < seen.size(); ++i) {
            const Seen& s = seen[i];
            if (s.picture) ++pictures;
            if (!state_seen && (s.aileron - aileron0) * direction >= kSurfaceMoved) {
                state_seen = true;
                hops.to_state.add(ms_between(sent, s.at));
            }
            if (s.picture && (s.bank - bank0) * direction >= kBankMoved) {
                hops.to_pixels.add(ms_between(sent, s.at));
                hops.values_age.add(s.age);
                break;
            }
        }
    }
    // The pictures published per second while flying after inputs.
    {
        std::lock_guard lock(mutex);
        seen.clear();
    }
    const Clock::time_point from = Clock::now();
    for (int i = 0; i < 20; ++i) {
        live.stick({.roll = i % 2 ? 0.2 : -0.2});
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    flying_seconds = std::chrono::duration<double>(Clock::now() - from).count();
    {
        std::lock_guard lock(mutex);
        pictures = std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.picture; });
    }
    hops.pictures_per_second = pictures / flying_seconds;
    live.remove_viewer();
    live.stop();
    return hops;
}

}  // namespace

int main() {
    if (!host::find_model_program()) {
        std::printf("flight_bench: JSBSim is not installed (tools/setup): nothing measured\n");
        return 0;
    }
    try {
        const ModelHops model = model_alone();
        const PanelHops follow = live_panel(true);
        const PanelHops clock = live_panel(false);
        const auto ratio = [](double a, double b) {
            char out[32];
            std::snprintf(out, sizeof out, "%.2f×", a / b);
            return std::string(out);
        };
        std::printf("| JSBSim: stick to picture, %d full aileron inputs each (median / 95th percentile) | frames follow "
                    "the model's packets after an input | every frame on the 18 frames/s clock | follow / clock "
                    "(medians) |\n|---|---|---|---|\n",
                    kTrials);
        std::printf("| 1. stick to the model: set() to the first packet with the ailerons moved (console, step, "
                    "60 Hz output) | %s | | |\n",
                    model.to_model.text().c_str());
        std::printf("| 2. the aircraft's answer (physics): model time from that packet to %.1f° of bank | %s | | |\n",
                    kBankMoved, model.physics.text().c_str());
        std::printf("| 3. stick to the published state showing the ailerons moved (1 + the host's frame) | %s | %s | "
                    "%s |\n",
                    follow.to_state.text().c_str(), clock.to_state.text().c_str(),
                    ratio(follow.to_state.at(0.5), clock.to_state.at(0.5)).c_str());
        std::printf("| 4. stick to changed pixels published: the bank moved %.1f° (1 + 2 + the host's frame) | %s | "
                    "%s | %s |\n",
                    kBankMoved, follow.to_pixels.text().c_str(), clock.to_pixels.text().c_str(),
                    ratio(follow.to_pixels.at(0.5), clock.to_pixels.at(0.5)).c_str());
        std::printf("| 5. the flight values' age when that picture went out (packet to picture) | %s | %s | %s |\n",
                    follow.values_age.text().c_str(), clock.values_age.text().c_str(),
                    ratio(follow.values_age.at(0.5), clock.values_age.at(0.5)).c_str());
        std::printf("| 6. pipeline alone: 4 less 2 (medians) | %.1f ms | %.1f ms | %s |\n",
                    follow.to_pixels.at(0.5) - model.physics.at(0.5), clock.to_pixels.at(0.5) - model.physics.at(0.5),
                    ratio(follow.to_pixels.at(0.5) - model.physics.at(0.5),
                          clock.to_pixels.at(0.5) - model.physics.at(0.5)).c_str());
        std::printf("| pictures published per second while the stick moves | %.1f | %.1f | %s |\n",
                    follow.pictures_per_second, clock.pictures_per_second,
                    ratio(follow.pictures_per_second, clock.pictures_per_second).c_str());
        return follow.to_pixels.values.empty() ? 1 : 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "flight_bench: %s\n", error.what());
        return 2;
    }
}
