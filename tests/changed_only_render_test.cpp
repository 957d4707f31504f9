// The live panel's changed-only redraw against the full redraw: after every
// frame of the demo flight, with pop-ups opened and closed by their buttons
// and failures set and cleared, the two screens are the same pixel for pixel,
// and every pixel that changed from one frame to the next lies in the
// frame's dirty rectangles.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/failure_keys.h"
#include "host/model/demo_flight.h"
#include "host/render/loaded_folder.h"
#include "host/views/panel_view.h"

namespace {

const std::filesystem::path kModules = MODULE_DIR;
const std::filesystem::path kSource = SOURCE_DIR;
constexpr double kLiveFramesPerSecond = 18;

// Where two screens differ: the count and the first pixel.
std::string difference(const host::Image& changed_only, const host::Image& full) {
    if (changed_only.width != full.width || changed_only.height != full.height)
        return "sizes differ: " + std::to_string(changed_only.width) + "x" + std::to_string(changed_only.height) +
               " and " + std::to_string(full.width) + "x" + std::to_string(full.height);
    if (changed_only.pixels == full.pixels) return {};
    int count = 0;
    std::string first;
    for (int y = 0; y < full.height; ++y)
        for (int x = 0; x < full.width; ++x)
            if (changed_only.at(x, y) != full.at(x, y) && count++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, " pixels differ, the first at (%d, %d): %08x, full %08x", x, y,
                              changed_only.at(x, y), full.at(x, y));
                first = text;
            }
    return std::to_string(count) + first;
}

// A pixel that changed since the last frame outside the dirty rectangles.
std::string change_outside(const host::Image& before, const host::Image& now, const std::vector<host::PixelRect>& dirty) {
    const auto row = [](const host::Image& image, int y) { return image.pixels.data() + std::size_t(y) * image.width; };
    for (int y = 0; y < now.height; ++y) {
        if (std::equal(row(now, y), row(now, y) + now.width, row(before, y))) continue;
        for (int x = 0; x < now.width; ++x) {
            if (before.at(x, y) == now.at(x, y)) continue;
            const bool inside = std::any_of(dirty.begin(), dirty.end(), [&](const host::PixelRect& rect) {
                return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
            });
            if (!inside) return "(" + std::to_string(x) + ", " + std::to_string(y) + ") changed outside the dirty rectangles";
        }
    }
    return {};
}

// Something done to the panel before a frame: a click on a gauge (a Winsel
// button, named by window index and gauge), or a failure set or cleared.
struct PanelEvent {
    int frame;
    std::size_t window = 0;
    const char* gauge = nullptr;
    uint32_t failure = 0;
    bool failed = false;
};

// Flies the demo flight (or `frames` of it) at the live frame rate and
// checks every frame; returns the share of the screen redrawn on average.
double fly_and_compare(host::LoadedFolder& folder, const std::vector<PanelEvent>& events, int frames) {
    host::PanelSession& session = folder.session;
    host::DemoFlight flight;
    host::Image last_full;
    double dirty_pixels = 0;
    const double screen_pixels = double(folder.layout->screen_width()) * folder.layout->screen_height();
    for (int frame = 0; frame < frames && !flight.finished(); ++frame) {
        for (const PanelEvent& event : events) {
            if (event.frame != frame) continue;
            if (event.gauge) {
                bool clicked = false;
                for (const host::PlacedGauge& gauge : folder.layout->windows().at(event.window).placed->gauges)
                    if (gauge.line->gauge == event.gauge) {
                        session.press(*gauge.instance, 9, 9);
                        session.release();
                        clicked = true;
                    }
                EXPECT_TRUE(clicked) << event.gauge;
            } else {
                session.state().set_failure(event.failure, event.failed);
            }
        }
        flight.advance(1.0 / kLiveFramesPerSecond);
        flight.apply(session.state());
        session.frame();

        host::RenderReport full_report, changed_report;
        host::Image full = folder.renderer->render_screen(session.state(), &full_report);
        const host::Image& changed_only = folder.changes->render(session.state(), &changed_report);
        const std::string differs = difference(changed_only, full);
        if (!differs.empty()) {
            ADD_FAILURE() << "frame " << frame << ": " << differs;
            return 1;
        }
        EXPECT_EQ(changed_report.problems, full_report.problems) << "frame " << frame;
        EXPECT_EQ(changed_report.drawn, full_report.drawn) << "frame " << frame;
        for (const host::PixelRect& rect : folder.changes->dirty()) dirty_pixels += double(rect.width) * rect.height;
        if (frame > 0) {
            const std::string outside = change_outside(last_full, full, folder.changes->dirty());
            if (!outside.empty()) {
                ADD_FAILURE() << "frame " << frame << ": " << outside;
                return 1;
            }
        }
        last_full = std::move(full);
    }
    return dirty_pixels / frames / screen_pixels;
}

