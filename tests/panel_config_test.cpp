// The panel configuration: reading panel.cfg (sections, gaps, comments, case,
// gauge lines, bad lines) and loading it into a session; the aircraft's own
// panel in panel/.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/panel/panel_layout.h"
#include "host/panel/panel_loader.h"

namespace {

using host::PanelConfig;

// A config in one line per window and gauge, for comparing with a table.
std::string summary(const PanelConfig& config) {
    // Each field is printed only when it differs from its unset or default state, so an expected
    // line lists only what the file set. A size_mm of one number shows as "100x0" because the
    // height stays 0, and ratio appears only when it is not 1.0.
    std::ostringstream out;
    for (const host::PanelWindow& window : config.windows) {
        out << "W" << window.number << " '" << window.title << "'";
        if (window.ident) out << " ident=" << *window.ident;
        if (!window.background.empty()) out << " file=" << window.background;
        if (window.size) out << " size=" << window.size->first << "x" << window.size->second;
        if (window.position) out << " pos=" << *window.position;
        out << " vis=" << window.visible;
        if (window.size_ratio != 1.0) out << " ratio=" << window.size_ratio;
        if (window.screen_position) out << " wpos=" << window.screen_position->first << "," << window.screen_position->second;
        if (window.screen_size) out << " wsize=" << window.screen_size->first << "," << window.screen_size->second;
        // A zorder of 0 prints nothing, so zorder=0 cannot be told apart from no zorder in these
        // summaries.
        if (window.zorder) out << " z=" << window.zorder;
        if (window.background_colour)
            out << " colour=" << int(window.background_colour->red) << "," << int(window.background_colour->green) << ","
                << int(window.background_colour->blue);
        // Each value is a pair whose first member is the file name. Variants print in the
        // container's own order, which the expected text fixes as file_1024 before file_640.
        for (const auto& [width, file] : window.background_variants) out << " file_" << width << "=" << file.first;
        out << "\n";
        for (const host::PanelGaugeLine& gauge : window.gauges) {
            // The "@" number is the line in panel.cfg the gauge came from, so the tables also
            // check that line numbers survive comments, gaps and CRLF endings.
            out << "  g" << gauge.number << "@" << gauge.line << " " << gauge.module << "!" << gauge.gauge << " "
                << gauge.x << "," << gauge.y;
            if (gauge.width) out << "," << *gauge.width;
            if (gauge.height) out << "," << *gauge.height;
            if (!gauge.parameters.empty()) out << " [" << gauge.parameters << "]";
            out << "\n";
        }
    }
    // Items that are read but never drawn (web gauges, virtual cockpit sections) go after all
    // windows, each with its line.
    for (const host::NotDrawn& item : config.not_drawn) out << "not drawn@" << item.line << " " << item.what << "\n";
    return out.str();
}

// Only the line numbers are compared in the tables, so a case fixes which lines are reported and
// in what order, not the wording.
std::vector<int> message_lines(const std::vector<host::PanelMessage>& messages) {
    std::vector<int> lines;
    for (const host::PanelMessage& message : messages) lines.push_back(message.line);
    return lines;
}

// One row of the parse table: the panel.cfg text, the summary() text expected from it, and the
// lines expected to draw a message.
struct ReadCase {
    const char* name;
    const char* text;
    const char* expected;           // summary()
    std::vector<int> message_lines;  // lines that get a message, in order
};

const ReadCase kReadCases[] = {
    {"windows are read up to the first gap",
     "[Window Titles]\nWindow00=Main\nWindow01=Quadrant\nWindow03=Lost\n"
     "[Window00]\nsize_mm=100\n[Window01]\nsize_mm=50,40\n[Window03]\nsize_mm=10\n",
     "W0 'Main' size=100x0 vis=1\nW1 'Quadrant' size=50x40 vis=1\n", {9}},
    {"sections after a missing Window00 are not read",
     "[Window01]\nsize_mm=10\n", "", {1}},
    {"other sections are passed over, keys and section names in any case",
     "[VIEWS]\nVIEW_FORWARD_WINDOWS=MAIN_PANEL\n[window titles]\nWINDOW00=Main\n"
     "[WINDOW00]\nFILE=bg.bmp\nSize_MM=640\nPosition=7\nVISIBLE=0\nIdent=gps_panel\nWindow_Size_Ratio=0.5\n"
     "GAUGE00=M!G, 1, 2, 3\n[Default View]\nX_ORIGIN=0\n",
     "W0 'Main' ident=225 file=bg.bmp size=640x0 pos=7 vis=0 ratio=0.5\n  g0@12 M!G 1,2,3\n", {}},
    {"comments: whole lines with // or ;, and // at the end of a line",
     "// header\n; old style\n[Window00]  // main\nident=10 // quadrant\n  ; gauge00=X!Y,1,2,3\n"
     "gauge00=M!G,1,2,3 // note\n",
     "W0 '' ident=10 vis=1\n  g0@6 M!G 1,2,3\n", {}},
    {"height and parameter text are optional; the text keeps its commas",
     "[Window00]\n"
     "gauge00=M!A, 1, 2, 30\n"
     "gauge01=M!B,1,2,30,40\n"
     "gauge02=M!C, 1, 2, 30, 40, o10, c20 / note\n"
     "gauge03=M!D, 1, 2, 30, t10 b80\n"
     "gauge04=M!E, -5, 2, 30, o10, c20\n"
     "gauge05=M!F, 1, 2, 30, 40,\n"
     "gauge06= Winsel ! Button01 ,0,0,19,19,o GPS_PANEL\n",
     "W0 '' vis=1\n  g0@2 M!A 1,2,30\n  g1@3 M!B 1,2,30,40\n  g2@4 M!C 1,2,30,40 [o10, c20 / note]\n"
     "  g3@5 M!D 1,2,30 [t10 b80]\n  g4@6 M!E -5,2,30 [o10, c20]\n  g5@7 M!F 1,2,30,40\n"
     "  g6@8 Winsel!Button01 0,0,19,19 [o GPS_PANEL]\n",
     {}},
    {"bad lines are skipped with their line numbers, good lines load",
     "orphan=1\n"                          // 1: outside any section
     "[Window00]\n"
     "gauge00=M!A, 1, 2, 30\n"
     "gauge01=NoBang, 1, 2, 30\n"           // 4
     "gauge02=M!C, 1, two, 30\n"            // 5
     "gauge03=M!D, 1, 2, 0\n"               // 6
     "gauge04=M!E, 1, 2\n"                  // 7: x and y alone, the gauge's own size
     "gauge05=M!F, 1, 2, 30, -4\n"          // 8
     "gauge06=M!G, 1, 2, 30\n"
     "visible=yes\n"                        // 10
     "position=9\n"                         // 11
     "ident=NOWHERE_PANEL\n"                // 12
     "colour=red\n"                         // 13
     "just words\n"                         // 14
     "gauge06=M!H, 5, 5, 5\n"               // 15: repeated key
     "gauge6=M!I, 5, 5, 5\n"                // 16: repeated number
     "size_mm=0\n"                          // 17
     "window_size_ratio=-1\n"               // 18
     "[Window01\n"                          // 19
     "gauge00=M!J, 1, 1, 1\n",
     "W0 '' vis=1\n  g0@3 M!A 1,2,30\n  g4@7 M!E 1,2\n  g6@9 M!G 1,2,30\n",
     {1, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
    {"gauges are read up to the first missing number",
     "[Window00]\ngauge00=M!A,1,1,1\ngauge01=M!B,1,1,1\ngauge03=M!D,1,1,1\n",
     "W0 '' vis=1\n  g0@2 M!A 1,1,1\n  g1@3 M!B 1,1,1\n", {4}},
    {"a repeated window section is reported and the first kept",
     "[Window00]\nident=0\n[Window00]\nident=50\ngauge00=M!A,1,1,1\n", "W0 '' ident=0 vis=1\n", {3}},
    {"a gauge line of x and y alone, or of x and y and the parameter text",
     "[Window00]\ngauge00=M!A, 1, 2\ngauge01=M!B, 3, 4, o10, c20\ngauge02=M!C,5,6,t50 b80\n",
     "W0 '' vis=1\n  g0@2 M!A 1,2\n  g1@3 M!B 3,4 [o10, c20]\n  g2@4 M!C 5,6 [t50 b80]\n", {}},
    {"shares of the screen, stacking, colour and backgrounds for screen widths",
     "[Window00]\nwindow_pos=0.0,0.5\nwindow_size=1.0, 0.5\nzorder=3\nbackground_color=10, 20,30\n"
     "file=bg.bmp\nfile_1024=bg_1024.bmp\nFILE_640=Bg 640.bmp\n",
     "W0 '' file=bg.bmp vis=1 wpos=0,0.5 wsize=1,0.5 z=3 colour=10,20,30 file_1024=bg_1024.bmp file_640=Bg 640.bmp\n",
     {}},
    {"bad shares, colours, stacking and widths are skipped with their lines",
     "[Window00]\n"
     "window_size=0,0.5\n"          // 2: no width
     "window_pos=3,0\n"             // 3: off any screen
     "background_color=256,0,0\n"   // 4
     "zorder=top\n"                 // 5
     "file_=x.bmp\n"                // 6: no width, an unknown key
     "file_0=x.bmp\n"               // 7
     "[Window01]\n"
     "window_size=0.5,\n"           // 9: a second number missing
     "background_color=1,2\n"       // 10
     "[Window02]\n"
     "background_color=1,2,3,4\n"   // 12
     "window_pos=,0.5\n",           // 13
     "W0 '' vis=1\nW1 '' vis=1\nW2 '' vis=1\n", {2, 3, 4, 5, 6, 7, 9, 10, 12, 13}},
    {"one share sizes both sides; the ratio takes both spellings",
     "[Window00]\nwindow_size=0.45\nwindowsize_ratio=0.5\n[Window01]\nWINDOW_SIZE_RATIO=2\n",
     "W0 '' vis=1 ratio=0.5 wsize=0.45,0.45\nW1 '' vis=1 ratio=2\n", {}},
    {"the virtual cockpit and web instruments are read and listed as not drawn",
     "[Window00]\n"
     "size_mm=100\n"
     "htmlgauge00=html/clock.html, 0, 0, 10, 10\n"  // 3
     "gauge00=M!A,1,1,1\n"
     "[VCockpit01]\n"                                // 5
     "size_mm=256,256\n"
     "texture=$panel\n"
     "gauge00=M!B,0,0,10\n"
     "gauge01=M!C,0,0,10\n"
     "[Vcockpit02]\n",                               // 10
     "W0 '' size=100x0 vis=1\n  g0@4 M!A 1,1,1\n"
     "not drawn@3 htmlgauge00 in [Window00]\nnot drawn@5 [VCockpit01] (2 gauges)\nnot drawn@10 [Vcockpit02]\n",
     {}},
    {"the simulator's own window keys pass without a word",
     "[Window00]\nsize_mm=100\nnomenu=1\ntype=special\nchild_3d=1\nalways_visible=1\nsizeable=0\n"
     "transparent=0\nrender_3d_window=1\nno_luminous=1\n",
     "W0 '' size=100x0 vis=1\n", {}},
    {"names with spaces, modules named by digits, trailing tabs",
     "[Window00]\ngauge00=My Panel Gauges!Clock Face, 1, 2, 30\t\t\ngauge01=737!Gear_Lever,3,4,5, 6\t\n",
     "W0 '' vis=1\n  g0@2 My Panel Gauges!Clock Face 1,2,30\n  g1@3 737!Gear_Lever 3,4,5,6\n", {}},
    {"CRLF line ends and a missing final newline", "[Window00]\r\nident=50\r\ngauge00=M!A,1,1,1,2,t50",
     "W0 '' ident=50 vis=1\n  g0@3 M!A 1,1,1,2 [t50]\n", {}},
};

// An empty fixture; each ReadCase runs through TEST_P below.
class PanelConfigRead : public testing::TestWithParam<ReadCase> {};

TEST_P(PanelConfigRead, ReadsWhatTheFileSays) {
    const ReadCase& c = GetParam();
    // The file name is only a label here: the text is parsed from memory, and every message must
    // carry that label back.
    const PanelConfig config = host::parse_panel_config(c.text, "test/panel.cfg");
    EXPECT_EQ(summary(config), c.expected);
    EXPECT_EQ(message_lines(config.messages), c.message_lines);
    for (const host::PanelMessage& message : config.messages) {
        EXPECT_EQ(message.file, "test/panel.cfg");
        // A message with a line but no text would pass the line check, so each message must also
        // say something.
        EXPECT_FALSE(message.text.empty());
    }
}

// gtest calls this to print a parameter, so a failure names the case instead of dumping the
// struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// gtest allows only letters, digits and underscores in test names, so every other character of the
// case name becomes '_'. The case names must therefore stay unique after that change.
INSTANTIATE_TEST_SUITE_P(Cases, PanelConfigRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// gauge00 fails on "two" but still counts as present, so the gap is reported at gauge01. gauge02
// is then not loaded, and the jump from Window00 to Window02 is reported at Window01. The three
// messages come in line order: 2, 3, 4.
TEST(PanelConfigRead, MessagesSayWhatIsWrong) {
    const PanelConfig config = host::parse_panel_config(
        "[Window00]\ngauge00=M!C, 1, two, 30\ngauge02=M!A,1,1,1\n[Window02]\n", "p.cfg");
    ASSERT_EQ(config.messages.size(), 3u);
    EXPECT_NE(config.messages[0].text.find("\"two\" is not an integer"), std::string::npos) << config.messages[0].text;
    EXPECT_NE(config.messages[1].text.find("gauge01 is missing"), std::string::npos) << config.messages[1].text;
    EXPECT_NE(config.messages[2].text.find("Window01 is missing"), std::string::npos) << config.messages[2].text;
}

TEST(PanelConfigRead, MissingFileIsOneMessage) {
    const PanelConfig config = host::read_panel_config("/nonexistent/panel.cfg");
    EXPECT_TRUE(config.windows.empty());
    ASSERT_EQ(config.messages.size(), 1u);
    EXPECT_EQ(config.messages[0].line, 0);
}

TEST(PanelConfigRead, WindowNamesAreTheHostIdents) {
    // The names map to fixed numbers (GPS_PANEL to 225, MAIN_PANEL to 0), and the lookup is
    // case-sensitive. A number with no name, such as 76, gives an empty string rather than a
    // failure.
    EXPECT_EQ(host::panel_window_ident("GPS_PANEL"), 225u);
    EXPECT_EQ(host::panel_window_ident("MAIN_PANEL"), 0u);
    EXPECT_EQ(host::panel_window_ident("gps_panel"), std::nullopt);  // button commands spell them exactly
    EXPECT_EQ(host::panel_window_name(75), "COMPASS_PANEL");
    EXPECT_EQ(host::panel_window_name(76), "");
}

// ---- Loading into a session ----

const std::filesystem::path kModules = MODULE_DIR;
// SOURCE_DIR and MODULE_DIR come from the build's compile definitions. These tests load the real
// aircraft panel and real gauge modules from there.
const std::filesystem::path kAircraftPanel = std::filesystem::path(SOURCE_DIR) / "panel";

// The 38 gauge names the aircraft's main panel must place from Velan_Instr. "Directionnal_Gyro" is
// spelled as the module exports it, and a later test relies on the single-n spelling being
// unknown.
const std::set<std::string> kVelanGauges = {
    "Airspeed_M",      "Airspeed_E",        "Vertical_Speed",   "Altimeter",         "Throttle_Control",
    "Mixture_Control", "Accelerometer",     "Fuel_Qty_Fwd",     "Fuel_Qty_Aft",      "CHT_Indicator",
    "Oil_Pressure",    "Oil_Temperature",   "Battery_Amps",     "Tachometer",        "Turn_Coordinator",
    "Directionnal_Gyro", "Attitude",        "FF_Man_Press_Indicator", "Beacon_Lights", "Nav_Lights",
    "Panel_Lights",    "Strobe_Lights",     "Landing_Lights",   "Pitot_Heat",        "Fuel_Lamp_Fwd",
    "Fuel_Lamp_Aft",   "Stall_Warning",     "Oil_Press_Warning", "Inverse_Ball",     "Magnetic_Compass",
    "NAV_GPS_Switch",  "Smoke_Switch",      "Starter",          "Battery_Switch",    "Alternator_Switch",
    "Boost_Pump_Switch", "Avionics_Switch", "Breguet_Timer",
};

// Takes an index into panel.windows, not a window number, and .at throws on a bad index. Returns
// the first gauge of that name, or nullptr, and the pointer lives only as long as the panel.
const host::PlacedGauge* find_placed(const host::LoadedPanel& panel, int window, const std::string& gauge) {
    for (const host::PlacedGauge& placed : panel.windows.at(window).gauges)
        if (placed.line->gauge == gauge) return &placed;
    return nullptr;
}

// Every message is turned into a test failure with file:line, so a clean load lists nothing.
TEST(AircraftPanel, LoadsWithoutMessageAndPlacesEveryGaugeOnTheMainPanel) {
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, kAircraftPanel, kModules);
    for (const host::PanelMessage& message : panel.messages)
        ADD_FAILURE() << message.file << ":" << message.line << ": " << message.text;
    ASSERT_FALSE(panel.windows.empty());
    // windows[0] must be the main panel (ident 0), and its background fixes the 1024 x 600 area
    // the gauges below must fit inside.
    EXPECT_EQ(panel.windows[0].window->ident, 0u);
    EXPECT_EQ(panel.windows[0].size, std::make_pair(1024, 600));

    std::multiset<std::string> on_main;
    for (const host::PlacedGauge& placed : panel.windows[0].gauges) {
        // Only Velan_Instr gauges are counted and bounded; buttons from other modules are checked
        // only by the overlap loop below.
        if (placed.line->module != "Velan_Instr") continue;
        on_main.insert(placed.line->gauge);
        // Everything on the panel, inside the background.
        EXPECT_GE(placed.x, 0);
        EXPECT_GE(placed.y, 0);
        EXPECT_LE(placed.x + placed.width, 1024) << placed.line->gauge;
        EXPECT_LE(placed.y + placed.height, 600) << placed.line->gauge;
        // pixel_size_known false would mean the gauge's own size could not be read, so its width
        // and height would not be trustworthy for the bounds checks.
        EXPECT_TRUE(placed.pixel_size_known) << placed.line->gauge;
    }
    // Counting the multiset catches a gauge placed twice, which comparing the set alone would
    // miss.
    EXPECT_EQ(on_main.size(), 38u);
    EXPECT_EQ(std::set<std::string>(on_main.begin(), on_main.end()), kVelanGauges);

    // No two gauges of one window overlap.
    for (const host::PlacedWindow& window : panel.windows)
        for (std::size_t i = 0; i < window.gauges.size(); ++i)
            for (std::size_t j = i + 1; j < window.gauges.size(); ++j) {
                const host::PlacedGauge &a = window.gauges[i], &b = window.gauges[j];
                // Rectangles are half-open, so two gauges that only share an edge (a.x + a.width
                // == b.x) count as apart.
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                                   b.y + b.height <= a.y;
                EXPECT_TRUE(apart) << a.line->gauge << " overlaps " << b.line->gauge;
            }
}

TEST(AircraftPanel, PopUpsStartClosedAndTheButtonsOpenAndCloseThem) {
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, kAircraftPanel, kModules);
    ASSERT_GE(panel.windows.size(), 5u);
    // The state belongs to the session; the loaded panel's visible= settings are already applied
    // to it here.
    host::HostState& state = session.state();
    EXPECT_TRUE(state.window_open(0));
    for (uint32_t ident : {10u, 50u, 225u, 75u}) EXPECT_FALSE(state.window_open(ident)) << ident;
    EXPECT_TRUE(state.log().empty());

    // The press at 9,9 is in gauge-local coordinates and must fall on the button's mouse area. A
    // failed ASSERT inside the lambda returns only from the lambda, so the checks after a click
    // still run.
    auto click = [&](int window, const char* button) {
        const host::PlacedGauge* placed = find_placed(panel, window, button);
        ASSERT_NE(placed, nullptr) << button;
        session.press(*placed->instance, 9, 9);
        session.release();
    };
    // The quadrant button toggles, the quadrant's corner button closes.
    click(0, "Button11");
    EXPECT_TRUE(state.window_open(10));
    // Window index 1 is the quadrant in the aircraft's panel.cfg, and its Button21 closes ident 10
    // again.
    click(1, "Button21");
    EXPECT_FALSE(state.window_open(10));
    // Radio, then over to the GPS from the radio window.
    click(0, "Button12");
    EXPECT_TRUE(state.window_open(50));
    // One press in the radio window both opens the GPS (225) and closes the radio (50).
    click(2, "Button25");
    EXPECT_TRUE(state.window_open(225));
    EXPECT_FALSE(state.window_open(50));
    click(0, "Button14");
    EXPECT_TRUE(state.window_open(75));

    // The buttons took their pictures and tooltips from their texts.
    const host::PlacedGauge* gps = find_placed(panel, 0, "Button13");
    ASSERT_NE(gps, nullptr);
    // These ids come from the parameter text on the Button13 line and are compared as the numbers
    // the gauge stored.
    EXPECT_EQ(gps->instance->header->mouse_rects[0].tooltip_id, 43911u);
    EXPECT_EQ(gps->instance->header->elements[0]->bitmap_id, 110u);
}

TEST(AircraftPanel, HeightFollowsTheGaugeAspectWhenOmitted) {
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, kAircraftPanel, kModules);
    // Throttle_Control is 109 x 102 pixels, placed 164 wide in the quadrant.
    const host::PlacedGauge* throttle = find_placed(panel, 1, "Throttle_Control");
    ASSERT_NE(throttle, nullptr);
    EXPECT_FALSE(throttle->line->height);
    EXPECT_EQ(throttle->pixel_size, std::make_pair(109, 102));
    EXPECT_EQ(throttle->height, 153);
    EXPECT_NEAR(throttle->scale_x, 164.0 / 109, 1e-9);
    EXPECT_NEAR(throttle->scale_y, 153.0 / 102, 1e-9);
}

// A panel folder of its own in the temporary directory.
class PanelFolder : public testing::Test {
protected:
    // The directory is named after the current test, so each test gets its own. remove_all first
    // clears anything an interrupted earlier run left behind.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("panel_config_test_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps "\n" and the BMP bytes as written on every platform. The unnamed
        // stream closes at the end of the statement, so the file is complete before the loader
        // reads it.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // A black BMP of 24-bit colour, `width` x `height` pixels.
    void write_bmp(const std::string& name, int width, int height) {
        // BMP rows are padded to a multiple of 4 bytes: width 40 gives 120 bytes, width 41 gives
        // 123 rounded up to 124.
        const int row = (width * 3 + 3) / 4 * 4;
        // 54 bytes are the 14-byte file header plus the 40-byte info header. The pixels stay zero,
        // which is black.
        std::string bmp(54 + std::size_t(row) * height, '\0');
        auto put32 = [&](std::size_t at, int value) {
            for (int i = 0; i < 4; ++i) bmp[at + i] = char((value >> (8 * i)) & 0xFF);
        };
        // These set the "BM" signature, the pixel data offset (54), the info header size (40), one
        // colour plane and 24 bits per pixel.
        bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[26] = 1, bmp[28] = 24;
        // Width and height are written little-endian, one byte at a time, as BMP stores them.
        put32(18, width);
        put32(22, height);
        write(name, bmp);
    }
    std::filesystem::path dir_;
};

// The windows as the layout places them, in drawing order: "W<number>
// x,y wxh" per window.
std::string screen_summary(const host::PanelLayout& layout) {
    // The windows are listed in the layout's drawing order, so the zorder case checks stacking by
    // line order.
    std::ostringstream out;
    out << "screen " << layout.screen_width() << "x" << layout.screen_height() << "\n";
    for (const host::ScreenWindow& window : layout.windows())
        out << "W" << window.placed->window->number << " " << window.x << "," << window.y << " " << window.width << "x"
            << window.height << "\n";
    return out.str();
}

struct ScreenCase {
    const char* name;
    const char* panel_cfg;
    // nullopt lets the loader take the screen size from the panel itself.
    std::optional<host::ScreenSize> screen;  // none: the panel's own
    const char* expected;                    // screen_summary()
};

// Backgrounds the cases name: main.bmp 200 x 100, pop.bmp 40 x 20.
const ScreenCase kScreenCases[] = {
    {"the screen is as large as the main window's background, position= places the rest",
     "[Window00]\nfile=main.bmp\n[Window01]\nsize_mm=50,20\nposition=8\n[Window02]\nfile=pop.bmp\nposition=4\n",
     std::nullopt, "screen 200x100\nW0 0,0 200x100\nW1 150,80 50x20\nW2 80,40 40x20\n"},
    {"without a main background the screen is the main window's size_mm",
     "[Window00]\nsize_mm=300,150\n", std::nullopt, "screen 300x150\nW0 0,0 300x150\n"},
    {"a main window taking a share of the screen leaves the default screen",
     "[Window00]\nfile=main.bmp\nwindow_size=1.0,0.5\n", std::nullopt, "screen 1024x768\nW0 0,0 1024x384\n"},
    {"window_size and window_pos win over size_mm, position and the background",
     "[Window00]\nfile=main.bmp\n"
     "[Window01]\nfile=pop.bmp\nsize_mm=80\nposition=8\nwindow_size=0.5,0.25\nwindow_pos=0.25,0.5\n",
     host::ScreenSize{400, 300}, "screen 400x300\nW0 0,0 200x100\nW1 100,150 200x75\n"},
    {"window_pos alone moves a window of its own size",
     "[Window00]\nfile=main.bmp\n[Window01]\nfile=pop.bmp\nposition=8\nwindow_pos=0.5,0.1\n",
     host::ScreenSize{400, 300}, "screen 400x300\nW0 0,0 200x100\nW1 200,30 40x20\n"},
    {"zorder stacks windows, equal ones in file order",
     "[Window00]\nfile=main.bmp\nzorder=5\n[Window01]\nfile=pop.bmp\n[Window02]\nfile=pop.bmp\nzorder=-1\n"
     "[Window03]\nfile=pop.bmp\n",
     std::nullopt, "screen 200x100\nW2 0,0 40x20\nW1 0,0 40x20\nW3 0,0 40x20\nW0 0,0 200x100\n"},
};

// The folder fixture writes the files, and WithParamInterface supplies the ScreenCase.
class PanelScreen : public PanelFolder, public testing::WithParamInterface<ScreenCase> {};

TEST_P(PanelScreen, PlacesWindowsOnTheScreen) {
    write_bmp("main.bmp", 200, 100);
    write_bmp("pop.bmp", 40, 20);
    write("panel.cfg", GetParam().panel_cfg);
    host::PanelSession session;
    // The optional screen size is passed on, so cases without one show the size the loader picks.
    const host::LoadedPanel panel = host::load_panel_folder(session, dir_, kModules, GetParam().screen);
    for (const host::PanelMessage& message : panel.messages) ADD_FAILURE() << message.line << ": " << message.text;
    const host::PanelLayout layout(panel);
    EXPECT_EQ(screen_summary(layout), GetParam().expected);
    // The layout's own problem list must stay empty, not just the loader's messages.
    EXPECT_TRUE(layout.problems().empty());
}

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, PanelScreen, testing::ValuesIn(kScreenCases),
                         [](const testing::TestParamInfo<ScreenCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Each row gives a text and either the size it must parse to or a fragment of the refusal.
// 8000x8000 is refused although both sides are below 8193, so the budget limits more than each
// side alone. An int-overflowing width is refused as malformed, and a leading space is not
// trimmed.
TEST(ScreenSize, ReadsWidthByHeightWithinTheBudget) {
    const struct {
        const char* text;
        int width, height;  // 0: refused
        const char* why;    // part of the refusal
    } cases[] = {
        {"1280x800", 1280, 800, ""},
        {"640X480", 640, 480, ""},
        {"800*600", 800, 600, ""},
        {"1920\u00d71080", 1920, 1080, ""},
        {"16x16", 16, 16, ""},
        {"15x600", 0, 0, "smaller than 16"},
        {"1280", 0, 0, "not WIDTHxHEIGHT"},
        {"1280x", 0, 0, "not WIDTHxHEIGHT"},
        {" 1280x800", 0, 0, "not WIDTHxHEIGHT"},
        {"1280x800x2", 0, 0, "not WIDTHxHEIGHT"},
        {"-800x600", 0, 0, "smaller than 16"},
        {"99999999999x1", 0, 0, "not WIDTHxHEIGHT"},
        {"8193x100", 0, 0, "larger than the host allocates"},
        {"8000x8000", 0, 0, "larger than the host allocates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A nonzero width means the row must be accepted.
        if (c.width) {
            const host::ScreenSize size = host::parse_screen_size(c.text);
            EXPECT_EQ(std::make_pair(size.width, size.height), std::make_pair(c.width, c.height));
            continue;
        }
        // A refusal must be a std::invalid_argument whose text contains the row's reason. Any
        // other exception type escapes the loop and fails the test.
        try {
            host::parse_screen_size(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
        }
    }
}

// Rule shown by the rows: the file_N with the largest N not above the screen width wins. 1024
// counts as fitting a 1024 screen, 800 picks file_640, and a screen below every N falls back to
// file=. Without file= it takes the smallest variant instead.
TEST_F(PanelFolder, TheBackgroundIsChosenForTheScreenWidth) {
    write_bmp("small.bmp", 64, 48);
    write_bmp("mid.bmp", 96, 72);
    write_bmp("wide.bmp", 128, 96);
    const struct {
        const char* panel_cfg;
        int screen_width;
        const char* chosen;
    } cases[] = {
        {"[Window00]\nfile=small.bmp\nfile_1024=wide.bmp\nfile_640=mid.bmp\n", 1280, "wide.bmp"},
        {"[Window00]\nfile=small.bmp\nfile_1024=wide.bmp\nfile_640=mid.bmp\n", 1024, "wide.bmp"},
        {"[Window00]\nfile=small.bmp\nfile_1024=wide.bmp\nfile_640=mid.bmp\n", 800, "mid.bmp"},
        {"[Window00]\nfile=small.bmp\nfile_1024=wide.bmp\nfile_640=mid.bmp\n", 600, "small.bmp"},
        {"[Window00]\nfile_1024=wide.bmp\nfile_640=mid.bmp\n", 600, "mid.bmp"},  // the smallest there is
    };
    for (const auto& c : cases) {
        // panel.cfg is rewritten and a fresh session built for each row, so no row sees an earlier
        // row's load.
        write("panel.cfg", c.panel_cfg);
        host::PanelSession session;
        const host::LoadedPanel panel =
            host::load_panel_folder(session, dir_, kModules, host::ScreenSize{c.screen_width, 600});
        EXPECT_TRUE(panel.messages.empty());
        ASSERT_EQ(panel.windows.size(), 1u);
        EXPECT_EQ(panel.windows[0].background.filename(), c.chosen) << c.screen_width << " wide, " << c.panel_cfg;
    }
}

// Worked example: size_mm=400 over a 200-pixel background makes a unit half a pixel, so a gauge
// given only x and y is twice its pixel size in units. Window01 has no background, so its units
// are pixels.
TEST_F(PanelFolder, AGaugeOfXAndYAloneTakesItsOwnSizeInWindowUnits) {
    // 400 units over 200 pixels of background: a gauge pixel is two units.
    write_bmp("main.bmp", 200, 100);
    write("panel.cfg",
          "[Window00]\nfile=main.bmp\nsize_mm=400\n"
          "gauge00=Velan_Instr!Stall_Warning, 10, 20\n"
          "gauge01=Winsel!Button05, 30, 40, o50\n"
          "[Window01]\nsize_mm=100,100\n"  // no background: a unit a pixel
          "gauge00=Velan_Instr!Stall_Warning, 0, 0\n");
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, dir_, kModules);
    for (const host::PanelMessage& message : panel.messages) ADD_FAILURE() << message.line << ": " << message.text;
    ASSERT_EQ(panel.windows.size(), 2u);
    ASSERT_EQ(panel.windows[0].gauges.size(), 2u);
    const host::PlacedGauge& lamp = panel.windows[0].gauges[0];
    ASSERT_TRUE(lamp.pixel_size_known);
    EXPECT_EQ(std::make_pair(lamp.width, lamp.height),
              std::make_pair(2 * lamp.pixel_size.first, 2 * lamp.pixel_size.second));
    EXPECT_DOUBLE_EQ(lamp.scale_x, 2.0);
    const host::PlacedGauge& button = panel.windows[0].gauges[1];
    EXPECT_EQ(std::make_pair(button.x, button.y), std::make_pair(30, 40));
    // The parameter text reaches the gauge instance even on a line with no width or height.
    EXPECT_STREQ(button.instance->parameters, "o50");
    EXPECT_DOUBLE_EQ(button.scale_y, 2.0);
    const host::PlacedGauge& alone = panel.windows[1].gauges.at(0);
    EXPECT_EQ(std::make_pair(alone.width, alone.height), alone.pixel_size);

    // On the screen the main window is its background's 200 pixels wide, so
    // the lamp is drawn at its own pixels.
    const host::PanelLayout layout(panel);
    const host::ScreenBox box = layout.box_of(layout.windows()[0], lamp);
    EXPECT_DOUBLE_EQ(box.width, lamp.pixel_size.first);
    EXPECT_DOUBLE_EQ(box.x, 5);
}

// Both windows resolve to ident 225, one by name and one by number. Window02's default visible= is
// the last one for that ident, so 225 starts open even though Window01 says visible=0.
TEST_F(PanelFolder, WindowsSharingAnIdentOpenAndCloseTogether) {
    write_bmp("pop.bmp", 40, 20);
    write("panel.cfg",
          "[Window00]\nsize_mm=100,100\n"
          "[Window01]\nfile=pop.bmp\nident=GPS_PANEL\nvisible=0\n"
          "[Window02]\nfile=pop.bmp\nident=225\nposition=8\n");
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, dir_, kModules);
    EXPECT_TRUE(panel.messages.empty());
    const host::PanelLayout layout(panel);
    host::HostState& state = session.state();
    // The last visible= of the ident sets it; the two follow it together.
    EXPECT_TRUE(state.window_open(225));
    // The windows have no state of their own: opening or closing the ident moves both together.
    for (bool open : {false, true}) {
        if (open) state.open_window(225);
        else state.close_window(225);
        EXPECT_EQ(host::PanelLayout::is_open(layout.windows()[1], state), open);
        EXPECT_EQ(host::PanelLayout::is_open(layout.windows()[2], state), open);
    }
}

// Window01 takes the default position over the button's corner, and its colour makes it block hits
// even with no gauges. Window02 has neither bitmap nor colour, so it passes hits through.
TEST_F(PanelFolder, AWindowOfPlainColourHidesWhatLiesBelow) {
    write("panel.cfg",
          "[Window00]\nsize_mm=100,100\ngauge00=Winsel!Button05, 0, 0, 50, 50, o50\n"
          "[Window01]\nsize_mm=20,20\nbackground_color=0,0,80\n"
          "[Window02]\nsize_mm=20,20\nposition=2\n");  // neither bitmap nor colour: see-through
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, dir_, kModules);
    EXPECT_TRUE(panel.messages.empty());
    const host::PanelLayout layout(panel);
    EXPECT_FALSE(layout.hit(session.state(), 10, 10));  // under the coloured window
    const auto beside = layout.hit(session.state(), 30, 10);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->gauge->line->gauge, "Button05");
    EXPECT_FALSE(layout.hit(session.state(), 90, 10));  // the see-through window has no gauge; none below
    // 45,45 lies inside the 50x50 button and outside both small windows, so it must hit.
    ASSERT_TRUE(layout.hit(session.state(), 45, 45));
}

