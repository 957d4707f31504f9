// Pictures: what the renderer draws, judged from the pixels alone. The
// airspeed indicators are drawn from the built module and their needles are
// found in the written PNG; masked moving images, sprites, turned needles and
// the plain kinds are drawn from small bitmaps made here.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "host/session/panel_session.h"
#include "host/render/contact_sheet.h"
#include "host/render/gauge_renderer.h"
#include "host/render/png_file.h"
#include "host/resources/module_bitmaps.h"

namespace {

using host::Bitmap;
using host::DrawState;
using host::Image;
using host::Rgb;

// ---------------------------------------------------------------- pixels

struct Colour {
    int r = 0, g = 0, b = 0, a = 255;
};

// Straight colour of a canvas pixel.
Colour colour_at(const Image& image, int x, int y) {
    const uint32_t pixel = image.at(x, y);
    const int a = host::alpha_of(pixel);
    if (a == 0) return {0, 0, 0, 0};
    return {host::red_of(pixel) * 255 / a, host::green_of(pixel) * 255 / a, host::blue_of(pixel) * 255 / a, a};
}

int difference(const Colour& p, const Colour& q) {
    return std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) + std::abs(p.a - q.a);
}

::testing::AssertionResult near_colour(const Image& image, int x, int y, Colour expected, int tolerance = 6) {
    const Colour got = colour_at(image, x, y);
    if (difference(got, expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is (" << got.r << "," << got.g << ","
                                         << got.b << "," << got.a << "), expected (" << expected.r << ","
                                         << expected.g << "," << expected.b << "," << expected.a << ")";
}

Bitmap solid(int width, int height, Rgb colour) {
    Bitmap bitmap;
    bitmap.info = {width, height, 8};
    bitmap.pixels.assign(std::size_t(width) * std::size_t(height), colour);
    return bitmap;
}

void put(Bitmap& bitmap, int x, int y, Rgb colour) {
    bitmap.pixels[std::size_t(y) * std::size_t(bitmap.width()) + std::size_t(x)] = colour;
}

Colour opaque(Rgb c) { return {c.r, c.g, c.b, 255}; }

// The PNG as written, read back into a canvas.
Image through_png(const Image& image, const std::string& name) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("render_test_" + name + ".png");
    host::write_png(file, image);
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> data(stbi_load(file.string().c_str(), &width, &height, &channels, 4),
                                                  stbi_image_free);
    std::filesystem::remove(file);
    EXPECT_TRUE(data) << file;
    Image read;
    if (!data) return read;
    read.width = width;
    read.height = height;
    for (int i = 0; i < width * height; ++i) {
        const stbi_uc* p = data.get() + 4 * i;
        const uint32_t a = p[3];
        read.pixels.push_back(a << 24 | (p[0] * a / 255) << 16 | (p[1] * a / 255) << 8 | (p[2] * a / 255));
    }
    return read;
}

// Degrees clockwise from up of (dx, dy), y down; in [0, 360).
double direction(double dx, double dy) {
    const double degrees = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
    return degrees < 0 ? degrees + 360.0 : degrees;
}

double angle_between(double a, double b) { return std::abs(std::remainder(a - b, 360.0)); }

// Luminance at a canvas point, bilinear between pixel centres.
double luminance_at(const Image& image, double x, double y) {
    const auto lum = [&](int px, int py) {
        const Colour c = colour_at(image, std::clamp(px, 0, image.width - 1), std::clamp(py, 0, image.height - 1));
        return (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) * c.a / 255.0;
    };
    const double fx = x - 0.5, fy = y - 0.5;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    return (1 - ty) * ((1 - tx) * lum(x0, y0) + tx * lum(x0 + 1, y0)) +
           ty * ((1 - tx) * lum(x0, y0 + 1) + tx * lum(x0 + 1, y0 + 1));
}

// ---------------------------------------------------------------- the airspeed indicators

class AirspeedPictures : public testing::Test {
protected:
    AirspeedPictures()
        : module_(session_.load(std::filesystem::path(MODULE_DIR) / host::module_file_name("Velan_Instr"))),
          module_bitmaps_(module_),
          bitmaps_(module_bitmaps_) {}

    // The gauge drawn after one frame at `knots` on variable 61 (indicated
    // airspeed in knots); `without_needle` leaves the needle out.
    Image draw(const std::string& gauge, double knots, double scale = 1.0, bool without_needle = false) {
        host::GaugeInstance& instance = session_.install(module_, gauge, "");
        session_.state().set_variable(61, knots);
        session_.frame();
        std::vector<DrawState> elements;
        for (const DrawState& state : instance.drawing.elements)
            if (!(without_needle && state.kind == kNeedle)) elements.push_back(state);
        if (!without_needle) needle_ = reinterpret_cast<const NeedleElement*>(instance.drawing.elements.at(1).element);
        host::RenderReport report;
        Image image = host::render_gauge(elements, bitmaps_, {.scale = scale, .size = std::nullopt}, &report);
        EXPECT_TRUE(report.problems.empty()) << report.problems.front();
        session_.kill(instance.id);
        return image;
    }

    host::PanelSession session_;
    host::GaugeModule& module_;
    host::ModuleBitmaps module_bitmaps_;
    host::RenderBitmaps bitmaps_;
    const NeedleElement* needle_ = nullptr;
};

// The needle as it shows in the picture: the pixels where the gauge differs
// from the same gauge without its needle.
struct FoundNeedle {
    double tip_direction = 0;  // of the outer part of the pointer, clockwise from up
    double length = 0;         // from the centre to the farthest needle pixel
};

FoundNeedle find_needle(const Image& with, const Image& without, double centre_x, double centre_y) {
    struct Pixel {
        double dx, dy, r, weight;
    };
    std::vector<Pixel> needle;
    double farthest = 0;
    for (int y = 0; y < with.height; ++y) {
        for (int x = 0; x < with.width; ++x) {
            // Premultiplied, as drawn: faint edge pixels weigh little.
            const uint32_t p = with.at(x, y), q = without.at(x, y);
            int weight = 0;
            for (int shift = 0; shift < 32; shift += 8) weight += std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF));
            if (weight < 60) continue;
            const double dx = x + 0.5 - centre_x, dy = y + 0.5 - centre_y;
            needle.push_back({dx, dy, std::hypot(dx, dy), double(weight)});
            farthest = std::max(farthest, needle.back().r);
        }
    }
    // The pointer's outer third: its pixels lie symmetrically about its axis.
    double sum_x = 0, sum_y = 0;
    for (const Pixel& p : needle) {
        if (p.r < farthest * 0.66) continue;
        sum_x += p.weight * p.dx;
        sum_y += p.weight * p.dy;
    }
    return {direction(sum_x, sum_y), farthest};
}

