/*
 * Links the host to a running FlightGear over a UDP feed and, optionally, its TCP console. A
 * receiver thread reads each packet, refuses the malformed or oversized ones by reason and keeps
 * the newest parsed values with a running number. On each frame `exchange` writes that newest
 * packet into the host variables and hands the panel's moved controls to a `ConsoleWriter`. The
 * writer's own thread connects lazily and sends the latest "set" line for each property. A mutex
 * guards everything the threads share, and each destructor stops its thread and joins it before
 * closing anything.
 */
#include "host/feed/flightgear_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "framework/host_variables.h"
#include "host/feed/flightgear_packet.h"

namespace host::feed {
namespace {

// Reads `errno` as it stands, so it must be called right after the failing call, before anything
// else can change it.
std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The socket address of a numeric IPv4 or IPv6 address (no name lookups:
// the user names the address the panel listens on or writes to).
sockaddr_storage socket_address(const Endpoint& endpoint, socklen_t& length) {
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, endpoint.address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(endpoint.port);
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, endpoint.address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(endpoint.port);
        length = sizeof *v6;
    } else {
        throw std::invalid_argument("not a numeric IP address: " + endpoint.address);
    }
    return storage;
}

// Finds the feed field that carries `token` as a control. Both magneto tokens map to the one
// Magnetos field; any other control matches by its field name naming the host variable. Returns
// null for a token no field controls.
const FeedField* control_field(uint32_t token) {
    for (const FeedField& field : flightgear_fields()) {
        if (field.kind == FieldKind::Magnetos && (token == var::kLeftMagneto || token == var::kRightMagneto))
            return &field;
        if (field.kind != FieldKind::Control) continue;
        const HostVariable* variable = find_host_variable(std::string_view(field.name));
        if (variable && variable->token == token) return &field;
    }
    return nullptr;
}

// Six significant digits: 0.123456789 becomes "0.123457" and 1 becomes "1".
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace

std::string Endpoint::text() const {
    return (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

Endpoint parse_endpoint(const std::string& text, const std::string& default_address) {
    Endpoint endpoint{default_address, 0};
    std::string port = text;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find("]:");
        if (close == std::string::npos) throw std::invalid_argument("expected [IPv6]:PORT, got " + text);
        endpoint.address = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        endpoint.address = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // The digit and length checks run before `stoul`, so `stoul` only ever sees one to five digits
    // and cannot throw. Port 0 passes.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(port) > 65535)
        throw std::invalid_argument("not a port number: '" + port + "' in " + text);
    endpoint.port = static_cast<uint16_t>(std::stoul(port));
    socklen_t length = 0;
    socket_address(endpoint, length);  // throws for a name that is not a numeric address
    return endpoint;
}

// Builds the console lines for one changed control, or none when `token` is no control. The
// magnetos become one number, 2 for left on plus 1 for right on: both on gives 3, right only gives
// 1.
std::vector<std::string> control_commands(uint32_t token, const HostState& state) {
    const FeedField* field = control_field(token);
    if (!field) return {};
    double value = 0;
    if (field->kind == FieldKind::Magnetos) {
        value = (state.variable(var::kLeftMagneto) != 0 ? 2 : 0) + (state.variable(var::kRightMagneto) != 0 ? 1 : 0);
    } else {
        const HostVariable* variable = find_host_variable(std::string_view(field->name));
        const double host = state.variable(token);
        const DisplayUnit* unit = field->unit ? find_display_unit(*variable, field->unit) : nullptr;
        // Converts from the host unit to the field's unit when it names one, then divides by the
        // field's scale.
        value = (unit ? from_host_value(*unit, host) : host) / field->scale;
        // Fields whose maximum is about 1 are normalized controls, so they are held within 0 … 1.
        if (field->max <= 1.01) value = std::clamp(value, 0.0, 1.0);
    }
    std::vector<std::string> lines = {std::string("set ") + field->property + " " + number_text(value)};
    // A field with a second property gets the same value there, as a second line.
    if (field->also) lines.push_back(std::string("set ") + field->also + " " + number_text(value));
    return lines;
}

// ---- the console --------------------------------------------------------

ConsoleWriter::ConsoleWriter(Endpoint console) : console_(std::move(console)) {
    // Started last in the constructor, once `console_` is set, because `run` reads it at once.
    thread_ = std::thread([this] { run(); });
}

ConsoleWriter::~ConsoleWriter() {
    {
        // `stopping_` is set under the lock, so `run` cannot miss it between its check and its
        // wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined before the members it uses are destroyed.
    thread_.join();
}

void ConsoleWriter::send(const std::vector<std::string>& commands) {
    {
        std::lock_guard lock(mutex_);
        for (const std::string& line : commands) {
            // "set PROPERTY VALUE": the property is the key.
            const std::size_t value_at = line.rfind(' ');
            // Keyed by property, so a newer value replaces one not yet sent. After "set /a 0.5"
            // and then "set /a 0.7", only 0.7 goes out, in the place /a first took in `order_`.
            const std::string property = line.substr(0, value_at);
            if (!pending_.count(property)) order_.push_back(property);
            pending_[property] = line;
        }
    }
    wake_.notify_all();
}

nlohmann::ordered_json ConsoleWriter::status() const {
    std::lock_guard lock(mutex_);
    return {{"console", console_.text()}, {"connected", connected_}, {"sent", sent_},
            {"error", error_.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(error_)}};
}

// Sends in batches. It takes everything pending under the lock, then drops the lock for all socket
// work so `send` never waits on the network. It connects only when there is something to send and
// keeps the socket open between batches. After a failure it closes the socket, queues the lines
// again and retries a second later.
void ConsoleWriter::run() {
    int fd = -1;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (pending_.empty()) {
            // Without a predicate a spurious wake simply loops back to the checks.
            wake_.wait_for(lock, std::chrono::seconds(1));
            // Read and drop what the console says, so its answers never fill the socket.
            if (fd >= 0) {
                char sink[512];
                // MSG_DONTWAIT ends the loop as soon as nothing more is waiting.
                while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
                }
            }
            continue;
        }
        std::vector<std::string> lines;
        for (const std::string& property : order_) lines.push_back(pending_[property]);
        pending_.clear();
        order_.clear();
        lock.unlock();
        std::string error;
        if (fd < 0) {
            socklen_t length = 0;
            const sockaddr_storage address = socket_address(console_, length);
            // Non-blocking, so the connect below returns at once with EINPROGRESS. Completion is
            // then waited for with a one-second poll and read from SO_ERROR.
            fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) error = system_error("socket");
            else if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno != EINPROGRESS)
                error = system_error("cannot reach FlightGear's console at " + console_.text());
            else {
                pollfd wait{fd, POLLOUT, 0};
                int failure = 0;
                socklen_t size = sizeof failure;
                if (poll(&wait, 1, 1000) != 1) error = "FlightGear's console at " + console_.text() + " does not answer";
                else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0)
                    error = "cannot reach FlightGear's console at " + console_.text() + ": " + std::strerror(failure);
            }
            // Data mode: no prompts between the lines.
            if (error.empty()) lines.insert(lines.begin(), "data");
        }
        if (error.empty()) {
            std::string text;
            // Each line ends in "\r\n".
            for (const std::string& line : lines) text += line + "\r\n";
            std::size_t done = 0;
            // Partial sends move `done` on until the whole text is written or a one-second wait
            // for room fails.
            while (done < text.size() && error.empty()) {
                pollfd wait{fd, POLLOUT, 0};
                if (poll(&wait, 1, 1000) != 1) error = "FlightGear's console stopped taking lines";
                else {
                    // MSG_NOSIGNAL: a console that has closed gives an error here instead of
                    // SIGPIPE ending the process.
                    const ssize_t wrote = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
                    if (wrote <= 0) error = system_error("writing to FlightGear's console");
                    else done += std::size_t(wrote);
                }
            }
        }
        lock.lock();
        if (!error.empty()) {
            if (fd >= 0) close(fd);
            fd = -1;
            connected_ = false;
            error_ = error;
            // The lines wait for the next try, unless newer ones came.
            for (const std::string& line : lines) {
                // "data" is not queued again, because the next successful connect prepends it
                // anew.
                if (line == "data") continue;
                const std::string property = line.substr(0, line.rfind(' '));
                // Only lines whose property has no newer pending value are queued again, so a
                // retry never sends an older value over a newer one.
                if (!pending_.count(property)) {
                    order_.push_back(property);
                    pending_[property] = line;
                }
            }
            // Waits a second before the next try, but wakes at once on `stopping_`.
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
        } else {
            connected_ = true;
            error_.clear();
            // `lines` is never empty here, since it was built from a non-empty `pending_`. The
            // "data" line is not counted as sent.
            sent_ += lines.size() - (lines.front() == "data" ? 1 : 0);
        }
    }
    if (fd >= 0) close(fd);
}

