// Pictures of the flight and engine instruments where the picture is the
// behaviour: the figure in the compass window, the digits of the altimeter's
// pressure drums and of the tachometer's hour counter, the horizon bar's
// travel, the directional gyro's card turned under its lubber mark, and the
// warning lamps lit and dark. Each gauge is drawn by the host's renderer from
// the built module; what it should show is worked out from the module's own
// bitmaps, so no pixel value of the artwork is written down here.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/session/panel_session.h"
#include "host/render/gauge_renderer.h"
#include "host/resources/module_bitmaps.h"

namespace {

using host::Bitmap;
using host::DrawState;
using host::Image;
using host::Rgb;

// ---------------------------------------------------------------- pixels

bool is_black(const Rgb& c) { return c.r == 0 && c.g == 0 && c.b == 0; }
bool is_show(const Rgb& c) { return c.r == 1 && c.g == 1 && c.b == 1; }  // a mask's "strip shows here"

// Straight colour of a canvas pixel; transparent reads as black.
Rgb canvas_rgb(const Image& image, int x, int y) {
    const uint32_t pixel = image.at(x, y);
    const int a = host::alpha_of(pixel);
    if (a == 0) return {};
    return {uint8_t(host::red_of(pixel) * 255 / a), uint8_t(host::green_of(pixel) * 255 / a),
            uint8_t(host::blue_of(pixel) * 255 / a)};
}

int difference(const Rgb& p, const Rgb& q) { return std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b); }

double luminance(const Rgb& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// Mean colour difference over a set of canvas points and the bitmap pixels
// they should show.
struct Comparison {
    double total = 0;
    int count = 0;
    int mismatched = 0;  // points further than a rounding step apart
    void add(const Rgb& drawn, const Rgb& expected) {
        const int d = difference(drawn, expected);
        total += d;
        ++count;
        if (d > 6) ++mismatched;
    }
    double mean() const { return count ? total / count : 1e9; }
};

// ---------------------------------------------------------------- fixture

class GaugePictures : public testing::Test {
protected:
    GaugePictures()
        : module_(session_.load(std::filesystem::path(MODULE_DIR) / host::module_file_name("Velan_Instr"))),
          module_bitmaps_(module_),
          bitmaps_(module_bitmaps_) {}

    // The gauge after one frame with the variables set; the elements at the
    // chain places in `left_out` are not drawn.
    Image draw(const std::string& gauge, const std::vector<std::pair<uint32_t, double>>& variables,
               const std::vector<std::size_t>& left_out = {}) {
        host::GaugeInstance& instance = session_.install(module_, gauge, "");
        for (const auto& [token, value] : variables) session_.state().set_variable(token, value);
        session_.frame();
        std::vector<DrawState> elements;
        for (std::size_t i = 0; i < instance.drawing.elements.size(); ++i)
            if (std::find(left_out.begin(), left_out.end(), i) == left_out.end())
                elements.push_back(instance.drawing.elements[i]);
        host::RenderReport report;
        Image image = host::render_gauge(elements, bitmaps_, {}, &report);
        EXPECT_TRUE(report.problems.empty()) << gauge << ": " << report.problems.front();
        session_.kill(instance.id);
        return image;
    }

    const Bitmap& bitmap(uint32_t id) {
        const Bitmap* found = bitmaps_.find(id);
        if (!found) throw std::runtime_error("no bitmap " + std::to_string(id));
        return *found;
    }

    // A drum window against one cell of its strip: the canvas over the mask's
    // showing pixels, where the bezel leaves the window open.
    Comparison window_against_cell(const Image& canvas, int x0, int y0, uint32_t strip_id, int cell,
                                   uint32_t bezel_id) {
        const Bitmap& strip = bitmap(strip_id);
        const Bitmap& mask = bitmap(strip_id + 1);
        const Bitmap& bezel = bitmap(bezel_id);
        Comparison comparison;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                if (!is_show(mask.at(x, y)) || !is_black(bezel.at(x0 + x, y0 + y))) continue;
                comparison.add(canvas_rgb(canvas, x0 + x, y0 + y), strip.at(x, cell * mask.height() + y));
            }
        return comparison;
    }

    host::PanelSession session_;
    host::GaugeModule& module_;
    host::ModuleBitmaps module_bitmaps_;
    host::RenderBitmaps bitmaps_;
};

// ---------------------------------------------------------------- magnetic compass

