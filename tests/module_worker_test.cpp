// The emulated modules' worker processes: the shipped files answer the same
// in a worker as in the host's own process; a worker that crashes, hangs,
// or tries a file or a socket ends alone, named, while the other module
// goes on; and the module starts again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/host_variables.h"
#include "host/frame/frame_update.h"
#include "host/loading/i686/emulated_module.h"
#include "host/session/panel_session.h"
#include "host/worker/module_worker.h"
#include "tests/script_lines.h"

namespace {

namespace fs = std::filesystem;
using host::i686::Probe;
using namespace std::chrono_literals;

fs::path shipped(const char* name) { return fs::path(SHIPPED_MODULE_DIR) / (std::string(name) + ".gau"); }

class ModuleWorkers : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Velan_Instr", "Winsel"})
            if (!fs::exists(shipped(name))) GTEST_SKIP() << shipped(name) << " is missing: build the win32 preset";
    }
    void TearDown() override { host::i686::set_guest_link_maker(nullptr); }
    static void use_workers(std::chrono::milliseconds call_time = host::worker::kCallTime) {
        host::worker::use_workers({.program = PANELHOST, .call_time = call_time});
    }
};

// Both shipped modules through a script of every kind of call: gauge
// callbacks (install, kill), value callbacks over frames with variables
// set, switch clicks (key events, the click sound), a Winsel button with a
// parameter text (its picture and tooltip written back), a held button.
TEST_F(ModuleWorkers, ShippedFilesAnswerAlikeInAWorkerAndInTheHostsProcess) {
    const std::string script = "load " + shipped("Velan_Instr").string() +
                               "\n"
                               "install Beacon_Lights\n"
                               "click 26 26\n"
                               "frame\n"
                               "probe\n"
                               "install Altimeter\n"
                               "set altitude=1234\n"
                               "frame 3\n"
                               "probe\n"
                               "install Breguet_Timer\n"
                               "hold 30 30\n"
                               "frame 2\n"
                               "release\n"
                               "probe\n"
                               "kill 1\n"
                               "state\n"
                               "load " +
                               shipped("Winsel").string() +
                               "\n"
                               "install Button07 t10 b160 hTOGGLE_THROTTLE_WINDOW / quadrant\n"
                               "probe\n"
                               "click 20 20\n"
                               "frame\n"
                               "probe\n"
                               "state\n";
    host::i686::set_guest_link_maker(nullptr);
    const test_support::ScriptRun in_process = test_support::run_script_text(script);
    use_workers();
    const test_support::ScriptRun in_worker = test_support::run_script_text(script);
    ASSERT_TRUE(in_process.all_ok) << in_process.printed;
    ASSERT_EQ(in_worker.lines.size(), in_process.lines.size()) << in_worker.printed;
    for (std::size_t i = 0; i < in_process.lines.size(); ++i)
        EXPECT_EQ(in_worker.lines[i], in_process.lines[i]) << "line " << i + 1;
}

// What ends a worker, and how the host names it.
struct LostCase {
    const char* name;
    Probe probe;
    const char* argument;
    const char* reason;  // in the fault of every later call
};

const LostCase kLostCases[] = {
    {"crash", Probe::Crash, "", "SIGSEGV"},
    {"hang", Probe::Hang, "", "ran over its time (300 ms)"},
    {"file", Probe::OpenFile, "/etc/passwd", "a system call the sandbox forbids"},
    {"module_file", Probe::OpenFile, "", "a system call the sandbox forbids"},
    {"socket", Probe::OpenSocket, "", "a system call the sandbox forbids"},
};

class LostWorker : public ModuleWorkers, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostWorker, EndsOnlyItsModuleWhichStartsAgain) {
    const LostCase& lost = GetParam();
    use_workers(300ms);
    host::PanelSession session;
    host::GaugeModule& velan = session.load(shipped("Velan_Instr"));
    host::GaugeModule& winsel = session.load(shipped("Winsel"));
    host::GaugeInstance& altimeter = session.install(velan, "Altimeter", "");
    host::GaugeInstance& button = session.install(winsel, "Button07", "t10 b160 hTOGGLE_THROTTLE_WINDOW / quadrant");
    session.state().set_variable(75, 1013);  // the pressure setting: the drums turn by their callbacks
    session.frame();
    ASSERT_EQ(altimeter.drawing.fault, "");
    const std::vector<host::DrawState> picture = altimeter.drawing.elements;