TEST(ChangedOnlyRedraw, EqualsTheFullRedrawOverTheDemoFlight) {
    host::LoadedFolder folder(kSource / "panel", kModules);
    ASSERT_TRUE(folder.messages().empty());
    // Window 0 is the main panel, 1 the throttle quadrant, 2 the radio
    // stack, 3 the GPS, 4 the compass (panel/panel.cfg).
    const std::vector<PanelEvent> events = {
        // Panel power hides the lamps lit before the engine starts.
        {.frame = 10, .failure = failure::kPanelPower, .failed = true},
        {.frame = 30, .failure = failure::kPanelPower, .failed = false},
        {.frame = 40, .window = 0, .gauge = "Button11"},   // the quadrant opens
        {.frame = 90, .window = 0, .gauge = "Button12"},   // the radio stack opens
        {.frame = 150, .window = 2, .gauge = "Button25"},  // radio to GPS
        {.frame = 220, .window = 0, .gauge = "Button14"},  // the compass opens over the others
        {.frame = 300, .window = 1, .gauge = "Button21"},  // the quadrant's close button
        {.frame = 360, .failure = failure::kElectrical, .failed = true},
        {.frame = 420, .failure = failure::kAttitude, .failed = true},
        {.frame = 480, .failure = failure::kElectrical, .failed = false},
        {.frame = 540, .window = 4, .gauge = "Button24"},  // the compass closes
        {.frame = 600, .failure = failure::kAttitude, .failed = false},
        {.frame = 760, .window = 3, .gauge = "Button23"},  // the GPS closes
        {.frame = 2400, .window = 0, .gauge = "Button11"},  // the quadrant again, in the aerobatics
        {.frame = 2460, .window = 1, .gauge = "Button21"},
    };
    const int frames = int(host::demo_flight_seconds() * kLiveFramesPerSecond) + 1;
    const double share = fly_and_compare(folder, events, frames);
    // Most of the screen stands still from frame to frame.
    EXPECT_LT(share, 0.5);
}

// Missing gauges outlined and named, two windows sharing an ident, a window
// of plain colour: the marks are redrawn where a pop-up opened over them.
TEST(ChangedOnlyRedraw, EqualsTheFullRedrawOnTheMixedPanel) {
    host::LoadedFolder folder(kSource / "tests" / "fixtures" / "mixed_panel", kModules);
    ASSERT_FALSE(folder.panel.windows[0].missing.empty());
    const std::vector<PanelEvent> events = {
        {.frame = 20, .window = 0, .gauge = "Button12"},  // the radio stack's two halves open
        {.frame = 60, .window = 0, .gauge = "Button13"},  // the GPS opens
        {.frame = 100, .window = 0, .gauge = "Button12"},  // the radio stack closes
        {.frame = 130, .failure = failure::kPitotStatic, .failed = true},
        {.frame = 170, .failure = failure::kPitotStatic, .failed = false},
    };
    fly_and_compare(folder, events, 200);
}

