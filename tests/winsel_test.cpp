// Winsel buttons as the host drives them: write a parameter text into a
// button's header, call its gauge callback, read the picture and tooltip it
// chose, click it and compare the window operations and key events it asked
// of the host, in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/loading/module_file.h"

namespace {

// Every service call the module made, in order: "open 225", "close 50",
// "toggle 10", "key 66524 0".
std::vector<std::string> host_calls;

void record(const char* operation, uint32_t a) { host_calls.push_back(std::string(operation) + " " + std::to_string(a)); }

uint32_t GAUGE_CALL record_key_event(uint32_t event, uint32_t value) {
    host_calls.push_back("key " + std::to_string(event) + " " + std::to_string(value));
    return 0;
}
uint32_t GAUGE_CALL record_open(uint32_t ident) { return record("open", ident), 0; }
uint32_t GAUGE_CALL record_close(uint32_t ident) { return record("close", ident), 0; }
uint32_t GAUGE_CALL record_toggle(uint32_t ident) { return record("toggle", ident), 0; }

PanelServiceTable recording_services() {
    PanelServiceTable services{};
    services.trigger_key_event = record_key_event;
    services.panel_window_open_ident = record_open;
    services.panel_window_close_ident = record_close;
    services.panel_window_toggle = record_toggle;
    return services;
}

// The recorded calls with each run of one repeated call written once as
// "<call> x<count>", so that a thousand step events read as one line.
std::vector<std::string> calls_in_runs() {
    std::vector<std::string> runs;
    for (std::size_t i = 0; i < host_calls.size();) {
        std::size_t end = i;
        while (end < host_calls.size() && host_calls[end] == host_calls[i]) ++end;
        runs.push_back(end - i == 1 ? host_calls[i] : host_calls[i] + " x" + std::to_string(end - i));
        i = end;
    }
    return runs;
}

std::string button_name(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "Button%02d", number);
    return name;
}

// The picture a button shows until its text chooses another.
uint32_t default_bitmap(int number) {
    switch (number) {
        case 7: return 90;
        case 8: return 100;
        case 9:
        case 10: return 70;
        default: return static_cast<uint32_t>(number * 10);
    }
}

// A freshly loaded Winsel whose service calls are recorded.
class Winsel : public testing::Test {
protected:
    void SetUp() override { host_calls.clear(); }

    GaugeHeader* button(int number) {
        GaugeHeader* gauge = module->find_gauge(button_name(number));
        EXPECT_NE(gauge, nullptr) << button_name(number);
        return gauge;
    }
    // The host placing an instance of the button with this parameter text.
    void install(GaugeHeader* gauge, const char* text, int32_t service = kServiceInstall) {
        gauge->parameters = text;
        gauge->callback(gauge, service, reinterpret_cast<uintptr_t>(module->native_handle()));
    }
    // The host delivering a left click inside the button's box.
    int32_t click(GaugeHeader* gauge) {
        MouseRect* box = &gauge->mouse_rects[1];
        ClickRecord where{.x = 6, .y = 6, .rect = box};
        return box->handler(&where, kMouseLeftSingle);
    }
    uint32_t bitmap(const GaugeHeader* gauge) const { return gauge->elements[0]->bitmap_id; }
    uint32_t tooltip(const GaugeHeader* gauge) const { return gauge->mouse_rects[0].tooltip_id; }

    // Unloads the module and loads it again, with every record as built.
    void reload() {
        module.reset();
        module = load();
    }

    PanelServiceTable services = recording_services();
    std::unique_ptr<host::GaugeModule> module = load();

private:
    std::unique_ptr<host::GaugeModule> load() {
        return std::make_unique<host::GaugeModule>(
            std::filesystem::path(MODULE_DIR) / host::module_file_name("Winsel"), &services);
    }
};

// ---------------------------------------------------------------- the button records

