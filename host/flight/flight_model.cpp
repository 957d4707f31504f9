/*
 * Runs the flight model as a child process, driven by one worker thread. The public calls (start,
 * pause, set) only record what is wanted under mutex_ and then wake the thread through both the
 * condition variable and the eventfd. The thread prepares a temporary folder, launches the program
 * and polls its output, log, console and wake sockets. Packets fold into values_; once the labels
 * line has arrived, the thread opens the TCP console and sends only the controls whose serial
 * moved. Each turn ends by deriving health_. values() and health() hand out copies taken under the
 * same lock.
 */
#include "host/flight/flight_model.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "host/bounds/printable_text.h"
#include "host/flight/air_trim.h"
#include "host/flight/model_process.h"
#include "host/flight/model_script.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Marks a control never set (it is not sent) and a reading with no value yet.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The loop turns at least this often even when nothing arrives, so reconnects and the health
// checks keep running.
constexpr int kPollMs = 20;
constexpr auto kConnectRetry = std::chrono::milliseconds(100);
// Every control but the fuel set by hand is said again this often: the
// model's console sometimes loses a line (one cut across two of its reads
// is refused whole), and a lost magneto or lever would stay lost.
constexpr auto kControlsAgainEvery = std::chrono::seconds(1);
// The model's first packet may take this long (it reads its files first).
constexpr double kStartSeconds = 5;
// A start's note (how it was trimmed) is shown this long once it runs.
constexpr double kStartNoteSeconds = 15;
// Only the last 2048 bytes of the program's log are kept, enough for the last line quoted when it
// ends.
constexpr std::size_t kLogTail = 2048;    // of the program's own output, kept for the message
// At kOutputHz, a 20 ms turn normally meets one or two packets. The cap keeps a flood from
// starving the console and health steps.
constexpr int kMaxPacketsPerTurn = 256;   // bounds one turn of the loop

double seconds_since(Clock::time_point then) { return std::chrono::duration<double>(Clock::now() - then).count(); }

// Returns a copy, unlike the view-returning helper in flight_link.cpp, because it is applied to a
// temporary substring of log_tail.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Fields are not trimmed. For PATH "/a::/b" this gives "/a", "" and "/b", and the caller skips the
// empty one.
std::vector<std::string_view> split(std::string_view line, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(separator, start);
        parts.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// The folder the model runs in: the aircraft's files linked, the script,
// the output directive and the initial conditions written.
void prepare_folder(const fs::path& folder, const fs::path& aircraft_dir, const std::string& aircraft,
                    const FlightStart& start) {
    // The aircraft's files are linked first, because that step wipes folder/aircraft. An air
    // start's conditions file can only be written into the linked folder afterwards. The runway
    // start names reset_runway, which is not written here, so it must come from the aircraft's own
    // linked files.
    const fs::path linked = link_model_aircraft(folder, aircraft_dir, aircraft);
    std::string initialize = "reset_runway";
    if (start.in_air) {
        initialize = "reset_panelhost";
        write_model_file(linked / "reset_panelhost.xml", air_start_conditions(start, initialize));
    }
    fs::create_directories(folder / "scripts");
    // The script's <input port> makes the model listen on its console port. The very long end time
    // keeps it running until the host stops it.
    write_model_file(folder / "scripts" / "panelhost.xml",
               "<?xml version=\"1.0\"?>\n<runscript name=\"panelhost\">\n  <use aircraft=\"" + aircraft +
                   "\" initialize=\"" + initialize + "\"/>\n  <input port=\"" + std::to_string(kModelConsolePort) +
                   "\"/>\n  <run start=\"0\" end=\"10000000\" dt=\"0.00833333\">\n" +
                   (start.in_air ? air_start_run(start) : std::string()) + "  </run>\n</runscript>\n");
    // Rewritten on every start from model_readings(), so the columns always follow the current
    // reading table.
    std::ostringstream output;
    output << "<?xml version=\"1.0\"?>\n<output name=\"localhost\" type=\"SOCKET\" protocol=\"UDP\" port=\""
           << kModelOutputPort << "\" rate=\"" << kOutputHz << "\">\n";
    // Each column is captioned with its whole property name: the host
    // finds the columns by name, and a property the aircraft lacks is simply
    // not among them.
    for (const ModelReading& reading : model_readings())
        output << "  <property caption=\"" << reading.property << "\">" << reading.property << "</property>\n";
    output << "</output>\n";
    write_model_file(folder / "output.xml", output.str());
}

// to_chars gives the shortest text that reads back to the same double; for example, 0.25 becomes
// "0.25". On a conversion error, the console gets "0".
std::string format_value(double value) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "0";
}