TEST_F(AirspeedPictures, NeedleInThePngPointsWhereTheDialIsGraduated) {
    struct Case {
        const char* gauge;
        double knots;
        double expected_degrees;
        double scale;
    };
    const Case cases[] = {
        {"Airspeed_E", 0, 0.0, 1},       {"Airspeed_M", 0, 0.0, 1},
        {"Airspeed_E", 100, 161.4, 1},   {"Airspeed_M", 100, 163.8, 1},
        {"Airspeed_M", 213.6, 337.3, 1}, {"Airspeed_M", 300, 337.3, 1},
        {"Airspeed_E", 210, 329.2, 1},   {"Airspeed_E", 300, 329.2, 1},
        {"Airspeed_E", 500, 329.2, 1},   {"Airspeed_E", 100, 161.4, 2},
        {"Airspeed_M", 213.6, 337.3, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gauge) + " at " + std::to_string(c.knots) + " kt, scale " + std::to_string(c.scale));
        const Image with = through_png(draw(c.gauge, c.knots, c.scale), "airspeed");
        const Image without = draw(c.gauge, c.knots, c.scale, true);
        ASSERT_EQ(with.width, int(300 * c.scale));
        ASSERT_EQ(with.height, int(300 * c.scale));
        const FoundNeedle found = find_needle(with, without, 150 * c.scale, 150 * c.scale);
        EXPECT_LE(angle_between(found.tip_direction, c.expected_degrees), 1.5)
            << "needle found at " << found.tip_direction << " degrees";
        // Pointer from the pivot (53,13) to the tip at x 139.5: turned about
        // the pivot, the tip stays about 86 gauge pixels from the centre.
        EXPECT_NEAR(found.length / c.scale, 86, 5);
    }
}

