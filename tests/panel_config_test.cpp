// The panel configuration: reading panel.cfg (sections, gaps, comments, case,
// gauge lines, bad lines) and loading it into a session; the aircraft's own
// panel in panel/.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/panel/panel_loader.h"

namespace {

using host::PanelConfig;

// A config in one line per window and gauge, for comparing with a table.
std::string summary(const PanelConfig& config) {
    std::ostringstream out;
    for (const host::PanelWindow& window : config.windows) {
        out << "W" << window.number << " '" << window.title << "'";
        if (window.ident) out << " ident=" << *window.ident;
        if (!window.background.empty()) out << " file=" << window.background;
        if (window.size) out << " size=" << window.size->first << "x" << window.size->second;
        if (window.position) out << " pos=" << *window.position;
        out << " vis=" << window.visible;
        if (window.size_ratio != 1.0) out << " ratio=" << window.size_ratio;
        out << "\n";
        for (const host::PanelGaugeLine& gauge : window.gauges) {
            out << "  g" << gauge.number << "@" << gauge.line << " " << gauge.module << "!" << gauge.gauge << " "
                << gauge.x << "," << gauge.y;
            if (gauge.width) out << "," << *gauge.width;
            if (gauge.height) out << "," << *gauge.height;
            if (!gauge.parameters.empty()) out << " [" << gauge.parameters << "]";
            out << "\n";
        }
    }
    return out.str();
}

std::vector<int> message_lines(const std::vector<host::PanelMessage>& messages) {
    std::vector<int> lines;
    for (const host::PanelMessage& message : messages) lines.push_back(message.line);
    return lines;
}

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
    {"CRLF line ends and a missing final newline", "[Window00]\r\nident=50\r\ngauge00=M!A,1,1,1,2,t50",
     "W0 '' ident=50 vis=1\n  g0@3 M!A 1,1,1,2 [t50]\n", {}},
};

class PanelConfigRead : public testing::TestWithParam<ReadCase> {};

TEST_P(PanelConfigRead, ReadsWhatTheFileSays) {
    const ReadCase& c = GetParam();
    const PanelConfig config = host::parse_panel_config(c.text, "test/panel.cfg");
    EXPECT_EQ(summary(config), c.expected);
    EXPECT_EQ(message_lines(config.messages), c.message_lines);
    for (const host::PanelMessage& message : config.messages) {
        EXPECT_EQ(message.file, "test/panel.cfg");
        EXPECT_FALSE(message.text.empty());
    }
}

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, PanelConfigRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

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
    EXPECT_EQ(host::panel_window_ident("GPS_PANEL"), 225u);
    EXPECT_EQ(host::panel_window_ident("MAIN_PANEL"), 0u);
    EXPECT_EQ(host::panel_window_ident("gps_panel"), std::nullopt);  // button commands spell them exactly
    EXPECT_EQ(host::panel_window_name(75), "COMPASS_PANEL");
    EXPECT_EQ(host::panel_window_name(76), "");
}

// ---- Loading into a session ----

const std::filesystem::path kModules = MODULE_DIR;
const std::filesystem::path kAircraftPanel = std::filesystem::path(SOURCE_DIR) / "panel";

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

const host::PlacedGauge* find_placed(const host::LoadedPanel& panel, int window, const std::string& gauge) {
    for (const host::PlacedGauge& placed : panel.windows.at(window).gauges)
        if (placed.line->gauge == gauge) return &placed;
    return nullptr;
}