// The program asked for when it can run, else the one found; empty: none.
fs::path usable_program(const fs::path& asked) {
    // A program that was asked for but is not executable gives an empty path. No search follows,
    // so the model reports NotInstalled rather than running some other binary.
    if (!asked.empty()) return access(asked.c_str(), X_OK) == 0 ? asked : fs::path();
    return find_model_program().value_or(fs::path());
}

}  // namespace

// The fallback covers any value outside the listed enumerators.
const char* model_status_name(ModelStatus status) {
    switch (status) {
        case ModelStatus::NotInstalled: return "not installed";
        case ModelStatus::Starting: return "starting";
        case ModelStatus::Running: return "running";
        case ModelStatus::Paused: return "paused";
        case ModelStatus::Stalled: return "stalled";
        case ModelStatus::Ended: return "ended";
        case ModelStatus::Failed: return "failed";
    }
    return "unknown";
}

void check_flight_start(const FlightStart& start) {
    // A NaN or infinite field fails through isfinite. Both bounds are inclusive, so a heading of
    // 360 passes.
    const auto within = [](double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; };
    if (!within(start.height_ft, 50, 15000)) throw std::invalid_argument("the height must lie within 50 .. 15000 ft");
    if (!within(start.airspeed_kt, 40, 250)) throw std::invalid_argument("the airspeed must lie within 40 .. 250 kt");
    if (!within(start.heading_deg, 0, 360)) throw std::invalid_argument("the heading must lie within 0 .. 360°");
}

