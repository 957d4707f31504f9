// The whole-panel picture of the aircraft's panel: gauges drawn in their
// boxes, windows placed and shown as the host opens them, screen points
// mapped to gauge pixels; and the PNG bytes the live page receives.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/panel/panel_loader.h"
#include "host/render/panel_renderer.h"
#include "host/render/png_file.h"

namespace {

const std::filesystem::path kModules = MODULE_DIR;
const std::filesystem::path kAircraftPanel = std::filesystem::path(SOURCE_DIR) / "panel";
constexpr uint32_t kThrottlePanel = 10;  // THROTTLE_PANEL

class AircraftPanelPicture : public ::testing::Test {
protected:
    void SetUp() override {
        panel_ = host::load_panel_folder(session_, kAircraftPanel, kModules);
        ASSERT_TRUE(panel_.messages.empty());
        layout_ = std::make_unique<host::PanelLayout>(panel_);
        renderer_ = std::make_unique<host::PanelRenderer>(*layout_);
        ASSERT_TRUE(renderer_->problems().empty());
        session_.frame();
    }

    const host::ScreenWindow& window(std::size_t index) const { return layout_->windows().at(index); }
    const host::PlacedGauge& gauge(std::size_t window_index, const std::string& name) const {
        for (const host::PlacedGauge& placed : window(window_index).placed->gauges)
            if (placed.line->gauge == name) return placed;
        throw std::runtime_error("no gauge " + name);
    }

    host::PanelSession session_;
    host::LoadedPanel panel_;
    std::unique_ptr<host::PanelLayout> layout_;
    std::unique_ptr<host::PanelRenderer> renderer_;
};

// Share of the gauge's own opaque pixels that the screen shows at the box
// moved by (dx, dy): the gauge drawn alone at the box's scale is the
// reference.
double match_at(const host::Image& screen, const host::Image& alone, const host::ScreenBox& box, int dx, int dy) {
    int opaque = 0, matching = 0;
    for (int y = 0; y < alone.height; ++y)
        for (int x = 0; x < alone.width; ++x) {
            const uint32_t reference = alone.at(x, y);
            if (host::alpha_of(reference) != 255) continue;
            const int sx = int(std::lround(box.x)) + x + dx, sy = int(std::lround(box.y)) + y + dy;
            if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height) continue;
            const uint32_t shown = screen.at(sx, sy);
            ++opaque;
            const int difference = std::abs(host::red_of(shown) - host::red_of(reference)) +
                                   std::abs(host::green_of(shown) - host::green_of(reference)) +
                                   std::abs(host::blue_of(shown) - host::blue_of(reference));
            if (difference < 60) ++matching;
        }
    return opaque ? double(matching) / opaque : 0;
}

TEST_F(AircraftPanelPicture, GaugesLandInTheirBoxes) {
    // A square box, a lamp whose height comes from its aspect ratio, and a
    // lever in the pop-up at the bottom left, with the needles and lever
    // away from their rest so that the placement of moving parts counts too.
    session_.state().set_variable(74, 3500);
    session_.state().set_variable(128, 9000);
    session_.state().set_variable(289, 0);
    session_.state().open_window(kThrottlePanel);
    session_.frame();
    const host::Image screen = renderer_->render_screen(session_.state());

    const struct {
        std::size_t window;
        const char* gauge;
    } cases[] = {{0, "Altimeter"}, {0, "Fuel_Lamp_Fwd"}, {0, "Tachometer"}, {1, "Throttle_Control"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gauge);
        const host::PlacedGauge& placed = gauge(c.window, c.gauge);
        const host::ScreenBox box = layout_->box_of(window(c.window), placed);
        ASSERT_TRUE(placed.pixel_size_known);
        const host::ModuleBitmaps module_bitmaps(*placed.instance->module);
        host::RenderBitmaps bitmaps(module_bitmaps);
        const double scale = box.width / placed.pixel_size.first;
        const host::Image alone = host::render_gauge(placed.instance->drawing.elements, bitmaps,
                                                     {.scale = scale, .size = placed.pixel_size});
        EXPECT_NEAR(alone.height, box.height, 1.5);
        // The altimeter's box is half a pixel shorter than its bitmap at
        // half size, so its picture is squeezed a little: near, not equal.
        const double at_box = match_at(screen, alone, box, 0, 0);
        EXPECT_GT(at_box, 0.85);
        // Eight pixels off, the same picture matches clearly worse.
        EXPECT_LT(match_at(screen, alone, box, 8, 0), at_box - 0.15);
        EXPECT_LT(match_at(screen, alone, box, 0, -8), at_box - 0.15);
    }
}