TEST_F(AirspeedPictures, GraduationMarksLieWhereTheScaleTablesPoint) {
    for (const char* gauge : {"Airspeed_M", "Airspeed_E"}) {
        SCOPED_TRACE(gauge);
        draw(gauge, 0);
        ASSERT_NE(needle_, nullptr);
        const Image dial = draw(gauge, 0, 1.0, true);
        const double cx = needle_->head.x, cy = needle_->head.y;
        int checked = 0;
        for (uint32_t i = 1; i < needle_->scale_length; ++i) {
            const ScalePoint& point = needle_->scale[i];
            if (point.x == needle_->scale[i - 1].x && point.y == needle_->scale[i - 1].y) continue;  // end stop
            const double expected = direction(point.x - cx, point.y - cy);
            // Across the mark, between the inner end of the graduations and
            // the outer end of the short ones: the bright run's centre.
            std::vector<std::pair<double, double>> samples;  // offset from expected, luminance
            for (double offset = -3.0; offset <= 3.0; offset += 0.05) {
                const double radians = (expected + offset) * std::numbers::pi / 180.0;
                samples.emplace_back(offset,
                                     luminance_at(dial, cx + 87 * std::sin(radians), cy - 87 * std::cos(radians)));
            }
            double brightest = 0, darkest = 255;
            for (const auto& [offset, lum] : samples) {
                brightest = std::max(brightest, lum);
                darkest = std::min(darkest, lum);
            }
            double above = 0, centre = 0;
            for (const auto& [offset, lum] : samples) {
                const double excess = std::max(0.0, lum - (darkest + brightest) / 2);
                above += excess;
                centre += excess * offset;
            }
            EXPECT_GT(brightest, 180) << "no mark for " << point.value << " at " << expected << " degrees";
            EXPECT_LT(darkest, 60) << "the mark for " << point.value << " is not alone";
            ASSERT_GT(above, 0);
            EXPECT_LE(std::abs(centre / above), 0.5)
                << "the mark for " << point.value << " lies " << centre / above << " degrees off " << expected;
            ++checked;
        }
        EXPECT_GE(checked, 6);
    }
}

TEST_F(AirspeedPictures, BezelLetsDialAndNeedleShowThrough) {
    const Image picture = draw("Airspeed_E", 0);
    const Bitmap dial = module_bitmaps_.load(40);
    const Bitmap bezel = module_bitmaps_.load(30);
    ASSERT_EQ(dial.width(), picture.width);
    int dial_pixels = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const double r = std::hypot(x + 0.5 - 150, y + 0.5 - 150);
            const bool needle_column = std::abs(x + 0.5 - 150) < 16;  // straight up, counterweight down
            if (r < 126 && !needle_column) {
                // Inside the bezel ring the cover is pure black: the dial shows as it is.
                ASSERT_TRUE(near_colour(picture, x, y, opaque(dial.at(x, y)), 0));
                ++dial_pixels;
            } else if (r > 131 && r < 147) {
                ASSERT_TRUE(near_colour(picture, x, y, opaque(bezel.at(x, y)), 0));  // the ring covers the dial
            } else if (r > 151) {
                ASSERT_EQ(host::alpha_of(picture.at(x, y)), 0) << x << "," << y;  // corners: nothing drawn
            }
        }
    }
    EXPECT_GT(dial_pixels, 40000);
    // The needle, under the cover, points up: its white pointer shows.
    for (int y : {80, 100, 120}) EXPECT_GT(colour_at(picture, 149, y).r + colour_at(picture, 150, y).r, 400) << y;
}

