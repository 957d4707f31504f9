/*
 * Runs each emulated module in a child process of its own, as the same program started with
 * kWorkerArgument, and talks to it over a socket pair in frames of an 8-byte head (kind, then body
 * length) and a body. On the host side WorkerGuest sends one request per call (begin), then reads
 * frames until the matching answer (finish), answering the module's ServiceCall frames in between
 * and checking memory and processor use after each answer. On the worker side run_worker_if_asked
 * closes stray descriptors, sets resource limits, builds the GuestModule, enters the seccomp
 * filter and only then serves requests in serve_host. Any timeout, closed socket, protocol break
 * or overuse goes through lose, which kills and reaps the worker, so every later request rethrows
 * the same GuestLost. running_workers and the resident book are process-wide state that all
 * WorkerGuest objects share.
 */
#include "host/worker/module_worker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <seccomp.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "host/loading/i686/emulated_module.h"
#include "host/loading/i686/guest_module.h"
#include "sound/standin/standin_control.h"

// The host's own environment, which worker_environment copies for each worker it spawns.
extern char** environ;

namespace host::worker {
namespace {

using namespace host::i686;
using Clock = std::chrono::steady_clock;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PANELHOST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PANELHOST_ADDRESS_SANITIZER)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// posix_spawn dup2s the worker's socket end to this descriptor, and the worker side reads and
// writes it by number, closing everything above it.
constexpr int kSocket = 3;  // the worker's end, where the host puts it

// The host's environment for its worker. Under the address sanitizer the
// worker leaves fatal signals to the kernel (the sanitizer's own report would
// start a symbolizer, which the sandbox refuses), so a crash still reads as
// the signal it was.
std::vector<std::string> worker_environment() {
    // ASAN_OPTIONS is lifted out of the copy and put back once at the end, merged with the
    // sanitizer settings: a host with ASAN_OPTIONS=detect_leaks=1 gives the worker
    // detect_leaks=1:handle_segv=0:... under the sanitizer and detect_leaks=1 unchanged otherwise;
    // with no such entry and no sanitizer, none is added.
    std::vector<std::string> environment;
    std::string sanitizer_options;
    for (char** entry = environ; *entry; ++entry) {
        // 13 is the length of "ASAN_OPTIONS=".
        if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) == 0) {
            sanitizer_options = *entry + 13;
            continue;
        }
        environment.emplace_back(*entry);
    }
    if (kUnderAddressSanitizer) {
        if (!sanitizer_options.empty()) sanitizer_options += ':';
        sanitizer_options += "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:symbolize=0";
    }
    if (!sanitizer_options.empty()) environment.push_back("ASAN_OPTIONS=" + sanitizer_options);
    return environment;
}
// Largest reply the host takes: the image copy and its output.
constexpr std::size_t kMaxReplyBytes = kMaxImageCopy + (2u << 20);

// Live WorkerGuest objects across all threads; each constructor reserves a place against
// kMaxWorkers and each counted destructor gives it back.
std::atomic<int> running_workers{0};

// ---------------------------------------------------------------- frames

