// Hostile input: text that is not UTF-8, folders where files belong, sizes
// past the pixel budget, numbers at the limits of int and tables shorter than
// their length. Each case is answered with a message, never a crash, an
// abort or gigabytes of memory. The memory cases run panelhost as a child
// process and read its peak resident memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/bounds/input_limits.h"
#include "host/bounds/saturating.h"
#include "host/cli/commands.h"
#include "host/cli/panel_command.h"
#include "host/cli/script.h"
#include "host/frame/draw_rules.h"
#include "host/frame/frame_update.h"
#include "host/mouse/mouse_map.h"
#include "host/panel/panel_layout.h"
#include "host/panel/panel_loader.h"
#include "tests/script_lines.h"

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/render/panel_renderer.h"
#endif

namespace {

using host::cli::Json;

constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();

std::string velan() { return test_support::module_path("Velan_Instr"); }

// A scratch folder of the test's own (tests run side by side), removed with
// the object.
struct ScratchFolder {
    std::filesystem::path path;
    explicit ScratchFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("panelhost_bounds_" + name + "_" + std::to_string(std::random_device{}()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

// ---------------------------------------------------------------- text

TEST(TextRule, ValidUtf8StaysAndOtherBytesReadAsWindows1252) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"ASCII", "Main Panel", "Main Panel"},
        {"UTF-8 stays", "H\xC3\xA9lice \xE2\x82\xAC", "H\xC3\xA9lice \xE2\x82\xAC"},
        {"Latin-1 letters", "H\xE9lice et contr\xF4les", "H\xC3\xA9lice et contr\xC3\xB4les"},
        {"Windows-1252 punctuation", "\x80 \x93quoted\x94", "\xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"an unassigned byte as its control character", "a\x81z", "a\xC2\x81z"},
        {"a lone byte 0xFF", "\xFF", "\xC3\xBF"},
        {"UTF-8 kept beside a stray byte", "caf\xC3\xA9/\xE9.so", "caf\xC3\xA9/\xC3\xA9.so"},
        {"a cut sequence", "\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
        {"an overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(host::cli::printable_text(c.bytes), c.shown);
        // Printing a record never throws, and the text reads back as shown.
        const Json record = {{c.bytes, c.bytes}, {"list", {c.bytes}}};
        const Json printed = Json::parse(host::cli::dump_json(record));
        EXPECT_EQ(printed[c.shown], c.shown);
        EXPECT_EQ(printed["list"][0], c.shown);
    }
}

TEST(TextRule, ScriptLinesOfAnyBytesAnswerAndTheScriptGoesOn) {
    const std::string too_long(host::kMaxScriptLineBytes + 10, 'x');
    const test_support::ScriptRun run = test_support::run_script_text(
        "\xFF\n"
        "load " + velan() + "\n"
        "install Winsel\xE9\n" +
        "state " + too_long + "\n"
        "install Airspeed_E t\xE9l\xE9\n"
        "state\n");
    EXPECT_FALSE(run.all_ok);
    ASSERT_EQ(run.lines.size(), 6u) << run.printed;
    EXPECT_EQ(run.lines[0]["command"], "\xC3\xBF");
    EXPECT_EQ(run.lines[0]["error"], "unknown command \"\xC3\xBF\"");
    EXPECT_EQ(run.lines[1]["ok"], true);
    EXPECT_EQ(run.lines[2]["ok"], false);
    EXPECT_NE(run.lines[2]["error"].get<std::string>().find("no gauge \"Winsel\xC3\xA9\""), std::string::npos);
    EXPECT_EQ(run.lines[3]["ok"], false);
    EXPECT_NE(run.lines[3]["error"].get<std::string>().find("longer than 65536 bytes"), std::string::npos);
    // The parameter text reaches the gauge as the bytes given; only the line shows it converted.
    EXPECT_EQ(run.lines[4]["parameters"], "t\xC3\xA9l\xC3\xA9");
    EXPECT_EQ(run.lines[5]["ok"], true);
}

// A window title written on Windows, in its code page.
const std::string kLatin1Panel =
    "[Window Titles]\r\n"
    "Window00=H\xE9lice et contr\xF4les\r\n"
    "\r\n"
    "[Window00]\r\n"
    "size_mm=200,100\r\n"
    "gauge00=Velan_Instr!Airspeed_E, 0, 0, 100\r\n";

TEST(TextRule, ALatin1PanelLoadsAndPrintsItsTitle) {
    ScratchFolder folder("latin1");
    folder.write("panel.cfg", kLatin1Panel);
    const Json printed = Json::parse(
        host::cli::dump_json(host::cli::panel_command(folder.path, std::filesystem::path(velan()).parent_path())));
    ASSERT_EQ(printed["ok"], true);
    ASSERT_EQ(printed["windows"].size(), 1u);
    EXPECT_EQ(printed["windows"][0]["title"], "H\xC3\xA9lice et contr\xC3\xB4les");
    EXPECT_EQ(printed["windows"][0]["gauges"].size(), 1u);
    EXPECT_TRUE(printed["messages"].empty()) << printed["messages"];
}

TEST(PanelFileText, ByteOrderMarks) {
    const std::string panel = "[Window00]\nsize_mm=200,100\ngauge00=Velan_Instr!Airspeed_E, 0, 0, 100\n";
    struct Case {
        const char* what;
        std::string text;
        std::size_t windows;
        const char* message;  // the first message, or empty
    } cases[] = {
        {"no mark", panel, 1, ""},
        {"a UTF-8 mark is skipped", "\xEF\xBB\xBF" + panel, 1, ""},
        {"UTF-16 is said to be so", "\xFF\xFE[", 0, "is UTF-16 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const host::PanelConfig config = host::parse_panel_config(c.text, "panel.cfg");
        EXPECT_EQ(config.windows.size(), c.windows);
        if (*c.message) {
            ASSERT_FALSE(config.messages.empty());
            EXPECT_NE(config.messages[0].text.find(c.message), std::string::npos) << config.messages[0].text;
        } else {
            EXPECT_TRUE(config.messages.empty()) << config.messages[0].text;
        }
    }
}

// ---------------------------------------------------------------- the pixel budget, as the loader sees it

TEST(PanelSizes, AWindowTooLargeToDrawIsALoadError) {
    ScratchFolder folder("huge_window");
    folder.write("panel.cfg", "[Window00]\nsize_mm=60000,60000\ngauge00=Velan_Instr!Airspeed_E, 0, 0, 100\n"
                              "[Window01]\nsize_mm=8192,2048\n");
    host::PanelSession session;
    const host::LoadedPanel panel =
        host::load_panel_folder(session, folder.path, std::filesystem::path(velan()).parent_path());
    ASSERT_EQ(panel.messages.size(), 1u);
    EXPECT_EQ(panel.messages[0].line, 1);
    EXPECT_NE(panel.messages[0].text.find("a window of 60000 x 60000 pixels is larger than the host allocates "
                                          "(8192 pixels a side, 25165824 pixels in all); the window is not drawn"),
              std::string::npos)
        << panel.messages[0].text;
    const host::PanelLayout layout(panel);
    EXPECT_FALSE(layout.windows()[0].drawn);
    EXPECT_TRUE(layout.windows()[1].drawn);
    // The screen is the main window's size, which is too large to draw: the
    // host's default screen stands in.
    EXPECT_EQ(layout.screen_width(), host::kDefaultScreen.width);
    EXPECT_EQ(layout.screen_height(), host::kDefaultScreen.height);
}

// ---------------------------------------------------------------- numbers at the limits

// A needle whose length field claims 4000 entries over a table of two, the
// last thing in its heap block: reading past the table is a heap overflow
// (AddressSanitizer stops the sanitizer build at once).
struct ShortTableGauge {
    GaugeHeader header = {.version = 800, .name = "Short_Table"};
    NeedleElement needle = {.head = {.kind = kNeedle, .bitmap_id = 1}, .var = {.token = 1}, .scale_length = 4000};
    ElementHeader* roots[2] = {&needle.head, nullptr};
    ScalePoint table[2] = {{.x = 0, .y = -10, .value = 0}, {.x = 10, .y = 0, .value = 10}};
    ShortTableGauge() {
        header.elements = roots;
        needle.scale = table;
    }
};

// The memory a gauge's records lie in: here the fixture's own block.
class BlockMemory : public host::RecordMemory {
public:
    BlockMemory(const void* begin, std::size_t size) : begin_(static_cast<const char*>(begin)), size_(size) {}
    bool holds(const void* address, std::size_t size) const override {
        const char* at = static_cast<const char*>(address);
        return at >= begin_ && at <= begin_ + size_ && size <= std::size_t(begin_ + size_ - at);
    }

private:
    const char* begin_;
    std::size_t size_;
};

TEST(NeedleTable, IsReadOnlyAsFarAsItsModuleHoldsIt) {
    const auto gauge = std::make_unique<ShortTableGauge>();
    const BlockMemory memory(gauge.get(), sizeof(ShortTableGauge));
    EXPECT_EQ(host::readable_scale_length(gauge->table, 4000, &memory), 2u);
    EXPECT_EQ(host::readable_scale_length(gauge->table, 1, &memory), 1u);
    EXPECT_EQ(host::readable_scale_length(gauge->table + 2, 5, &memory), 0u) << "a table past the block";
    EXPECT_EQ(host::readable_scale_length(gauge->table, host::kMaxScalePoints + 1, &memory), 0u) << "corrupt";
    EXPECT_EQ(host::readable_scale_length(gauge->table, 2, nullptr), 2u);

    host::HostState state;
    host::GaugeDrawing drawing;
    // Up at 0, right at 10; past the last entry the last step continues.
    const struct {
        double value, angle;
    } cases[] = {{0, 0}, {5, 45}, {10, 90}, {20, 180}, {1e9, 0}};
    for (const auto& c : cases) {
        state.set_variable(1, c.value);
        host::update_gauge(&gauge->header, state, nullptr, drawing, &memory);
        ASSERT_EQ(drawing.elements.size(), 1u);
        EXPECT_NEAR(drawing.elements[0].needle_angle, c.angle, 1e-6) << "value " << c.value;
    }
}

TEST(MouseAtTheLimits, BoxesAndDragsHoldAtTheEndsOfInt) {
    // Top-level entries of a gauge of unknown size, so that nothing clips them.
    MouseRect list[] = {
        // Far right: its right edge and its child's box would run past INT32_MAX.
        {.kind = kMouseParent, .x = kHighest - 5, .width = 100, .height = 100, .cursor = kCursorNone},
        {.kind = kMouseChild, .x = 10, .y = 10, .width = kHighest, .height = 10, .cursor = kCursorHand,
         .event_flags = kMouseLeftDrag, .event_id = 1},
        {.kind = kMouseEndParent, .cursor = kCursorNone},
        // Far left: its top-left at INT32_MIN, as wide and tall as int goes.
        {.kind = kMouseChild, .x = kLowest, .y = kLowest, .width = kHighest, .height = kHighest,
         .cursor = kCursorHand, .event_flags = kMouseLeftDrag, .event_id = 2},
        // A lever's box as the throttle has it.
        {.kind = kMouseChild, .x = 8, .y = 4, .width = 101, .height = 148, .cursor = kCursorHand,
         .event_flags = kMouseLeftDrag, .event_id = 3},
        {.kind = kMouseEnd, .cursor = kCursorNone},
    };
    const host::MouseMap map = host::read_mouse_list(list, std::nullopt);
    ASSERT_EQ(map.error, "");
    ASSERT_EQ(map.children.size(), 3u);
    const host::Box& far_right = map.children[0].box;
    EXPECT_EQ(far_right.left, kHighest);
    EXPECT_EQ(far_right.right, kHighest);
    EXPECT_EQ(map.parents[0].box.right, kHighest);
    const host::Box& far_left = map.children[1].box;
    EXPECT_EQ(far_left.left, kLowest);
    EXPECT_EQ(far_left.right, -1);
    EXPECT_EQ(host::cli::mouse_json(map)["rects"][0]["box"], Json::array({kHighest - 5, 0, 5, 100}));

    host::HostState state;
    host::MouseInput pointer;
    const struct {
        const char* what;
        int32_t press_x, press_y, to_x, to_y;
        int32_t x, y;  // relative to the pressed box
    } cases[] = {
        {"a lever dragged to INT32_MIN", 50, 50, kLowest, kLowest, kLowest, kLowest},
        {"a lever dragged to INT32_MAX", 50, 50, kHighest, kHighest, kHighest - 8, kHighest - 4},
        {"the far-left box dragged to INT32_MAX", -10, -10, kHighest, kHighest, kHighest, kHighest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(pointer.press(map, state, c.press_x, c.press_y).child, nullptr);
        const host::MouseAction action = pointer.move(state, c.to_x, c.to_y);
        EXPECT_EQ(action.x, c.x);
        EXPECT_EQ(action.y, c.y);
        pointer.release();
    }
}

TEST(IntegerFields, ScriptNumbersAreWholeAndInRange) {
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"frame 1.5", "frame count \"1.5\" is not a valid integer"},
        {"frame 1e9", "frame count \"1e9\" is not a valid integer"},
        {"frame 2000000000", "frame count 2000000000 is out of range: 0 .. 10000"},
        {"frame -1", "frame count -1 is out of range"},
        {"frame 4294967296", "is not a valid integer"},
        {"click 1.5 2", "x \"1.5\" is not a valid integer"},
        {"click 1 2 --hold 10001", "hold 10001 is out of range"},
        {"set 1.5=3", "variable token \"1.5\" is not a whole number from 1 to 4294967295"},
        {"set -1=3", "variable token \"-1\" is not a whole number from 1 to 4294967295"},
        {"use 1e0", "instance \"1e0\" is not a valid integer"},
    };
    std::string script = "load " + velan() + "\ninstall Starter\n";
    for (const Case& c : cases) script += std::string(c.line) + "\n";
    const test_support::ScriptRun run = test_support::run_script_text(script + "frame 10000\n");
    ASSERT_EQ(run.lines.size(), std::size(cases) + 3) << run.printed;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].line);
        const Json& line = run.lines[i + 2];
        EXPECT_EQ(line["ok"], false);
        EXPECT_NE(line["error"].get<std::string>().find(cases[i].error), std::string::npos) << line["error"];
    }
    EXPECT_EQ(run.lines.back()["frames"], 10000) << "the most frames a command runs";
}

#if !defined(_WIN32)

TEST(MouseAtTheLimits, PanelPointsFarOffTheScreenHoldAtTheEndsOfInt) {
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, std::filesystem::path(SOURCE_DIR) / "panel",
                                                            std::filesystem::path(velan()).parent_path());
    const host::PanelLayout layout(panel);
    const host::ScreenWindow& main = layout.windows().at(0);
    const host::PlacedGauge& gauge = main.placed->gauges.at(0);
    const auto far = [&](double x, double y) { return layout.gauge_point(main, gauge, x, y); };
    EXPECT_EQ(far(1e12, -1e12), std::make_pair(kHighest, kLowest));
    EXPECT_EQ(far(-1e300, 1e300), std::make_pair(kLowest, kHighest));
    EXPECT_EQ(far(std::nan(""), 0).first, 0);
}

