// The eleven two-position switches as a host sees them: their records, and
// what a click, an install and a kill do. Natively the module runs on the
// stand-in of the Windows API, which shows every sound object; under wine64
// the Windows build runs on Wine's DirectSound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/loading/module_file.h"

namespace {

struct SwitchSpec {
    const char* name;
    uint32_t variable;
    uint32_t key_event;
    uint32_t tooltip;
};

const SwitchSpec kSwitches[] = {
    {"Beacon_Lights", 368, 66239, 0xAB3D},     {"Landing_Lights", 14, 65751, 0xAB3E},
    {"Nav_Lights", 619, 66379, 0xAB3F},        {"Panel_Lights", 10, 65750, 0xAB40},
    {"Strobe_Lights", 11, 65560, 0xAB42},      {"Pitot_Heat", 13, 65858, 0xAB57},
    {"Smoke_Switch", 15, 65559, 0xA513},       {"Battery_Switch", 364, 66241, 0xAB13},
    {"Alternator_Switch", 363, 66242, 0xAB04}, {"Boost_Pump_Switch", 367, 66339, 0xAB14},
    {"Avionics_Switch", 740, 66293, 0xAB0F},
};

std::string switch_test_name(const ::testing::TestParamInfo<SwitchSpec>& info) { return info.param.name; }

// Key events as the host receives them.
std::vector<std::pair<uint32_t, uint32_t>> key_events;
void (*on_key_event)() = nullptr;

uint32_t GAUGE_CALL record_key_event(uint32_t event, uint32_t value) {
    key_events.emplace_back(event, value);
    if (on_key_event) on_key_event();
    return 0;
}

PanelServiceTable services = {.trigger_key_event = record_key_event};

std::filesystem::path velan_path() { return std::filesystem::path(MODULE_DIR) / host::module_file_name("Velan_Instr"); }

// The click handler, as the host calls it for a left click in the child box.
void click(GaugeHeader* gauge) {
    MouseRect* child = &gauge->mouse_rects[1];
    ClickRecord record = {.x = 26, .y = 26, .rect = child};
    EXPECT_EQ(child->handler(&record, kMouseLeftSingle), 0);
}

void install(GaugeHeader* gauge, const host::GaugeModule& module) {
    gauge->callback(gauge, kServiceInstall, reinterpret_cast<uintptr_t>(module.native_handle()));
}

void kill(GaugeHeader* gauge) { gauge->callback(gauge, kServiceKill, 0); }

// ---------------------------------------------------------------- records

class SwitchRecords : public ::testing::TestWithParam<SwitchSpec> {};

TEST_P(SwitchRecords, AreTheSharedLeverAndClickArea) {
    const SwitchSpec& spec = GetParam();
    host::GaugeModule module(velan_path(), nullptr);
    GaugeHeader* gauge = module.find_gauge(spec.name);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->size_mm, 52u);
    EXPECT_NE(gauge->callback, nullptr);

    const ElementHeader* back = gauge->elements[0];
    EXPECT_EQ(back->kind, kStatic);
    EXPECT_EQ(back->bitmap_id, 400u);
    EXPECT_EQ(back->x | back->y | back->pivot_x | back->pivot_y, 0);
    EXPECT_EQ(back->draw_flags, 0x3u);
    EXPECT_EQ(back->failures, nullptr);
    ASSERT_NE(back->children, nullptr);
    EXPECT_EQ(back->children[1], nullptr);

    // The lever: bitmap 410 (down) at value 0, 411 (up) at value 1.
    const auto* lever = reinterpret_cast<const IconElement*>(back->children[0]);
    EXPECT_EQ(lever->head.kind, kIcon);
    EXPECT_EQ(lever->head.bitmap_id, 410u);
    EXPECT_EQ(lever->bitmap_count, 2u);
    EXPECT_EQ(lever->var.token, spec.variable);
    EXPECT_EQ(lever->value_factor, 1.0);
    EXPECT_EQ(lever->callback, nullptr) << "the lever shows the variable as it is";
    EXPECT_EQ(lever->head.x | lever->head.y | lever->head.pivot_x | lever->head.pivot_y, 0);
    EXPECT_EQ(lever->head.draw_flags, 0x3u);
    EXPECT_EQ(lever->head.gauge, gauge);
    EXPECT_EQ(lever->head.failures, nullptr);
    EXPECT_TRUE(!lever->head.children || !lever->head.children[0]) << "the lever ends the chain";