TEST_F(AircraftPanelPicture, WindowsArePlacedByPositionAndShownWhenOpen) {
    EXPECT_EQ(layout_->screen_width(), 1024);
    EXPECT_EQ(layout_->screen_height(), 600);
    const host::ScreenWindow& quadrant = window(1);  // position=6: bottom left, 280 x 240
    EXPECT_EQ(quadrant.x, 0);
    EXPECT_EQ(quadrant.y, 600 - 240);
    const host::ScreenWindow& gps = window(3);  // position=2: top right, 320 x 220
    EXPECT_EQ(gps.x, 1024 - 320);
    EXPECT_EQ(gps.y, 0);

    const host::Image closed = renderer_->render_screen(session_.state());
    session_.state().open_window(kThrottlePanel);
    const host::Image open = renderer_->render_screen(session_.state());
    int inside_changed = 0, outside_changed = 0;
    for (int y = 0; y < open.height; ++y)
        for (int x = 0; x < open.width; ++x) {
            const bool inside = x < quadrant.width && y >= quadrant.y;
            if (open.at(x, y) != closed.at(x, y)) ++(inside ? inside_changed : outside_changed);
        }
    EXPECT_GT(inside_changed, quadrant.width * quadrant.height / 2);
    EXPECT_EQ(outside_changed, 0);

    // Alone, the window is drawn at its own size.
    const host::Image alone = renderer_->render_window(quadrant);
    EXPECT_EQ(alone.width, 280);
    EXPECT_EQ(alone.height, 240);
}

TEST_F(AircraftPanelPicture, ScreenPointsFindTheGaugeOnTop) {
    const host::PlacedGauge& altimeter = gauge(0, "Altimeter");
    const host::ScreenBox box = layout_->box_of(window(0), altimeter);
    // The box's centre is the gauge's centre in its own pixels.
    auto hit = layout_->hit(session_.state(), box.x + box.width / 2, box.y + box.height / 2);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gauge, &altimeter);
    EXPECT_NEAR(hit->gauge_x, altimeter.pixel_size.first / 2, 1);
    EXPECT_NEAR(hit->gauge_y, altimeter.pixel_size.second / 2, 1);
    EXPECT_FALSE(layout_->hit(session_.state(), box.x - 2, 5));  // bare panel

    // The key switch sits where the quadrant opens: closed, the key
    // answers; open, the quadrant covers it, and its bare background
    // answers nothing.
    const host::PlacedGauge& starter = gauge(0, "Starter");
    const host::ScreenBox starter_box = layout_->box_of(window(0), starter);
    const double x = starter_box.x + starter_box.width / 2, y = starter_box.y + starter_box.height / 2;
    ASSERT_LT(x, 280);
    ASSERT_GE(y, 360);
    hit = layout_->hit(session_.state(), x, y);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gauge, &starter);
    session_.state().open_window(kThrottlePanel);
    hit = layout_->hit(session_.state(), x, y);
    EXPECT_TRUE(!hit || hit->window == &window(1));

    // Dragging beyond the box still maps, past the gauge's edge.
    const auto [far_x, far_y] = layout_->gauge_point(window(0), altimeter, box.x - box.width, box.y);
    EXPECT_LT(far_x, -altimeter.pixel_size.first / 2);
    EXPECT_EQ(far_y, 0);
}

