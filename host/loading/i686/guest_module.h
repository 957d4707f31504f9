// Loading: the guest side of an emulated module: the emulated CPU, the
// module's memory and the Windows functions it imports, driven only by the
// messages of guest_messages.h. It runs in the module's worker process
// (host/worker), or in the host's own process (InProcessGuest: benchmarks
// and tests of the plain path).
//
// Attaching does what the Windows loader does, in order: maps the file's
// image (at its preferred base when that is free, else where the host puts
// images, applying the base relocations), binds every import to the host's
// implementation (windows_api.h), sets up the TLS block, runs the TLS
// callbacks and the entry point with DLL_PROCESS_ATTACH (the C runtime's
// start-up code, which runs the static constructors through _initterm), and
// hands back the image as that left it. The host reads the records from
// that copy; then StartRequest writes the guest's service table into
// ImportTable and runs the start routine, and StopRequest runs the stop
// routine and DLL_PROCESS_DETACH.
//
// Every call is checked (machine.h): a fault ends that call, named in
// Returned::fault; the module stays loaded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/loading/i686/guest_messages.h"
#include "host/loading/i686/machine.h"
#include "host/loading/i686/windows_api.h"
#include "host/loading/pe_image.h"

namespace host::i686 {

class GuestModule {
public:
    GuestModule();
    ~GuestModule();
    GuestModule(const GuestModule&) = delete;
    GuestModule& operator=(const GuestModule&) = delete;

    Attached attach(const AttachRequest& request);
    Returned start(const StartRequest& request, ServiceAnswers& services);
    Returned call(const CallRequest& request, ServiceAnswers& services);
    Returned stop(const StopRequest& request, ServiceAnswers& services);

private:
    void load(const AttachRequest& request, Attached& attached);
    void map_image(pe::PeImage& image);
    void set_up_tls(const pe::PeImage& image);
    void add_services();
    void run_attach();
    void detach();
    bool image_holds(uint32_t address, std::size_t size) const;
    std::string output_note() const;
    std::string missing_imports_note() const;
    // Runs `function` with `services` answering the module's service calls.
    CallOutcome run(uint32_t function, std::span<const uint32_t> arguments, Returns returns, ServiceAnswers& services);
    Returned outcome(const CallOutcome& outcome, std::size_t printed) const;

    std::string path_;
    Machine machine_;
    std::unique_ptr<WindowsApi> api_;
    uint32_t base_ = 0;
    uint32_t image_size_ = 0;
    uint32_t entry_ = 0;
    std::vector<uint32_t> tls_callbacks_;
    std::vector<std::string> missing_imports_;
    uint32_t guest_import_table_ = 0;
    uint32_t guest_services_ = 0;
    bool attached_ = false;
    std::map<std::string, uint32_t> parameter_texts_;  // texts copied into the module, kept for its life
    ServiceAnswers* services_ = nullptr;               // during a call
};

// The guest in the host's own process.
class InProcessGuest : public GuestLink {
public:
    Attached attach(const AttachRequest& request) override { return guest_.attach(request); }
    Returned start(const StartRequest& request, ServiceAnswers& services) override {
        return guest_.start(request, services);
    }
    Returned call(const CallRequest& request, ServiceAnswers& services) override { return guest_.call(request, services); }
    Returned stop(const StopRequest& request, ServiceAnswers& services) override { return guest_.stop(request, services); }
    Returned probe(const ProbeRequest&) override {
        Returned refused;
        refused.fault = "the module runs in the host's own process: there is no worker to probe";
        return refused;
    }
    std::string where() const override { return "in the host's process"; }

private:
    GuestModule guest_;
};

}  // namespace host::i686