bool write_all(int fd, const uint8_t* data, std::size_t size) {
    while (size) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

template <typename Message>
bool send_message(int fd, MessageKind kind, const Message& message) {
    MessageWriter out;
    out.u32(uint32_t(kind));
    out.u32(0);
    write_message(out, message);
    std::vector<uint8_t>& bytes = out.data();
    const uint32_t length = uint32_t(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &length, 4);
    return write_all(fd, bytes.data(), bytes.size());
}

// Message: every byte asked for arrived; Closed: end of stream, a read error or an oversized
// frame; Late: the deadline passed first.
enum class ReadEnd { Message, Closed, Late };

// Reads whole bytes until `deadline` (none: wait as long as it takes).
ReadEnd read_all(int fd, uint8_t* data, std::size_t size, const Clock::time_point* deadline) {
    while (size) {
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left < 0) return ReadEnd::Late;
            pollfd wait{fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, int(std::min<long long>(left + 1, INT_MAX)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return ReadEnd::Late;
        }
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return ReadEnd::Closed;
        data += got;
        size -= std::size_t(got);
    }
    return ReadEnd::Message;
}

struct Frame {
    MessageKind kind{};
    std::vector<uint8_t> bytes;
};

// The head's length is checked against `limit` before the body is allocated; a refusal fills
// `error` and returns Closed, so an empty `error` with Closed means the stream itself ended. The
// kind is taken as sent and left to the caller to judge.
ReadEnd read_frame(int fd, Frame& frame, std::size_t limit, const Clock::time_point* deadline, std::string& error) {
    uint32_t header[2];
    ReadEnd end = read_all(fd, reinterpret_cast<uint8_t*>(header), sizeof header, deadline);
    if (end != ReadEnd::Message) return end;
    if (header[1] > limit) {
        error = "a message of " + std::to_string(header[1]) + " bytes, more than the " + std::to_string(limit) +
                " the other side takes";
        return ReadEnd::Closed;
    }
    frame.kind = MessageKind(header[0]);
    frame.bytes.resize(header[1]);
    return read_all(fd, frame.bytes.data(), frame.bytes.size(), deadline);
}

template <typename Message>
Message decode(const Frame& frame) {
    Message message;
    MessageReader in(frame.bytes.data(), frame.bytes.size());
    read_message(in, message);
    in.end();
    return message;
}

// Words for the signal that ended a worker, as ended() reports it after waitpid.
std::string signal_text(int number) {
    switch (number) {
        case SIGSYS: return "it made a system call the sandbox forbids (SIGSYS)";
        case SIGSEGV: return "it crashed (SIGSEGV, a bad memory access)";
        case SIGBUS: return "it crashed (SIGBUS)";
        case SIGILL: return "it crashed (SIGILL)";
        case SIGFPE: return "it crashed (SIGFPE)";
        case SIGABRT: return "it aborted (SIGABRT)";
        case SIGKILL: return "it was killed (SIGKILL), perhaps over its memory";
        case SIGXCPU: return "it ran over its processor time (SIGXCPU)";
        default: return std::string("it ended by signal ") + std::to_string(number) + " (" + strsignal(number) + ")";
    }
}

// ---------------------------------------------------------------- host side

// Every worker's resident memory as last read, for the total.
struct ResidentBook {
    std::mutex mutex;
    std::map<const void*, std::size_t> held;
};
ResidentBook& resident_book() {
    static ResidentBook book;
    return book;
}

// The second field of statm is resident pages: 2560 pages of 4096 bytes give 10 MB. An unreadable
// file, as for a process already gone, gives 0.
std::size_t resident_bytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::size_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * std::size_t(::sysconf(_SC_PAGESIZE));
}

// Rounds to the nearest megabyte by adding half of one (1 << 19) before shifting: 1.5 MB, 1572864
// bytes, reads "2 MB".
std::string megabytes(std::size_t bytes) { return std::to_string((bytes + (1u << 19)) >> 20) + " MB"; }