// A panel of its own: a window of plain colour holding a gauge whose module
// is missing, and a pop-up whose small bitmap is stretched over its share of
// the screen.
TEST(PanelOfItsOwn, ColourStretchedBackgroundAndMissingGaugeMark) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "panel_render_test_own";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // 10 x 10 of pure red, 24-bit (rows of 32 bytes, blue-green-red).
    std::string bmp(54 + 32 * 10, '\0');
    bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[18] = 10, bmp[22] = 10, bmp[26] = 1, bmp[28] = 24;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) bmp[54 + y * 32 + x * 3 + 2] = char(0xFF);
    std::ofstream(dir / "red.bmp", std::ios::binary) << bmp;
    std::ofstream(dir / "panel.cfg") << "[Window00]\nsize_mm=200,100\nbackground_color=0,0,200\n"
                                        "gauge00=Nowhere!Clock, 20, 20, 60, 40\n"
                                        "[Window01]\nfile=red.bmp\nwindow_size=0.25,0.5\nwindow_pos=0.5,0\n";
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, dir, kModules);
    ASSERT_EQ(panel.messages.size(), 1u);  // the missing module
    host::PanelLayout layout(panel);
    host::PanelRenderer renderer(layout);  // reads the backgrounds
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(renderer.problems().empty());
    const host::Image screen = renderer.render_screen(session.state());
    ASSERT_EQ(std::make_pair(screen.width, screen.height), std::make_pair(200, 100));

    constexpr uint32_t kBlue = 0xFF0000C8, kRed = 0xFFFF0000;
    EXPECT_EQ(screen.at(180, 80), kBlue);
    // The red bitmap fills the pop-up's 50 x 50 at (100, 0), edge to edge.
    for (const auto [x, y] : {std::pair{100, 0}, {125, 25}, {149, 49}}) EXPECT_EQ(screen.at(x, y), kRed) << x << "," << y;
    EXPECT_EQ(screen.at(150, 25), kBlue);
    EXPECT_EQ(screen.at(125, 50), kBlue);

    // The missing gauge's box (20, 20, 60 x 40) is outlined: most of its
    // border is marked, the colour around and inside it is untouched away
    // from the outline and the label.
    int border = 0, marked = 0;
    for (int x = 21; x < 79; ++x)
        for (int y : {21, 58}) ++border, marked += screen.at(x, y) != kBlue;
    for (int y = 21; y < 59; ++y)
        for (int x : {21, 78}) ++border, marked += screen.at(x, y) != kBlue;
    EXPECT_GT(marked, border / 2) << marked << " of " << border;
    // The label, "Nowhere!" over "Clock" to fit the box, takes its upper part.
    EXPECT_EQ(screen.at(50, 54), kBlue);
    EXPECT_EQ(screen.at(75, 40), kBlue);
    EXPECT_EQ(screen.at(10, 60), kBlue);
    int label = 0;  // the name, inside the box's top-left corner
    for (int y = 24; y < 38; ++y)
        for (int x = 24; x < 70; ++x) label += screen.at(x, y) != kBlue;
    EXPECT_GT(label, 100);
}