    const MouseRect* rects = gauge->mouse_rects;
    EXPECT_EQ(rects[0].kind, kMouseParent);
    EXPECT_EQ(rects[0].tooltip_id, spec.tooltip);
    const MouseRect& child = rects[1];
    EXPECT_EQ(child.kind, kMouseChild);
    EXPECT_EQ(child.x | child.y, 0);
    EXPECT_EQ(child.width, 52);
    EXPECT_EQ(child.height, 52);
    EXPECT_EQ(child.cursor, kCursorHand);
    EXPECT_EQ(child.tooltip_id, 0u);
    EXPECT_EQ(child.event_flags, kMouseLeftSingle);
    EXPECT_EQ(child.event_id, 0u);
    EXPECT_NE(child.handler, nullptr);
    EXPECT_EQ(rects[2].kind, kMouseEndParent);
    EXPECT_EQ(rects[3].kind, kMouseEnd);
}

INSTANTIATE_TEST_SUITE_P(Eleven, SwitchRecords, ::testing::ValuesIn(kSwitches), switch_test_name);

}  // namespace

#if !defined(_WIN32)

#include "sound/standin/standin_control.h"

namespace {

using standin::Step;

void log_key_event() { standin::log("key event"); }

class Switches : public ::testing::Test {
protected:
    void SetUp() override {
        standin::reset();
        key_events.clear();
        on_key_event = log_key_event;
        host_window = standin::add_window("FS98MAIN");
        module = std::make_unique<host::GaugeModule>(velan_path(), &services);
    }
    void TearDown() override {
        module.reset();
        on_key_event = nullptr;
    }