    host::i686::ProbeRequest probe{lost.probe, lost.argument[0] ? lost.argument : velan.path().string()};
    const auto asked = std::chrono::steady_clock::now();
    try {
        const host::i686::Returned answer = velan.emulation()->probe(probe);
        FAIL() << "the worker answered the probe: " << answer.fault;
    } catch (const host::ModuleFault& fault) {
        EXPECT_NE(std::string(fault.what()).find("Velan_Instr.gau"), std::string::npos) << fault.what();
        EXPECT_NE(std::string(fault.what()).find(lost.reason), std::string::npos) << fault.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);

    // The module's gauges keep their picture and say why; the other
    // module's go on.
    session.state().set_variable(75, 1020);
    session.frame();
    EXPECT_NE(altimeter.drawing.fault.find(lost.reason), std::string::npos) << altimeter.drawing.fault;
    ASSERT_EQ(altimeter.drawing.elements.size(), picture.size());
    for (std::size_t i = 0; i < picture.size(); ++i)
        EXPECT_EQ(altimeter.drawing.elements[i].values[1], picture[i].values[1]) << "element " << i + 1;
    EXPECT_EQ(button.drawing.fault, "");
    EXPECT_NE(velan.emulation()->lost(), "");

    EXPECT_TRUE(session.restart(velan));
    EXPECT_FALSE(session.restart(velan)) << "a running module is left as it is";
    EXPECT_EQ(velan.emulation()->lost(), "");
    session.frame();
    EXPECT_EQ(altimeter.drawing.fault, "");
    bool moved = false;
    for (std::size_t i = 0; i < picture.size(); ++i) moved |= altimeter.drawing.elements[i].values[1] != picture[i].values[1];
    EXPECT_TRUE(moved) << "the restarted module follows the pressure setting again";
}

// A restarted module has its gauges installed in it again: a Winsel
// button's parameter text (its picture, its tooltip, its event) is read by
// its install call, which the fresh module would otherwise never see.
TEST_F(ModuleWorkers, ARestartedModuleHasItsGaugesInstalledAgain) {
    use_workers(300ms);
    host::PanelSession session;
    host::GaugeModule& winsel = session.load(shipped("Winsel"));
    host::GaugeInstance& button = session.install(winsel, "Button07", "t10 b160 hTOGGLE_THROTTLE_WINDOW / quadrant");
    session.frame();
    ASSERT_EQ(button.drawing.fault, "");
    const std::vector<host::DrawState> picture = button.drawing.elements;
    EXPECT_THROW(winsel.emulation()->probe({Probe::Crash, ""}), host::ModuleFault);

    ASSERT_TRUE(session.restart(winsel));
    session.frame();
    EXPECT_EQ(button.fault, "");
    EXPECT_EQ(button.drawing.fault, "");
    ASSERT_EQ(button.drawing.elements.size(), picture.size());
    for (std::size_t i = 0; i < picture.size(); ++i) {
        EXPECT_EQ(button.drawing.elements[i].bitmap_id, picture[i].bitmap_id) << "element " << i + 1;
        EXPECT_EQ(button.drawing.elements[i].values[0], picture[i].values[0]) << "element " << i + 1;
    }
    // The click acts as before the crash: the throttle window opens.
    session.press(button, 5, 5);
    session.release();
    EXPECT_TRUE(session.state().window_open(10)) << "ident 10 opened by the button's event";
}

