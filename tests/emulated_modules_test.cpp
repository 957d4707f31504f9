// The shipped 32-bit modules on the host's emulated CPU: the same answers as
// the native build, gauge by gauge; an image placed away from its preferred
// base; the click sound's path through the platform on every failure; calls
// that fault, contained; loader faults and malformed files answered with a
// message, as for native modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/json_report.h"
#include "host/loading/i686/emulated_module.h"
#include "host/loading/i686/machine.h"
#include "host/loading/module_file.h"
#include "host/loading/pe_image.h"
#include "host/session/panel_session.h"
#include "sound/standin/standin_control.h"
#include "tests/script_lines.h"

namespace {

using host::cli::Json;
namespace fs = std::filesystem;

// Not checked for existence: a missing native file shows up when GaugeModule opens it.
fs::path native_module(const char* name) { return fs::path(MODULE_DIR) / host::module_file_name(name); }

// The runtime_error ends the test with a hint about how to build the file.
fs::path shipped_module(const char* name) {
    const fs::path file = fs::path(SHIPPED_MODULE_DIR) / (std::string(name) + ".gau");
    if (!fs::exists(file)) throw std::runtime_error(file.string() + " is missing: build the win32 preset first");
    return file;
}

// The same as shipped_module, but for the test modules kept under tests/test_modules.
fs::path shipped_test_module(const std::string& name) {
    const fs::path file = fs::path(SHIPPED_MODULE_DIR) / "tests" / "test_modules" / (name + ".gau");
    if (!fs::exists(file)) throw std::runtime_error(file.string() + " is missing: build the win32 preset first");
    return file;
}

// ================================================================ same answers

// Compares two JSON documents: strings, booleans and integers exactly,
// floating numbers within `tolerance` (relative beyond 1). Differences go
// to `differences` with their path; the largest numeric one to `largest`.
void compare(const Json& native, const Json& emulated, const std::string& path, double tolerance,
             std::vector<std::string>& differences, double& largest) {
    // Any pair of numbers meets the tolerance test first; a number against a non-number falls to
    // the type check. The limit scales above magnitude 1: at a = 1000 with tolerance 1e-9, a
    // difference up to 1e-6 passes. `largest` takes every difference, including those within the
    // limit.
    if (native.is_number() && emulated.is_number()) {
        const double a = native.get<double>(), b = emulated.get<double>();
        const double difference = std::abs(a - b);
        largest = std::max(largest, difference);
        if (difference > tolerance * std::max({1.0, std::abs(a), std::abs(b)}))
            differences.push_back(path + ": " + native.dump() + " natively, " + emulated.dump() + " emulated");
        return;
    }
    if (native.type() != emulated.type()) {
        differences.push_back(path + ": " + native.dump() + " natively, " + emulated.dump() + " emulated");
        return;
    }
    if (native.is_object()) {
        // Takes the union of both key sets, so a key missing from either side is reported once and
        // not recursed into.
        std::set<std::string> keys;
        for (const auto& [key, value] : native.items()) keys.insert(key);
        for (const auto& [key, value] : emulated.items()) keys.insert(key);
        for (const std::string& key : keys) {
            if (!native.contains(key) || !emulated.contains(key)) {
                differences.push_back(path + "." + key + ": present in one build only");
                continue;
            }
            compare(native[key], emulated[key], path + "." + key, tolerance, differences, largest);
        }
    } else if (native.is_array()) {
        // A length mismatch is one difference, and the entries of that array are then not
        // compared.
        if (native.size() != emulated.size()) {
            differences.push_back(path + ": " + std::to_string(native.size()) + " entries natively, " +
                                  std::to_string(emulated.size()) + " emulated");
            return;
        }
        for (std::size_t i = 0; i < native.size(); ++i)
            compare(native[i], emulated[i], path + "[" + std::to_string(i) + "]", tolerance, differences, largest);
    } else if (native != emulated) {
        differences.push_back(path + ": " + native.dump() + " natively, " + emulated.dump() + " emulated");
    }
}

// Every variable token an element chain reads, and those the gauges look up
// themselves (the G meter's load factor, the starter's magnetos and starter).
std::vector<uint32_t> tokens_of(const GaugeHeader* gauge) {
    // Starts from the four tokens the gauges look up themselves. It then does a depth-first walk
    // over every child of every element, not just the first, skipping nulls and token 0. The walk
    // stops early once 64 tokens are collected. The set returns them in ascending order.
    std::set<uint32_t> tokens = {351, 399, 400, 401};
    std::vector<const ElementHeader*> pending = {gauge->elements[0]};
    while (!pending.empty() && tokens.size() < 64) {
        const ElementHeader* element = pending.back();
        pending.pop_back();
        if (!element) continue;
        auto add = [&](const HostVar& var) {
            if (var.token) tokens.insert(var.token);
        };
        switch (element->kind) {
            case kNeedle: add(reinterpret_cast<const NeedleElement*>(element)->var); break;
            case kSlider:
                add(reinterpret_cast<const SliderElement*>(element)->x_var);
                add(reinterpret_cast<const SliderElement*>(element)->y_var);
                break;
            case kIcon: add(reinterpret_cast<const IconElement*>(element)->var); break;
            case kMovingImage:
                add(reinterpret_cast<const MovingImageElement*>(element)->x_var);
                add(reinterpret_cast<const MovingImageElement*>(element)->y_var);
                break;
            case kSprite:
                add(reinterpret_cast<const SpriteElement*>(element)->x_var);
                add(reinterpret_cast<const SpriteElement*>(element)->y_var);
                add(reinterpret_cast<const SpriteElement*>(element)->rotation_var);
                break;
            default: break;
        }
        // Child lists end with a null pointer.
        if (element->children)
            for (ElementHeader** child = element->children; *child; ++child) pending.push_back(*child);
    }
    return {tokens.begin(), tokens.end()};
}

// What is done to each gauge: every variable it reads swept through values
// from far below to far above its dials, a probe after each. (The test adds
// a click, a held click and a drag in the middle of every child rectangle.)
std::string exercise(const GaugeHeader* gauge, const std::string& parameters) {
    // Kept as text so both runs read the same literal numbers from the script.
    static const char* const kValues[] = {"-5000", "-3.75", "-1", "0", "0.25", "1", "2.5", "7", "42.4242",
                                          "100", "213.6", "999.5", "1013.25", "3500", "12345.6", "419430.5",
                                          "3000000", "36000000"};
    // install, then for each value a line like "set 351=-5000 399=-5000 …" followed by "frame 2"
    // and "probe". A final set to 1 and a frame end the script.
    std::string script = "install " + std::string(gauge->name) + (parameters.empty() ? "" : " " + parameters) + "\n";
    const std::vector<uint32_t> tokens = tokens_of(gauge);
    for (const char* value : kValues) {
        script += "set";
        for (uint32_t token : tokens) script += " " + std::to_string(token) + "=" + value;
        script += "\nframe 2\nprobe\n";
    }
    script += "set";
    for (uint32_t token : tokens) script += " " + std::to_string(token) + "=1";
    script += "\nframe\n";
    return script;
}

struct ExercisedModule {
    const char* name;
    const char* parameters;  // given to every gauge
};

TEST(Emulation, ShippedFilesGiveTheSameAnswersAsTheNativeBuild) {
    const ExercisedModule modules[] = {
        {"Velan_Instr", ""},
        {"Winsel", "oGPS_PANEL cRADIO_PANEL tTHROTTLE_QUADRANT p3 b90 hTOGGLE_GPS_WINDOW /comment"},
    };
    double largest = 0;
    std::size_t lines = 0;
    for (const ExercisedModule& module : modules) {
        // The temporary module only shows that the shipped file is given an emulation; the native
        // build must have none.
        ASSERT_NE(host::GaugeModule(shipped_module(module.name), nullptr).emulation(), nullptr)
            << "the shipped file runs on the emulated CPU";
        host::GaugeModule native(native_module(module.name), nullptr);
        ASSERT_EQ(native.emulation(), nullptr);
        for (const GaugeHeader* gauge : native.gauges()) {
            SCOPED_TRACE(std::string(module.name) + "!" + gauge->name);
            std::string script = exercise(gauge, module.parameters);
            // Clicks in every child rectangle, from the native probe's boxes.
            const test_support::ScriptRun probe = test_support::run_script_text(
                "load " + native_module(module.name).string() + "\ninstall " + gauge->name + "\nprobe\n");
            ASSERT_TRUE(probe.all_ok) << probe.printed;
            for (const Json& rect : probe.lines.back()["mouse"]["rects"]) {
                if (rect["kind"] != "child" || rect["box"].is_null()) continue;
                const int x = rect["box"][0].get<int>() + rect["box"][2].get<int>() / 2;
                const int y = rect["box"][1].get<int>() + rect["box"][3].get<int>() / 2;
                const std::string at = std::to_string(x) + " " + std::to_string(y);
                // Each box gets a plain click, a click held for 3, and a drag 17 down from the
                // middle, then a frame and a probe.
                script += "click " + at + "\nclick " + at + " --hold 3\nclick " + at + " --drag " +
                          std::to_string(x) + " " + std::to_string(y + 17) + "\nframe\nprobe\n";
            }
            script += "kill\n";
            // The same script, differing only in the file it loads, is run natively and on the
            // emulated CPU.
            const auto native_run = test_support::run_script_text("load " + native_module(module.name).string() + "\n" + script);
            const auto emulated_run =
                test_support::run_script_text("load " + shipped_module(module.name).string() + "\n" + script);
            ASSERT_TRUE(native_run.all_ok) << native_run.printed;
            ASSERT_TRUE(emulated_run.all_ok) << emulated_run.printed;
            std::vector<std::string> differences;
            compare(native_run.lines, emulated_run.lines, "", 1e-9, differences, largest);
            lines += native_run.lines.size();
            // At most ten differences are reported per gauge, so one systematic mismatch does not
            // flood the output.
            for (std::size_t i = 0; i < std::min<std::size_t>(differences.size(), 10); ++i)
                ADD_FAILURE() << differences[i];
        }
    }
    // Printed so a run shows how close the two builds came, even when they all pass.
    std::cout << "compared " << lines << " JSON lines of both modules; largest numeric difference " << largest
              << std::endl;
}

// ================================================================ placement

TEST(Emulation, AnImageAwayFromItsPreferredBaseWorksTheSame) {
    // Asks for a base other than the file's own; base() must report the base asked for.
    host::GaugeModule moved(shipped_module("Velan_Instr"), nullptr, host::GaugeModule::Placement{0x20000000});
    ASSERT_NE(moved.emulation(), nullptr);
    EXPECT_EQ(moved.emulation()->base(), 0x20000000u);
    host::GaugeModule native(native_module("Velan_Instr"), nullptr);
    // The gauge catalogue must not change with the base.
    EXPECT_EQ(host::cli::catalogue_json(moved)["gauges"], host::cli::catalogue_json(native)["gauges"]);

    // Every pointer of the records and of the code is relocated: the
    // altimeter's drums (callbacks, ranges, tables) read as natively.
    const auto expected = test_support::run_script_text("load " + native_module("Velan_Instr").string() +
                                                        "\ninstall Altimeter\nset 75=1013.25 74=12345\nframe\nprobe\n");
    ASSERT_TRUE(expected.all_ok) << expected.printed;
    // The session of the script loads the file at its preferred base; the
    // moved module must answer the same through its own session.
    host::PanelSession moved_session;
    host::GaugeInstance& altimeter = moved_session.install(moved, "Altimeter", "");
    moved_session.state().set_variable(75, 1013.25);
    moved_session.state().set_variable(74, 12345);
    moved_session.frame();
    std::vector<std::string> differences;
    double largest = 0;
    Json probe = host::cli::instance_json(altimeter);
    // Only the elements are compared, since the two probes come from different sessions.
    compare(expected.lines.back()["elements"], probe["elements"], "altimeter", 1e-9, differences, largest);
    for (const std::string& difference : differences) ADD_FAILURE() << difference;
}

// ================================================================ the click sound

struct SoundPath {
    std::vector<std::string> calls;
    std::vector<std::string> misuse;
    std::size_t devices = 0, buffers = 0;
    int plays = 0;
    std::vector<std::size_t> buffer_sizes;
    // Read inside the session's scope, before the session is destroyed, so it shows what outlives
    // the kills alone.
    standin::LiveObjects live_after_kill{};
};

// Two switches installed, each clicked twice, then killed, on a fresh
// platform where `step` fails its first time (none: `fail` false).
SoundPath sound_path(const fs::path& module, standin::Step step, bool fail) {
    standin::reset();
    standin::add_window("FS98MAIN");
    if (fail) standin::fail(step);
    SoundPath path;
    {
        host::PanelSession session;
        host::GaugeModule& loaded = session.load(module);
        for (const char* name : {"Beacon_Lights", "Strobe_Lights"}) {
            host::GaugeInstance& instance = session.install(loaded, name, "");
            for (int i = 0; i < 2; ++i) {
                // Each press at (20, 20) is followed by a release, so two clicks per switch.
                session.press(instance, 20, 20);
                session.release();
            }
        }
        while (!session.instances().empty()) session.kill(session.instances().back()->id);
        path.live_after_kill = standin::live_objects();
    }
    // Read after the session has gone, so these include whatever its teardown called.
    path.calls = standin::calls();
    path.misuse = standin::misuse();
    path.devices = standin::devices().size();
    for (const standin::BufferRecord& buffer : standin::buffers()) {
        path.plays += buffer.plays;
        path.buffer_sizes.push_back(buffer.description.dwBufferBytes);
    }
    path.buffers = standin::buffers().size();
    return path;
}

TEST(Emulation, ClickSoundTakesTheSamePathOnEveryFailure) {
    struct Row {
        const char* name;
        standin::Step step;
        bool fail;
    };
    const Row rows[] = {
        {"no failure", standin::Step::DirectSoundCreate, false},
        {"DirectSoundCreate", standin::Step::DirectSoundCreate, true},
        {"SetCooperativeLevel", standin::Step::SetCooperativeLevel, true},
        {"FindResource", standin::Step::FindResource, true},
        {"LoadResource", standin::Step::LoadResource, true},
        {"LockResource", standin::Step::LockResource, true},
        {"mmioOpen", standin::Step::MmioOpen, true},
        {"mmioDescend", standin::Step::MmioDescend, true},
        {"mmioRead", standin::Step::MmioRead, true},
        {"mmioAscend", standin::Step::MmioAscend, true},
        {"GlobalAlloc", standin::Step::GlobalAlloc, true},
        {"GlobalLock", standin::Step::GlobalLock, true},
        {"CreateSoundBuffer", standin::Step::CreateSoundBuffer, true},
        {"Lock", standin::Step::Lock, true},
        {"Unlock", standin::Step::Unlock, true},
        {"SetCurrentPosition", standin::Step::SetCurrentPosition, true},
        {"Play", standin::Step::Play, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SoundPath native = sound_path(native_module("Velan_Instr"), row.step, row.fail);
        const SoundPath emulated = sound_path(shipped_module("Velan_Instr"), row.step, row.fail);
        EXPECT_EQ(emulated.calls, native.calls);
        EXPECT_EQ(emulated.misuse, native.misuse);
        EXPECT_EQ(emulated.devices, native.devices);
        EXPECT_EQ(emulated.buffers, native.buffers);
        EXPECT_EQ(emulated.plays, native.plays);
        EXPECT_EQ(emulated.buffer_sizes, native.buffer_sizes);
        EXPECT_EQ(emulated.live_after_kill, native.live_after_kill);
        // With nothing failing, each of the four clicks must have played.
        if (!row.fail) EXPECT_EQ(emulated.plays, 4) << "two switches, two clicks each";
    }
    standin::reset();
}

// The samples the emulated module copies into its buffer are the click's.
TEST(Emulation, TheBufferHoldsTheClickWave) {
    standin::reset();
    standin::add_window("FS98MAIN");
    std::vector<uint8_t> native_samples, emulated_samples;
    for (const fs::path& module : {native_module("Velan_Instr"), shipped_module("Velan_Instr")}) {
        standin::reset();
        standin::add_window("FS98MAIN");
        host::PanelSession session;
        // Installing one switch is enough to fill its single buffer, without any click.
        session.install(session.load(module), "Beacon_Lights", "");
        ASSERT_EQ(standin::buffers().size(), 1u);
        (module.extension() == ".gau" ? emulated_samples : native_samples) = standin::buffers()[0].contents;
    }
    EXPECT_EQ(emulated_samples, native_samples);
    // Without this check, two empty buffers would also compare equal.
    EXPECT_FALSE(native_samples.empty());
    standin::reset();
}

// ================================================================ faults

struct FaultRow {
    const char* gauge;
    const char* fault;  // found in the message
};

// Each row names a gauge in faulty_calls and a piece of text its value-callback fault message must
// contain.
const FaultRow kValueCallbackFaults[] = {
    {"Unbalanced_Stack", "the stack pointer is 4 bytes below where it should be"},
    {"Unmapped_Read", "read of unmapped memory at 0x00000100"},
    {"Endless_Loop", "ran past its budget of"},
    {"Missing_Import", "USER32.dll!MessageBeep: not implemented by the host"},
    {"Invalid_Instruction", "invalid instruction"},
    {"Division_By_Zero", "division by zero"},
    {"Writes_Its_Code", "write to read-only memory"},
};

TEST(Emulation, ACallThatFaultsEndsAndThePanelGoesOn) {
    host::PanelSession session;
    host::GaugeModule& module = session.load(shipped_test_module("faulty_calls"));
    host::GaugeInstance& healthy = session.install(module, "Healthy", "");
    std::vector<host::GaugeInstance*> faulty;
    for (const FaultRow& row : kValueCallbackFaults) faulty.push_back(&session.install(module, row.gauge, ""));
    host::GaugeInstance& click = session.install(module, "Faulty_Click", "");
    // Installed last; its gauge callback faults during install, yet the instance is still
    // returned.
    host::GaugeInstance& install = session.install(module, "Faulty_Install", "");

    // A gauge callback that loops at install: installed, with the fault.
    EXPECT_NE(install.fault.find("gauge callback"), std::string::npos) << install.fault;
    EXPECT_NE(install.fault.find("ran past its budget"), std::string::npos) << install.fault;

    // Token 9000 at 5 sets the faulty gauges off. The healthy gauge shows twice its value: 10
    // here, 42 at 21 below.
    session.state().set_variable(9000, 5);
    for (int frame = 0; frame < 3; ++frame) {
        session.frame();
        for (std::size_t i = 0; i < faulty.size(); ++i) {
            SCOPED_TRACE(kValueCallbackFaults[i].gauge);
            const std::string& fault = faulty[i]->drawing.fault;
            EXPECT_NE(fault.find(kValueCallbackFaults[i].fault), std::string::npos) << fault;
            EXPECT_NE(fault.find(std::string("gauge \"") + kValueCallbackFaults[i].gauge + "\""), std::string::npos)
                << "the message names the gauge: " << fault;
            EXPECT_NE(fault.find("value callback"), std::string::npos) << fault;
        }
        // The healthy gauge beside them answers every frame.
        EXPECT_TRUE(healthy.drawing.fault.empty()) << healthy.drawing.fault;
        ASSERT_EQ(healthy.drawing.elements.size(), 1u);
        EXPECT_EQ(healthy.drawing.elements[0].values[0], 10.0);
    }
    // Three frames give three counted faults on the first gauge.
    EXPECT_EQ(faulty[0]->drawing.faults, 3u) << "each frame's fault is counted";

    // The click must reach the handler, and the handler's fault is reported on the returned action
    // rather than on the instance.
    const host::MouseAction clicked = session.press(click, 5, 5);
    session.release();
    EXPECT_TRUE(clicked.handler_called);
    EXPECT_NE(clicked.fault.find("mouse handler"), std::string::npos) << clicked.fault;
    EXPECT_NE(clicked.fault.find("write to unmapped memory at 0x00000010"), std::string::npos) << clicked.fault;

    // With the cause gone the faulty gauges answer again: nothing is broken
    // for good, the module's memory and the emulator's state included. (The
    // unbalanced stack is no passing cause: it faults on every call.)
    session.state().set_variable(9000, 0);
    session.frame();
    // Starts at 1, leaving out the unbalanced-stack gauge, which faults whatever the token says.
    for (std::size_t i = 1; i < faulty.size(); ++i)
        EXPECT_TRUE(faulty[i]->drawing.fault.empty()) << faulty[i]->drawing.fault;
    session.state().set_variable(9000, 21);
    session.frame();
    EXPECT_EQ(healthy.drawing.elements[0].values[0], 42.0);
}

TEST(Emulation, AnExceptionLeavingModuleCodeEndsTheCallWithWhatTheModuleSaid) {
    host::PanelSession session;
    host::GaugeInstance& gauge = session.install(session.load(shipped_test_module("test_module_throwing_callback")),
                                                 "Good_Gauge", "");
    // Token 9999 at 1 makes Good_Gauge's callback fail; the message must carry both the abort and
    // the module's own text.
    session.state().set_variable(9999, 1);
    session.frame();
    EXPECT_NE(gauge.drawing.fault.find("the module called abort()"), std::string::npos) << gauge.drawing.fault;
    EXPECT_NE(gauge.drawing.fault.find("failed on purpose"), std::string::npos)
        << "the C++ runtime's last words are in the message: " << gauge.drawing.fault;
}

// ================================================================ the heap

// The module's heap takes the smallest free range that fits, the lowest of
// equal ones, and joins freed neighbours back: after a fragmenting run every
// hole is found again, and freeing everything gives back one whole heap.
TEST(Emulation, TheHeapFindsEveryHoleAndJoinsThemBack) {
    using host::i686::kHeapBase;
    using host::i686::kHeapSize;
    host::i686::Machine machine;
    std::vector<uint32_t> blocks;
    // Blocks alternate 64 bytes (even i) and 32 bytes (odd i), the first one at kHeapBase. Freeing
    // the even ones leaves 64-byte holes between 32-byte blocks.
    for (int i = 0; i < 2000; ++i) blocks.push_back(machine.allocate(i % 2 ? 32 : 64));
    ASSERT_EQ(blocks.front(), kHeapBase);
    for (std::size_t i = 0; i < blocks.size(); i += 2) machine.release(blocks[i]);  // 1000 holes of 64 bytes
    const uint32_t last = blocks.back();

    struct Row {
        const char* what;
        uint32_t size;
        uint32_t expected;  // 0: past the last block
    };
    const Row rows[] = {
        {"a small block takes the first hole", 16, blocks[0]},
        {"the rest of that hole is found for the next", 48, blocks[0] + 16},
        {"an exact fit takes the next whole hole", 64, blocks[2]},
        {"a block larger than every hole goes past them", 80, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const uint32_t at = machine.allocate(row.size);
        if (row.expected) EXPECT_EQ(at, row.expected);
        else EXPECT_GT(at, last);
        blocks.push_back(at);
    }
    for (uint32_t block : blocks) machine.release(block);
    // Once everything is released, no bytes and no blocks may be left in use.
    EXPECT_EQ(machine.heap_in_use(), 0u);
    EXPECT_EQ(machine.heap_blocks(), 0u);
    EXPECT_EQ(machine.allocate(kHeapSize, false), kHeapBase) << "every range joined back into one";
    // A return of 0 means the request could not be placed.
    EXPECT_EQ(machine.allocate(16), 0u) << "and that one is all there is";
}

// ================================================================ hostile calls

// What a module can do to the host through the functions the host offers
// it: each is ended with a message naming the module, the gauge, the host
// function and the limit, and the host goes on.
struct HostileRow {
    const char* gauge;
    // When set, the message must contain this name followed by ": ".
    const char* function;  // the host function the message names ("" for the processor's own faults)
    const char* fault;     // found in the message
};

// Text shared by the three rows that exceed the call's budget.
constexpr const char* kOverBudget = "its host work passed the call's budget of 2000000 instruction-equivalents";

// Each row names a gauge in hostile_calls; the fault text must appear in that gauge's first fault.
const HostileRow kHostileCalls[] = {
    // Sizes and the module's footprint.
    {"Printf_Width", "msvcrt!printf", "a printf field width is over the limit of 512 characters"},
    {"Printf_Precision", "msvcrt!printf", "a printf precision is over the limit of 512 characters"},
    {"Global_Block_Too_Big", "KERNEL32!GlobalAlloc", "a global block of 268435456 bytes is over the limit of 1048576 bytes"},
    {"Global_Memory_Kept", "KERNEL32!GlobalAlloc", "the module's global memory is over the limit of 4194304 bytes"},
    {"Memory_Files_Kept", "WINMM!mmioOpenA", "the module's count of open memory files is over the limit of 16 files"},
    {"Sound_Buffers_Kept", "dsound!IDirectSound::CreateSoundBuffer",
     "the size of the module's sound buffers is over the limit of 4194304 bytes"},
    // Host work, charged against the call's budget.
    {"Memset_Everything", "msvcrt!memset", kOverBudget},
    {"Strncmp_Everything", "msvcrt!strncmp", kOverBudget},
    {"Host_Calls_Forever", "KERNEL32!GetTickCount", kOverBudget},
    // Interface objects, typed.
    {"Buffer_Method_On_Device", "dsound!IDirectSoundBuffer::Play", "is an IDirectSound, not an IDirectSoundBuffer"},
    {"Forged_Object", "dsound!IDirectSound::CreateSoundBuffer", "is no interface object the host made"},
    {"Released_Object", "dsound!IDirectSound::SetCooperativeLevel", "is no interface object the host made (or it was released)"},
    // Code stays code, and user mode stays user mode.
    {"Makes_Code_Writable", "KERNEL32!VirtualProtect", "code pages stay read-only"},
    {"Runs_Data_Made_Code", "", "jump into memory that is not code"},
    {"Runs_Hlt", "", "HLT instruction (privileged in user mode)"},
    {"Runs_Cli", "", "general protection fault"},
    {"Runs_In", "", "IN instruction from port 96 (privileged in user mode)"},
    {"Runs_Out", "", "OUT instruction to port 128 (privileged in user mode)"},
    {"Writes_Cr0", "", "general protection fault"},
    {"Loads_Gdt", "", "general protection fault"},
};

TEST(Emulation, HostileCallsEndWithTheLimitAndThePanelGoesOn) {
    standin::reset();
    host::PanelSession session;
    host::GaugeModule& module = session.load(shipped_test_module("hostile_calls"));
    host::GaugeInstance& healthy = session.install(module, "Healthy", "");
    std::vector<host::GaugeInstance*> hostile;
    for (const HostileRow& row : kHostileCalls) hostile.push_back(&session.install(module, row.gauge, ""));

    // Some need a few calls to get there (the strncmp gauge fills its
    // 24 MB block 4 MB a call); the first fault of each is kept.
    session.state().set_variable(9000, 5);
    std::vector<std::string> faults(hostile.size());
    for (int frame = 0; frame < 8; ++frame) {
        session.frame();
        for (std::size_t i = 0; i < hostile.size(); ++i)
            if (faults[i].empty()) faults[i] = hostile[i]->drawing.fault;
        EXPECT_TRUE(healthy.drawing.fault.empty()) << healthy.drawing.fault;
        ASSERT_EQ(healthy.drawing.elements.size(), 1u);
        EXPECT_EQ(healthy.drawing.elements[0].values[0], 10.0) << "the thread block answers in user mode";
    }
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const HostileRow& row = kHostileCalls[i];
        SCOPED_TRACE(row.gauge);
        const std::string& fault = faults[i];
        EXPECT_NE(fault.find(row.fault), std::string::npos) << fault;
        // The message must name the module file and the gauge in this exact form.
        EXPECT_NE(fault.find(std::string("hostile_calls.gau: gauge \"") + row.gauge + "\""), std::string::npos) << fault;
        if (*row.function) EXPECT_NE(fault.find(std::string(row.function) + ": "), std::string::npos) << fault;
    }

    // With the cause gone every gauge answers again.
    session.state().set_variable(9000, 0);
    session.frame();
    for (std::size_t i = 0; i < hostile.size(); ++i)
        EXPECT_TRUE(hostile[i]->drawing.fault.empty()) << kHostileCalls[i].gauge << ": " << hostile[i]->drawing.fault;
    session.state().set_variable(9000, 21);
    session.frame();
    EXPECT_EQ(healthy.drawing.elements[0].values[0], 42.0);
    standin::reset();
}

TEST(Emulation, AModuleThatCannotStartIsRefused) {
    struct Row {
        const char* module;
        const char* error;
    };
    const Row rows[] = {
        {"faulty_entry_false", "its entry point refused to load (it returned FALSE)"},
        {"faulty_entry_fault", "its start-up code faulted: read of unmapped memory at 0x00000040"},
        {"faulty_foreign_import", "not implemented by the host"},
        {"faulty_foreign_import", "; it imports what the host does not provide: KERNEL32.dll!GetDiskFreeSpaceA"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.module);
        try {
            // Loading must throw ModuleError; reaching the next line is itself a failure.
            host::GaugeModule module(shipped_test_module(row.module), nullptr);
            ADD_FAILURE() << "loaded";
        } catch (const host::ModuleError& error) {
            EXPECT_NE(std::string(error.what()).find(row.error), std::string::npos) << error.what();
            // The message must also name the file it refused.
            EXPECT_NE(std::string(error.what()).find(std::string(row.module) + ".gau"), std::string::npos) << error.what();
        }
    }
}

// The loader's answer to each bad module is the same whatever runs it.
TEST(Emulation, TheLoaderAnswersBadModulesAsForNativeOnes) {
    for (const char* variant : {"good", "no_import_table", "no_linkage", "wrong_module_id", "unended_list",
                                "list_into_data", "looping_chain", "unended_mouse"}) {
        SCOPED_TRACE(variant);
        // Runs load, install, frame and probe, then turns the JSON lines into comparable text.
        // Only the part of each error after its first ": " is kept, and every line's module field
        // is dropped.
        auto answer = [&](const fs::path& file) {
            const auto run = test_support::run_script_text("load " + file.string() + "\ninstall Good_Gauge\nframe\nprobe\n");
            std::string text;
            for (const Json& line : run.lines) {
                Json shown = line;
                if (shown.contains("error")) {
                    std::string error = shown["error"];
                    const auto colon = error.find(": ");
                    shown["error"] = colon == std::string::npos ? error : error.substr(colon + 2);
                }
                shown.erase("module");
                text += shown.dump() + "\n";
            }
            return text;
        };
        const fs::path native = fs::path(TEST_MODULE_DIR) / host::module_file_name(std::string("test_module_") + variant);
        // The shipped and native builds of each variant must give identical text.
        EXPECT_EQ(answer(shipped_test_module(std::string("test_module_") + variant)), answer(native));
    }
}

// ================================================================ malformed files

TEST(Emulation, MalformedFilesAreRefusedWithAMessage) {
    std::ifstream in(shipped_module("Winsel"), std::ios::binary);
    const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 4096u);
    // Offset 0x3C of a PE file holds the position of its "PE" signature; the two bytes read here
    // are taken as little-endian.
    const uint32_t nt = good[0x3C] | good[0x3D] << 8;
    // Section headers follow the 4-byte signature, the 20-byte file header and the optional
    // header, whose size is stored at nt + 20.
    const uint32_t sections = nt + 4 + 20 + (good[nt + 20] | good[nt + 21] << 8);
    // Writes a 32-bit value in little-endian byte order.
    auto put32 = [](std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
    };
    struct Mutation {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
        const char* error;  // found in the message
    };
    // Each mutation damages one field of a good copy. Past the signature and file header, the
    // optional-header offsets used are 56 (image size), 16 (entry point) and 104 (import table).
    // In the first section header they are 12 (address) and 20 (file data). The last mutation
    // clears the DLL flag in the file header's characteristics.
    const Mutation mutations[] = {
        {"cut after the headers", [](auto& b) { b.resize(0x300); }, "runs past the end of the file"},
        {"cut in the middle", [](auto& b) { b.resize(b.size() / 2); }, "runs past the end of the file"},
        {"headers past the end", [&](auto& b) { put32(b, 0x3C, 0x7FFFFFF0); }, "a Windows module for another processor"},
        {"image of 4 GB", [&](auto& b) { put32(b, nt + 24 + 56, 0xFFFFF000); }, "image size"},
        {"section outside the image", [&](auto& b) { put32(b, sections + 12, 0x7FFF0000); }, "lies outside the image"},
        {"section data past the end", [&](auto& b) { put32(b, sections + 20, 0x7FFFFF00); }, "runs past the end of the file"},
        {"entry point outside", [&](auto& b) { put32(b, nt + 24 + 16, 0x7FFFFFFF); }, "entry point"},
        {"import table outside", [&](auto& b) { put32(b, nt + 24 + 104, 0x00FFFFF0); }, ""},
        {"not a DLL", [&](auto& b) { b[nt + 4 + 19] &= 0xDF; }, "not a DLL"},
    };
    const fs::path dir = fs::temp_directory_path() / "emulated_modules_test";
    fs::create_directories(dir);
    for (const Mutation& mutation : mutations) {
        SCOPED_TRACE(mutation.name);
        std::vector<uint8_t> bytes = good;
        mutation.apply(bytes);
        // The same file name is overwritten for each mutation.
        const fs::path file = dir / "Mutated.gau";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        try {
            host::GaugeModule module(file, nullptr);
            // A damage the loader can live with must still leave a module
            // that answers.
            EXPECT_EQ(std::string(mutation.error), "") << "loaded";
        } catch (const host::ModuleError& error) {
            EXPECT_NE(std::string(error.what()).find(mutation.error), std::string::npos) << error.what();
        }
    }
    // The whole scratch directory is removed once all mutations have run.
    fs::remove_all(dir);
}

}  // namespace