// ---- the link ------------------------------------------------------------

FlightGearLink::FlightGearLink(const Options& options) : stale_seconds_(options.stale_seconds) {
    socklen_t length = 0;
    const sockaddr_storage address = socket_address(options.listen, length);
    socket_ = socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) throw std::runtime_error(system_error("socket"));
    // The socket is closed before throwing, because a throwing constructor runs no destructor.
    if (bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const std::string error = system_error("cannot listen for FlightGear on UDP " + options.listen.text());
        close(socket_);
        throw std::runtime_error(error);
    }
    sockaddr_storage bound{};
    socklen_t bound_length = sizeof bound;
    // Reads back the port actually bound, so a requested port 0 shows the port the system picked.
    getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &bound_length);
    port_ = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                             : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    listen_text_ = Endpoint{options.listen.address, port_}.text();
    // The pipe lets the destructor wake `receive`, whose poll has no timeout.
    if (pipe2(wake_pipe_, O_CLOEXEC) != 0) {
        close(socket_);
        throw std::runtime_error(system_error("pipe"));
    }
    if (options.console) console_ = std::make_unique<ConsoleWriter>(*options.console);
    thread_ = std::thread([this] { receive(); });
}

FlightGearLink::~FlightGearLink() {
    // The byte's value does not matter; any readable data on the pipe stops `receive`. The write's
    // result is ignored.
    const char stop = 1;
    if (write(wake_pipe_[1], &stop, 1) != 1) {
    }
    thread_.join();
    // The receiver is joined first, then the console writer is destroyed (joining its thread), and
    // only then are the descriptors closed.
    console_.reset();
    close(socket_);
    close(wake_pipe_[0]);
    close(wake_pipe_[1]);
}

