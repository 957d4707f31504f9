// Worker: each emulated module's guest (the emulated CPU, the module's
// memory, the Windows functions it imports) runs in a process of its own,
// started by the host: panelhost itself, run again with a hidden first
// argument, so the worker has a fresh address space and nothing of the
// host's state.
//
// What the worker may do: before it takes any module code it closes every
// descriptor but its socket and stderr, caps its address space (RLIMIT_AS,
// kWorkerAddressSpace; left out under AddressSanitizer, whose shadow memory
// needs far more), forbids files and core dumps (RLIMIT_FSIZE, RLIMIT_CORE
// 0), lowers its priority below the host's threads, and installs a seccomp
// filter (libseccomp): memory management, reading and writing the
// descriptors it holds, time, futexes and leaving; any other system call
// (open, socket, connect, fork, exec, kill of another process, ...) kills
// it on the spot. What reaches the host is the messages of
// host/loading/i686/guest_messages.h over a socket pair, one request at a
// time, read against kMaxMessageBytes.
//
// The host's side (WorkerGuest) gives each request a deadline: a call over
// its time (kCallTime; at load kLoadTime) stops the worker (SIGKILL), a
// worker that dies (a crash, inside the emulator library too) or breaks
// the protocol is named with why, and the module's calls fault from then
// on until it is restarted. At most kMaxWorkers run at once. A worker
// ends with its host however the host ends (PR_SET_PDEATHSIG, which Linux
// ties to the host thread that started the worker: start workers from a
// thread that lives as long as their modules).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "host/loading/i686/guest_messages.h"

namespace host::worker {

// The address space one worker may map: the emulator's translation cache,
// the module's 32-bit memory and the program's own libraries.
constexpr std::size_t kWorkerAddressSpace = std::size_t(2) << 30;
// Workers at once: modules on the emulated CPU loaded at once.
constexpr int kMaxWorkers = 16;
// How long one call may take, start-up and load included in kLoadTime.
constexpr std::chrono::milliseconds kCallTime{1000};
constexpr std::chrono::milliseconds kLoadTime{10000};

// The hidden first argument that makes panelhost a worker.
constexpr const char* kWorkerArgument = "--module-worker";

struct WorkerOptions {
    std::string program;  // the executable run as the worker (panelhost)
    std::chrono::milliseconds call_time = kCallTime;
    std::chrono::milliseconds load_time = kLoadTime;
};

// From now on every emulated module the process loads runs in a worker.
void use_workers(const WorkerOptions& options);

// A worker for one module, started now (throws GuestLost when it cannot be).
std::unique_ptr<i686::GuestLink> start_worker(const std::string& module_name, const WorkerOptions& options);

// The worker's side: when argv asks for a worker, serves the host on the
// socket argv names and returns the exit status; else returns -1.
int run_worker_if_asked(int argc, char** argv);

}  // namespace host::worker