// ---------------------------------------------------------------- small fixtures

constexpr Rgb kBlack{0, 0, 0}, kShow{1, 1, 1}, kGrey{90, 90, 90}, kRed{200, 0, 0}, kWhite{255, 255, 255};

DrawState static_at(uint32_t id, int x, int y) {
    DrawState state;
    state.kind = kStatic;
    state.bitmap_id = id;
    state.x = x;
    state.y = y;
    return state;
}

// A moving image: an 8 x 12 grey background; a 4 x 20 strip whose row j has
// colour (20 + 10 j, 200, 100), with its pixel (0, 9) pure black; a 4 x 5
// mask that shows rows 1 to 3, hides rows 0 and 4 and has a red pixel at
// (3, 4). The mask sits at (2, 3).
TEST(RenderFixture, MovingImageShowsTheStripThroughItsMask) {
    host::RenderBitmaps bitmaps;
    bitmaps.add(1, solid(8, 12, kGrey));
    Bitmap strip = solid(4, 20, kBlack);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 4; ++x) put(strip, x, y, Rgb{uint8_t(20 + 10 * y), 200, 100});
    put(strip, 0, 9, kBlack);
    bitmaps.add(10, strip);
    Bitmap mask = solid(4, 5, kBlack);
    for (int y = 1; y <= 3; ++y)
        for (int x = 0; x < 4; ++x) put(mask, x, y, kShow);
    put(mask, 3, 4, kRed);
    bitmaps.add(11, mask);

    struct Case {
        const char* name;
        bool offset_known;
        double offset_y;    // strip top relative to the mask's, when known
        double fraction_y;  // otherwise
        int first_row;      // strip row seen in the mask's row 0
    };
    const Case cases[] = {
        {"offset from the frame", true, -8, 0, 8},
        {"first bound, sizes found here", false, 0, 0, 0},
        {"second bound, sizes found here", false, 0, 1, 15},
    };
    const auto strip_colour = [](int row) { return Colour{20 + 10 * row, 200, 100, 255}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawState image;
        image.kind = kMovingImage;
        image.bitmap_id = 10;
        image.mask_bitmap_id = 11;
        image.x = 2;
        image.y = 3;
        image.strip_offset_known = c.offset_known;
        image.strip_offset_y = c.offset_y;
        image.strip_fraction_y = c.fraction_y;
        host::RenderReport report;
        const Image picture = host::render_gauge({static_at(1, 0, 0), image}, bitmaps, {}, &report);
        EXPECT_TRUE(report.problems.empty());
        EXPECT_EQ(report.drawn, 2);
        for (int my = 1; my <= 3; ++my)
            for (int mx = 0; mx < 4; ++mx) {
                const bool keyed = mx == 0 && c.first_row + my == 9;
                EXPECT_TRUE(near_colour(picture, 2 + mx, 3 + my, keyed ? opaque(kGrey) : strip_colour(c.first_row + my), 0));
            }
        for (int mx = 0; mx < 3; ++mx) {
            EXPECT_TRUE(near_colour(picture, 2 + mx, 3, opaque(kGrey), 0));      // hidden row: background
            EXPECT_TRUE(near_colour(picture, 2 + mx, 3 + 4, opaque(kGrey), 0));  // hidden row
        }
        EXPECT_TRUE(near_colour(picture, 5, 7, opaque(kRed), 0));  // the mask's own colour
        EXPECT_TRUE(near_colour(picture, 1, 4, opaque(kGrey), 0));  // the strip stays inside the mask
        EXPECT_TRUE(near_colour(picture, 6, 4, opaque(kGrey), 0));
    }
}

