/*
 * Starts the flight model's program in a child process that first takes a network namespace of its
 * own, builds the output UDP socket and console TCP socket there, and passes both back to the host
 * as SCM_RIGHTS descriptors over a sequenced-packet socket pair before it execs. The host side of
 * launch() reads at most two messages from that pair: the sockets with the byte 'k', then either
 * end-of-file (exec succeeded, since the child's end closes on exec) or a text starting with '!'
 * saying which step failed. ended() reaps the child without blocking and keeps the reason once
 * known, and stop() builds on it with SIGTERM, a polled grace period, then SIGKILL. The move
 * operations hand over the pid and descriptors and leave the source with pid -1, so its
 * destructor's stop() does nothing.
 */
#include "host/flight/model_process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace host {
namespace {

// How long the child may take to reach the program.
constexpr int kLaunchTimeoutMs = 5000;
// Bounds a failure text; the host receives into a buffer one byte larger, so any text the child
// sends fits in one read.
constexpr std::size_t kMaxChildMessage = 256;

// The child's steps before exec: async-signal-safe calls only (the host has
// threads), so a failure is reported as a fixed text and errno.
[[noreturn]] void child_fails(int channel, const char* what) {
    // Saved first, before any later call can change errno.
    const int error = errno;
    // The leading '!' marks a failure; the host drops it and shows the rest. The text is sent by
    // length and never needs a terminator.
    char message[kMaxChildMessage] = "!";
    std::size_t length = 1;
    // Stops 40 bytes short of the end so the reason still has room: a 300-character step name is
    // cut to 215 characters, which leaves 38 bytes for ": " and the reason.
    for (const char* p = what; *p && length < sizeof message - 40; ++p) message[length++] = *p;
    const char* reason = strerrordesc_np(error);
    if (reason) {
        message[length++] = ':', message[length++] = ' ';
        for (const char* p = reason; *p && length < sizeof message - 1; ++p) message[length++] = *p;
    }
    // The sequenced-packet pair keeps this as one message; MSG_NOSIGNAL keeps a host end that is
    // already closed from raising SIGPIPE, and the result is ignored because the child exits
    // either way.
    [[maybe_unused]] const ssize_t sent = send(channel, message, length, MSG_NOSIGNAL);
    _exit(127);
}

// Runs in the child: a namespace of its own with loopback up, the two
// sockets made there and sent to the host, then the program.
[[noreturn]] void run_child(int channel, int log_write, int null_fd, pid_t host, const char* directory,
                            const char* program, char* const* argv, uint16_t output_port) {
    // The signal fires when the thread that forked ends, not only the whole host.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fails(channel, "PR_SET_PDEATHSIG");
    // Checked after prctl: if the host died between fork and prctl, the death signal would never
    // come, and getppid then no longer names the host.
    if (getppid() != host) _exit(1);  // the host is gone already
    // A network namespace alone needs privilege; as another user the call fails and the second try
    // pairs it with a user namespace.
    if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        child_fails(channel, "no network namespace of its own");
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) child_fails(channel, "socket");
    // A new namespace's loopback starts down, so its flags are read and written back with UP and
    // RUNNING set; these ioctls need some socket to act on.
    ifreq loopback{};
    // Three bytes copy "lo" with its terminator.
    std::memcpy(loopback.ifr_name, "lo", 3);
    if (ioctl(control, SIOCGIFFLAGS, &loopback) != 0) child_fails(channel, "reading the loopback interface");
    loopback.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (ioctl(control, SIOCSIFFLAGS, &loopback) != 0) child_fails(channel, "bringing loopback up");
    close(control);

    const int output = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (output < 0) child_fails(channel, "the output socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(output_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(output, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        child_fails(channel, "binding the output socket");
    // Left unconnected; the host connects it later, and because it was made here, that connection
    // reaches the console inside the namespace.
    const int console = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (console < 0) child_fails(channel, "the console socket");

    int fds[2] = {output, console};
    // A datagram must carry at least one byte for its control data to be delivered; 'k' is that
    // byte and the host's sign of success.
    char payload = 'k';
    iovec io{&payload, 1};
    alignas(cmsghdr) char control_buffer[CMSG_SPACE(sizeof fds)] = {};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control_buffer;
    message.msg_controllen = sizeof control_buffer;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof fds);
    std::memcpy(CMSG_DATA(header), fds, sizeof fds);
    // Success means exactly the one payload byte was sent.
    if (sendmsg(channel, &message, MSG_NOSIGNAL) != 1) child_fails(channel, "handing over the sockets");
    // After the send the host holds its own copies; the child's copies are no longer needed.
    close(output);
    close(console);

    if (chdir(directory) != 0) child_fails(channel, "the model's folder");
    // stdin reads /dev/null and stdout and stderr go into the log pipe; dup2's new descriptors are
    // not close-on-exec, so 0, 1 and 2 survive exec.
    if (dup2(null_fd, 0) < 0 || dup2(log_write, 1) < 0 || dup2(log_write, 2) < 0) child_fails(channel, "dup2");
    // The host's other descriptors (its listening sockets among them) stay
    // behind: every one from 3 up closes on exec.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 65536; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    execv(program, argv);
    // Reached only when execv returned.
    child_fails(channel, "starting the program");
}