constexpr uint32_t kCompassHousing = 1220, kCompassStrip = 1230, kCompassMask = 1231;

TEST_F(GaugePictures, CompassWindowShowsTheStripAtTheHeadingsShift) {
    const Bitmap& strip = bitmap(kCompassStrip);
    const Bitmap& mask = bitmap(kCompassMask);
    const Bitmap& housing = bitmap(kCompassHousing);
    // A heading h moves the strip (360 - h) x 7/6 pixels left: whole pixels for these.
    for (const double heading : {0.0, 90.0, 270.0, 30.0, 360.0}) {
        SCOPED_TRACE(testing::Message() << "heading " << heading);
        const int shift = int(std::lround((360.0 - heading) * 7.0 / 6.0));
        const Image canvas = draw("Magnetic_Compass", {{83, heading}});
        Comparison window, beside, lubber;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                const Rgb drawn = canvas_rgb(canvas, x, y);
                if (is_show(mask.at(x, y))) {
                    window.add(drawn, strip.at(x + shift, y));
                    // The same window one label (30 degrees) along the strip.
                    const int other = shift + (shift + 35 + mask.width() <= strip.width() ? 35 : -35);
                    beside.add(drawn, strip.at(x + other, y));
                } else if (x >= 54 && x <= 56 && y >= 28 && y <= 76) {
                    lubber.add(drawn, housing.at(x, y));
                }
            }
        EXPECT_GT(window.count, 1000) << "the window is open";
        EXPECT_EQ(window.mismatched, 0) << "mean difference " << window.mean();
        EXPECT_GT(beside.mean(), 10 * (window.mean() + 1)) << "the window tells labels apart";
        EXPECT_EQ(lubber.count, 3 * 49) << "the mask leaves the lubber line's gap";
        EXPECT_EQ(lubber.mismatched, 0) << "the housing's lubber line stays in view";
    }
}

// The strip's labels stand every 35 pixels from x 20, and the two ends repeat
// each other (3, N, 33 at both), so 0 and 360 read alike.
TEST_F(GaugePictures, CompassStripLabelsStandEveryThirtyDegrees) {
    const Bitmap& strip = bitmap(kCompassStrip);
    const int label_rows = strip.height() * 2 / 3;  // the ticks run along the bottom third
    double darkest = 1e9, brightest = 0;
    for (const Rgb& c : strip.pixels) {
        darkest = std::min(darkest, luminance(c));
        brightest = std::max(brightest, luminance(c));
    }
    const double threshold = (darkest + brightest) / 2;
    for (int k = 0; k < 15; ++k) {
        const int centre = 20 + 35 * k;
        // The label's extent across the strip; its middle is where it is read.
        int left = strip.width(), right = -1;
        for (int y = 0; y < label_rows; ++y)
            for (int x = std::max(0, centre - 17); x <= std::min(strip.width() - 1, centre + 17); ++x)
                if (luminance(strip.at(x, y)) > threshold) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left) << "label " << k << " is drawn";
        EXPECT_NEAR((left + right + 1) / 2.0, centre + 0.5, 1.5) << "label " << k;
    }
    for (const int centre : {20, 55, 90}) {
        int different = 0;
        for (int y = 0; y < strip.height(); ++y)
            for (int dx = -17; dx <= 17; ++dx)
                if (centre + dx >= 0) different += difference(strip.at(centre + dx, y), strip.at(centre + 420 + dx, y)) > 6;
        EXPECT_EQ(different, 0) << "the label at x " << centre << " repeats at x " << centre + 420;
    }
}

// ---------------------------------------------------------------- altimeter drums

TEST_F(GaugePictures, AltimeterDrumsReadTheSetting) {
    constexpr uint32_t kStrip = 90, kBezel = 130;
    // The strip reads 0, 9, 8, ... 1, 0 downward: figure f in cell 10 - f (0 in cell 0 or 10).
    const auto cell_of = [](int figure) { return figure == 0 ? 10 : 10 - figure; };
    const struct {
        double setting;
        int figures[4];  // thousands to units
    } cases[] = {{1013, {1, 0, 1, 3}}, {950, {0, 9, 5, 0}}};
    for (const auto& c : cases) {
        const Image canvas = draw("Altimeter", {{75, c.setting}, {74, 0}});
        for (int drum = 0; drum < 4; ++drum) {
            SCOPED_TRACE(testing::Message() << "setting " << c.setting << ", drum " << drum);
            const int x0 = 127 + 12 * drum;
            const Comparison shown = window_against_cell(canvas, x0, 212, kStrip, cell_of(c.figures[drum]), kBezel);
            const Comparison other = window_against_cell(canvas, x0, 212, kStrip, cell_of((c.figures[drum] + 1) % 10), kBezel);
            EXPECT_GT(shown.count, 200);
            EXPECT_EQ(shown.mismatched, 0) << "mean difference " << shown.mean();
            EXPECT_GT(other.mean(), 10 * (shown.mean() + 1)) << "the next figure looks different";
        }
    }
}