TEST_F(Winsel, EachButtonHasOneHandCursorBoxForLeftClicks) {
    std::set<MouseHandler> handlers;
    std::set<GaugeCallback> callbacks;
    for (int number = 1; number <= 31; ++number) {
        SCOPED_TRACE(button_name(number));
        const GaugeHeader* gauge = button(number);
        const MouseRect* list = gauge->mouse_rects;
        EXPECT_EQ(list[0].kind, kMouseParent);
        const MouseRect& box = list[1];
        EXPECT_EQ(box.kind, kMouseChild);
        EXPECT_EQ(box.x, 3);
        EXPECT_EQ(box.y, 3);
        EXPECT_EQ(box.width, 13);
        EXPECT_EQ(box.height, 13);
        EXPECT_EQ(box.cursor, kCursorHand);
        EXPECT_EQ(box.event_flags, kMouseLeftSingle);
        EXPECT_EQ(box.event_id, 0u) << "the click is the module's, not a host key event";
        EXPECT_NE(box.handler, nullptr);
        EXPECT_EQ(list[2].kind, kMouseEndParent);
        EXPECT_EQ(list[3].kind, kMouseEnd);
        EXPECT_EQ(gauge->elements[0]->gauge, gauge);
        handlers.insert(box.handler);
        callbacks.insert(gauge->callback);
    }
    EXPECT_EQ(handlers.size(), 31u) << "every button has a mouse handler of its own";
    EXPECT_EQ(callbacks.size(), 31u) << "every button has a gauge callback of its own";
}

// ---------------------------------------------------------------- click commands

struct ClickCase {
    const char* text;
    std::vector<std::string> calls;  // in order, repeated calls as "<call> x<count>"
};

const ClickCase kClickCases[] = {
    // One command of each kind, run as opens, closes, toggles, steps.
    {"oGPS_PANEL c50 t10 p-2", {"open 225", "close 50", "toggle 10", "key 66524 0 x2"}},
    {"t10 o20", {"open 20", "toggle 10"}},
    {"p3 t1 c2 o3", {"open 3", "close 2", "toggle 1", "key 66525 0 x3"}},
    // Every window command runs, each kind in text order.
    {"o10 o20 o10", {"open 10", "open 20", "open 10"}},
    {"c50 o10 c60 t5 o20 t6", {"open 10", "open 20", "close 50", "close 60", "toggle 5", "toggle 6"}},
    // Only the first step command runs.
    {"p2 p-5", {"key 66525 0 x2"}},
    // Comments: nothing at or after the first "/", "#" or "'" counts.
    {"o10 # o50", {"open 10"}},
    {"/o10", {}},
    {"#o10", {}},
    {"'o10", {}},
    {"o10 ' c20 / t30", {"open 10"}},
    {"p4 # p9 o1", {"key 66525 0 x4"}},
    // A comment character inside an argument ends the argument, and a letter
    // before it still counts.
    {"o5#0", {"open 5"}},
    {"p2/0", {"key 66525 0 x2"}},
    {"oGPS_#PANEL", {"open 0"}},
    {"o'50", {"open 0"}},
    {"p-#3", {"key 66530 0"}},
    // Step counts.
    {"p0", {"key 66530 0"}},
    {"p", {"key 66530 0"}},
    {"pX", {"key 66530 0"}},
    {"p-", {"key 66530 0"}},
    {"p+3", {"key 66525 0 x3"}},
    {"p-1", {"key 66524 0"}},
    // Window arguments.
    {"o", {}},
    {"c10 o", {"close 10"}},
    {"o-5", {}},
    {"o-0", {"open 0"}},
    {"o+50", {"open 50"}},
    {"oX", {"open 0"}},
    {"o GPS_PANEL", {"open 0"}},
    {"o 50", {"open 50"}},
    {"o\t\n\v\f\r 50", {"open 50"}},
    {"oGPS_PANELS", {"open 225"}},
    {"ogps_panel", {"open 0", "key 66530 0"}},
    {"oMAIN_PANEL oTHROTTLE_PANEL oRADIO_STACK_PANEL oCOMPASS_PANEL oMINI_CONTROLS_PANEL "
     "oANNUNCIATOR_PANEL oANNUNCIATOR2_PANEL oIFR_MAIN_PANEL oCOLLECTIVE_PANEL oGPS_PANEL "
     "oOVERHEAD_PANEL",
     {"open 0", "open 10", "open 50", "open 75", "open 100", "open 125", "open 150", "open 175",
      "open 200", "open 225", "open 250"}},
    {"cOVERHEAD_PANEL tTHROTTLE_PANEL", {"close 250", "toggle 10"}},
    // Letters inside another command's argument are commands too.
    {"omain_panel", {"open 0", "key 66530 0"}},
    {"to10", {"open 10", "toggle 0"}},
    {"cop3", {"open 0", "close 0", "key 66525 0 x3"}},
    // Texts without click commands do nothing.
    {"XYZ 123", {}},
    {"b80 hTOGGLE_GPS_WINDOW", {}},
    // Numbers beyond 32 bits saturate instead of wrapping into another window.
    {"o99999999999", {"open 2147483647"}},
    {"o4294967346", {"open 2147483647"}},  // wraps to 50
    {"o-4294967246", {}},                 // wraps to 50
    // A click fires at most a thousand step events.
    {"p1000", {"key 66525 0 x1000"}},
    {"p1001", {"key 66525 0 x1000"}},
    {"p-99999999999", {"key 66524 0 x1000"}},
    {"p-2147483648", {"key 66524 0 x1000"}},
    {"p4294967298", {"key 66525 0 x1000"}},  // wraps to 2
};