INSTANTIATE_TEST_SUITE_P(Worker, LostWorker, ::testing::ValuesIn(kLostCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The worker's memory is capped: it takes what it may and is refused the
// rest (without the cap it would take the machine's).
TEST_F(ModuleWorkers, MemoryIsCapped) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer's shadow memory leaves no room for an address-space cap";
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory leaves no room for an address-space cap";
#endif
    use_workers(5000ms);
    host::PanelSession session;
    host::GaugeModule& velan = session.load(shipped("Velan_Instr"));
    const host::i686::Returned taken = velan.emulation()->probe({Probe::Allocate, ""});
    EXPECT_GT(taken.eax, 0u);
    EXPECT_LT(std::size_t(taken.eax) << 20, host::worker::kWorkerAddressSpace);
    host::GaugeInstance& altimeter = session.install(velan, "Altimeter", "");
    session.frame();
    EXPECT_EQ(altimeter.drawing.fault, "") << "the worker still answers";
}

// A worker that holds more memory than a module's share, the one holding
// the most when all together hold more than their total, and one that keeps
// a core busy past its share: each is stopped after the call that took it
// there, named with the limit, and the others go on.
TEST_F(ModuleWorkers, AWorkerOverItsShareIsStopped) {
    using host::i686::Returned;
    auto probe = [](host::GaugeModule& module, Probe kind, const std::string& argument) -> std::string {
        try {
            module.emulation()->probe({kind, argument});
            return "";
        } catch (const std::exception& error) {
            return error.what();
        }
    };
    // AddressSanitizer's shadow and quarantine make a worker's resident
    // memory hundreds of MB of its own: the memory shares are checked in
    // the plain builds only.
    bool sanitized = false;
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    sanitized = true;
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
    sanitized = true;
#endif
    if (!sanitized) {
        SCOPED_TRACE("one worker's memory");
        host::worker::use_workers({.program = PANELHOST, .resident = std::size_t(96) << 20});
        host::PanelSession session;
        host::GaugeModule& velan = session.load(shipped("Velan_Instr"));
        EXPECT_EQ(probe(velan, Probe::Touch, "16"), "");
        // The host reads a worker's memory after a call at most every
        // 0.25 s: on a quick machine the next call would come before it.
        std::this_thread::sleep_for(300ms);
        const std::string fault = probe(velan, Probe::Touch, "128");
        EXPECT_NE(fault.find("Velan_Instr.gau"), std::string::npos) << fault;
        EXPECT_NE(fault.find("of memory, over the limit of 96 MB a module"), std::string::npos) << fault;
    }
    if (!sanitized) {
        SCOPED_TRACE("all workers' memory");
        host::worker::use_workers({.program = PANELHOST, .all_resident = std::size_t(160) << 20});
        host::PanelSession session;
        host::GaugeModule& velan = session.load(shipped("Velan_Instr"));
        host::GaugeModule& winsel = session.load(shipped("Winsel"));
        EXPECT_EQ(probe(velan, Probe::Touch, "100"), "");
        std::this_thread::sleep_for(300ms);  // the next check of each worker
        EXPECT_EQ(probe(winsel, Probe::Touch, "40"), "") << "not the one holding the most";
        const std::string fault = probe(velan, Probe::Touch, "0");
        EXPECT_NE(fault.find("Velan_Instr.gau"), std::string::npos) << fault;
        EXPECT_NE(fault.find("together, over their limit of 160 MB, and this one the most"), std::string::npos) << fault;
        EXPECT_EQ(probe(winsel, Probe::Touch, "0"), "") << "the other module goes on";
    }
    {
        SCOPED_TRACE("a core");
        host::worker::use_workers(
            {.program = PANELHOST, .call_time = 10000ms, .cpu_share = 0.05, .cpu_window = std::chrono::milliseconds(1000)});
        host::PanelSession session;
        host::GaugeModule& velan = session.load(shipped("Velan_Instr"));
        EXPECT_EQ(probe(velan, Probe::Spin, "0"), "");
        std::this_thread::sleep_for(300ms);
        const std::string fault = probe(velan, Probe::Spin, "1500");
        EXPECT_NE(fault.find("% of a core over the last"), std::string::npos) << fault;
        // A low limit: on a loaded machine the worker gets a fraction of a
        // core, yet more than this.
        EXPECT_NE(fault.find("over the limit of 5 %"), std::string::npos) << fault;
    }
}

}  // namespace