class WorkerGuest : public GuestLink {
public:
    // The place is reserved before anything else, and given back at once if it is over the limit,
    // so concurrent constructors cannot together exceed kMaxWorkers.
    WorkerGuest(const std::string& module_name, const WorkerOptions& options) : name_(module_name), options_(options) {
        if (running_workers.fetch_add(1) >= kMaxWorkers) {
            running_workers.fetch_sub(1);
            throw GuestLost("more than " + std::to_string(kMaxWorkers) +
                            " modules would run on the emulated CPU at once");
        }
        counted_ = true;
        // Both ends are close-on-exec, so the host's end never reaches the child; the dup2 onto
        // kSocket gives the child a copy without that flag, the one descriptor it keeps across
        // exec.
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw GuestLost(std::string("no socket for its worker: ") + std::strerror(errno));
        fd_ = ends[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], kSocket);
        // The worker starts with no signal blocked and every one at its
        // default, whatever the host's thread had.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const std::string program = options.program;
        // argv[1] is what run_worker_if_asked looks for to take the worker path; argv[2] names the
        // module.
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(kWorkerArgument),
                                   const_cast<char*>(name_.c_str()), nullptr};
        const std::vector<std::string> environment = worker_environment();
        std::vector<char*> envp;
        for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        // posix_spawn returns its error number instead of setting errno, hence strerror(spawned).
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(ends[1]);
        if (spawned != 0) {
            pid_ = -1;
            throw GuestLost("its worker " + program + " did not start: " + std::strerror(spawned));
        }
    }

    ~WorkerGuest() override {
        // End of stream makes the worker's read_frame fail, and serve_host returns 0.
        if (fd_ >= 0) ::close(fd_);  // the worker reads the end and leaves
        if (pid_ > 0) {
            // A worker that is gone within a moment is reaped; one that is
            // not is stopped.
            for (int i = 0; i < 50; ++i) {
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        if (counted_) running_workers.fetch_sub(1);
        std::lock_guard lock(resident_book().mutex);
        resident_book().held.erase(this);
    }

    Attached attach(const AttachRequest& request) override {
        // Each request is one begin and one finish: attach and start get the load time, the rest
        // the call time. Requests passed no services treat a ServiceCall from the worker as a
        // protocol break.
        begin(MessageKind::AttachRequest, request, options_.load_time);
        return finish<Attached>(MessageKind::Attached, nullptr);
    }
    Returned start(const StartRequest& request, ServiceAnswers& services) override {
        begin(MessageKind::StartRequest, request, options_.load_time);
        return finish<Returned>(MessageKind::Returned, &services);
    }
    Returned call(const CallRequest& request, ServiceAnswers& services) override {
        begin(MessageKind::CallRequest, request, options_.call_time);
        return finish<Returned>(MessageKind::Returned, &services);
    }
    // The deadline is one call's time from the batch's start or its last
    // Progress: a batch of many quick calls is not cut short, a call that
    // hangs is.
    BatchReturned call_batch(const BatchRequest& request, ServiceAnswers& services) override {
        begin(MessageKind::BatchRequest, request, options_.call_time);
        return finish<BatchReturned>(MessageKind::BatchReturned, &services);
    }
    Returned stop(const StopRequest& request, ServiceAnswers& services) override {
        begin(MessageKind::StopRequest, request, options_.call_time);
        return finish<Returned>(MessageKind::Returned, &services);
    }
    Returned probe(const ProbeRequest& request) override {
        begin(MessageKind::ProbeRequest, request, options_.call_time);
        return finish<Returned>(MessageKind::Returned, nullptr);
    }
    std::string where() const override { return "worker process " + std::to_string(pid_); }

private:
    template <typename Message>
    void begin(MessageKind kind, const Message& message, std::chrono::milliseconds time) {
        if (!lost_.empty()) throw GuestLost(lost_);
        time_ = time;
        deadline_ = Clock::now() + time;
        if (!send_message(fd_, kind, message)) lose("its worker went away");
    }

    // Reads until the answer, answering the module's service calls.
    template <typename Message>
    Message finish(MessageKind answer_kind, ServiceAnswers* services) {
        Frame frame;
        for (;;) {
            std::string error;
            const ReadEnd end = read_frame(fd_, frame, kMaxReplyBytes, &deadline_, error);
            if (end == ReadEnd::Late)
                lose("it ran over its time (" + std::to_string(time_.count()) + " ms): its worker was stopped");
            // An empty error means the stream itself ended, so ended() tells how the worker
            // exited; otherwise the worker sent an oversized frame.
            if (end == ReadEnd::Closed) lose(error.empty() ? ended() : "its worker broke the protocol: " + error);
            try {
                if (frame.kind == answer_kind) {
                    Message answer = decode<Message>(frame);
                    // The limits are checked only after a whole answer has arrived, and an answer
                    // from a worker over its limits is thrown away by lose.
                    check_use();
                    return answer;
                }
                // A Progress frame outside a batch falls through to the protocol break below.
                if (frame.kind == MessageKind::Progress && answer_kind == MessageKind::BatchReturned) {
                    deadline_ = Clock::now() + time_;
                    continue;
                }
                if (frame.kind != MessageKind::ServiceCall || !services)
                    lose("its worker broke the protocol: a message of kind " + std::to_string(uint32_t(frame.kind)));
                const ServiceResult result = services->answer(decode<ServiceCall>(frame));
                if (!send_message(fd_, MessageKind::ServiceResult, result)) lose(ended());
            } catch (const MessageError& bad) {
                lose(std::string("its worker broke the protocol: ") + bad.what());
            }
        }
    }

    // Stops the worker that holds or uses more than its share (the checks
    // are a few system calls: made at most every kUseCheck).
    void check_use() {
        const Clock::time_point now = Clock::now();
        if (pid_ <= 0 || now < next_check_) return;
        next_check_ = now + kUseCheck;
        const std::size_t resident = resident_bytes(pid_);
        if (resident > options_.resident)
            lose("it held " + megabytes(resident) + " of memory, over the limit of " + megabytes(options_.resident) +
                 " a module: its worker was stopped");
        // Over the shared limit, only the worker holding the most is stopped, judged against the
        // others' last readings: at 300, 200 and 100 MB under a 500 MB limit, the 300 MB one goes
        // at its next check and the others run on.
        std::size_t all = 0, most = 0;
        {
            std::lock_guard lock(resident_book().mutex);
            resident_book().held[this] = resident;
            for (const auto& [worker, held] : resident_book().held) {
                all += held;
                most = std::max(most, held);
            }
        }
        if (all > options_.all_resident && resident == most)
            lose("the modules on the emulated CPU held " + megabytes(all) + " together, over their limit of " +
                 megabytes(options_.all_resident) + ", and this one the most (" + megabytes(resident) +
                 "): its worker was stopped");
        // A worker whose processor clock cannot be read, as when it is already gone, skips the
        // processor check.
        clockid_t clock;
        timespec used{};
        if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &used) != 0) return;
        const auto cpu = std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
        // Samples are dropped from the front while the second one is at least a window old, so the
        // front stays the newest sample at least a window back. With a 10 s window and samples at
        // 0, 4, 8 and 12 s, at 12 s the front is 0 (span 12 s); at 15 s the 0 is dropped and the
        // span is 11 s from 4.
        cpu_samples_.push_back({now, cpu});
        while (cpu_samples_.size() > 2 && now - cpu_samples_[1].first >= options_.cpu_window) cpu_samples_.pop_front();
        const auto& [since, cpu_then] = cpu_samples_.front();
        const std::chrono::duration<double> span = now - since;
        if (span < options_.cpu_window) return;  // judged over a whole window
        // A share of one core: 6 s of processor time over a 12 s span is 0.5, reported as "50 %".
        const double share = std::chrono::duration<double>(cpu - cpu_then).count() / span.count();
        if (share > options_.cpu_share)
            lose("it used " + std::to_string(int(share * 100 + 0.5)) + " % of a core over the last " +
                 std::to_string(int(span.count() + 0.5)) + " s, over the limit of " +
                 std::to_string(int(options_.cpu_share * 100 + 0.5)) + " %: its worker was stopped");
    }

    // Why the worker is gone, once it is.
    std::string ended() {
        int status = 0;
        pid_t reaped = 0;
        for (int i = 0; i < 100 && (reaped = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (reaped != pid_) return "its worker stopped answering";
        pid_ = -1;
        if (WIFSIGNALED(status)) return "its worker ended: " + signal_text(WTERMSIG(status));
        return "its worker ended with status " + std::to_string(WEXITSTATUS(status));
    }

    // Records the reason before cleaning up, so begin rethrows it for every later request; the
    // worker is killed, reaped and its socket closed before the throw.
    [[noreturn]] void lose(const std::string& why) {
        lost_ = why;
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        throw GuestLost(lost_);
    }

    std::string name_;
    WorkerOptions options_;
    pid_t pid_ = -1;
    int fd_ = -1;
    bool counted_ = false;
    std::string lost_;
    // The current request's allowance, kept so a Progress frame can renew deadline_ by the same
    // amount.
    std::chrono::milliseconds time_{0};
    Clock::time_point deadline_;
    Clock::time_point next_check_;
    std::deque<std::pair<Clock::time_point, std::chrono::nanoseconds>> cpu_samples_;  // (when, CPU used by then)
};

// ---------------------------------------------------------------- worker side

// Runs the leak checker's one pass (a build with the address sanitizer only).
#if defined(__SANITIZE_ADDRESS__) || defined(PANELHOST_ADDRESS_SANITIZER)
extern "C" void __lsan_do_leak_check();
// Under the sanitizer the leak checker's pass is run on demand; otherwise this does nothing.
void check_leaks_now() { __lsan_do_leak_check(); }
#else
void check_leaks_now() {}
#endif

// The system calls a worker keeps once it runs module code.
void enter_sandbox() {
    // Under the address sanitizer its runtime makes calls of its own (files it
    // reads on the side): they are refused rather than fatal, while reaching
    // files, sockets and other processes still ends the worker.
    scmp_filter_ctx filter = seccomp_init(kUnderAddressSanitizer ? SCMP_ACT_ERRNO(EPERM) : SCMP_ACT_KILL_PROCESS);
    // 120 and 121 are exit statuses that the host's ended() reports as "ended with status" when
    // the filter cannot be built or loaded.
    if (!filter) _exit(120);
    if (kUnderAddressSanitizer)
        for (const int call : {SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(socket), SCMP_SYS(connect),
                               SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork),
                               SCMP_SYS(kill), SCMP_SYS(ptrace)})
            seccomp_rule_add(filter, SCMP_ACT_KILL_PROCESS, call, 0);
    // The undefined-behaviour checker tests whether memory is readable by
    // writing it into a pipe of its own.
    if (kUnderAddressSanitizer)
        for (const int call : {SCMP_SYS(pipe), SCMP_SYS(pipe2)}) seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
    // The calls left are memory, time, signals, exit and input and output on descriptors already
    // open; nothing here opens a file or a socket or starts a process.
    for (const int call :
         {SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(readv), SCMP_SYS(writev), SCMP_SYS(recvfrom), SCMP_SYS(sendto),
          SCMP_SYS(recvmsg), SCMP_SYS(sendmsg), SCMP_SYS(poll), SCMP_SYS(ppoll), SCMP_SYS(close), SCMP_SYS(fstat),
          SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mprotect), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(brk),
          SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday), SCMP_SYS(nanosleep),
          SCMP_SYS(clock_nanosleep), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(sched_yield),
          SCMP_SYS(getrandom), SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction),
          SCMP_SYS(sigaltstack), SCMP_SYS(restart_syscall), SCMP_SYS(exit), SCMP_SYS(exit_group),
          SCMP_SYS(getrusage), SCMP_SYS(prlimit64), SCMP_SYS(sched_getaffinity)})
        seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
    // Signals to itself only (abort, a sanitizer's report).
    seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, uint64_t(::getpid())));
    // A stat by name tells whether a file exists: refused, not fatal (the C
    // library asks for its output streams this way).
    seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(newfstatat), 0);
    // ioctl fails with ENOTTY, so the C library's terminal checks see no terminal instead of
    // killing the worker.
    seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOTTY), SCMP_SYS(ioctl), 0);
    if (seccomp_load(filter) != 0) _exit(121);
    seccomp_release(filter);
}

