// Winsel buttons placed and clicked through panelhost's script runner: the
// parameter text as a panel designer writes it on the install line, the
// picture and tooltip the host then shows, and the window operations and key
// events a click asks of the host, with the panel windows they leave open.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/script.h"
#include "host/loading/module_file.h"
#include "tests/script_lines.h"

namespace {

using host::cli::Json;

std::filesystem::path winsel() { return test_support::module_path("Winsel"); }

// Runs a script on a freshly loaded Winsel; every command is to succeed.
std::vector<Json> run(const std::string& script) {
    test_support::ScriptRun run = test_support::run_script_text("load " + winsel().string() + "\n" + script);
    EXPECT_TRUE(run.all_ok) << run.printed;
    run.lines.erase(run.lines.begin());  // the load
    return run.lines;
}

// A click's window operations, then its key events (a click runs every
// window command before its step command), as "open 225", "key 66524 0",
// each run of one repeated call written once as "<call> x<count>".
std::vector<std::string> calls_of(const Json& click) {
    std::vector<std::string> calls;
    for (const Json& window : click["windows"])
        calls.push_back(window["operation"].get<std::string>() + " " + std::to_string(window["ident"].get<int>()));
    for (const Json& event : click["events"])
        calls.push_back("key " + std::to_string(event["event"].get<int>()) + " " +
                        std::to_string(event["value"].get<int>()));
    std::vector<std::string> runs;
    for (std::size_t i = 0; i < calls.size();) {
        std::size_t end = i;
        while (end < calls.size() && calls[end] == calls[i]) ++end;
        runs.push_back(end - i == 1 ? calls[i] : calls[i] + " x" + std::to_string(end - i));
        i = end;
    }
    return runs;
}

// The panel windows open in a `state` line, by ident.
std::vector<int> open_windows(const Json& state) {
    std::vector<int> open;
    for (const Json& window : state["windows"])
        if (window["open"].get<bool>()) open.push_back(window["ident"].get<int>());
    return open;
}

struct TextCase {
    const char* text;                // the parameter text of Button01
    std::vector<std::string> calls;  // asked of the host by one click
    std::vector<int> open_after;     // panel windows open after it (the main panel, 0, starts open)
    int bitmap = 10;                 // the picture shown (Button01's own is 10)
    int tooltip = 0;
};

const TextCase kTextCases[] = {
    // Commands of each kind, comments, window arguments, pictures and tooltips.
    {"oGPS_PANEL c50 t10 p-2", {"open 225", "close 50", "toggle 10", "key 66524 0 x2"}, {0, 10, 225}},
    {"t10 o20", {"open 20", "toggle 10"}, {0, 10, 20}},
    {"o10 # o50", {"open 10"}, {0, 10}},
    {"/o10", {}, {0}},
    {"#o10", {}, {0}},
    {"'o10", {}, {0}},
    {"p0", {"key 66530 0"}, {0}},
    {"pX", {"key 66530 0"}, {0}},
    {"p+3", {"key 66525 0 x3"}, {0}},
    {"o", {}, {0}},
    {"o-5", {}, {0}},
    {"oX", {"open 0"}, {0}},
    {"o GPS_PANEL", {"open 0"}, {0}},
    {"o 50", {"open 50"}, {0, 50}},
    {"omain_panel", {"open 0", "key 66530 0"}, {0}},
    {"", {"toggle 0"}, {}},
    {"b80", {}, {0}, 80},
    {"b85", {}, {0}},
    {"b0", {}, {0}},
    {"b320", {}, {0}},
    {"b-10", {}, {0}},
    {"b85 hTOGGLE_GPS_WINDOW", {}, {0}},
    {"hTOGGLE_FUEL_WINDOW", {}, {0}, 10, 43914},
    {"h43000", {}, {0}, 10, 43000},
    {"h100", {}, {0}},
    // Comments inside arguments end the argument; what stood before counts.
    {"o5#0", {"open 5"}, {0, 5}},
    {"oGPS_#PANEL", {"open 0"}, {0}},
    {"p2/0", {"key 66525 0 x2"}, {0}},
    {"p-#3", {"key 66530 0"}, {0}},
    {"b8#0 h43000", {}, {0}},
    {"b80 h43000/0", {}, {0}, 80, 43000},
    {"b80 h4'3000", {}, {0}, 80, 0},
    // Several occurrences of one letter: every window command, the first of
    // the others.
    {"o10 o20 o10", {"open 10", "open 20", "open 10"}, {0, 10, 20}},
    {"t10 t10 t50", {"toggle 10 x2", "toggle 50"}, {0, 50}},
    {"c0 o10 c10", {"open 10", "close 0", "close 10"}, {}},
    {"p2 p-5", {"key 66525 0 x2"}, {0}},
    {"b80 b90 h43000 h44000", {}, {0}, 80, 43000},
    // Letters inside another command's argument are commands too.
    {"to10", {"open 10", "toggle 0"}, {10}},
    {"cop3", {"open 0", "close 0", "key 66525 0 x3"}, {}},
    {"hTOGGLE_GPS_WINDOW p1", {"key 66525 0"}, {0}, 10, 43911},
    {"b2c0", {"close 0"}, {}},
};

TEST(WinselScripts, ParameterTextsOnInstallAndClick) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        const std::vector<Json> lines = run(std::string("install Button01 ") + c.text + "\nprobe\nclick 9 9\nstate\n");
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0]["parameters"], c.text);
        EXPECT_EQ(lines[1]["elements"][0]["bitmap"], c.bitmap);
        EXPECT_EQ(lines[2]["tooltip"]["id"], c.tooltip);
        EXPECT_EQ(lines[2]["target"]["handler"], true);
        EXPECT_EQ(calls_of(lines[2]), c.calls);
        EXPECT_EQ(open_windows(lines[3]), c.open_after);
    }
}

