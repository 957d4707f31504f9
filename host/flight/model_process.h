// Flight: the flight model's process, started in a network namespace of its
// own.
//
// The model's console listens on every interface of its namespace and has no
// option for the address, so the child gets a namespace with nothing in it
// but a loopback interface: no other machine, and no program of the host's
// namespace, can reach it. Before it runs the model the child makes, inside
// that namespace, the UDP socket the model's output goes to and a TCP socket
// for its console, and hands both to the host over a socket pair; the host
// reads and connects through them while nothing of the model listens in its
// own namespace. As root the child needs CLONE_NEWNET only; as another user
// it makes a user namespace too.
//
// The child dies with the thread that started it (PR_SET_PDEATHSIG), so a
// host that ends in any way takes the model with it; stop() is the orderly
// end (SIGTERM, then SIGKILL after a grace). Launching throws
// std::runtime_error with the reason (no program, no namespace, ...).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace host {

// A file descriptor, closed with its owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

struct ModelLaunch {
    std::filesystem::path program;
    std::vector<std::string> arguments;  // after the program's name
    std::filesystem::path directory;     // the working directory
    uint16_t output_port = 0;            // the UDP port bound in the namespace, on 127.0.0.1
};

class ModelProcess {
public:
    // Starts the program; returns once it runs (exec succeeded) or throws.
    static ModelProcess launch(const ModelLaunch& launch);

    ModelProcess(ModelProcess&& other) noexcept;
    ModelProcess& operator=(ModelProcess&& other) noexcept;
    ~ModelProcess() { stop(); }

    pid_t pid() const { return pid_; }
    int output_fd() const { return output_.get(); }    // UDP, bound, non-blocking
    int console_fd() const { return console_.get(); }  // TCP, not yet connected, non-blocking
    int log_fd() const { return log_.get(); }          // the program's stdout and stderr, non-blocking

    // Why the process ended, once it has (reaps it); none while it runs.
    std::optional<std::string> ended();
    // Ends the process: SIGTERM, then SIGKILL when it has not ended within
    // `grace`; idempotent.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

private:
    ModelProcess() = default;

    pid_t pid_ = -1;
    std::optional<std::string> end_;
    UniqueFd output_, console_, log_;
};

}  // namespace host