// An unknown module draws one message at its first line and counts the other line that names it.
// An unknown gauge in a known module draws its own message with a near name. All not-drawn items
// share one message at the first of their lines, 7.
TEST_F(PanelFolder, MissingGaugesAreKeptForTheirMarksAndTheVirtualCockpitIsOneMessage) {
    write("panel.cfg",
          "[Window00]\nsize_mm=300,200\n"
          "gauge00=Nowhere!A, 10, 10, 50, 20\n"  // 3
          "gauge01=Velan_Instr!Airspeed_M, 100, 0, 50\n"
          "gauge02=Nowhere!B, 10, 40\n"
          "gauge03=Velan_Instr!Airspeed, 200, 0, 60\n"  // 6: no such gauge
          "htmlgauge00=x.html, 0, 0, 10, 10\n"           // 7
          "[VCockpit01]\ngauge00=Nowhere!C, 0, 0, 10\n");  // 8
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, dir_, kModules);
    EXPECT_EQ(message_lines(panel.messages), (std::vector<int>{3, 6, 7}));
    EXPECT_NE(panel.messages[0].text.find("2 gauge lines name it, the first here"), std::string::npos);
    EXPECT_NE(panel.messages[1].text.find("Airspeed_M"), std::string::npos) << panel.messages[1].text;  // a suggestion
    EXPECT_NE(panel.messages[2].text.find("htmlgauge00 in [Window00], [VCockpit01] (1 gauge)"), std::string::npos)
        << panel.messages[2].text;
    ASSERT_EQ(panel.windows.size(), 1u);
    std::vector<std::string> missing;
    // Gauges that could not load are kept, in file order, under module!gauge labels so the layout
    // can still mark where they would be.
    for (const host::MissingGauge& gauge : panel.windows[0].missing) missing.push_back(gauge.label);
    EXPECT_EQ(missing, (std::vector<std::string>{"Nowhere!A", "Nowhere!B", "Velan_Instr!Airspeed"}));

    const host::PanelLayout layout(panel);
    const host::ScreenWindow& window = layout.windows()[0];
    // size_mm=300,200 without a background makes units pixels, so the box is the line's own
    // numbers. A width alone gives a square 60x60, and x,y alone a box of zero width at that
    // point.
    const host::ScreenBox sized = layout.box_of(window, panel.windows[0].missing[0]);
    EXPECT_EQ(std::make_tuple(sized.x, sized.y, sized.width, sized.height), std::make_tuple(10.0, 10.0, 50.0, 20.0));
    const host::ScreenBox square = layout.box_of(window, panel.windows[0].missing[2]);
    EXPECT_EQ(square.height, 60.0);  // a width alone: a square
    const host::ScreenBox point = layout.box_of(window, panel.windows[0].missing[1]);
    EXPECT_EQ(std::make_tuple(point.x, point.y, point.width), std::make_tuple(10.0, 40.0, 0.0));
}

