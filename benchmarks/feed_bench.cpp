// The FlightGear feed's figures, side by side in one run:
//  - latency: a packet sent on loopback that moves the airspeed needle, to
//    the live panel's next published picture with changed pixels (the
//    changes message the page draws), beside the frame period at 60 frames
//    a second;
//  - CPU and bytes: a recorded stream sent at 60 packets a second to the
//    receiver for a few seconds, the process's CPU time beside the same
//    sending with nobody receiving.
// Prints a Markdown table (tools/bench appends it to its own).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/feed/flightgear_link.h"
#include "host/feed/flightgear_packet.h"
#include "host/live/live_panel.h"

namespace {

using Clock = std::chrono::steady_clock;

// Adds the user and system CPU time of the whole process, all threads included, in seconds. The
// microsecond parts are scaled separately: 1 s + 500000 µs of user time and 0 s + 250000 µs of
// system time give 1.75.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Skips blank lines and '#' lines. Each kept line loses everything up to and including its first
// space, then gets its newline back. A line with no space is kept whole, because npos + 1 wraps to
// 0. A missing file yields an empty vector, which main rejects.
std::vector<std::string> recorded(const char* name) {
    std::vector<std::string> out;
    std::ifstream file(std::string(GAUGES_SOURCE_DIR) + "/tests/fixtures/flightgear/" + name + ".udp");
    std::string line;
    while (std::getline(file, line))
        if (!line.empty() && line[0] != '#') out.push_back(line.substr(line.find(' ') + 1) + "\n");
    return out;
}

struct Sender {
    // The UDP socket is opened in the member initializer. send ignores the result of sendto, so a
    // dropped datagram only shows up as a missing latency.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    explicit Sender(uint16_t port) {
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { close(fd); }
    void send(const std::string& payload) {
        sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
};

// A packet of the recording with the airspeed field replaced.
std::string with_airspeed(std::string packet, double knots) {
    // Airspeed is taken to be the text before the first comma. With 80 knots, "95.2,1200,…"
    // becomes "80.000,1200,…". If there is no comma, npos makes replace overwrite the whole
    // packet.
    const std::size_t comma = packet.find(',');
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", knots);
    return packet.replace(0, comma, text);
}

double median(std::vector<double> values) {
    // For an even count this takes the upper middle: 4 values give index 2. An empty list gives 0.
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
double percentile95(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // The index is n·95/100, capped at n−1. With 60 latencies it is 57; with 10 it is 9.
    return values.empty() ? 0 : values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

}  // namespace

int main() {
    const std::vector<std::string> recording = recorded("engine-start");
    if (recording.empty()) {
        std::fprintf(stderr, "feed_bench: no recorded stream in tests/fixtures/flightgear\n");
        return 1;
    }
    constexpr double kFps = 60;

    // Latency: packet to changed picture.
    auto link = std::make_shared<host::feed::FlightGearLink>(
        host::feed::FlightGearLink::Options{.listen = {"127.0.0.1", 0}, .console = {}});
    host::LivePanel::Options options;
    options.panel_dir = GAUGES_PANEL_DIR;
    options.modules_dir = GAUGES_MODULE_DIR;
    options.fps = kFps;
    options.feed = link;
    host::LivePanel live(options);
    std::mutex mutex;
    std::vector<Clock::time_point> pictures;
    // Only publications that carry a changes message count as a changed picture. The mutex guards
    // pictures, which the listener and the loop below both touch.
    live.set_listener([&](const host::LivePublication& publication) {
        if (!publication.changes.message) return;
        std::lock_guard lock(mutex);
        pictures.push_back(Clock::now());
    });
    live.add_viewer();
    live.start();
    Sender to_panel(link->port());
    std::vector<double> latencies;
    // 60 packets, alternating 80 and 120 knots so that each one moves the needle. The 60 ms pause
    // lets the previous change be published first.
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        std::size_t before;
        {
            std::lock_guard lock(mutex);
            // Pictures published before this point cannot answer the coming packet.
            before = pictures.size();
        }
        const Clock::time_point sent = Clock::now();
        to_panel.send(with_airspeed(recording[0], i % 2 ? 80 : 120));
        // If no changed picture appears within 500 ms, the packet adds no latency. latencies can
        // therefore hold fewer than 60 entries.
        const Clock::time_point until = sent + std::chrono::milliseconds(500);
        while (Clock::now() < until) {
            {
                std::lock_guard lock(mutex);
                // The first picture stamped at or after the send.
                const auto first = std::find_if(pictures.begin() + before, pictures.end(),
                                                [&](Clock::time_point at) { return at >= sent; });
                if (first != pictures.end()) {
                    latencies.push_back(std::chrono::duration<double, std::milli>(*first - sent).count());
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    live.remove_viewer();
    live.stop();

    // CPU and bytes at 60 packets a second: receiving beside not receiving.
    auto cpu_of_sending = [&](bool receiving, double seconds, std::size_t& bytes) {
        std::unique_ptr<host::feed::FlightGearLink> receiver;
        uint16_t port = 9;  // discard: nothing listens there on loopback
        if (receiving) {
            receiver = std::make_unique<host::feed::FlightGearLink>(
                host::feed::FlightGearLink::Options{.listen = {"127.0.0.1", 0}, .console = {}});
            port = receiver->port();
        }
        Sender sender(port);
        host::HostState state;
        bytes = 0;
        const double cpu_before = cpu_seconds();
        const Clock::time_point start = Clock::now();
        // 3 s at 60 packets/s gives 180 packets. Each one is paced from start rather than from the
        // previous send, so sleep overruns do not add up.
        for (std::size_t i = 0; i < std::size_t(seconds * kFps); ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i * 1e6 / kFps)));
            const std::string& packet = recording[i % recording.size()];
            sender.send(packet);
            bytes += packet.size();
            if (receiver) receiver->exchange(state);  // the frame's share
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        // Reports CPU seconds per wall second, i.e. a share of one core: 0.06 s of CPU over 3 s is
        // 0.02, printed as 2 %.
        return (cpu_seconds() - cpu_before) / wall;
    };
    std::size_t bytes = 0, idle_bytes = 0;
    const double seconds = 3;
    const double idle = cpu_of_sending(false, seconds, idle_bytes);
    const double busy = cpu_of_sending(true, seconds, bytes);

    const double period_ms = 1000 / kFps;
    std::printf("| FlightGear feed | figure | beside |\n|---|---|---|\n");
    std::printf("| packet arrival to changed pixels published (median / 95th percentile, %zu packets) | %.1f / %.1f ms "
                "| %.2f× / %.2f× the frame period at 60 fps (%.1f ms) |\n",
                latencies.size(), median(latencies), percentile95(latencies), median(latencies) / period_ms,
                percentile95(latencies) / period_ms, period_ms);
    // busy − idle leaves the cost of receiving alone, since sending happens in both runs.
    std::printf("| CPU of the feed at 60 packets/s (receiver thread, checks, exchange) | %.2f %% of a core "
                "| sending alone %.2f %%, with the receiver %.2f %% |\n",
                100 * (busy - idle), 100 * idle, 100 * busy);
    // Throughput is bytes ÷ 3 s ÷ 1000. Bytes per packet is bytes ÷ 180.
    std::printf("| bytes of the feed at 60 packets/s (recorded engine start) | %.1f KB/s, %.0f B a packet | |\n",
                bytes / seconds / 1000, double(bytes) / (seconds * kFps));
    // The run fails if fewer than 50 of the 60 packets produced a measured latency.
    return latencies.size() < 50 ? 1 : 0;
}