// ---------------------------------------------------------------- panelhost as a child process

// What a run of panelhost did: its exit status, what it printed and its
// peak resident memory.
struct Child {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    long peak_kib = 0;
    bool stopped_for_memory = false;
    bool stopped_for_time = false;
};

// The most a child may grow to, or run, before the test stops it: the
// attacks asked for gigabytes or billions of frames before the bounds, and
// must not take the machine with them.
constexpr long kStopAtKib = 1024 * 1024;
constexpr auto kStopAfter = std::chrono::seconds(60);

// The child's peak resident memory so far (its VmHWM), 0 once it is gone.
long peak_resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Runs panelhost with `arguments`, `input` on its standard input. Its peak
// memory is read from its own status while it runs, from the moment it is
// panelhost: the resource usage wait4 reports would count the copy of this
// test process that the fork made before the exec.
Child run_panelhost(const std::vector<std::string>& arguments, const std::string& input = "") {
    ScratchFolder io("child_io");
    const std::filesystem::path in = io.write("in", input), out = io.path / "out";
    int exec_done[2];
    if (pipe2(exec_done, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        const int in_fd = open(in.c_str(), O_RDONLY), out_fd = open(out.c_str(), O_WRONLY | O_CREAT, 0600);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(in_fd, 0), dup2(out_fd, 1), dup2(null_fd, 2);
        std::vector<char*> argv{const_cast<char*>(PANELHOST)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(PANELHOST, argv.data());
        _exit(127);
    }
    // The pipe's write end closes with the exec.
    close(exec_done[1]);
    char ignored;
    while (read(exec_done[0], &ignored, 1) > 0) {
    }
    close(exec_done[0]);

    Child child;
    int status = 0;
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        child.peak_kib = std::max(child.peak_kib, peak_resident_kib(pid));
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (!child.stopped_for_memory && child.peak_kib > kStopAtKib) {
            child.stopped_for_memory = true;
            kill(pid, SIGKILL);
        }
        if (!child.stopped_for_time && std::chrono::steady_clock::now() - started > kStopAfter) {
            child.stopped_for_time = true;
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream printed(out, std::ios::binary);
    child.out.assign(std::istreambuf_iterator<char>(printed), std::istreambuf_iterator<char>());
    return child;
}

// The last JSON record a child printed: its whole output (one indented
// record), or its last line (a script's).
Json last_record(const Child& child) {
    if (Json::accept(child.out)) return Json::parse(child.out);
    std::string text = child.out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return Json::parse(text.substr(text.rfind('\n') + 1));
}

TEST(Panelhost, TextThatIsNotUtf8IsPrintedNotAborted) {
    ScratchFolder folder("latin1_child");
    folder.write("panel.cfg", kLatin1Panel);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
        int status;
        const char* field;
        std::string shown;
    } cases[] = {
        {"a script line of 0xFF", {"script", "-"}, "\xFF\nstate\n", 1, "ok", ""},
        {"a module path in Latin-1", {"list", "/tmp/\xE9.so"}, "", 1, "error", "/tmp/\xC3\xA9.so: no such file"},
        {"a panel title in Latin-1", {"panel", folder.path.string(), "--gauges", std::filesystem::path(velan()).parent_path().string()},
         "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Child child = run_panelhost(c.arguments, c.input);
        EXPECT_EQ(child.status, c.status) << child.out;
        const Json record = last_record(child);
        if (!c.shown.empty()) EXPECT_EQ(record[c.field], c.shown);
    }
    // The script went on after the bad line.
    const Child script = run_panelhost({"script", "-"}, "\xFF\nstate\n");
    EXPECT_EQ(last_record(script)["command"], "state");
    EXPECT_EQ(last_record(script)["ok"], true);
}

// An HTTP GET on the loopback; the whole answer, headers and body.
std::string http_get(int port, const std::string& target) {
    const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // The page answers only requests that name the address it listens on.
        const std::string request =
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
        if (write(connection, request.data(), request.size()) == ssize_t(request.size())) {
            char buffer[4096];
            for (ssize_t got; (got = read(connection, buffer, sizeof buffer)) > 0;) answer.append(buffer, std::size_t(got));
        }
    }
    close(connection);
    return answer;
}

// The live page's layout of a panel whose title is in Latin-1: served (not a
// 400 for JSON that cannot be printed), with the title as written.
TEST(Panelhost, TheLivePageShowsALatin1Title) {
    ScratchFolder folder("latin1_page");
    folder.write("panel.cfg", kLatin1Panel);
    int printed[2];
    ASSERT_EQ(pipe2(printed, O_CLOEXEC), 0);
    const std::string dir = folder.path.string(), gauges = std::filesystem::path(velan()).parent_path().string();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(printed[1], 1);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 2);
        const char* argv[] = {PANELHOST, "serve", dir.c_str(), "--gauges", gauges.c_str(), "--port", "0", nullptr};
        execv(PANELHOST, const_cast<char**>(argv));
        _exit(127);
    }
    close(printed[1]);
    // The first line says where it listens.
    std::string first;
    pollfd wait_for{printed[0], POLLIN, 0};
    for (char c = 0; first.find('\n') == std::string::npos && poll(&wait_for, 1, 30000) > 0 && read(printed[0], &c, 1) == 1;)
        first += c;
    int port = 0;
    if (Json::accept(first)) port = Json::parse(first).value("port", 0);
    const std::string answer = port ? http_get(port, "/api/layout") : "";
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(printed[0]);

    ASSERT_NE(port, 0) << first;
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    const Json layout = Json::parse(answer.substr(answer.find("\r\n\r\n") + 4));
    ASSERT_EQ(layout["windows"].size(), 1u);
    EXPECT_EQ(layout["windows"][0]["title"], "H\xC3\xA9lice et contr\xC3\xB4les");
}