// ---------------------------------------------------------------- tachometer hour counter

TEST_F(GaugePictures, HourCounterReadsHoursAndTenths) {
    constexpr uint32_t kBlackFigures = 450, kWhiteFigures = 460, kBezel = 440;
    // 1234567.8 s is 342.9 hours; the needle is kept at the top, away from the window.
    const Image canvas = draw("Tachometer", {{607, 1234567.8}, {390, 2000}});
    const int figures[5] = {0, 3, 4, 2, 9};  // drums 1 to 5; the strips read 0 ... 9, 0 downward
    for (int drum = 0; drum < 5; ++drum) {
        SCOPED_TRACE(testing::Message() << "drum " << drum + 1);
        const uint32_t strip = drum < 4 ? kBlackFigures : kWhiteFigures;
        const int x0 = 99 + 17 * drum;
        const Comparison shown = window_against_cell(canvas, x0, 229, strip, figures[drum], kBezel);
        const Comparison other = window_against_cell(canvas, x0, 229, strip, figures[drum] + 1, kBezel);
        EXPECT_GT(shown.count, 300);
        EXPECT_EQ(shown.mismatched, 0) << "mean difference " << shown.mean();
        EXPECT_GT(other.mean(), 10 * (shown.mean() + 1)) << "the next figure looks different";
    }
}

// ---------------------------------------------------------------- attitude horizon bar

// Where the horizon bar lies in the picture: the mean height of the pixels
// that the horizon card changes near the vertical through the pivot.
double horizon_height(const Image& with, const Image& without, int centre_x, int half_width) {
    double sum = 0, weight = 0;
    for (int y = 0; y < with.height; ++y)
        for (int x = centre_x - half_width; x <= centre_x + half_width; ++x) {
            const double change = std::abs(luminance(canvas_rgb(with, x, y)) - luminance(canvas_rgb(without, x, y)));
            if (change < 20) continue;
            sum += change * (y + 0.5);
            weight += change;
        }
    return weight > 0 ? sum / weight : std::nan("");
}

TEST_F(GaugePictures, HorizonBarStopsAtSeventyDegreesOfPitch) {
    constexpr uint32_t kPitchCard = 1110;
    constexpr std::size_t kHorizonElement = 2;
    // The bar's height in the card texture, near its middle column, from the bitmap.
    const Bitmap& card = bitmap(kPitchCard);
    double texture_sum = 0, texture_weight = 0;
    for (int y = 0; y < card.height(); ++y)
        for (int x = card.width() / 2 - 15; x <= card.width() / 2 + 15; ++x) {
            const double l = luminance(card.at(x, y));
            if (l < 128) continue;
            // Only the bar's rows: the ticks below it lie apart from the middle column.
            texture_sum += l * (y + 0.5);
            texture_weight += l;
        }
    ASSERT_GT(texture_weight, 0);
    const double bar_in_texture = texture_sum / texture_weight - card.height() / 2.0;

    const struct {
        double pitch, shown;
    } cases[] = {{70, 70}, {85, 70}, {-70, -70}, {-90, -70}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch);
        const Image canvas = draw("Attitude", {{78, c.pitch}, {80, 0}});
        const Image card_left_out = draw("Attitude", {{78, c.pitch}, {80, 0}}, {kHorizonElement});
        // Texture scale 0.9 down, then 1.25 pixels per degree of limited pitch, about the pivot's y 146.
        const double expected = 146 + 0.9 * bar_in_texture + 1.25 * c.shown;
        const double found = horizon_height(canvas, card_left_out, 147, 12);
        EXPECT_NEAR(found, expected, 1.0);
    }
    // Beyond the limit the picture is the limit's, pixel for pixel.
    EXPECT_EQ(draw("Attitude", {{78, 85}, {80, 0}}).pixels, draw("Attitude", {{78, 70}, {80, 0}}).pixels);
    EXPECT_NE(draw("Attitude", {{78, 69}, {80, 0}}).pixels, draw("Attitude", {{78, 70}, {80, 0}}).pixels);
}