TEST_F(Winsel, AClickRunsTheCommandsOfTheParameterText) {
    GaugeHeader* gauge = button(1);
    for (const ClickCase& c : kClickCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        install(gauge, c.text);
        host_calls.clear();
        EXPECT_EQ(click(gauge), 0);
        EXPECT_EQ(calls_in_runs(), c.calls);
    }
}

TEST_F(Winsel, AClickBeforeAnyGaugeCallbackTogglesTheMainWindow) {
    for (int number = 1; number <= 31; ++number) {
        SCOPED_TRACE(button_name(number));
        host_calls.clear();
        EXPECT_EQ(click(button(number)), 0);
        EXPECT_EQ(host_calls, std::vector<std::string>{"toggle 0"});
    }
    // The handler reads nothing of its arguments.
    host_calls.clear();
    EXPECT_EQ(button(5)->mouse_rects[1].handler(nullptr, 0), 0);
    EXPECT_EQ(host_calls, std::vector<std::string>{"toggle 0"});
}

TEST_F(Winsel, AnEmptyOrMissingTextTogglesTheMainWindow) {
    GaugeHeader* gauge = button(3);
    for (const char* text : {"", static_cast<const char*>(nullptr)}) {
        install(gauge, "o10");
        install(gauge, text);
        host_calls.clear();
        click(gauge);
        EXPECT_EQ(host_calls, std::vector<std::string>{"toggle 0"}) << (text ? "empty" : "null");
    }
}

// ---------------------------------------------------------------- stored texts

TEST_F(Winsel, EachButtonRunsItsOwnText) {
    std::vector<std::string> texts;
    for (int number = 1; number <= 31; ++number) texts.push_back("o" + std::to_string(number));
    for (int number = 1; number <= 31; ++number) install(button(number), texts[number - 1].c_str());
    for (int number = 31; number >= 1; --number) {
        SCOPED_TRACE(button_name(number));
        host_calls.clear();
        click(button(number));
        EXPECT_EQ(host_calls, std::vector<std::string>{"open " + std::to_string(number)});
    }
}

TEST_F(Winsel, InstancesOfOneButtonShareTheTextInstalledLast) {
    GaugeHeader* gauge = button(12);
    std::string first_instance = "o10";
    std::string second_instance = "o20";
    install(gauge, first_instance.c_str());
    install(gauge, second_instance.c_str());
    click(gauge);
    EXPECT_EQ(host_calls, std::vector<std::string>{"open 20"});

    // The button keeps the host's text itself, not a copy of it.
    second_instance[1] = '3';
    host_calls.clear();
    click(gauge);
    EXPECT_EQ(host_calls, std::vector<std::string>{"open 30"});
}

TEST_F(Winsel, EveryServiceCodeKeepsTheTextButOnlyInstallAppliesIt) {
    GaugeHeader* gauge = button(14);
    for (int32_t service : std::vector<int32_t>{0, 1, 3, kServiceKill}) {
        SCOPED_TRACE(service);
        install(gauge, "b80 h43000 o7", service);
        EXPECT_EQ(bitmap(gauge), 140u);
        EXPECT_EQ(tooltip(gauge), 0u);
        host_calls.clear();
        click(gauge);
        EXPECT_EQ(host_calls, std::vector<std::string>{"open 7"});
    }
    // Killed with its text gone, the button is back to toggling window 0.
    install(gauge, nullptr, kServiceKill);
    host_calls.clear();
    click(gauge);
    EXPECT_EQ(host_calls, std::vector<std::string>{"toggle 0"});
}