// A sprite: a 40 x 40 texture in four quadrants about its centre (red top
// left, green top right, blue bottom left, yellow bottom right) with a cyan
// border 4 pixels wide; a 20 x 20 mask at (0, 0) that shows a disc of
// radius 9 about (10, 10) and carries a white mark at (9..10, 0); the pivot
// at (10, 10); a grey background.
TEST(RenderFixture, SpriteTurnsShiftsAndScalesBehindADiscMask) {
    constexpr Rgb kGreen{0, 180, 0}, kBlue{0, 0, 200}, kYellow{220, 220, 0}, kCyan{0, 200, 200};
    host::RenderBitmaps bitmaps;
    bitmaps.add(1, solid(20, 20, kGrey));
    Bitmap texture = solid(40, 40, kBlack);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool border = x < 4 || y < 4 || x >= 36 || y >= 36;
            put(texture, x, y, border ? kCyan : y < 20 ? (x < 20 ? kRed : kGreen) : (x < 20 ? kBlue : kYellow));
        }
    bitmaps.add(20, texture);
    Bitmap mask = solid(20, 20, kBlack);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (std::hypot(x + 0.5 - 10, y + 0.5 - 10) <= 9) put(mask, x, y, kShow);
    put(mask, 9, 0, kWhite);
    put(mask, 10, 0, kWhite);
    bitmaps.add(21, mask);

    struct Probe {
        int x, y;
        Rgb colour;
    };
    struct Case {
        const char* name;
        double angle, shift_x, shift_y;
        float scale_x, scale_y;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"unturned", 0, 0, 0, 1, 1,
         {{6, 6, kRed}, {13, 6, kGreen}, {6, 13, kBlue}, {13, 13, kYellow}, {1, 10, kBlue}}},
        // Anticlockwise: the top-right quadrant comes to the top left.
        {"a quarter turn", 90, 0, 0, 1, 1, {{6, 6, kGreen}, {13, 6, kYellow}, {6, 13, kRed}, {13, 13, kBlue}}},
        {"half a turn", 180, 0, 0, 1, 1, {{6, 6, kYellow}, {13, 13, kRed}}},
        {"shifted right", 0, 4, 0, 1, 1, {{12, 6, kRed}, {15, 6, kGreen}, {12, 13, kBlue}}},
        // The shift turns with the texture: 4 to the right becomes 4 up.
        {"shifted, then turned", 90, 4, 0, 1, 1, {{6, 4, kGreen}, {6, 8, kRed}}},
        {"half size", 0, 0, 0, 0.5f, 0.5f, {{1, 10, kCyan}, {6, 6, kRed}, {10, 1, kCyan}}},
        {"half width only", 0, 0, 0, 0.5f, 1, {{1, 10, kCyan}, {10, 1, kGreen}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawState sprite;
        sprite.kind = kSprite;
        sprite.bitmap_id = 20;
        sprite.mask_bitmap_id = 21;
        sprite.pivot_x = 10;
        sprite.pivot_y = 10;
        sprite.sprite_angle = c.angle;
        sprite.shift_x = c.shift_x;
        sprite.shift_y = c.shift_y;
        sprite.texture_scale_x = c.scale_x;
        sprite.texture_scale_y = c.scale_y;
        host::RenderReport report;
        const Image picture = host::render_gauge({static_at(1, 0, 0), sprite}, bitmaps, {}, &report);
        EXPECT_TRUE(report.problems.empty());
        for (const Probe& probe : c.probes) EXPECT_TRUE(near_colour(picture, probe.x, probe.y, opaque(probe.colour)));
        // Outside the disc the background shows; the mark is drawn as it is.
        for (auto [x, y] : {std::pair{0, 0}, {19, 0}, {0, 19}, {19, 19}, {2, 2}})
            EXPECT_TRUE(near_colour(picture, x, y, opaque(kGrey), 0));
        EXPECT_TRUE(near_colour(picture, 9, 0, opaque(kWhite), 0));
        EXPECT_TRUE(near_colour(picture, 10, 0, opaque(kWhite), 0));
    }
}