TEST(Panelhost, AFolderWhereAFileBelongsIsAnError) {
    ScratchFolder folder("folders");
    std::filesystem::create_directories(folder.path / "panel" / "panel.cfg");
    const std::string dir = folder.path.string();
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {"panel.cfg", {"panel", dir + "/panel"}, dir + "/panel/panel.cfg: is a folder, not a file"},
        {"the script file", {"script", dir}, dir + ": is a folder, not a file"},
        {"--out", {"render", velan(), "Airspeed_E", "--out", dir}, dir + ": is a folder, not a file"},
        {"the module", {"list", dir + "/"}, dir + "/: is a folder, not a module file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Child child = run_panelhost(c.arguments);
        EXPECT_EQ(child.status, 1) << child.out;
        EXPECT_EQ(last_record(child)["ok"], false);
        EXPECT_EQ(last_record(child)["error"], c.error);
    }
}

// A 4-bit BMP file of `width` x `height` with its rows (all palette entry 0).
std::string bmp_file(int32_t width, int32_t height) {
    std::string bytes;
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes += char(v >> (8 * i));
    };
    const uint32_t row = (uint32_t(width) * 4 + 31) / 32 * 4, pixels = row * uint32_t(height);
    bytes += "BM";
    u32(14 + 40 + 64 + pixels), u32(0), u32(14 + 40 + 64);
    u32(40), u32(uint32_t(width)), u32(uint32_t(height));
    bytes += std::string("\x01\x00\x04\x00", 4);
    u32(0), u32(pixels), u32(0), u32(0), u32(16), u32(0);
    bytes += std::string(64, '\0') + std::string(pixels, '\0');
    return bytes;
}