// ---------------------------------------------------------------- install commands

struct InstallCase {
    int button;
    const char* text;
    uint32_t bitmap;  // root element's bitmap after install
    uint32_t tooltip;  // whole-gauge tooltip after install
};

const InstallCase kInstallCases[] = {
    // Pictures: multiples of 10 from 10 to 310.
    {1, "b80", 80, 0},
    {1, "b10", 10, 0},
    {2, "b310", 310, 0},
    {31, "b10", 10, 0},
    {1, "b 80", 80, 0},
    {1, "b+80", 80, 0},
    {1, "b85", 10, 0},
    {1, "b0", 10, 0},
    {1, "b320", 10, 0},
    {1, "b-10", 10, 0},
    {1, "b", 10, 0},
    {1, "bb80", 10, 0},
    {1, "b80 b90", 80, 0},
    {1, "b4294967376", 10, 0},  // wraps to 80
    // A rejected picture leaves the tooltip unset too.
    {1, "b85 hTOGGLE_GPS_WINDOW", 10, 0},
    {1, "hTOGGLE_GPS_WINDOW b85", 10, 0},
    // Tooltips: a name, or a host tooltip number from 40960 up.
    {2, "hTOGGLE_RADIO_WINDOW", 20, 43910},
    {2, "hTOGGLE_GPS_WINDOW", 20, 43911},
    {2, "hTOGGLE_THROTTLE_WINDOW", 20, 43912},
    {2, "hTOGGLE_COMPASS_WINDOW", 20, 43913},
    {2, "hTOGGLE_FUEL_WINDOW", 20, 43914},
    {2, "hTOGGLE_COLLECTIVE_WINDOW", 20, 43915},
    {2, "h43000", 20, 43000},
    {2, "h 43000", 20, 43000},
    {2, "h40960", 20, 40960},
    {2, "h40959", 20, 0},
    {2, "h100", 20, 0},
    {2, "h-50000", 20, 0},
    {2, "h", 20, 0},
    {2, "htoggle_gps_window", 20, 0},
    {2, "h43000 h44000", 20, 43000},
    {2, "h99999999999", 20, 2147483647},
    // Both, in either order.
    {3, "b310 h43911", 310, 43911},
    {3, "hTOGGLE_RADIO_WINDOW b50", 50, 43910},
    // Comments.
    {4, "# b80", 40, 0},
    {4, "b80 # h43000", 80, 0},
    {4, "b8#0", 40, 0},
    {4, "h43000/0", 40, 43000},
    // Texts without install commands leave the defaults.
    {9, "o10 p3", 70, 0},
    {10, "", 70, 0},
    {10, nullptr, 70, 0},
};

TEST_F(Winsel, InstallAppliesThePictureAndTooltipCommands) {
    for (const InstallCase& c : kInstallCases) {
        SCOPED_TRACE(button_name(c.button) + " " + testing::PrintToString(std::string(c.text ? c.text : "(null)")));
        // Each case starts from the button's own defaults.
        reload();
        GaugeHeader* gauge = button(c.button);
        ASSERT_EQ(bitmap(gauge), default_bitmap(c.button));
        ASSERT_EQ(tooltip(gauge), 0u);
        install(gauge, c.text);
        EXPECT_EQ(bitmap(gauge), c.bitmap);
        EXPECT_EQ(tooltip(gauge), c.tooltip);
        EXPECT_TRUE(host_calls.empty()) << "install asks nothing of the host";
    }
}

TEST_F(Winsel, ALaterInstallKeepsWhatItDoesNotChoose) {
    GaugeHeader* gauge = button(6);
    install(gauge, "b80 h43000");
    install(gauge, "o10");
    EXPECT_EQ(bitmap(gauge), 80u);
    EXPECT_EQ(tooltip(gauge), 43000u);
    install(gauge, "b90");
    EXPECT_EQ(bitmap(gauge), 90u);
    EXPECT_EQ(tooltip(gauge), 43000u);
    install(gauge, "h44000");
    EXPECT_EQ(bitmap(gauge), 90u);
    EXPECT_EQ(tooltip(gauge), 44000u);
}

}  // namespace