// The first executable "JSBSim" wins, trying the folders of PATH in order and then the two fixed
// folders. Empty PATH entries are skipped rather than read as the current directory.
std::optional<fs::path> find_model_program() {
    if (const char* path = std::getenv("PATH")) {
        for (std::string_view folder : split(path, ':')) {
            if (folder.empty()) continue;
            const fs::path candidate = fs::path(folder) / "JSBSim";
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
    }
    for (const char* candidate : {"/usr/local/bin/JSBSim", "/usr/games/JSBSim"})
        if (access(candidate, X_OK) == 0) return fs::path(candidate);
    return std::nullopt;
}

// PANELHOST_AIRCRAFT_DIR is a build-time definition.
fs::path default_aircraft_dir() { return fs::path(PANELHOST_AIRCRAFT_DIR); }

// Throws runtime_error unless `aircraft`.xml is a regular file in aircraft_dir. The whole
// folder/aircraft is removed before linking, so the create_symlink calls do not meet links from an
// earlier start, and an earlier aircraft leaves nothing behind. Targets are made absolute, so the
// links resolve wherever the model runs.
fs::path link_model_aircraft(const fs::path& folder, const fs::path& aircraft_dir, const std::string& aircraft) {
    if (!fs::is_regular_file(aircraft_dir / (aircraft + ".xml")))
        throw std::runtime_error("no aircraft " + (aircraft_dir / (aircraft + ".xml")).string());
    const fs::path linked = folder / "aircraft" / aircraft;
    fs::remove_all(folder / "aircraft");
    fs::create_directories(linked);
    for (const fs::directory_entry& entry : fs::directory_iterator(aircraft_dir))
        fs::create_symlink(fs::absolute(entry.path()), linked / entry.path().filename());
    return linked;
}

// Without a usable program, no thread and no eventfd are made; every later call then only records
// or reads state. Otherwise the start is queued in wanted_start_ and taken by the thread on its
// first turn. Controls stay NaN until set, so nothing is sent for them before then.
FlightModel::FlightModel(FlightModelOptions options, const FlightStart& start)
    : options_(std::move(options)),
      program_(usable_program(options_.program)) {
    wanted_.assign(std::size_t(Control::Count), kNaN);
    wanted_serial_.assign(std::size_t(Control::Count), 0);
    values_.values.assign(model_readings().size(), kNaN);
    health_.program = program_.string();
    if (program_.empty()) {
        health_.status = ModelStatus::NotInstalled;
        health_.message = "JSBSim is not installed (tools/setup installs it): the host's own engine model runs instead";
        return;
    }
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wanted_start_ = start;
    thread_ = std::thread([this] { run(); });
}

// stopping_ is set under the lock before waking, so the thread sees it at its next check whether
// it is waiting or polling. The join comes before closing the eventfd the thread polls, and the
// folder is removed only after run() has released the process.
FlightModel::~FlightModel() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    if (wake_fd_ >= 0) close(wake_fd_);
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

// Both wake paths are needed: the condition variable reaches the thread while it has no process,
// and the eventfd ends its poll while one runs. A failed write is ignored, because a counter that
// cannot take more is already readable.
void FlightModel::wake() {
    changed_.notify_all();
    if (wake_fd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
    }
}

void FlightModel::start(const FlightStart& start) {
    // Validation throws even when the model is not installed. Only then is a missing program a
    // silent no-op.
    check_flight_start(start);
    if (program_.empty()) return;
    {
        std::lock_guard lock(mutex_);
        // Only the latest request survives: a start not yet taken by the thread is overwritten.
        // Starting also clears any pause.
        wanted_start_ = start;
        paused_ = false;
    }
    wake();
}

// Uses the same program and aircraft folder as the running model but does not touch its thread or
// state.
AirTrim FlightModel::find_air_trim(const FlightStart& start) const {
    if (program_.empty()) throw std::runtime_error("JSBSim is not installed (tools/setup installs it)");
    return host::find_air_trim(program_, options_.aircraft_dir.empty() ? default_aircraft_dir() : options_.aircraft_dir,
                               options_.aircraft, start);
}

void FlightModel::pause(bool paused) {
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    wake();
}

// Each change bumps the control's serial, and the thread sends a control whenever its serial
// differs from the one it last queued. For example, set(Throttle, 0.5) called twice sends one
// line; called again with `again` true, it sends a second. Non-finite values and out-of-range
// controls are ignored.
void FlightModel::set(Control control, double value, bool again) {
    if (!std::isfinite(value) || control >= Control::Count) return;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        double& wanted = wanted_[std::size_t(control)];
        changed = again || wanted != value;
        wanted = value;
        if (changed) ++wanted_serial_[std::size_t(control)];
    }
    if (changed) wake();
}

ModelValues FlightModel::values() const {
    std::lock_guard lock(mutex_);
    return values_;
}

// since_packet is measured at the moment of the call, so it grows between the thread's turns.
ModelHealth FlightModel::health() const {
    std::lock_guard lock(mutex_);
    ModelHealth out = health_;
    if (out.status != ModelStatus::NotInstalled) out.since_packet = seconds_since(last_packet_);
    return out;
}

