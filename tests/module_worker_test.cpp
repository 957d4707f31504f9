// The emulated modules' worker processes: the shipped files answer the same
// in a worker as in the host's own process; a worker that crashes, hangs,
// or tries a file or a socket ends alone, named, while the other module
// goes on; and the module starts again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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

    velan.emulation()->restart();
    EXPECT_EQ(velan.emulation()->lost(), "");
    session.frame();
    EXPECT_EQ(altimeter.drawing.fault, "");
    bool moved = false;
    for (std::size_t i = 0; i < picture.size(); ++i) moved |= altimeter.drawing.elements[i].values[1] != picture[i].values[1];
    EXPECT_TRUE(moved) << "the restarted module follows the pressure setting again";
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

}  // namespace