namespace frame_calls_test {

// What one frame showed: each gauge's values and whether it faulted, and
// the smoke switch after the frame.
struct Shown {
    std::vector<double> values;
    std::vector<std::string> faults;
    double smoke = 0;
};

struct Step {
    uint32_t token;
    double value;
};

// Frames of the frame_calls test module with variables set before some:
// plain frames, frames whose second gauge changes the state the third
// reads, frames whose slider's first callback faults.
const std::vector<std::vector<Step>> kFrames = {
    {}, {}, {{9001, 1}}, {}, {{9001, 0}}, {{9002, 1}}, {}, {{9002, 0}}, {},
};

struct Frames {
    std::vector<Shown> frames;
    std::vector<host::FrameCalls::Figures> figures;
};

// Every frame through the session (the frame's calls planned and batched),
// or each gauge updated on its own (every callback a call of its own).
Frames run(bool batched) {
    Frames run;
    host::PanelSession session;
    host::GaugeModule& module =
        session.load(fs::path(SHIPPED_MODULE_DIR) / "tests" / "test_modules" / "frame_calls.gau");
    for (const char* gauge : {"Counts", "Changes_State", "Reads_State", "Faults_First", "Seven"})
        session.install(module, gauge, "");
    for (const std::vector<Step>& frame : kFrames) {
        for (const Step& step : frame) session.state().set_variable(step.token, step.value);
        if (batched) {
            session.frame();
            run.figures.push_back(session.frame_calls());
        } else {
            for (const auto& instance : session.instances())
                host::update_gauge(instance->header, session.state(), nullptr, instance->drawing);
        }
        Shown shown;
        for (const auto& instance : session.instances()) {
            const host::DrawState& element = instance->drawing.elements.at(0);
            shown.values.push_back(element.values[0]);
            shown.values.push_back(element.values[1]);
            shown.faults.push_back(instance->drawing.fault);
        }
        shown.smoke = session.state().variable(var::kSmoke);
        run.frames.push_back(shown);
    }
    return run;
}

}  // namespace frame_calls_test

// A frame's value callbacks of a module cross to it together, and the
// module sees exactly what one call at a time would show it: one call per
// callback and frame, a state changed by one callback read by the next,
// no second callback of an element whose first faulted.
TEST_F(ModuleWorkers, AFramesCallsCrossTogetherAndAnswerAsOneByOne) {
    using namespace frame_calls_test;
    for (const bool in_worker : {false, true}) {
        SCOPED_TRACE(in_worker ? "in a worker" : "in the host's process");
        if (in_worker)
            use_workers();
        else
            host::i686::set_guest_link_maker(nullptr);
        const Frames alone = run(false);
        const Frames batched = run(true);
        ASSERT_EQ(batched.frames.size(), alone.frames.size());
        for (std::size_t i = 0; i < alone.frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Shown& shown = batched.frames[i];
            EXPECT_EQ(shown.values, alone.frames[i].values);
            EXPECT_EQ(shown.faults, alone.frames[i].faults);
            EXPECT_EQ(shown.smoke, alone.frames[i].smoke);
            EXPECT_EQ(shown.values[0], double(i + 1)) << "one call of the counter a frame";
            // The reader follows the smoke switch the changer set earlier in the same frame.
            EXPECT_EQ(shown.values[4], shown.smoke + 10);
            EXPECT_EQ(shown.faults[3].empty(), i != 5 && i != 6) << shown.faults[3];
            EXPECT_EQ(shown.values[8], 7.0);
        }
        // The slider's second callback ran only in the frames its first did not fault.
        EXPECT_EQ(batched.frames.back().values[7], double(kFrames.size() - 2));
        EXPECT_NE(batched.frames[2].smoke, batched.frames[1].smoke);
        EXPECT_NE(batched.frames[3].smoke, batched.frames[2].smoke);
        // Plain frames cross once; a frame whose state changed sends the rest again.
        EXPECT_EQ(batched.figures[0].batches, 1u);
        EXPECT_EQ(batched.figures[0].alone, 0u);
        EXPECT_EQ(batched.figures[0].planned, 6u);
        EXPECT_GT(batched.figures[2].alone, 0u);
    }
}