void FlightModel::run() {
    std::optional<ModelProcess> process;
    ModelPacketReader reader;
    bool connected = false, connecting = false, console_paused = false;
    Clock::time_point next_connect = Clock::now(), started = Clock::now(), controls_again = Clock::now();
    // The serial last queued for each control. The thread alone owns it, so it is read and written
    // without the lock.
    std::vector<uint64_t> sent(std::size_t(Control::Count), 0);
    // Every control but the fuel set by hand goes to the console again (the
    // fuel goes only when set: the model burns it meanwhile).
    const auto say_again = [&] {
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (Control(i) != Control::FuelForward && Control(i) != Control::FuelAft) sent[i] = 0;
        controls_again = Clock::now() + kControlsAgainEvery;
    };
    std::string log_tail, console_out, start_note;
    // One byte more than the longest line accepted, though reads ask for at most kMaxModelLine.
    std::array<char, kMaxModelLine + 1> buffer{};

    const auto fail = [&](ModelStatus status, const std::string& message) {
        std::lock_guard lock(mutex_);
        health_.status = status;
        health_.message = message;
    };

    while (true) {
        std::optional<FlightStart> start;
        bool paused = false;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            // The start is taken out rather than copied, so each request is acted on once.
            start = std::exchange(wanted_start_, std::nullopt);
            paused = paused_;
        }
        if (start) {
            process.reset();
            {
                std::lock_guard lock(mutex_);
                health_.pid = 0;
            }
            // A new process sends its own labels line, so the old column mapping is cleared and
            // its values are not read until then.
            reader = {};
            connected = connecting = console_paused = false;
            console_out.clear();
            log_tail.clear();
            // A new model hears every control again but the fuel set by hand:
            // it starts with its own tanks.
            say_again();
            {
                std::lock_guard lock(mutex_);
                for (Control fuel : {Control::FuelForward, Control::FuelAft})
                    sent[std::size_t(fuel)] = wanted_serial_[std::size_t(fuel)];
            }
            {
                std::lock_guard lock(mutex_);
                ++health_.starts;
                health_.status = ModelStatus::Starting;
                health_.message = start->in_air ? "starting in the air" : "starting on the runway";
                // The quiet time counts from this start, not from the last packet of the previous
                // run.
                last_packet_ = Clock::now();
            }
            started = Clock::now();
            start_note = start->trim ? start->trim->message : std::string();
            try {
                // The folder is made once and reused by every later start; mkdtemp replaces the
                // XXXXXX in place.
                if (folder_.empty()) {
                    std::string pattern = (fs::temp_directory_path() / "panelhost-flight-XXXXXX").string();
                    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the model");
                    folder_ = pattern;
                }
                prepare_folder(folder_, options_.aircraft_dir.empty() ? default_aircraft_dir() : options_.aircraft_dir,
                               options_.aircraft, *start);
                std::vector<std::string> arguments = {"--root=" + folder_.string(), "--script=scripts/panelhost.xml",
                                                      "--logdirectivefile=output.xml", "--nohighlight"};
                if (options_.realtime) arguments.insert(arguments.end(), {"--realtime", "--nice"});
                process = ModelProcess::launch(
                    {.program = program_, .arguments = arguments, .directory = folder_, .output_port = kModelOutputPort});
                std::lock_guard lock(mutex_);
                health_.pid = process->pid();
            } catch (const std::exception& error) {
                // A failed launch leaves `process` empty, so the loop below waits for the next
                // start.
                fail(ModelStatus::Failed, error.what());
            }
        }
        if (!process) {
            std::unique_lock lock(mutex_);
            // The wait has no process to poll. It ends early on stop or on a new start, and
            // otherwise re-checks every 200 ms.
            changed_.wait_for(lock, std::chrono::milliseconds(200), [&] { return stopping_ || wanted_start_; });
            continue;
        }

        // Connect the console once the model streams (it listens by then).
        if (reader.labelled() && !connected && !connecting && Clock::now() >= next_connect) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(kModelConsolePort);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(process->console_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                connected = true;
            else if (errno == EINPROGRESS)
                connecting = true;
            else
                next_connect = Clock::now() + kConnectRetry;
        }
        // The controls that changed, and a pause or resume.
        if (connected && console_out.empty()) {
            std::vector<double> wanted;
            std::vector<uint64_t> serials;
            {
                std::lock_guard lock(mutex_);
                wanted = wanted_, serials = wanted_serial_;
            }
            if (Clock::now() >= controls_again) say_again();
            for (std::size_t i = 0; i < wanted.size(); ++i)
                if (std::isfinite(wanted[i]) && serials[i] != sent[i]) {
                    console_out += std::string("set ") + model_controls()[i].property + " " +
                                   format_value(wanted[i]) + "\r\n";
                    sent[i] = serials[i];
                }
            // The hold or resume comes after the batch's sets in the same write.
            if (paused != console_paused) {
                console_out += paused ? "hold\r\n" : "resume\r\n";
                console_paused = paused;
            }
        }

        // The console entry is polled only while connected or connecting, by passing a count of 3
        // or 4. It asks for POLLOUT while a connect is pending or output waits.
        pollfd fds[4] = {{process->output_fd(), POLLIN, 0},
                         {process->log_fd(), POLLIN, 0},
                         {wake_fd_, POLLIN, 0},
                         {process->console_fd(), short((connected ? POLLIN : 0) |
                                                       (connecting || !console_out.empty() ? POLLOUT : 0)), 0}};
        poll(fds, connected || connecting ? 4 : 3, kPollMs);
        // Draining the eventfd keeps the next poll from returning at once.
        if (fds[2].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
        }

        // The program's own output: kept short, for the message when it ends.
        while (true) {
            const ssize_t got = read(process->log_fd(), buffer.data(), kMaxModelLine);
            if (got <= 0) break;
            log_tail.append(buffer.data(), std::size_t(got));
            if (log_tail.size() > kLogTail) log_tail.erase(0, log_tail.size() - kLogTail);
        }

        // Packets: the labels first, then values.
        bool took = false;
        for (int turn = 0; turn < kMaxPacketsPerTurn; ++turn) {
            const ssize_t got = recv(process->output_fd(), buffer.data(), kMaxModelLine, MSG_DONTWAIT);
            if (got <= 0) break;
            const std::string_view line(buffer.data(), std::size_t(got));
            // The labels line and dropped lines give no values and skip the update below.
            const std::optional<ModelPacketReader::Values> taken = reader.take(line);
            if (!taken) continue;
            const std::optional<double>& time = taken->time;
            const std::vector<double>& values = taken->values;
            std::lock_guard lock(mutex_);
            ++values_.packets;
            if (time) values_.time = *time;
            for (std::size_t r = 0; r < values.size(); ++r)
                if (!std::isnan(values[r])) values_.values[r] = values[r];
            last_packet_ = values_.received = Clock::now();
            took = true;
        }
        // The callback runs once per turn that took any packet, outside the lock.
        if (took && options_.on_packets) options_.on_packets();

        // The console: a connection that came up or failed; answers read
        // and dropped; what is queued written.
        if (connecting && (fds[3].revents & (POLLOUT | POLLERR | POLLHUP))) {
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(process->console_fd(), SOL_SOCKET, SO_ERROR, &error, &length);
            connecting = false;
            if (error == 0) connected = true;
            else next_connect = Clock::now() + kConnectRetry;
        }
        if (connected) {
            // The console's answers are read and discarded, so its receive buffer never fills.
            while (recv(process->console_fd(), buffer.data(), kMaxModelLine, MSG_DONTWAIT) > 0) {}
            if (!console_out.empty()) {
                const ssize_t sent_bytes =
                    send(process->console_fd(), console_out.data(), console_out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                // A partial send leaves the rest queued for the next turn, and no new batch is
                // built until it is gone.
                if (sent_bytes > 0) console_out.erase(0, std::size_t(sent_bytes));
            }
        }

        // Health.
        const std::optional<std::string> ended = process->ended();
        std::lock_guard lock(mutex_);
        const double quiet = seconds_since(last_packet_);
        if (ended) {
            // Its last line of output says why, often enough.
            std::string last = trimmed(log_tail);
            if (const auto newline = last.rfind('\n'); newline != std::string::npos) last = trimmed(last.substr(newline));
            if (last.size() > 160) last = last.substr(0, 160) + "…";
            health_.status = ModelStatus::Ended;
            health_.pid = 0;
            health_.message = "JSBSim " + *ended + (last.empty() ? "" : " (it said: " + printable_text(last) + ")") +
                              "; the gauges hold: start it again";
            // With the process gone, the next turns wait for a new start.
            process.reset();
        } else if (paused && console_paused) {
            health_.status = ModelStatus::Paused;
            health_.message = "paused";
            last_packet_ = Clock::now();
        } else if (values_.packets > 0 && quiet <= kStallSeconds && reader.labelled()) {
            health_.status = ModelStatus::Running;
            // How it was trimmed, while that is news.
            health_.message = !start_note.empty() && seconds_since(started) < kStartNoteSeconds ? start_note : "running";
        } else if (health_.status == ModelStatus::Starting && seconds_since(started) < kStartSeconds) {
            // still reading its files
        } else if (quiet > kStallSeconds) {
            health_.status = ModelStatus::Stalled;
            health_.message = "JSBSim has sent nothing for " + format_value(std::round(quiet * 10) / 10) +
                              " s (the gauges hold; start it again)";
        }
        health_.time = values_.time;
        health_.packets = values_.packets;
    }
    // Reached only on stop; the process is released before the destructor removes its folder.
    process.reset();
}

}  // namespace host