TEST(AircraftPanel, LoadsWithoutMessageAndPlacesEveryGaugeOnTheMainPanel) {
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, kAircraftPanel, kModules);
    for (const host::PanelMessage& message : panel.messages)
        ADD_FAILURE() << message.file << ":" << message.line << ": " << message.text;
    ASSERT_FALSE(panel.windows.empty());
    EXPECT_EQ(panel.windows[0].window->ident, 0u);
    EXPECT_EQ(panel.windows[0].size, std::make_pair(1024, 600));

    std::multiset<std::string> on_main;
    for (const host::PlacedGauge& placed : panel.windows[0].gauges) {
        if (placed.line->module != "Velan_Instr") continue;
        on_main.insert(placed.line->gauge);
        // Everything on the panel, inside the background.
        EXPECT_GE(placed.x, 0);
        EXPECT_GE(placed.y, 0);
        EXPECT_LE(placed.x + placed.width, 1024) << placed.line->gauge;
        EXPECT_LE(placed.y + placed.height, 600) << placed.line->gauge;
        EXPECT_TRUE(placed.pixel_size_known) << placed.line->gauge;
    }
    EXPECT_EQ(on_main.size(), 38u);
    EXPECT_EQ(std::set<std::string>(on_main.begin(), on_main.end()), kVelanGauges);

    // No two gauges of one window overlap.
    for (const host::PlacedWindow& window : panel.windows)
        for (std::size_t i = 0; i < window.gauges.size(); ++i)
            for (std::size_t j = i + 1; j < window.gauges.size(); ++j) {
                const host::PlacedGauge &a = window.gauges[i], &b = window.gauges[j];
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                                   b.y + b.height <= a.y;
                EXPECT_TRUE(apart) << a.line->gauge << " overlaps " << b.line->gauge;
            }
}

TEST(AircraftPanel, PopUpsStartClosedAndTheButtonsOpenAndCloseThem) {
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, kAircraftPanel, kModules);
    ASSERT_GE(panel.windows.size(), 5u);
    host::HostState& state = session.state();
    EXPECT_TRUE(state.window_open(0));
    for (uint32_t ident : {10u, 50u, 225u, 75u}) EXPECT_FALSE(state.window_open(ident)) << ident;
    EXPECT_TRUE(state.log().empty());

    auto click = [&](int window, const char* button) {
        const host::PlacedGauge* placed = find_placed(panel, window, button);
        ASSERT_NE(placed, nullptr) << button;
        session.press(*placed->instance, 9, 9);
        session.release();
    };
    // The quadrant button toggles, the quadrant's corner button closes.
    click(0, "Button11");
    EXPECT_TRUE(state.window_open(10));
    click(1, "Button21");
    EXPECT_FALSE(state.window_open(10));
    // Radio, then over to the GPS from the radio window.
    click(0, "Button12");
    EXPECT_TRUE(state.window_open(50));
    click(2, "Button25");
    EXPECT_TRUE(state.window_open(225));
    EXPECT_FALSE(state.window_open(50));
    click(0, "Button14");
    EXPECT_TRUE(state.window_open(75));

    // The buttons took their pictures and tooltips from their texts.
    const host::PlacedGauge* gps = find_placed(panel, 0, "Button13");
    ASSERT_NE(gps, nullptr);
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
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("panel_config_test_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::filesystem::path dir_;
};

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
    EXPECT_EQ(session.instances().size(), 2u);
    const host::PlacedGauge& airspeed = panel.windows[0].gauges[0];
    EXPECT_EQ(airspeed.height, 100);
    EXPECT_DOUBLE_EQ(airspeed.scale_x, 100.0 / 300);
    const host::PlacedGauge& attitude = panel.windows[0].gauges[1];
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
    EXPECT_STREQ(button.parameters, "o50, oGPS_PANEL");
    session.press(button, 9, 9);
    session.release();
    EXPECT_TRUE(session.state().window_open(50));
    EXPECT_TRUE(session.state().window_open(225));
}

TEST_F(PanelFolder, BackgroundSizesTheWindow) {
    // A 40 x 20 BMP of 24-bit colour: the loader reads its headers, and the
    // file holds its rows.
    std::string bmp(54 + 40 * 3 * 20, '\0');
    bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[18] = 40, bmp[22] = 20, bmp[26] = 1, bmp[28] = 24;
    write("Back.bmp", bmp);
    write("panel.cfg", "[Window00]\nfile=back.BMP\n[Window01]\nfile=back.bmp\nsize_mm=80\n[Window02]\n");
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, dir_, kModules);
    ASSERT_EQ(panel.windows.size(), 3u);
    EXPECT_EQ(panel.windows[0].size, std::make_pair(40, 20));
    // Found whatever the case (as written on a case-blind file system, as on disk elsewhere).
    std::string found = panel.windows[0].background.filename().string();
    for (char& c : found) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(found, "back.bmp");
    EXPECT_EQ(panel.windows[1].size, std::make_pair(80, 40));
    EXPECT_EQ(message_lines(panel.messages), std::vector<int>{6});  // neither size nor background
}

}  // namespace