// A panel written for the simulator with other makers' modules, our gauges
// added (tests/fixtures/mixed_panel): one message per cause, our gauges at
// the sizes and places the file gives, the others outlined.
TEST(MixedPanel, LoadsWithOneMessagePerCauseAndDrawsOurGaugesInPlace) {
    const std::filesystem::path folder = std::filesystem::path(SOURCE_DIR) / "tests" / "fixtures" / "mixed_panel";
    host::PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, folder, kModules);
    const struct {
        int line;
        const char* says;
    } expected[] = {
        {20, "module Other_Vendor not found"},  {20, "5 gauge lines name it, the first here"},
        {24, "module 737Gauges not found"},     {28, "nearest: \"Airspeed_M\", \"Airspeed_E\""},
        {29, "htmlgauge00 in [Window00], [VCockpit01] (2 gauges)"}, {60, "module Gps Suite not found"},
    };
    std::vector<int> lines;
    for (const host::PanelMessage& message : panel.messages) lines.push_back(message.line);
    ASSERT_EQ(lines, (std::vector<int>{20, 24, 28, 29, 60}));
    for (const auto& e : expected) {
        const auto message = std::find_if(panel.messages.begin(), panel.messages.end(),
                                          [&](const host::PanelMessage& m) { return m.line == e.line; });
        EXPECT_NE(message->text.find(e.says), std::string::npos) << message->text;
    }

    host::PanelLayout layout(panel);
    EXPECT_EQ(std::make_pair(layout.screen_width(), layout.screen_height()), std::make_pair(1024, 768));
    const host::ScreenWindow& main = layout.windows()[0];  // zorder 0, first
    EXPECT_EQ(std::make_tuple(main.x, main.y, main.width, main.height), std::make_tuple(0, 246, 1024, 399));
    EXPECT_EQ(main.placed->background.filename(), "main_1024.bmp");
    // x and y alone: the airspeed indicator's own 300 pixels, a unit a
    // background pixel; the lamp after its name's trailing blank too.
    const host::PlacedGauge* airspeed = nullptr;
    const host::PlacedGauge* altimeter = nullptr;
    for (const host::PlacedGauge& gauge : main.placed->gauges) {
        if (gauge.line->gauge == "Airspeed_E") airspeed = &gauge;
        if (gauge.line->gauge == "Altimeter") altimeter = &gauge;
    }
    ASSERT_TRUE(airspeed && altimeter);
    EXPECT_EQ(std::make_tuple(airspeed->x, airspeed->y, airspeed->width, airspeed->height),
              std::make_tuple(220, 40, 300, 300));
    EXPECT_EQ(main.placed->gauges.size(), 5u);  // airspeed, altimeter, two buttons, lamp
    EXPECT_EQ(main.placed->missing.size(), 4u);

    // The two halves of the radio stack share an ident: closed at load,
    // opened together by the radio button.
    host::HostState& state = session.state();
    std::vector<const host::ScreenWindow*> radio;
    for (const host::ScreenWindow& window : layout.windows())
        if (window.placed->window->ident == 50u) radio.push_back(&window);
    ASSERT_EQ(radio.size(), 2u);
    EXPECT_FALSE(host::PanelLayout::is_open(*radio[0], state) || host::PanelLayout::is_open(*radio[1], state));
    for (const host::PlacedGauge& gauge : main.placed->gauges)
        if (gauge.line->gauge == "Button12") {
            session.press(*gauge.instance, 9, 9);
            session.release();
        }
    EXPECT_TRUE(host::PanelLayout::is_open(*radio[0], state) && host::PanelLayout::is_open(*radio[1], state));

    // Drawn: the altimeter in its box, the attitude director's box outlined.
    session.frame();
    host::PanelRenderer renderer(layout);
    EXPECT_TRUE(renderer.problems().empty());
    const host::Image screen = renderer.render_screen(state);
    const host::ScreenBox box = layout.box_of(main, *altimeter);
    const host::ModuleBitmaps module_bitmaps(*altimeter->instance->module);
    host::RenderBitmaps bitmaps(module_bitmaps);
    const host::Image alone = host::render_gauge(altimeter->instance->drawing.elements, bitmaps,
                                                 {.scale = box.width / altimeter->pixel_size.first,
                                                  .size = altimeter->pixel_size});
    EXPECT_GT(match_at(screen, alone, box, 0, 0), 0.85);
    const host::ScreenBox outlined = layout.box_of(main, main.placed->missing[0]);
    int amber = 0;
    for (int x = int(outlined.x) + 1; x < int(outlined.x + outlined.width) - 1; ++x) {
        const uint32_t pixel = screen.at(x, int(outlined.y + outlined.height) - 1);
        amber += host::red_of(pixel) > 200 && host::green_of(pixel) > 150 && host::blue_of(pixel) < 100;
    }
    EXPECT_GT(amber, int(outlined.width) / 3);

    // On a screen narrower than 1024 the file= background is taken.
    host::PanelSession small_session;
    const host::LoadedPanel small = host::load_panel_folder(small_session, folder, kModules, host::ScreenSize{800, 600});
    EXPECT_EQ(small.windows[0].background.filename(), "main_640.bmp");
}

TEST(PanelPng, EncodesAnOpaquePictureAsRgbPng) {
    host::Image image{3, 2, std::vector<uint32_t>(6, 0xFF102030)};
    const std::string png = host::encode_png(image);
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto u32 = [&](std::size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    };
    EXPECT_EQ(u32(16), 3u);  // IHDR width
    EXPECT_EQ(u32(20), 2u);  // height
    EXPECT_EQ(png[25], 2);   // colour type: RGB
    EXPECT_THROW(host::encode_png(host::Image{}), host::RenderError);
}

}  // namespace

#endif