// ---------------------------------------------------------------- directional gyro card

TEST_F(GaugePictures, GyroCardTurnsAnticlockwiseBringingEastUnderTheTopMark) {
    constexpr uint32_t kCard = 1070, kMask = 1071, kBezel = 1090;
    constexpr int kMaskX = 15, kMaskY = 17, kPivotX = 143, kPivotY = 145;
    const Bitmap& card = bitmap(kCard);
    const Bitmap& mask = bitmap(kMask);
    const Bitmap& bezel = bitmap(kBezel);
    // The canvas under the top lubber mark against the card turned by each
    // quarter turn (anticlockwise on the screen for a positive angle); the
    // heading's own turn must match and the others must not.
    for (const int heading : {0, 90, 180, 270}) {
        SCOPED_TRACE(testing::Message() << "heading " << heading);
        const Image canvas = draw("Directionnal_Gyro", {{84, double(heading)}});
        double mean[4];
        for (int quarter = 0; quarter < 4; ++quarter) {
            const double radians = quarter * std::acos(-1.0) / 2;
            const double c = std::cos(radians), s = std::sin(radians);
            Comparison comparison;
            for (int y = kMaskY; y < kPivotY - 40; ++y)
                for (int x = kPivotX - 30; x < kPivotX + 30; ++x) {
                    if (!is_show(mask.at(x - kMaskX, y - kMaskY)) || !is_black(bezel.at(x, y))) continue;
                    // Screen offset d from the pivot came from texture offset t = R(-angle) d.
                    const double dx = x + 0.5 - kPivotX, dy = y + 0.5 - kPivotY;
                    const int tx = int(std::floor(dx * c - dy * s + card.width() / 2.0));
                    const int ty = int(std::floor(dx * s + dy * c + card.height() / 2.0));
                    if (tx < 0 || ty < 0 || tx >= card.width() || ty >= card.height()) continue;
                    comparison.add(canvas_rgb(canvas, x, y), card.at(tx, ty));
                }
            ASSERT_GT(comparison.count, 1000);
            mean[quarter] = comparison.mean();
        }
        const int expected = heading / 90;
        for (int quarter = 0; quarter < 4; ++quarter)
            if (quarter != expected)
                EXPECT_GT(mean[quarter], mean[expected] + 5)
                    << "the card turned by " << 90 * quarter << " fits as well as by " << heading;
    }
}

// ---------------------------------------------------------------- warning lamps

TEST_F(GaugePictures, LampsLookLitAndDark) {
    constexpr uint32_t kOff = 480, kOn = 490;
    const Bitmap& off = bitmap(kOff);
    const Bitmap& on = bitmap(kOn);
    const struct {
        const char* gauge;
        uint32_t token;
        double value;
        bool lit;
    } cases[] = {{"Fuel_Lamp_Fwd", 289, 0, true},       {"Fuel_Lamp_Fwd", 289, 8388608, false},
                 {"Fuel_Lamp_Aft", 383, 419430.4, true}, {"Stall_Warning", 67, 1, true},
                 {"Oil_Press_Warning", 381, 0, false}};
    double lit_brightness = 0, dark_brightness = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gauge << " at " << c.value);
        const Image canvas = draw(c.gauge, {{c.token, c.value}});
        ASSERT_EQ(canvas.width, off.width());
        ASSERT_EQ(canvas.height, off.height());
        Comparison comparison;
        double brightness = 0;
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x) {
                const Rgb expected = c.lit && !is_black(on.at(x, y)) ? on.at(x, y) : off.at(x, y);
                comparison.add(canvas_rgb(canvas, x, y), expected);
                brightness += luminance(canvas_rgb(canvas, x, y)) / (canvas.width * canvas.height);
            }
        EXPECT_EQ(comparison.mismatched, 0) << (c.lit ? "the lit lamp over the dark one" : "the dark lamp alone");
        (c.lit ? lit_brightness : dark_brightness) = brightness;
    }
    EXPECT_GT(lit_brightness, dark_brightness + 20) << "a lit lamp looks lit";
}

}  // namespace

#endif