    GaugeHeader* gauge(const char* name) {
        GaugeHeader* found = module->find_gauge(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void install(const char* name) { ::install(gauge(name), *module); }

    std::vector<std::string> sound_and_key_calls() {
        std::vector<std::string> wanted;
        for (const std::string& call : standin::calls())
            if (call == "key event" || call == "Play") wanted.push_back(call);
        return wanted;
    }

    HWND host_window = nullptr;
    std::unique_ptr<host::GaugeModule> module;
};

class EachSwitch : public Switches, public ::testing::WithParamInterface<SwitchSpec> {};

TEST_P(EachSwitch, FiresItsKeyEventThenPlaysItsOwnClick) {
    const SwitchSpec& spec = GetParam();
    install(spec.name);
    ASSERT_EQ(standin::buffers().size(), 1u);
    const standin::BufferRecord loaded = standin::buffers()[0];
    EXPECT_EQ(loaded.contents.size(), 3828u) << "the module's own click";
    EXPECT_EQ(loaded.format.nSamplesPerSec, 22050u);
    EXPECT_EQ(standin::devices().at(0).window, host_window);

    click(gauge(spec.name));
    click(gauge(spec.name));
    EXPECT_EQ(key_events, (std::vector<std::pair<uint32_t, uint32_t>>{{spec.key_event, 0}, {spec.key_event, 0}}));
    EXPECT_EQ(sound_and_key_calls(), (std::vector<std::string>{"key event", "Play", "key event", "Play"}));
    EXPECT_EQ(standin::buffers()[0].plays, 2) << "each click plays again, without waiting";

    kill(gauge(spec.name));
    EXPECT_EQ(standin::live_objects(), standin::LiveObjects{});
    EXPECT_EQ(standin::misuse(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Eleven, EachSwitch, ::testing::ValuesIn(kSwitches), switch_test_name);

TEST_F(Switches, ElevenInstalledHoldElevenDevicesOnTheHostWindowUntilKilled) {
    for (const SwitchSpec& spec : kSwitches) install(spec.name);
    const std::vector<standin::DeviceRecord> devices = standin::devices();
    ASSERT_EQ(devices.size(), 11u);
    for (const standin::DeviceRecord& device : devices) EXPECT_EQ(device.window, host_window);
    std::vector<IDirectSound*> distinct;
    for (const standin::BufferRecord& buffer : standin::buffers()) distinct.push_back(buffer.device);
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "one buffer per device";
    EXPECT_EQ(standin::live_objects().buffers, 11);

    // Each click plays its own switch's buffer.
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
        click(gauge(kSwitches[i].name));
        EXPECT_EQ(standin::buffers()[i].plays, 1) << kSwitches[i].name;
    }

    // Killed in an order other than the install order, all are given back.
    for (std::size_t i : {3, 10, 0, 7, 5, 1, 9, 2, 8, 4, 6}) kill(gauge(kSwitches[i].name));
    EXPECT_EQ(standin::live_objects(), standin::LiveObjects{});
    EXPECT_EQ(standin::misuse(), std::vector<std::string>{});

    // Sound is still on: installing again loads a new click.
    install("Battery_Switch");
    EXPECT_EQ(standin::buffers().size(), 12u);
    EXPECT_EQ(standin::live_objects().buffers, 1);
}

// A sound failure anywhere silences every switch; every switch goes on
// firing its key event.
struct SoundFailure {
    const char* what;
    Step step;
};

class SwitchesAfterSoundFailure : public Switches, public ::testing::WithParamInterface<SoundFailure> {};

TEST_P(SwitchesAfterSoundFailure, KeepFiringTheirKeyEventsInSilence) {
    install("Beacon_Lights");
    standin::fail(GetParam().step);
    install("Nav_Lights");
    click(gauge("Nav_Lights"));  // where a failing Play fails

    standin::clear_calls();
    for (const SwitchSpec& spec : kSwitches)
        if (std::string(spec.name) != "Beacon_Lights" && std::string(spec.name) != "Nav_Lights") install(spec.name);
    EXPECT_EQ(standin::count_calls("CreateSoundBuffer"), 0) << "no switch loads its click any more";

    key_events.clear();
    for (const SwitchSpec& spec : kSwitches) click(gauge(spec.name));
    ASSERT_EQ(key_events.size(), std::size(kSwitches));
    for (std::size_t i = 0; i < std::size(kSwitches); ++i)
        EXPECT_EQ(key_events[i], std::make_pair(kSwitches[i].key_event, uint32_t(0)));
    EXPECT_EQ(standin::count_calls("Play"), 0) << "not even the switch that loaded its click before";
    EXPECT_EQ(standin::misuse(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(AtInstallOrClick, SwitchesAfterSoundFailure,
                         ::testing::Values(SoundFailure{"DeviceCreation", Step::DirectSoundCreate},
                                           SoundFailure{"CooperativeLevel", Step::SetCooperativeLevel},
                                           SoundFailure{"ResourceMissing", Step::FindResource},
                                           SoundFailure{"BufferCreation", Step::CreateSoundBuffer},
                                           SoundFailure{"Play", Step::Play}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Switches, WithoutTheModuleHandleLoadNoClickAndStayUsable) {
    GaugeHeader* beacon = gauge("Beacon_Lights");
    beacon->callback(beacon, kServiceInstall, 0);
    EXPECT_EQ(standin::count_calls("CreateSoundBuffer"), 0);
    click(beacon);
    EXPECT_EQ(key_events.size(), 1u);
    EXPECT_EQ(standin::count_calls("Play"), 0);
}

TEST_F(Switches, IgnoreEveryOtherServiceCode) {
    GaugeHeader* avionics = gauge("Avionics_Switch");
    install("Avionics_Switch");
    standin::clear_calls();
    for (int32_t service : {0, 1, 3, 4, 10, 11, 13, -1}) avionics->callback(avionics, service, 12345);
    EXPECT_EQ(standin::calls(), std::vector<std::string>{});
    click(avionics);
    EXPECT_EQ(standin::buffers().at(0).plays, 1) << "the loaded click is still there";
}

TEST_F(Switches, TwoInstancesOfOneGaugeShareOneSoundSet) {
    GaugeHeader* strobe = gauge("Strobe_Lights");
    install("Strobe_Lights");
    install("Strobe_Lights");  // the second instance takes over the set
    ASSERT_EQ(standin::buffers().size(), 2u);
    click(strobe);
    EXPECT_EQ(standin::buffers()[0].plays, 0);
    EXPECT_EQ(standin::buffers()[1].plays, 1);

    kill(strobe);  // either instance's kill empties the set
    EXPECT_EQ(standin::buffers()[1].references, 0);
    EXPECT_EQ(standin::devices()[1].references, 0);
    key_events.clear();
    click(strobe);
    EXPECT_EQ(key_events.size(), 1u) << "the remaining instance still works";
    EXPECT_EQ(standin::buffers()[0].plays + standin::buffers()[1].plays, 1) << "but plays nothing";

    install("Strobe_Lights");  // installed again: a new device and click
    EXPECT_EQ(standin::devices().size(), 3u);
    EXPECT_EQ(standin::buffers().size(), 3u);
    EXPECT_EQ(standin::misuse(), std::vector<std::string>{});
}

TEST_F(Switches, KilledAfterSoundWentOffKeepTheirObjects) {
    install("Pitot_Heat");
    standin::fail(Step::Play);
    click(gauge("Smoke_Switch"));  // empty slot: no Play, nothing fails
    click(gauge("Pitot_Heat"));    // Play fails: sound goes off
    install("Smoke_Switch");
    standin::clear_calls();
    kill(gauge("Smoke_Switch"));
    kill(gauge("Pitot_Heat"));
    EXPECT_EQ(standin::calls(), std::vector<std::string>{}) << "nothing is released while sound is off";
}

}  // namespace

#else  // Windows: the real DirectSound, under wine64

#include <windows.h>
#include <tlhelp32.h>

namespace {

int thread_count() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    if (Thread32First(snapshot, &entry)) {
        do {
            if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
        } while (Thread32Next(snapshot, &entry));
    }
    CloseHandle(snapshot);
    return count;
}

// What the test run provides (tests/CMakeLists.txt): "null" for an audio
// device that plays into nothing, "none" for no audio device at all.
std::string sound_device() {
    const char* value = std::getenv("SWITCHES_SOUND_DEVICE");
    return value ? value : "";
}

// The host's main window, as the simulator has it: a hidden top-level window
// whose class the module picks from this executable's name
// ("switches_test": neither rule of the later host matches).
class WindowsSwitches : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA window_class = {};
        window_class.lpfnWndProc = DefWindowProcA;
        window_class.hInstance = GetModuleHandleA(nullptr);
        window_class.lpszClassName = "FS98MAIN";
        RegisterClassA(&window_class);
        host_window = CreateWindowA("FS98MAIN", "", WS_OVERLAPPED, 0, 0, 64, 64, nullptr, nullptr,
                                    window_class.hInstance, nullptr);
        ASSERT_NE(host_window, nullptr) << "no window could be created: Wine needs a window driver "
                                           "(HKCU\\Software\\Wine\\Drivers Graphics=null)";
        key_events.clear();
    }
    void TearDown() override {
        if (host_window) DestroyWindow(host_window);
    }

    HWND host_window = nullptr;
};

TEST_F(WindowsSwitches, InstallClickAndKillAllEleven) {
    const std::string device = sound_device();
    host::GaugeModule module(velan_path(), &services);
    const int threads_before = thread_count();

    for (const SwitchSpec& spec : kSwitches) install(module.find_gauge(spec.name), module);
    if (device == "null")
        EXPECT_GT(thread_count(), threads_before) << "open sound devices run Wine's mixer";

    for (const SwitchSpec& spec : kSwitches) click(module.find_gauge(spec.name));
    ASSERT_EQ(key_events.size(), std::size(kSwitches));
    for (std::size_t i = 0; i < std::size(kSwitches); ++i)
        EXPECT_EQ(key_events[i], std::make_pair(kSwitches[i].key_event, uint32_t(0)));

    for (const SwitchSpec& spec : kSwitches) kill(module.find_gauge(spec.name));
    if (device == "null" || device == "none") {
        // Once every device and buffer is released, Wine's audio threads end.
        int threads = thread_count();
        for (int wait = 0; wait < 40 && threads > threads_before; ++wait) {
            Sleep(50);
            threads = thread_count();
        }
        EXPECT_EQ(threads, threads_before) << "every sound object is released at kill";
    }
}

TEST_F(WindowsSwitches, ClickAgainAndAgainWhileInstalled) {
    host::GaugeModule module(velan_path(), &services);
    GaugeHeader* landing = module.find_gauge("Landing_Lights");
    install(landing, module);
    for (int i = 0; i < 5; ++i) click(landing);
    EXPECT_EQ(key_events.size(), 5u);
    kill(landing);
    click(landing);  // after the kill the slots are empty: no sound, the key event still goes
    EXPECT_EQ(key_events.size(), 6u);
}

}  // namespace

#endif