TEST_F(PanelFolder, MissingModulesAndGaugesAreReportedAndTheRestLoads) {
    write("panel.cfg",
          "[Window00]\n"
          "size_mm=400,300\n"
          "file=Missing.bmp\n"                                // 3
          "gauge00=Velan_Instr!Airspeed_M, 0, 0, 100\n"
          "gauge01=Velan_Instr!Directional_Gyro, 0, 0, 100\n"  // 5: one n
          "gauge02=No_Such_Module!Gauge, 0, 0, 100\n"         // 6: one message for the module
          "gauge03=No_Such_Module!Other, 0, 0, 100\n"         // 7: (counted there)
          "gauge04=velan_instr!altimeter, 0, 0, 100\n"        // 8: module found in any case, gauge not
          "gauge05=VELAN_INSTR!Attitude, 200, 0, 100, 50\n");
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, dir_, kModules);
    EXPECT_EQ(message_lines(panel.messages), (std::vector<int>{3, 5, 6, 8}));
    ASSERT_EQ(panel.windows.size(), 1u);
    EXPECT_EQ(panel.windows[0].size, std::make_pair(400, 300));
    ASSERT_EQ(panel.windows[0].gauges.size(), 2u);
    // Only the two gauges that resolved become instances in the session; failed lines create none.
    EXPECT_EQ(session.instances().size(), 2u);
    const host::PlacedGauge& airspeed = panel.windows[0].gauges[0];
    EXPECT_EQ(airspeed.height, 100);
    // scale_x is the placed width over the gauge's pixel width, so 100 / 300 means Airspeed_M is
    // 300 pixels wide. Its height of 100 follows from that width and the gauge's own aspect.
    EXPECT_DOUBLE_EQ(airspeed.scale_x, 100.0 / 300);
    const host::PlacedGauge& attitude = panel.windows[0].gauges[1];
    // With a height given, scale_y is 50 over the pixel height, 306, and the two scales differ.
    EXPECT_EQ(attitude.height, 50);  // given: the aspect ratio does not override it
    EXPECT_DOUBLE_EQ(attitude.scale_y, 50.0 / 306);
    EXPECT_NE(panel.messages[2].text.find("2 gauge lines name it"), std::string::npos) << panel.messages[2].text;
    EXPECT_NE(panel.messages[3].text.find("\"Altimeter\""), std::string::npos) << panel.messages[3].text;
    for (const host::PanelMessage& message : panel.messages)
        EXPECT_EQ(message.file, dir_ / "panel.cfg");
}