// The log pipe is read by a host loop that must never block on it.
void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Gives texts such as "ended with exit status 0" or "was ended by signal SIGKILL"; callers compare
// against the exact success text.
std::string describe_status(int status) {
    if (WIFEXITED(status)) return "ended with exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        return std::string("was ended by signal ") + (name ? std::string("SIG") + name : std::to_string(WTERMSIG(status)));
    }
    return "ended";
}

}  // namespace

// reset() with no argument just closes the descriptor it holds.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

// The source's pid becomes -1, so its destructor's stop() does nothing.
ModelProcess::ModelProcess(ModelProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), end_(std::move(other.end_)), output_(std::move(other.output_)),
      console_(std::move(other.console_)), log_(std::move(other.log_)) {}

ModelProcess& ModelProcess::operator=(ModelProcess&& other) noexcept {
    if (this != &other) {
        // The process this object held is ended before it takes over the other's.
        stop();
        pid_ = std::exchange(other.pid_, -1);
        end_ = std::move(other.end_);
        output_ = std::move(other.output_);
        console_ = std::move(other.console_);
        log_ = std::move(other.log_);
    }
    return *this;
}

ModelProcess ModelProcess::launch(const ModelLaunch& launch) {
    if (access(launch.program.c_str(), X_OK) != 0)
        throw std::runtime_error(launch.program.string() + " is not an executable program");
    // Everything the child uses is made before the fork.
    const std::string program = launch.program.string();
    const std::string directory = launch.directory.string();
    std::vector<std::string> words = {launch.program.filename().string()};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Sequenced packets keep message boundaries, so the sockets and a later failure text arrive as
    // separate messages.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    // Held in UniqueFd so every throw below closes them.
    UniqueFd channel(pair[0]), child_channel(pair[1]);
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    UniqueFd log_read(pipe_fds[0]), log_write(pipe_fds[1]);
    UniqueFd null_fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null_fd) throw std::runtime_error(std::string("/dev/null: ") + std::strerror(errno));

    // Taken before fork for the child's getppid check.
    const pid_t host_pid = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0)
        run_child(child_channel.get(), log_write.get(), null_fd.get(), host_pid, directory.c_str(), program.c_str(),
                  argv.data(), launch.output_port);

    ModelProcess process;
    process.pid_ = pid;
    // The host must drop the child's ends: otherwise the channel would never reach end-of-file at
    // exec, and the log pipe would never reach it when the program ends.
    child_channel.reset();
    log_write.reset();
    set_nonblocking(log_read.get());
    process.log_ = std::move(log_read);

    // The child's first message: the sockets, or why it failed; then the
    // channel closes on exec (or says why exec failed).
    auto receive = [&](int fds[2], bool& got_fds) -> std::string {
        // A timeout or poll error becomes a '!' text, so it counts as a failure.
        pollfd wait{channel.get(), POLLIN, 0};
        if (poll(&wait, 1, kLaunchTimeoutMs) <= 0) return "!the model's process did not start in time";
        char text[kMaxChildMessage + 1] = {};
        iovec io{text, kMaxChildMessage};
        alignas(cmsghdr) char control_buffer[CMSG_SPACE(2 * sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control_buffer;
        message.msg_controllen = sizeof control_buffer;
        // MSG_CMSG_CLOEXEC makes the received sockets close-on-exec in the host too.
        const ssize_t length = recvmsg(channel.get(), &message, MSG_CMSG_CLOEXEC);
        if (length <= 0) return "";  // closed: exec succeeded
        // Only a header carrying exactly two descriptors is taken.
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
                header->cmsg_len == CMSG_LEN(2 * sizeof(int))) {
                std::memcpy(fds, CMSG_DATA(header), 2 * sizeof(int));
                got_fds = true;
            }
        return std::string(text, std::size_t(length));
    };
    int fds[2] = {-1, -1};
    bool got_fds = false;
    // For example, a missing folder gives "k" with the sockets, then "!the model's folder: No such
    // file or directory", and the text after '!' becomes the thrown reason.
    std::string first = receive(fds, got_fds);
    if (got_fds) process.output_.reset(fds[0]), process.console_.reset(fds[1]);
    // A first message other than 'k' is already a failure text, so no second read is made.
    if (first == "k" && got_fds) first = receive(fds, got_fds);
    // End-of-file without sockets, such as a child that exited at its getppid check, also fails
    // here, with the generic reason.
    if (!first.empty() || !process.output_) {
        // The short grace reaps the child before throwing.
        process.stop(std::chrono::milliseconds(200));
        const std::string reason = first.size() > 1 ? first.substr(1) : "the model's process failed to start";
        throw std::runtime_error("the flight model could not start: " + reason);
    }
    return process;
}

std::optional<std::string> ModelProcess::ended() {
    // A cached reason, or no process at all, answers without another waitpid.
    if (end_ || pid_ < 0) return end_;
    int status = 0;
    // WNOHANG returns 0 while the child runs; an error, such as a child reaped elsewhere, is
    // recorded as plain "ended".
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) end_ = describe_status(status);
    else if (done < 0) end_ = "ended";
    return end_;
}

void ModelProcess::stop(std::chrono::milliseconds grace) {
    // Returns at once after an earlier stop, so it can be called any number of times.
    if (pid_ < 0) return;
    if (!ended()) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + grace;
        // Polls every 5 ms until the child ends or the grace passes.
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!ended()) {
            kill(pid_, SIGKILL);
            int status = 0;
            // A blocking wait after SIGKILL reaps the child, so no zombie stays.
            waitpid(pid_, &status, 0);
            end_ = describe_status(status);
        }
    }
    pid_ = -1;
}

}  // namespace host
