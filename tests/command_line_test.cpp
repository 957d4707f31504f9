// The command line as its users meet it, panelhost run as a child process:
// help for every command, --version, refusals that say what to do instead,
// names and units as the vocabulary gives them, and the profile of a panel,
// native and emulated side by side.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

struct ChildRun {
    int status = -1;
    std::string out;  // standard output and standard error together
};

// Wraps text in single quotes for the shell that popen starts. Each quote inside becomes '\''
// (close, escaped quote, reopen), so it's turns into 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs PANELHOST with each argument quoted. Standard input comes from /dev/null, so the child
// cannot wait for input. Standard error is merged into the output, which is read to the end before
// pclose collects the exit status.
ChildRun panelhost(const std::vector<std::string>& arguments) {
    std::string command = quoted(PANELHOST);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    command += " </dev/null 2>&1";
    ChildRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Reads in chunks until fread returns 0, at end of file or on error.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a wait status. A child killed by a signal gets -1, the same as a failed
    // popen.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A folder of its own for one test, removed afterwards.
struct Scratch {
    // The process id in the name keeps concurrent test processes apart. remove_all first clears
    // anything left from an earlier run under the same name.
    explicit Scratch(const std::string& name)
        : path(fs::temp_directory_path() / ("command_line_test_" + name + "_" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Scratch() { fs::remove_all(path); }
    fs::path path;
};

// PROJECT_DIR comes from the build. The folder is the aircraft panel used by both tests.
const std::string kPanel = std::string(PROJECT_DIR) + "/panel";

TEST(CommandLine, HelpVersionAndRefusalsSayWhatToDo) {
    Scratch scratch("answers");
    const std::string jpg = (scratch.path / "asi.jpg").string();
    {
        // A panel.cfg holding only a virtual cockpit section. The last case expects it to draw
        // nothing.
        std::ofstream cockpit_only(scratch.path / "panel.cfg");
        cockpit_only << "[VCockpit01]\nsize_mm=256,256\ngauge00=Velan_Instr!Airspeed_E,0,0,100\n";
    }
    // One child run: the arguments, the exit status wanted, and the text that must or must not
    // appear in the combined output.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> shown;   // each in the output
        std::vector<std::string> absent;  // none in the output
    } cases[] = {
        {"--version", {"--version"}, 0, {"panelhost 1.0.0"}, {}},
        {"script --help lists the script's commands",
         {"script", "--help"}, 0, {"load MODULE", "set NAME=VALUE[UNIT]", "get NAME [UNIT]", "model on [FPS]", "render FILE.png"}, {}},
        {"probe --help describes its arguments",
         {"probe", "--help"}, 0, {"Module name beside panelhost", "Gauge name, as `list MODULE` prints it", "NAME=VALUE[UNIT]"}, {}},
        {"render-panel offers no --param", {"render-panel", "--help"}, 0, {"--window"}, {"--param"}},
        {"play-flight shows its default --fps", {"play-flight", "--help"}, 0, {"--fps FLOAT:FINITE=10"}, {}},
        {"the panel file given for its folder", {"panel", kPanel + "/panel.cfg"}, 1,
         {"is a file: pass the folder that holds panel.cfg", kPanel}, {}},
        {"a picture named .jpg is refused, not written as PNG",
         {"render", "Velan_Instr", "Airspeed_E", "--out", jpg}, 1, {"writes PNG pictures only; name the file .png"}, {}},
        {"a misspelt module", {"list", "Velan_Instrr"}, 1, {"no module \\\"Velan_Instrr\\\"", "nearest: \\\"Velan_Instr\\\""}, {}},
        {"a sweep in km/h, units in any case",
         {"render", "Velan_Instr", "Airspeed_M", "--sweep", "airspeed=0km/h:400KM/H:2", "--out",
          (scratch.path / "sheet.png").string()}, 0, {"\"to\": 215.98"}, {}},
        {"a sweep to a unit the variable does not take",
         {"render", "Velan_Instr", "Airspeed_M", "--sweep", "airspeed=0:400furlongs:2", "--out",
          (scratch.path / "none.png").string()}, 1, {"no unit of airspeed"}, {}},
        {"a panel of the virtual cockpit alone says it draws nothing", {"panel", scratch.path.string()}, 0,
         {"nothing to draw", "virtual cockpit"}, {}},
    };
    // Each case is its own child process. SCOPED_TRACE tags any failure with the case's
    // description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildRun run = panelhost(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out;
        // A plain substring search, so the text may appear anywhere in standard output or standard
        // error.
        for (const std::string& text : c.shown) EXPECT_NE(run.out.find(text), std::string::npos) << text << " in\n" << run.out;
        for (const std::string& text : c.absent) EXPECT_EQ(run.out.find(text), std::string::npos) << text << " in\n" << run.out;
    }
    EXPECT_FALSE(fs::exists(jpg)) << "nothing is written under a name the picture does not have";
    // Written by the km/h sweep case, the only render case here that is expected to succeed.
    EXPECT_TRUE(fs::exists(scratch.path / "sheet.png"));
}

// Each gauge of the aircraft's panel, flown natively and on the shipped
// files: its refresh and drawing time, the module's calls and its faults.
TEST(CommandLine, ProfileShowsEveryGaugeNativeAndEmulatedSideBySide) {
    const ChildRun run = panelhost({"profile", kPanel, "--frames", "4", "--emulated", SHIPPED_MODULE_DIR});
    ASSERT_EQ(run.status, 0) << run.out;
    // Standard error is merged into the output, so parsing succeeds only if the profile command
    // prints nothing but the JSON. A parse error throws and fails the test.
    const Json profile = Json::parse(run.out);
    // One entry per gauge line of the panel, 54 in all.
    EXPECT_EQ(profile["gauges"].size(), 54u) << "every gauge line of the panel";
    int emulated = 0;
    for (const Json& gauge : profile["gauges"]) {
        SCOPED_TRACE(gauge["gauge"].get<std::string>());
        ASSERT_TRUE(gauge.contains("native"));
        EXPECT_GT(gauge["native"]["update_us"].get<double>(), 0.0);
        EXPECT_EQ(gauge["native"]["faults"], 0);
        EXPECT_TRUE(gauge["native"]["last_message"].is_null());
        if (!gauge.contains("emulated")) continue;
        ++emulated;
        // Both sides must report the same number of calls per frame, as the message says.
        EXPECT_EQ(gauge["emulated"]["calls_per_frame"], gauge["native"]["calls_per_frame"])
            << "the same element chains call the same callbacks";
        EXPECT_EQ(gauge["emulated"]["module_file"].get<std::string>().ends_with(".gau"), true);
    }
    EXPECT_EQ(emulated, 54);
}

}  // namespace