// A light grey bar on keyed black, turned over a white background: its
// smoothed edges blend into the white, never towards black.
TEST(RenderFixture, TurnedNeedleHasNoDarkFringe) {
    constexpr Rgb kBar{200, 200, 200}, kPaper{250, 250, 250};
    host::RenderBitmaps bitmaps;
    bitmaps.add(1, solid(40, 40, kPaper));
    Bitmap bar = solid(30, 6, kBlack);
    for (int y = 1; y <= 4; ++y)
        for (int x = 0; x < 30; ++x) put(bar, x, y, kBar);
    bitmaps.add(2, bar);
    for (double angle : {30.0, 137.0, 251.5}) {
        SCOPED_TRACE(angle);
        DrawState needle;
        needle.kind = kNeedle;
        needle.bitmap_id = 2;
        needle.x = 20;
        needle.y = 20;
        needle.pivot_x = 5;
        needle.pivot_y = 3;
        needle.needle_angle = angle;
        for (double scale : {1.0, 3.0}) {
            const Image picture = host::render_gauge({static_at(1, 0, 0), needle}, bitmaps, {.scale = scale, .size = std::nullopt});
            int darkest = 255;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) darkest = std::min(darkest, colour_at(picture, x, y).r);
            EXPECT_GE(darkest, 198) << "scale " << scale;
            // The bar is drawn: 15 pixels out along the needle it is grey.
            const double radians = angle * std::numbers::pi / 180.0;
            const double x = 20 + 15 * std::sin(radians), y = 20 - 15 * std::cos(radians);
            EXPECT_TRUE(near_colour(picture, int(x * scale), int(y * scale), opaque(kBar), 9)) << "scale " << scale;
        }
    }
}

// Static, slider and icon placements, hidden elements and missing bitmaps,
// each over a grey 10 x 10 background; the drawn bitmap is 2 x 2 magenta with
// a keyed black pixel at its bottom right.
TEST(RenderFixture, PlainKindsHiddenElementsAndMissingBitmaps) {
    constexpr Rgb kMagenta{210, 0, 210};
    host::RenderBitmaps bitmaps;
    bitmaps.add(1, solid(10, 10, kGrey));
    Bitmap patch = solid(2, 2, kMagenta);
    put(patch, 1, 1, kBlack);
    bitmaps.add(5, patch);

    struct Case {
        const char* name;
        DrawState element;
        int magenta_x, magenta_y;  // top-left of the drawn patch; -1 none
        int drawn, hidden, problems;
    };
    const auto slider = [] {
        DrawState s = static_at(5, 1, 1);
        s.kind = kSlider;
        s.shift_x = 4;
        s.shift_y = 5;
        return s;
    };
    const auto icon = [](bool shown) {
        DrawState s = static_at(4, 3, 3);
        s.kind = kIcon;
        s.icon_shown = shown;
        s.icon_bitmap = shown ? 5 : 0;
        return s;
    };
    const auto hidden = [] {
        DrawState s = static_at(5, 3, 2);
        s.visible = false;
        return s;
    };
    const Case cases[] = {
        {"static", static_at(5, 3, 2), 3, 2, 2, 0, 0},
        {"slider", slider(), 5, 6, 2, 0, 0},
        {"icon showing its bitmap", icon(true), 3, 3, 2, 0, 0},
        {"icon showing none", icon(false), -1, -1, 1, 0, 0},
        {"hidden by a failure", hidden(), -1, -1, 1, 1, 0},
        {"missing bitmap", static_at(77, 3, 2), -1, -1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::RenderReport report;
        const Image picture = host::render_gauge({static_at(1, 0, 0), c.element}, bitmaps, {}, &report);
        EXPECT_EQ(report.drawn, c.drawn);
        EXPECT_EQ(report.hidden, c.hidden);
        EXPECT_EQ(int(report.problems.size()), c.problems);
        int magenta = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool patch_pixel = c.magenta_x >= 0 && x >= c.magenta_x && y >= c.magenta_y &&
                                         x < c.magenta_x + 2 && y < c.magenta_y + 2 &&
                                         !(x == c.magenta_x + 1 && y == c.magenta_y + 1);
                EXPECT_TRUE(near_colour(picture, x, y, opaque(patch_pixel ? kMagenta : kGrey), 0));
                magenta += patch_pixel;
            }
        EXPECT_EQ(magenta, c.magenta_x >= 0 ? 3 : 0);
    }
}