// Each attack asked the host for far more memory than a machine has (or, for
// the boxes and the background, hundreds of megabytes and seconds a frame);
// within the budget each answers at once and stays small.
TEST(Panelhost, AttacksOnThePixelBudgetStaySmall) {
    ScratchFolder folder("budget");
    const std::string gauges = std::filesystem::path(velan()).parent_path().string();
    std::filesystem::create_directories(folder.path / "huge_window");
    std::ofstream(folder.path / "huge_window" / "panel.cfg")
        << "[Window00]\nsize_mm=60000,60000\ngauge00=Velan_Instr!Airspeed_E, 0, 0, 100\n";
    std::filesystem::create_directories(folder.path / "huge_boxes");
    std::ofstream boxes(folder.path / "huge_boxes" / "panel.cfg");
    boxes << "[Window00]\nsize_mm=1024,600\n";
    for (int i = 0; i < 8; ++i) boxes << "gauge0" << i << "=Velan_Instr!Airspeed_E, 0, 0, 100000, 100000\n";
    boxes.close();
    std::filesystem::create_directories(folder.path / "huge_background");
    folder.write("huge_background/big.bmp", bmp_file(8192, 8192));
    folder.write("huge_background/panel.cfg", "[Window00]\nfile=big.bmp\nsize_mm=1024\n");
    const std::string png = (folder.path / "out.png").string();

    const struct {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string said;  // in the error, or in the messages
    } cases[] = {
        {"a contact sheet of 401 pictures at scale 16",
         {"render", velan(), "Airspeed_E", "--sweep", "61=0:220:400", "--scale", "16", "--out", png}, 1,
         "for 401 pictures of 4800 x 4800 pixels, the contact sheet of 101020 x 102010 pixels is larger than the "
         "host allocates"},
        {"a contact sheet of 401 pictures at scale 0.75",
         {"render", velan(), "Airspeed_E", "--sweep", "61=0:220:400", "--scale", "0.75", "--out", png}, 1,
         "the contact sheet and its 401 pictures of 225 x 225 pixels (45272875 pixels) would take one drawing "
         "past its limit of 33554432 pixels"},
        {"a window of 60000 x 60000 without a background",
         {"render-panel", (folder.path / "huge_window").string(), "--gauges", gauges, "--out", png}, 0,
         "a window of 60000 x 60000 pixels is larger than the host allocates"},
        {"eight gauge boxes of 100000 x 100000",
         {"render-panel", (folder.path / "huge_boxes").string(), "--gauges", gauges, "--out", png}, 0, ""},
        {"a background of 8192 x 8192",
         {"render-panel", (folder.path / "huge_background").string(), "--gauges", gauges, "--out", png}, 0,
         "background big.bmp of 8192 x 8192 pixels is larger than the host allocates (4096 pixels a side"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Child child = run_panelhost(c.arguments);
        EXPECT_FALSE(child.stopped_for_memory) << "stopped at " << kStopAtKib << " KiB";
        EXPECT_FALSE(child.stopped_for_time);
        ASSERT_EQ(child.status, c.status) << child.out;
        const Json record = last_record(child);
        EXPECT_NE(record.dump().find(c.said), std::string::npos) << record.dump(2);
        // Far below the gigabytes asked for; the instrumented build's own
        // memory included.
        EXPECT_GT(child.peak_kib, 0);
        EXPECT_LT(child.peak_kib, 200 * 1024) << "peak resident memory, KiB";
        std::cout << "[ peak     ] " << c.what << ": " << child.peak_kib / 1024 << " MiB\n";
    }
}

TEST(Panelhost, CommandLineNumbersAreWholeFiniteAndInRange) {
    const std::string kPanel = (std::filesystem::path(SOURCE_DIR) / "panel").string();
    ScratchFolder flight("flight");
    const struct {
        const char* what;
        std::vector<std::string> arguments;
    } cases[] = {
        {"--set 1.5=3", {"probe", velan(), "Airspeed_E", "--set", "1.5=3"}},
        {"--frames 1e9", {"probe", velan(), "Airspeed_E", "--frames", "1e9"}},
        {"--frames 2000000000", {"probe", velan(), "Airspeed_E", "--frames", "2000000000"}},
        {"--hold 2000000000", {"click", velan(), "Starter", "60", "40", "--hold", "2000000000"}},
        {"X 1.5", {"click", velan(), "Starter", "1.5", "40"}},
        {"--drag past int", {"click", velan(), "Starter", "1", "1", "--drag", "2147483648", "0"}},
        {"--scale nan", {"render", velan(), "Airspeed_E", "--scale", "nan", "--out", "/dev/null"}},
        {"--fps nan", {"serve", kPanel, "--port", "0", "--fps", "nan"}},
        {"--fps inf for a flight", {"play-flight", kPanel, "--out", flight.path.string(), "--fps", "inf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Child child = run_panelhost(c.arguments);
        // The option parser's answer (104 for a value it cannot convert, 105
        // for one it refuses) or the command's JSON error: never a run.
        EXPECT_FALSE(child.stopped_for_time);
        EXPECT_TRUE(child.status == 1 || child.status == 104 || child.status == 105)
            << child.status << " " << child.out;
    }
    EXPECT_TRUE(std::filesystem::is_empty(flight.path));
}

#endif  // !_WIN32

}  // namespace