TEST_F(PanelFolder, TheParameterTextReachesTheGauge) {
    write("panel.cfg", "[Window00]\nsize_mm=100\ngauge00=Winsel!Button05, 0, 0, 19, 19, o50, oGPS_PANEL\n");
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, dir_, kModules);
    EXPECT_TRUE(panel.messages.empty());
    ASSERT_EQ(panel.windows.at(0).gauges.size(), 1u);
    host::GaugeInstance& button = *panel.windows[0].gauges[0].instance;
    // The whole text after the height is passed on, comma and space included.
    EXPECT_STREQ(button.parameters, "o50, oGPS_PANEL");
    session.press(button, 9, 9);
    session.release();
    // One press acts on both parts of the text: the number 50 and the name GPS_PANEL, which
    // resolves to 225.
    EXPECT_TRUE(session.state().window_open(50));
    EXPECT_TRUE(session.state().window_open(225));
}

TEST_F(PanelFolder, BackgroundSizesTheWindow) {
    // A 40 x 20 BMP of 24-bit colour: the loader reads its headers, and the
    // file holds its rows.
    std::string bmp(54 + 40 * 3 * 20, '\0');
    // Single bytes suffice for width 40 and height 20; the higher bytes stay zero.
    bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[18] = 40, bmp[22] = 20, bmp[26] = 1, bmp[28] = 24;
    write("Back.bmp", bmp);
    // The file is written as "Back.bmp" but named "back.BMP" and "back.bmp". Window01's size_mm=80
    // with a 40x20 background gives 80 × 20 / 40 = 40 for the height. Window02 has neither a size
    // nor a background.
    write("panel.cfg", "[Window00]\nfile=back.BMP\n[Window01]\nfile=back.bmp\nsize_mm=80\n[Window02]\n");
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, dir_, kModules);
    ASSERT_EQ(panel.windows.size(), 3u);
    EXPECT_EQ(panel.windows[0].size, std::make_pair(40, 20));
    // Found whatever the case (as written on a case-blind file system, as on disk elsewhere).
    std::string found = panel.windows[0].background.filename().string();
    // The filename is compared in lower case because the loader may report the name as written or
    // as found on disk, depending on the file system.
    for (char& c : found) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(found, "back.bmp");
    EXPECT_EQ(panel.windows[1].size, std::make_pair(80, 40));
    EXPECT_EQ(message_lines(panel.messages), std::vector<int>{6});  // neither size nor background
}

}  // namespace