TEST(RenderFixture, RefusesWhatItCannotSize) {
    host::RenderBitmaps bitmaps;
    bitmaps.add(1, solid(10, 10, kGrey));
    EXPECT_THROW(host::render_gauge({}, bitmaps), host::RenderError);                   // no elements
    EXPECT_THROW(host::render_gauge({static_at(9, 0, 0)}, bitmaps), host::RenderError);  // root bitmap absent
    for (double scale : {0.0, -1.0, std::nan(""), 100.0})
        EXPECT_THROW(host::render_gauge({static_at(1, 0, 0)}, bitmaps, {.scale = scale, .size = std::nullopt}),
                     host::RenderError);
    // A canvas past the pixel budget is refused before it is allocated: a
    // side past 8192, or more than 24 Mi pixels.
    for (const auto& [size, scale] : {std::pair{std::pair{600, 10}, 16.0}, std::pair{std::pair{4096, 4096}, 1.5},
                                      std::pair{std::pair{2100, 2100}, 2.5}}) {
        try {
            host::render_gauge({static_at(1, 0, 0)}, bitmaps, {.scale = scale, .size = size});
            ADD_FAILURE() << size.first << " x " << size.second << " at " << scale << " was drawn";
        } catch (const host::RenderError& error) {
            EXPECT_NE(std::string(error.what()).find("is larger than the host allocates"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(host::render_gauge({static_at(1, 0, 0)}, bitmaps, {.scale = 16, .size = std::pair{300, 300}}).width,
              4800)
        << "the largest scale of a gauge of the aircraft's size";
    // A degenerate sprite is reported and left out; the rest is drawn.
    DrawState sprite;
    sprite.kind = kSprite;
    sprite.bitmap_id = 1;
    sprite.mask_bitmap_id = 1;
    sprite.texture_scale_x = 0;
    host::RenderReport report;
    const Image picture = host::render_gauge({static_at(1, 0, 0), sprite}, bitmaps, {}, &report);
    EXPECT_EQ(report.drawn, 1);
    EXPECT_EQ(report.problems.size(), 1u);
    EXPECT_TRUE(near_colour(picture, 5, 5, opaque(kGrey), 0));
}

TEST(RenderFixture, ContactSheetHoldsEveryCellInRows) {
    Image cell;
    cell.width = 30;
    cell.height = 20;
    cell.pixels.assign(600, 0xFFFF0000u);  // opaque red
    std::vector<host::SheetCell> cells(5, {cell, "61=1.5"});
    const Image sheet = host::contact_sheet(cells);
    // Every cell whole, in a near-square grid: three columns, two rows.
    const auto red = [&](int x, int y) { return x >= 0 && y >= 0 && sheet.at(x, y) == 0xFFFF0000u; };
    int red_pixels = 0;
    std::set<int> columns, rows;
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) {
            red_pixels += red(x, y);
            if (red(x, y) && !red(x - 1, y) && !red(x, y - 1)) columns.insert(x), rows.insert(y);
        }
    EXPECT_EQ(red_pixels, 5 * 600);
    EXPECT_EQ(columns.size(), 3u);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_THROW(host::contact_sheet({}), host::RenderError);
}

}  // namespace

#endif  // !_WIN32