// Views (host/views): each keeps its own changed-only chain at its own
// scale, and equals the full redraw of its own layout, frame after frame,
// while pop-ups open and close and failures come and go.
TEST(ChangedOnlyRedraw, EveryViewEqualsItsFullRedraw) {
    struct Case {
        const char* panel;
        host::ViewSubject subject;
        std::optional<host::ViewPixels> fit;
        int width, height;  // drawn
    };
    const std::vector<Case> cases = {
        {"panel", {host::ViewKind::Screen, ""}, host::ViewPixels{2048, 1400}, 2048, 1200},
        {"panel", {host::ViewKind::Screen, ""}, host::ViewPixels{390, 844}, 390, 229},
        {"panel", {host::ViewKind::Window, "GPS_PANEL"}, host::ViewPixels{900, 900}, 0, 0},
        {"panel", {host::ViewKind::Gauge, "Velan_Instr!Altimeter"}, host::ViewPixels{455, 470}, 0, 470},
        {"panel", {host::ViewKind::Window, "Throttle Quadrant"}, host::ViewPixels{942, 551}, 0, 0},
        // Two windows sharing an ident, drawn together.
        {"tests/fixtures/mixed_panel", {host::ViewKind::Window, "RADIO_STACK_PANEL"}, host::ViewPixels{1500, 1500}, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.panel) + " " + test.subject.name());
        host::LoadedFolder folder(kSource / test.panel, kModules);
        host::PanelView view(*folder.layout, test.subject, test.fit);
        if (test.width) EXPECT_EQ(view.width(), test.width);
        if (test.height) EXPECT_EQ(view.height(), test.height);
        if (test.fit) {
            // As large as fits, keeping the view's shape.
            EXPECT_TRUE(view.width() == test.fit->width || view.height() == test.fit->height);
            const double shape = double(view.units().screen_width()) / view.units().screen_height();
            EXPECT_NEAR(double(view.width()) / view.height(), shape, 2.0 / std::min(view.width(), view.height()));
        }
        host::PanelSession& session = folder.session;
        host::DemoFlight flight;
        host::Image last;
        for (int frame = 0; frame < 90; ++frame) {
            if (frame == 20 || frame == 60)  // a pop-up opens, then closes
                for (const host::PlacedGauge& gauge : folder.layout->windows().front().placed->gauges)
                    if (gauge.line->gauge == "Button13" || gauge.line->gauge == "Button12") {
                        session.press(*gauge.instance, 9, 9);
                        session.release();
                    }
            if (frame == 40) session.state().set_failure(failure::kElectrical, true);
            if (frame == 70) session.state().set_failure(failure::kElectrical, false);
            flight.advance(4.0 / kLiveFramesPerSecond);  // a quicker flight: more moves in fewer frames
            flight.apply(session.state());
            session.frame();
            const host::Image full = view.render_whole(session.state());
            const host::Image& changed_only = view.render(session.state());
            const std::string differs = difference(changed_only, full);
            ASSERT_TRUE(differs.empty()) << "frame " << frame << ": " << differs;
            if (frame > 0) {
                const std::string outside = change_outside(last, full, view.dirty());
                ASSERT_TRUE(outside.empty()) << "frame " << frame << ": " << outside;
            }
            last = full;
        }
    }
}

// What a view may be asked for, and the refusals.
TEST(Views, SelectWindowsAndGaugesAndRefuseWhatCannotBeDrawn) {
    host::LoadedFolder folder(kSource / "tests" / "fixtures" / "mixed_panel", kModules);
    const host::PanelLayout& layout = *folder.layout;
    const auto titles = [&](std::string_view text) {
        std::vector<std::string> out;
        for (const host::ScreenWindow* window : host::select_windows(layout, text)) out.push_back(window->placed->window->title);
        return out;
    };
    const std::vector<std::string> radio = titles("RADIO_STACK_PANEL");
    EXPECT_EQ(radio.size(), 2u) << "an ident names every window that has it";
    EXPECT_EQ(titles(std::to_string(*host::panel_window_ident("RADIO_STACK_PANEL"))), radio) << "so does its number";
    EXPECT_EQ(titles("3"), std::vector<std::string>{"GPS"}) << "a number that is no ident: [Window03]";
    EXPECT_EQ(titles("radio stack, LOWER half"), std::vector<std::string>{"Radio Stack, lower half"}) << "a title, any case";
    EXPECT_TRUE(titles("NO_SUCH_PANEL").empty());

    const host::SelectedGauge altimeter = host::select_gauge(layout, "velan_instr!Altimeter");
    ASSERT_NE(altimeter.gauge, nullptr) << "the module's name in any case";
    EXPECT_EQ(altimeter.gauge->line->gauge, "Altimeter");
    EXPECT_EQ(host::select_gauge(layout, "Velan_Instr!altimeter").gauge, nullptr) << "a gauge's name exactly";
    EXPECT_EQ(host::select_gauge(layout, "Altimeter").gauge, nullptr);

    struct Refusal {
        host::ViewSubject subject;
        host::ViewPixels fit;
        const char* says;
    };
    const std::vector<Refusal> refusals = {
        {{host::ViewKind::Window, "NOWHERE"}, {800, 600}, "no window"},
        {{host::ViewKind::Gauge, "Velan_Instr!Nothing"}, {800, 600}, "no gauge"},
        {{host::ViewKind::Screen, ""}, {9000, 9000}, "pixels"},
        {{host::ViewKind::Screen, ""}, {6000, 6000}, "pixels"},
        {{host::ViewKind::Screen, ""}, {8, 600}, "at least"},
    };
    for (const Refusal& refusal : refusals) {
        try {
            host::PanelView view(layout, refusal.subject, refusal.fit);
            ADD_FAILURE() << refusal.subject.name() << " " << refusal.fit.width << "x" << refusal.fit.height << " was drawn";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(refusal.says), std::string::npos) << error.what();
        }
    }
}

}  // namespace

#endif