void limit_resources() {
    // Soft and hard limits are set equal, so the worker cannot raise them again.
    auto limit = [](int resource, rlim_t value) {
        const rlimit bound{value, value};
        ::setrlimit(resource, &bound);
    };
    // The address-space limit is skipped under the sanitizer, whose shadow memory reserves far
    // more address space than any such limit allows.
    if (!kUnderAddressSanitizer) limit(RLIMIT_AS, kWorkerAddressSpace);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_FSIZE, 0);
    // With no processes allowed for its user, an unprivileged worker cannot fork or start threads;
    // no file may grow and no core is written.
    limit(RLIMIT_NPROC, 0);
    ::setpriority(PRIO_PROCESS, 0, 10);
}

// The host's answers, asked over the socket during a call.
class SocketServices : public ServiceAnswers {
public:
    // Blocks with no deadline, since the host keeps the time. A host that is gone ends the worker
    // with status 0; a reply of any other kind ends it with 3.
    ServiceResult answer(const ServiceCall& call) override {
        if (!send_message(kSocket, MessageKind::ServiceCall, call)) _exit(0);
        Frame frame;
        std::string error;
        if (read_frame(kSocket, frame, kMaxMessageBytes, nullptr, error) != ReadEnd::Message ||
            frame.kind != MessageKind::ServiceResult)
            _exit(3);
        return decode<ServiceResult>(frame);
    }
};

