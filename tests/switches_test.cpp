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

struct SwitchRow {
    const char* name;
    uint32_t variable;
    uint32_t key_event;
    uint32_t tooltip;
};

const SwitchRow kSwitches[] = {
    {"Beacon_Lights", 368, 66239, 0xAB3D},     {"Landing_Lights", 14, 65751, 0xAB3E},
    {"Nav_Lights", 619, 66379, 0xAB3F},        {"Panel_Lights", 10, 65750, 0xAB40},
    {"Strobe_Lights", 11, 65560, 0xAB42},      {"Pitot_Heat", 13, 65858, 0xAB57},
    {"Smoke_Switch", 15, 65559, 0xA513},       {"Battery_Switch", 364, 66241, 0xAB13},
    {"Alternator_Switch", 363, 66242, 0xAB04}, {"Boost_Pump_Switch", 367, 66339, 0xAB14},
    {"Avionics_Switch", 740, 66293, 0xAB0F},
};

std::string switch_test_name(const ::testing::TestParamInfo<SwitchRow>& info) { return info.param.name; }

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

class SwitchRecords : public ::testing::TestWithParam<SwitchRow> {};

TEST_P(SwitchRecords, AreTheSharedLeverAndClickArea) {
    const SwitchRow& row = GetParam();
    host::GaugeModule module(velan_path(), nullptr);
    GaugeHeader* gauge = module.find_gauge(row.name);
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
    EXPECT_EQ(lever->var.token, row.variable);
    EXPECT_EQ(lever->value_factor, 1.0);
    EXPECT_EQ(lever->callback, nullptr) << "the lever shows the variable as it is";
    EXPECT_EQ(lever->head.x | lever->head.y | lever->head.pivot_x | lever->head.pivot_y, 0);
    EXPECT_EQ(lever->head.draw_flags, 0x3u);
    EXPECT_EQ(lever->head.gauge, gauge);
    EXPECT_EQ(lever->head.failures, nullptr);
    EXPECT_TRUE(!lever->head.children || !lever->head.children[0]) << "the lever ends the chain";

    const MouseRect* rects = gauge->mouse_rects;
    EXPECT_EQ(rects[0].kind, kMouseParent);
    EXPECT_EQ(rects[0].tooltip_id, row.tooltip);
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

class EachSwitch : public Switches, public ::testing::WithParamInterface<SwitchRow> {};

TEST_P(EachSwitch, FiresItsKeyEventThenPlaysItsOwnClick) {
    const SwitchRow& row = GetParam();
    install(row.name);
    ASSERT_EQ(standin::buffers().size(), 1u);
    const standin::BufferRecord loaded = standin::buffers()[0];
    EXPECT_EQ(loaded.contents.size(), 3828u) << "the module's own click";
    EXPECT_EQ(loaded.format.nSamplesPerSec, 22050u);
    EXPECT_EQ(standin::devices().at(0).window, host_window);

    click(gauge(row.name));
    click(gauge(row.name));
    EXPECT_EQ(key_events, (std::vector<std::pair<uint32_t, uint32_t>>{{row.key_event, 0}, {row.key_event, 0}}));
    EXPECT_EQ(sound_and_key_calls(), (std::vector<std::string>{"key event", "Play", "key event", "Play"}));
    EXPECT_EQ(standin::buffers()[0].plays, 2) << "each click plays again, without waiting";

    kill(gauge(row.name));
    EXPECT_EQ(standin::live_objects(), standin::LiveObjects{});
    EXPECT_EQ(standin::misuse(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Eleven, EachSwitch, ::testing::ValuesIn(kSwitches), switch_test_name);

TEST_F(Switches, ElevenInstalledHoldElevenDevicesOnTheHostWindowUntilKilled) {
    for (const SwitchRow& row : kSwitches) install(row.name);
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
    for (const SwitchRow& row : kSwitches)
        if (std::string(row.name) != "Beacon_Lights" && std::string(row.name) != "Nav_Lights") install(row.name);
    EXPECT_EQ(standin::count_calls("CreateSoundBuffer"), 0) << "no switch loads its click any more";

    key_events.clear();
    for (const SwitchRow& row : kSwitches) click(gauge(row.name));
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
#include <dsound.h>
#include <tlhelp32.h>

#include <cstring>

#include "host/session/panel_session.h"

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

// ---------------------------------------------------------------- watching Wine's sound objects

// What the module does with the system's sound objects. The test points the
// module's import of DirectSoundCreate at a wrapper that lets Wine's objects
// through but gives each one a copy of its method table in which the calls
// of interest are counted before they go on to Wine.
struct WatchedDevice {
    void* object;
    HWND window = nullptr;  // as set by a successful SetCooperativeLevel
    bool released = false;  // its last reference released
};
struct WatchedBuffer {
    void* object;
    void* device;
    int plays = 0;  // successful Play calls
    bool released = false;
};

int device_attempts = 0;
std::vector<WatchedDevice> watched_devices;
std::vector<WatchedBuffer> watched_buffers;

// Slots of the two method tables, in COM order; Wine's objects carry the
// longer tables of the version-8 interfaces, which are copied whole.
constexpr int kRelease = 2;
constexpr int kCreateSoundBuffer = 3, kSetCooperativeLevel = 6, kDeviceMethods = 12;
constexpr int kPlay = 12, kBufferMethods = 24;

void** real_device_methods = nullptr;
void** real_buffer_methods = nullptr;
void* device_methods[kDeviceMethods];
void* buffer_methods[kBufferMethods];

template <typename Record>
Record* live_record(std::vector<Record>& records, void* object) {
    for (auto record = records.rbegin(); record != records.rend(); ++record)
        if (record->object == object && !record->released) return &*record;
    return nullptr;
}

ULONG STDMETHODCALLTYPE watched_buffer_release(IDirectSoundBuffer* self) {
    const ULONG left = reinterpret_cast<ULONG(STDMETHODCALLTYPE*)(IDirectSoundBuffer*)>(real_buffer_methods[kRelease])(self);
    if (WatchedBuffer* record = live_record(watched_buffers, self); record && left == 0) record->released = true;
    return left;
}

HRESULT STDMETHODCALLTYPE watched_play(IDirectSoundBuffer* self, DWORD reserved, DWORD priority, DWORD flags) {
    const HRESULT result = reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(IDirectSoundBuffer*, DWORD, DWORD, DWORD)>(
        real_buffer_methods[kPlay])(self, reserved, priority, flags);
    if (WatchedBuffer* record = live_record(watched_buffers, self); record && SUCCEEDED(result)) ++record->plays;
    return result;
}

ULONG STDMETHODCALLTYPE watched_device_release(IDirectSound* self) {
    const ULONG left = reinterpret_cast<ULONG(STDMETHODCALLTYPE*)(IDirectSound*)>(real_device_methods[kRelease])(self);
    if (WatchedDevice* record = live_record(watched_devices, self); record && left == 0) record->released = true;
    return left;
}

HRESULT STDMETHODCALLTYPE watched_set_cooperative_level(IDirectSound* self, HWND window, DWORD level) {
    const HRESULT result = reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(IDirectSound*, HWND, DWORD)>(
        real_device_methods[kSetCooperativeLevel])(self, window, level);
    if (WatchedDevice* record = live_record(watched_devices, self); record && SUCCEEDED(result)) record->window = window;
    return result;
}

HRESULT STDMETHODCALLTYPE watched_create_buffer(IDirectSound* self, LPCDSBUFFERDESC description,
                                                IDirectSoundBuffer** buffer, IUnknown* outer) {
    const HRESULT result =
        reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(IDirectSound*, LPCDSBUFFERDESC, IDirectSoundBuffer**, IUnknown*)>(
            real_device_methods[kCreateSoundBuffer])(self, description, buffer, outer);
    if (SUCCEEDED(result) && buffer && *buffer) {
        void*** methods = reinterpret_cast<void***>(*buffer);
        if (!real_buffer_methods) {
            real_buffer_methods = *methods;
            std::copy(real_buffer_methods, real_buffer_methods + kBufferMethods, buffer_methods);
            buffer_methods[kRelease] = reinterpret_cast<void*>(watched_buffer_release);
            buffer_methods[kPlay] = reinterpret_cast<void*>(watched_play);
        }
        *methods = buffer_methods;
        watched_buffers.push_back({.object = *buffer, .device = self});
    }
    return result;
}

using DirectSoundCreateFunction = HRESULT(WINAPI*)(LPCGUID, IDirectSound**, IUnknown*);
DirectSoundCreateFunction real_direct_sound_create = nullptr;

HRESULT WINAPI watched_direct_sound_create(LPCGUID device_id, IDirectSound** device, IUnknown* outer) {
    ++device_attempts;
    const HRESULT result = real_direct_sound_create(device_id, device, outer);
    if (SUCCEEDED(result) && device && *device) {
        void*** methods = reinterpret_cast<void***>(*device);
        if (!real_device_methods) {
            real_device_methods = *methods;
            std::copy(real_device_methods, real_device_methods + kDeviceMethods, device_methods);
            device_methods[kRelease] = reinterpret_cast<void*>(watched_device_release);
            device_methods[kCreateSoundBuffer] = reinterpret_cast<void*>(watched_create_buffer);
            device_methods[kSetCooperativeLevel] = reinterpret_cast<void*>(watched_set_cooperative_level);
        }
        *methods = device_methods;
        watched_devices.push_back({.object = *device});
    }
    return result;
}

// Points the module's import `function` of `dll` at `replacement`; returns
// what it pointed at, or null when the module does not import it.
void* replace_import(void* module, const char* dll, const char* function, void* replacement) {
    auto* base = static_cast<BYTE*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name;
         ++library) {
        if (_stricmp(reinterpret_cast<const char*>(base + library->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(name->Name), function) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            void* original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return original;
        }
    }
    return nullptr;
}

// The host's own panel session runs the eleven switches: it loads the
// module, makes its hidden main window, installs, clicks and kills. With an
// audio device that plays into nothing each switch holds a device on the
// host's window and a buffer, each click plays its own buffer once, and the
// kills release every one; with no audio device at all no device opens and
// the switches still toggle their systems.
TEST(WindowsHostSwitches, InstallClickAndKillAllEleven) {
    const std::string device = sound_device();
    host::PanelSession session;
    host::GaugeModule& module = session.load(velan_path());
    real_direct_sound_create = reinterpret_cast<DirectSoundCreateFunction>(replace_import(
        module.native_handle(), "dsound.dll", "DirectSoundCreate", reinterpret_cast<void*>(watched_direct_sound_create)));
    ASSERT_NE(real_direct_sound_create, nullptr) << "the module imports DirectSoundCreate";
    const HWND host_window = FindWindowA("FS98MAIN", nullptr);
    ASSERT_NE(host_window, nullptr) << "the host's main window, of the class the module looks for";
    const int threads_before = thread_count();

    std::vector<host::GaugeInstance*> switches;
    for (const SwitchRow& row : kSwitches) switches.push_back(&session.install(module, row.name, ""));
    EXPECT_EQ(device_attempts, 11);
    if (device == "null") {
        ASSERT_EQ(watched_devices.size(), 11u) << "eleven devices on the one audio device";
        for (const WatchedDevice& opened : watched_devices) EXPECT_EQ(opened.window, host_window);
        ASSERT_EQ(watched_buffers.size(), 11u);
        for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(watched_buffers[i].device, watched_devices[i].object);
        EXPECT_GT(thread_count(), threads_before) << "open sound devices run Wine's mixer";
    } else if (device == "none") {
        EXPECT_TRUE(watched_devices.empty()) << "no device opens without an audio device";
        EXPECT_TRUE(watched_buffers.empty());
    }

    // (No SCOPED_TRACE here: on Windows its first use starts a thread of
    // GoogleTest's, which the count below would take for Wine's.)
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
        const char* name = kSwitches[i].name;
        const std::size_t calls_before = session.state().log().size();
        session.press(*switches[i], 26, 26);
        session.release();
        const auto& log = session.state().log();
        ASSERT_EQ(log.size(), calls_before + 1) << name;
        EXPECT_EQ(log.back().kind, host::HostCall::Kind::KeyEvent) << name;
        EXPECT_EQ(log.back().number, kSwitches[i].key_event) << name;
        EXPECT_EQ(session.state().variable(kSwitches[i].variable), 1.0) << name << ": the system is on";
        if (device == "null") {
            for (std::size_t j = 0; j < watched_buffers.size(); ++j)
                EXPECT_EQ(watched_buffers[j].plays, j <= i ? 1 : 0) << name << ", buffer " << j;
        }
    }

    for (host::GaugeInstance* instance : switches) session.kill(instance->id);
    for (const WatchedDevice& opened : watched_devices) EXPECT_TRUE(opened.released);
    for (const WatchedBuffer& loaded : watched_buffers) EXPECT_TRUE(loaded.released);
    if (device == "null" || device == "none") {
        // With every device and buffer released, Wine's audio threads end.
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