// The host shows the tooltip by name; the tooltip belongs to the whole button.
TEST(WinselScripts, NamedTooltipsShowTheirText) {
    const std::vector<Json> lines = run(
        "install Button12 hTOGGLE_FUEL_WINDOW b240\n"
        "click 1 1\n"
        "probe\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1]["tooltip"], (Json{{"id", 43914}, {"text", "Toggle the fuel window"}}));
    EXPECT_EQ(lines[1]["target"], nullptr) << "the corner lies outside the button's box";
    EXPECT_EQ(lines[2]["elements"][0]["bitmap"], 240);
    EXPECT_EQ(lines[2]["size"], Json::array({19, 19}));
}

// Each gauge keeps one command text: two instances of one button run the
// text installed last, even after that instance is killed, while another
// button keeps its own.
TEST(WinselScripts, TwoInstancesOfOneButtonShareTheTextInstalledLast) {
    const std::vector<Json> lines = run(
        "install Button05 o10\n"
        "install Button06 o75\n"
        "install Button05 o50 b90\n"
        "use 1\n"
        "click 9 9\n"
        "use 3\n"
        "click 9 9\n"
        "use 2\n"
        "click 9 9\n"
        "kill 3\n"
        "use 1\n"
        "click 9 9\n"
        "probe 1\n");
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(calls_of(lines[4]), std::vector<std::string>{"open 50"}) << "the first instance";
    EXPECT_EQ(calls_of(lines[6]), std::vector<std::string>{"open 50"}) << "the second instance";
    EXPECT_EQ(calls_of(lines[8]), std::vector<std::string>{"open 75"}) << "another button";
    EXPECT_EQ(calls_of(lines[11]), std::vector<std::string>{"open 50"}) << "after the second's kill";
    EXPECT_EQ(lines[12]["elements"][0]["bitmap"], 90) << "the picture is the button's, not the instance's";
}

// A host that clicks a button whose gauge callback never ran: no command
// text is stored yet, and the click toggles the main panel.
TEST(WinselScripts, AClickBeforeAnyGaugeCallbackTogglesTheMainPanel) {
    GaugeHeader without_callback{};  // outlives the session, which writes to it when it kills the instance
    host::PanelSession session;
    host::GaugeModule& module = session.load(winsel());
    GaugeHeader* button = module.find_gauge("Button07");
    ASSERT_NE(button, nullptr);
    without_callback = *button;  // the same records, installed without the callback
    without_callback.callback = nullptr;
    host::GaugeInstance& instance = session.install(&without_callback, "o50", nullptr, &module);

    host::cli::ClickOptions click;
    click.x = 9;
    click.y = 9;
    const Json first = host::cli::click_instance(session, instance, click);
    EXPECT_EQ(calls_of(first), std::vector<std::string>{"toggle 0"}) << "the text on the header is not read";
    EXPECT_FALSE(session.state().window_open(0));
    const Json second = host::cli::click_instance(session, instance, click);
    EXPECT_EQ(calls_of(second), std::vector<std::string>{"toggle 0"});
    EXPECT_TRUE(session.state().window_open(0));

    // Once the gauge's own callback has run, the text counts.
    host::GaugeInstance& placed = session.install(module, "Button07", "o50");
    EXPECT_EQ(calls_of(host::cli::click_instance(session, placed, click)), std::vector<std::string>{"open 50"});
}

}  // namespace