void FlightGearLink::receive() {
    // One byte more than the largest packet. Together with MSG_TRUNC, which returns the packet's
    // full length, a packet of kMaxPacketBytes + 1 or more bytes is refused as too long rather
    // than parsed cut short.
    std::vector<char> buffer(kMaxPacketBytes + 1);
    std::vector<double> values;
    while (true) {
        pollfd waits[2] = {{socket_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        // Interrupted waits are retried; any other poll error ends the thread.
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop request is checked first, so the thread stops even with a packet waiting.
        if (waits[1].revents) return;
        // MSG_TRUNC: the packet's whole length, so a long one is known as such.
        const ssize_t size = recv(socket_, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
        // With MSG_DONTWAIT, a failed read such as EAGAIN is skipped.
        if (size < 0) continue;
        const std::string_view packet(buffer.data(), std::min(std::size_t(size), buffer.size()));
        const Refusal refusal =
            std::size_t(size) > kMaxPacketBytes ? Refusal::TooLong : parse_flightgear_packet(packet, values);
        std::lock_guard lock(mutex_);
        if (refusal != Refusal::None) {
            ++refused_[refusal_name(refusal)];
            last_refusal_ = refusal_name(refusal);
            continue;
        }
        newest_.swap(values);
        // The running number lets `exchange` apply each packet only once.
        ++newest_number_;
        newest_at_ = Clock::now();
        ++accepted_;
    }
}

// Sends controls first and then applies the feed. The first call only records the controls'
// current values, so nothing is sent at start. A control counts as moved when its value differs
// exactly from the last one sent or heard.
void FlightGearLink::exchange(HostState& state) {
    const auto& fields = flightgear_fields();
    // What the panel moved since the last frame goes to the console (one
    // line per property: the two magnetos share one).
    if (controls_.empty())
        for (const FeedField& field : fields) {
            if (field.kind == FieldKind::Magnetos) {
                controls_[var::kLeftMagneto] = state.variable(var::kLeftMagneto);
                controls_[var::kRightMagneto] = state.variable(var::kRightMagneto);
            } else if (field.kind == FieldKind::Control) {
                const uint32_t token = find_host_variable(std::string_view(field.name))->token;
                controls_[token] = state.variable(token);
            }
        }
    std::vector<std::string> commands;
    for (auto& [token, last] : controls_) {
        const double now = state.variable(token);
        if (now == last) continue;
        last = now;
        for (std::string& line : control_commands(token, state))
            if (std::find(commands.begin(), commands.end(), line) == commands.end()) commands.push_back(std::move(line));
    }
    if (console_ && !commands.empty()) console_->send(commands);

    std::vector<double> newest;
    {
        std::lock_guard lock(mutex_);
        // Returns when no new packet has arrived, after the controls have already been sent, so
        // the variables keep what the last packet set.
        if (newest_number_ == applied_number_) return;
        applied_number_ = newest_number_;
        // Copied under the lock, so the receiver can take the next packet while this one is
        // applied.
        newest = newest_;
    }
    for (std::size_t i = 0; i < fields.size() && i < newest.size(); ++i) {
        const FeedField& field = fields[i];
        const bool control = field.kind == FieldKind::Control || field.kind == FieldKind::Magnetos;
        // A control is written when the simulator moved it (or first heard).
        if (control && i < applied_.size() && applied_[i] == newest[i]) continue;
        for (const HostValue& value : host_values(field, newest[i])) {
            state.set_variable(value.token, value.value);
            // Records the value taken from the feed, so the next call does not send it back to the
            // console.
            if (control) controls_[value.token] = value.value;
        }
    }
    // FlightGear sounds its stall horn only above kStallWarningMinKnots: at
    // a standstill the angle of attack, and the warning with it, is noise.
    static const std::size_t airspeed = std::size_t(
        std::find_if(fields.begin(), fields.end(), [](const FeedField& f) { return std::string_view(f.name) == "airspeed"; }) -
        fields.begin());
    if (airspeed < newest.size() && newest[airspeed] < kStallWarningMinKnots)
        state.set_variable(var::kStallWarning, 0);
    // Kept to compare the next packet's controls against.
    applied_ = std::move(newest);
}

nlohmann::ordered_json FlightGearLink::status() const {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json out = {{"source", "flightgear"}, {"listening", listen_text_}, {"packets", accepted_.load()}};
    nlohmann::ordered_json refused = nlohmann::ordered_json::object();
    uint64_t refused_total = 0;
    for (const auto& [reason, count] : refused_) refused[reason] = count, refused_total += count;
    out["refused"] = refused;
    out["stale_after_s"] = stale_seconds_;
    out["refused_total"] = refused_total;
    const Clock::time_point now = Clock::now();
    // Before any packet, staleness counts from when the link started.
    if (newest_number_ == 0) {
        const double waited = std::chrono::duration<double>(now - started_at_).count();
        out["age_s"] = nullptr;
        out["stale"] = waited >= stale_seconds_;
        out["message"] = "waiting for FlightGear on UDP " + listen_text_;
    } else {
        const double age = std::chrono::duration<double>(now - newest_at_).count();
        out["age_s"] = std::floor(age);  // whole seconds: the state changes once a second, not every frame
        out["stale"] = age >= stale_seconds_;
        out["message"] = age >= stale_seconds_ ? "no data from FlightGear for " + std::to_string(int(age)) + " s"
                                              : std::string();
    }
    // The bus voltage has no gauge of its own: shown beside the others.
    const auto& fields = flightgear_fields();
    // Values of the Shown fields come from the newest packet, even one no frame has applied yet.
    for (std::size_t i = 0; i < fields.size() && i < newest_.size(); ++i)
        if (fields[i].kind == FieldKind::Shown) out["shown"][fields[i].name] = newest_[i];
    // Null when no console was given.
    out["controls"] = console_ ? console_->status() : nlohmann::ordered_json(nullptr);
    return out;
}

}  // namespace host::feed