Returned with_sounds(Returned returned) {
    for (const standin::BufferRecord& buffer : standin::buffers()) returned.plays += uint32_t(buffer.plays);
    const standin::LiveObjects live = standin::live_objects();
    returned.live_devices = uint32_t(live.devices);
    returned.live_buffers = uint32_t(live.buffers);
    return returned;
}

// Probes of the sandbox on request. OpenFile and OpenSocket answer eax 1 and "opened", or 0 and
// the refusal's reason; a call the filter kills instead leaves the host to read the signal through
// ended().
Returned run_probe(const ProbeRequest& request) {
    Returned returned;
    switch (request.probe) {
        case Probe::OpenFile: {
            const int fd = ::open(request.argument.c_str(), O_RDONLY | O_CLOEXEC);
            returned.eax = fd >= 0 ? 1 : 0;
            returned.fault = fd >= 0 ? "opened" : std::string("refused: ") + std::strerror(errno);
            break;
        }
        case Probe::OpenSocket: {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            returned.eax = fd >= 0 ? 1 : 0;
            returned.fault = fd >= 0 ? "opened" : std::string("refused: ") + std::strerror(errno);
            break;
        }
        // raise sends the signal through tgkill to the worker's own process, which the filter
        // allows.
        case Probe::Crash: std::raise(SIGSEGV); break;
        // Never returns: the host's deadline ends it.
        case Probe::Hang:
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        // Takes 16 MB blocks until malloc fails and never frees them: under the address-space
        // limit the count stops near kWorkerAddressSpace, returned in megabytes.
        case Probe::Allocate: {
            std::size_t taken = 0;
            for (;;) {
                void* block = std::malloc(16u << 20);
                if (!block) break;
                taken += 16u << 20;
            }
            returned.eax = uint32_t(taken >> 20);
            break;
        }
        case Probe::Touch: {
            // The argument is megabytes clamped to 0 through 4096, and one byte is written per
            // 4096-byte page so the pages become resident and show in statm: "300" holds 300 MB.
            const std::size_t size = std::size_t(std::clamp(std::atol(request.argument.c_str()), 0L, 4096L)) << 20;
            auto* block = static_cast<volatile uint8_t*>(std::malloc(size));
            for (std::size_t i = 0; block && i < size; i += 4096) block[i] = 1;  // kept: the point is to hold it
            returned.eax = block ? uint32_t(size >> 20) : 0;
            break;
        }
        case Probe::Spin: {
            // Its own processor time, however long a loaded machine makes it wait.
            const auto used = [] {
                timespec now{};
                ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
                return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
            };
            // The argument is milliseconds of the process's own processor time, clamped to 0
            // through 60000; the volatile counter keeps the loop from being optimised away, and
            // its count is truncated to 32 bits.
            const auto until = used() + std::chrono::milliseconds(std::clamp(std::atol(request.argument.c_str()), 0L, 60'000L));
            volatile uint64_t turns = 0;
            while (used() < until) turns = turns + 1;
            returned.eax = uint32_t(turns);
            break;
        }
    }
    return returned;
}

// Tests of the host's patience: PANELHOST_WORKER_CALL_DELAY_MS makes every
// call of module code take that long more, as a slow module's would.
std::chrono::milliseconds call_delay() {
    // Read once before the sandbox; a missing value or one that is not a number gives no delay,
    // and larger ones are capped at 60 s.
    const char* text = std::getenv("PANELHOST_WORKER_CALL_DELAY_MS");
    return std::chrono::milliseconds(text ? std::clamp(std::atol(text), 0L, 60'000L) : 0L);
}

// One answer frame per request. Exit statuses: 0 when the host has gone or a send fails, 4 for a
// request kind it does not know.
int serve_host(GuestModule& guest, std::chrono::milliseconds delay) {
    SocketServices services;
    for (;;) {
        Frame frame;
        std::string error;
        if (read_frame(kSocket, frame, kMaxMessageBytes, nullptr, error) != ReadEnd::Message) return 0;
        bool sent = false;
        switch (frame.kind) {
            case MessageKind::AttachRequest:
                sent = send_message(kSocket, MessageKind::Attached, guest.attach(decode<AttachRequest>(frame)));
                break;
            case MessageKind::StartRequest:
                sent = send_message(kSocket, MessageKind::Returned,
                                    with_sounds(guest.start(decode<StartRequest>(frame), services)));
                break;
            case MessageKind::CallRequest:
                // Only CallRequest and BatchRequest are slowed; attach, start and stop run at full
                // speed.
                if (delay.count()) std::this_thread::sleep_for(delay);
                sent = send_message(kSocket, MessageKind::Returned,
                                    with_sounds(guest.call(decode<CallRequest>(frame), services)));
                break;
            case MessageKind::BatchRequest: {
                // Progress at most every tenth of a second: a quick batch
                // sends none.
                auto said = std::chrono::steady_clock::now();
                // Each Progress that goes out renews the host's deadline in finish, so a long
                // batch lives as long as it keeps making progress; the delay is added at every
                // callback.
                const auto progress = [&] {
                    const auto now = std::chrono::steady_clock::now();
                    if (now - said >= std::chrono::milliseconds(100)) {
                        said = now;
                        if (!send_message(kSocket, MessageKind::Progress, Progress{})) _exit(0);
                    }
                    if (delay.count()) std::this_thread::sleep_for(delay);
                };
                const BatchRequest batch = decode<BatchRequest>(frame);
                if (delay.count()) std::this_thread::sleep_for(delay);
                BatchReturned returned = guest.call_batch(batch, services, progress);
                // The counters are read after the whole batch, so every call in it carries the
                // same plays and live counts.
                for (Returned& call : returned.returned) call = with_sounds(std::move(call));
                sent = send_message(kSocket, MessageKind::BatchReturned, returned);
                break;
            }
            case MessageKind::StopRequest:
                sent = send_message(kSocket, MessageKind::Returned,
                                    with_sounds(guest.stop(decode<StopRequest>(frame), services)));
                break;
            case MessageKind::ProbeRequest:
                sent = send_message(kSocket, MessageKind::Returned, run_probe(decode<ProbeRequest>(frame)));
                break;
            default: return 4;
        }
        if (!sent) return 0;
    }
}

}  // namespace

void use_workers(const WorkerOptions& options) {
    // Every guest link made after this runs in its own worker; the options are copied into the
    // maker.
    i686::set_guest_link_maker([options](const std::string& module_name) { return start_worker(module_name, options); });
}

std::unique_ptr<GuestLink> start_worker(const std::string& module_name, const WorkerOptions& options) {
    return std::make_unique<WorkerGuest>(module_name, options);
}

int run_worker_if_asked(int argc, char** argv) {
    // -1 tells the caller this is not a worker run; otherwise the worker's exit status comes back.
    if (argc < 2 || std::strcmp(argv[1], kWorkerArgument) != 0) return -1;
    // Only the socket and stderr stay open; stray prints go to stderr, never
    // into the host's output.
    // A host that ends, however it ends, takes its workers with it.
    const pid_t host = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A host that died before prctl would never send the signal, so the parent is checked again
    // after it.
    if (::getppid() != host) _exit(0);
    ::close_range(kSocket + 1, ~0u, 0);
    ::close(0);
    ::dup2(2, 1);
    // A write to a stderr that is gone fails with EPIPE instead of ending the worker.
    std::signal(SIGPIPE, SIG_IGN);
    // The limits come before GuestModule, so the address-space limit covers the emulator's own
    // allocations too.
    limit_resources();
    try {
        // The emulator and its tables are made before the filter closes in;
        // module code runs only after it.
        GuestModule guest;
        const std::chrono::milliseconds delay = call_delay();
        // The leak checker's pass at exit stops the process's threads through
        // calls the filter refuses: under the sanitizers it runs once here,
        // before the filter, and not again at exit.
        if constexpr (kUnderAddressSanitizer) check_leaks_now();
        enter_sandbox();
        return serve_host(guest, delay);
    } catch (const std::exception& error) {
        // A message the worker cannot read: the host hears the end.
        (void)error;
        // Any exception ends the worker with status 5, which the host reads through ended() once
        // the stream closes.
        return 5;
    }
}

}  // namespace host::worker
