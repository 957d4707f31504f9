// The panel host's own rules, checked on small gauges defined here as a
// module would define them and driven through the host's classes: the draw
// state of each element kind, failures, the mouse map and pointer, the gauge
// life cycle, the aircraft model behind the panel services, the loader's
// answers to files that are not gauge modules, and the JSON of panelhost.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/script.h"
#include "host/frame/draw_rules.h"
#include "host/frame/frame_update.h"
#include "host/loading/module_file.h"
#include "host/model/host_state.h"
#include "host/mouse/mouse_map.h"
#include "host/panel/panel_loader.h"
#include "host/session/panel_session.h"
#include "host/resources/module_bitmaps.h"
#if defined(PANELHOST_RENDERING)
#include "host/render/gauge_renderer.h"
#endif
#include "host/services/panel_services.h"
#include "tests/script_lines.h"

namespace {

using host::DrawState;
using host::FailureEffect;
using host::GaugeInstance;
using host::PanelSession;

// Quiet NaN and infinity feed the needle and icon cases that check how values which are not
// ordinary numbers are drawn.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Bitmap sizes as a module's resources would give them.
class FixedSizes : public host::BitmapSizes {
public:
    // Takes the map by value and moves it in, so each FixedSizes owns its own table.
    explicit FixedSizes(std::map<uint32_t, host::BitmapSize> sizes) : sizes_(std::move(sizes)) {}
    // Answers false for an id missing from the map and leaves *size untouched; the moving-image
    // tests rely on such a false meaning the strip's travel cannot be worked out.
    bool size_of(uint32_t bitmap_id, host::BitmapSize* size) const override {
        auto found = sizes_.find(bitmap_id);
        if (found == sizes_.end()) return false;
        *size = found->second;
        return true;
    }

private:
    // Keyed by bitmap id; an id absent here stands for a bitmap whose size is unknown.
    std::map<uint32_t, host::BitmapSize> sizes_;
};

// Sets variables, runs one frame and returns the draw state of element `index`.
const DrawState& frame_with(PanelSession& session, GaugeInstance& instance, std::size_t index,
                            std::map<uint32_t, double> variables) {
    // Every variable is set before the frame, so the frame reads the new values; each token
    // appears once in the map, so the order of setting does not matter.
    for (const auto& [token, value] : variables) session.state().set_variable(token, value);
    session.frame();
    // Checks that the gauge drew without an error but does not stop; the at() below still throws
    // if the index is past the elements drawn.
    EXPECT_TRUE(instance.drawing.error.empty()) << instance.drawing.error;
    EXPECT_LT(index, instance.drawing.elements.size());
    // Returns a reference into instance.drawing.elements, so callers read it before the next frame
    // changes that state.
    return instance.drawing.elements.at(index);
}

// ---------------------------------------------------------------- a dial of every element kind

// Needle table about the centre (100,100): up at 0, right at 10, a stop
// from 10 to 20, then three quarters of a turn clockwise back to up at 30.
ScalePoint dial_scale[] = {
    {.x = 100, .y = 50, .value = 0},
    {.x = 150, .y = 100, .value = 10},
    {.x = 150, .y = 100, .value = 20},
    {.x = 100, .y = 50, .value = 30},
};

// The y callback of the slider: the square of its y variable.
double GAUGE_CALL square_of_y(SliderElement* slider) { return slider->y_var.value * slider->y_var.value; }

// A gauge laid out as a module would lay it out: the header, one element of each kind, their
// children lists and a mouse list that only opens and closes the whole-gauge parent.
struct Dial {
    GaugeHeader header = {.version = 800, .name = "Test_Dial"};
    // The static face's bitmap 100 is the one dial_sizes gives as 300 x 300.
    StaticElement face = {.head = {.kind = kStatic, .bitmap_id = 100, .draw_flags = 0x4003}};
    // Pivots at (100,100) on variable 1 and reads dial_scale; its callback slot is left empty here
    // and filled by one test only.
    NeedleElement needle = {
        .head = {.kind = kNeedle, .bitmap_id = 110, .x = 100, .y = 100, .pivot_x = 5, .pivot_y = 2},
        .var = {.token = 1},
        .scale = dial_scale,
        .scale_length = 4,
    };
    // Both axes on variable 2: x moves 2 px per unit, y by -0.5 px per unit of its square.
    SliderElement slider = {
        .head = {.kind = kSlider, .bitmap_id = 120, .x = 10, .y = 20},
        .x_var = {.token = 2}, .x_scale = 2.0,
        .y_var = {.token = 2}, .y_scale = -0.5,
        .y_callback = square_of_y,
    };
    // An axis with neither variable nor callback stays put whatever its scale.
    SliderElement still_slider = {.head = {.kind = kSlider, .bitmap_id = 125}, .x_scale = 3.0, .y_scale = 3.0};
    // With value_factor 1 the variable picks the bitmap directly: index 0 is bitmap 130, index 2
    // is bitmap 132, the last that bitmap_count 3 allows.
    IconElement icon = {.head = {.kind = kIcon, .bitmap_id = 130}, .var = {.token = 3}, .value_factor = 1.0,
                        .bitmap_count = 3};
    // A vertical strip of 20 x 110 behind a 20 x 10 mask, 0 at its top end.
    MovingImageElement drum = {.head = {.kind = kMovingImage, .bitmap_id = 140, .x = 50, .y = 60},
                               .y_var = {.token = 4}, .y_min = 0, .y_max = 10};
    // A horizontal strip of 110 x 10 behind a 10 x 10 mask, its range reversed.
    MovingImageElement counter = {.head = {.kind = kMovingImage, .bitmap_id = 142},
                                  .x_var = {.token = 4}, .x_min = 10, .x_max = 0};
    // Turns by variable 5 times -1 and shifts in x by variable 6 times 0.5; its y axis has a scale
    // of 1 but no variable, so it does not move.
    SpriteElement card = {
        .head = {.kind = kSprite, .bitmap_id = 150, .pivot_x = 100, .pivot_y = 100},
        .x_var = {.token = 6}, .x_scale = 0.5,
        .y_scale = 1.0,
        .rotation_var = {.token = 5}, .rotation_scale = -1.0,
        .texture_scale_x = 1.0f, .texture_scale_y = 0.9f,
    };
    // Same rotation variable as card but scale +1, so the two sprites turn by equal and opposite
    // angles.
    SpriteElement turned_card = {.head = {.kind = kSprite, .bitmap_id = 152},
                                 .rotation_var = {.token = 5}, .rotation_scale = 1.0,
                                 .texture_scale_x = 1.0f, .texture_scale_y = 1.0f};

    // The root list holds only the face, and each after_* list holds just the next element, so the
    // tree is one chain drawn in the order DialElement names.
    ElementHeader* roots[2] = {&face.head, nullptr};
    ElementHeader* after_face[2] = {&needle.head, nullptr};
    ElementHeader* after_needle[2] = {&slider.head, nullptr};
    ElementHeader* after_slider[2] = {&still_slider.head, nullptr};
    ElementHeader* after_still[2] = {&icon.head, nullptr};
    ElementHeader* after_icon[2] = {&drum.head, nullptr};
    ElementHeader* after_drum[2] = {&counter.head, nullptr};
    ElementHeader* after_counter[2] = {&card.head, nullptr};
    ElementHeader* after_card[2] = {&turned_card.head, nullptr};
    // An empty, null-terminated list that ends the chain at the last sprite.
    ElementHeader* none[1] = {nullptr};
    // The mouse list opens and closes one parent before its end entry, so there is no child to
    // hit.
    MouseRect mouse[3] = {{.kind = kMouseParent, .cursor = kCursorNone},
                          {.kind = kMouseEndParent, .cursor = kCursorNone},
                          {.kind = kMouseEnd, .cursor = kCursorNone}};

    // The children pointers are set here so each one refers to this Dial's own members.
    Dial() {
        header.elements = roots;
        header.mouse_rects = mouse;
        face.head.children = after_face;
        needle.head.children = after_needle;
        slider.head.children = after_slider;
        still_slider.head.children = after_still;
        icon.head.children = after_icon;
        drum.head.children = after_drum;
        counter.head.children = after_counter;
        card.head.children = after_card;
        // The last element gets an empty list rather than a null one; HostElementWalk shows both
        // end a chain.
        turned_card.head.children = none;
    }
};

// Indexes into instance.drawing.elements, valid only because the chain above is drawn in this
// order.
enum DialElement : std::size_t { kFace, kDialNeedle, kSlider, kStillSlider, kDialIcon, kDrum, kCounter, kCard, kTurnedCard };

// Sizes for the face and for each moving image's strip and mask; each mask has its strip's id plus
// one. Travel is strip minus mask: the drum 110 - 10 = 100 down, the counter 110 - 10 = 100
// across.
const FixedSizes dial_sizes({{100, {300, 300}},
                             {140, {20, 110}}, {141, {20, 10}},
                             {142, {110, 10}}, {143, {10, 10}}});

// Each test gets a fresh Dial and session, with the dial installed once with empty parameters and
// dial_sizes.
class HostDialTest : public ::testing::Test {
protected:
    Dial dial;
    PanelSession session;
    // Initialised after dial and session because members are built in declaration order; moved
    // above them, it would install a header not yet built.
    GaugeInstance& instance = session.install(&dial.header, "", &dial_sizes);
};

// One needle value and the angle in degrees the host should report for it.
struct NeedleCase {
    const char* what;
    double value;
    double angle;
};

TEST_F(HostDialTest, NeedleInterpolatesClockwiseAndContinuesPastBothEnds) {
    // The first step turns 90° over 10 units, 9° per unit, so 5 gives 45; the last turns from 90°
    // on to 360° over 10 units, 27° per unit, so 25 gives 90 + 135 = 225. Outside the table the
    // nearest step's rate carries on: -5 gives -45, reported as 315, and 35 gives 360 + 135 = 495,
    // reported as 135.
    const NeedleCase cases[] = {
        {"first point", 0, 0},
        {"second point", 10, 90},
        {"last point", 30, 0},
        {"between the first two points", 5, 45},
        {"a quarter of the first step", 2.5, 22.5},
        {"inside the stop", 15, 90},
        {"end of the stop", 20, 90},
        {"halfway over three quarters of a turn, clockwise", 25, 225},
        {"three quarters over the long step", 27.5, 292.5},
        {"below the first point, first step continued", -5, 315},
        {"far below the first point", -10, 270},
        {"above the last point, last step continued", 35, 135},
        {"far above the last point", 40, 270},
    };
    for (const NeedleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DrawState& needle = frame_with(session, instance, kDialNeedle, {{1, c.value}});
        EXPECT_EQ(needle.kind, kNeedle);
        // values[0] is the variable as read, before the table is looked up.
        EXPECT_DOUBLE_EQ(needle.values[0], c.value);
        EXPECT_NEAR(needle.needle_angle, c.angle, 1e-9);
        // The angle is expected reduced into [0, 360) whatever the step's direction or how far the
        // value lies outside the table.
        EXPECT_GE(needle.needle_angle, 0.0);
        EXPECT_LT(needle.needle_angle, 360.0);
    }
}

// Rules of the needle beyond one table: exact half turns, jumps, values
// that are not numbers.
TEST(HostNeedleRule, EdgesOfTheTable) {
    // About centre (0,0), with y growing downwards: the first point is straight up and the second
    // straight down, half a turn either way.
    const ScalePoint half_turn[] = {{.x = 0, .y = -10, .value = 0}, {.x = 0, .y = 10, .value = 10}};
    // A jump: two entries share value 5, at 90° and 180°, then the table reaches 270° at value 10.
    const ScalePoint jump[] = {{.x = 0, .y = -10, .value = 0}, {.x = 10, .y = 0, .value = 5},
                               {.x = 0, .y = 10, .value = 5}, {.x = -10, .y = 0, .value = 10}};
    // A half-turn step is taken clockwise through the right, so 5 is at 90° and 15 carries on at
    // 18° per unit to 270°. After the jump 7.5 is halfway from 180° to 270°, so 225°. A table of
    // one entry or none has no step to follow and reports 0°.
    struct Case {
        const char* what;
        const ScalePoint* table;
        uint32_t length;
        double value;
        double angle;
    } cases[] = {
        {"a half-turn step goes by the right", half_turn, 2, 5, 90},
        {"and keeps turning clockwise past its end", half_turn, 2, 15, 270},
        {"before a jump", jump, 4, 4.999, 90 * 4.999 / 5},
        {"at a jump the later entry holds", jump, 4, 5, 180},
        {"after a jump", jump, 4, 7.5, 225},
        {"not a number points at the first entry", jump, 4, kNaN, 0},
        {"minus infinity points at the first entry", jump, 4, -kInfinity, 0},
        {"plus infinity points at the last entry", jump, 4, kInfinity, 270},
        {"one entry only", jump, 1, 42, 0},
        {"an empty table points up", jump, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // needle_angle is called directly with centre (0,0), outside any session, so these rules
        // belong to the function alone.
        EXPECT_NEAR(host::needle_angle(c.table, c.length, 0, 0, c.value), c.angle, 1e-9);
    }
}

// The callback sees the variable already refreshed, and its result replaces it.
double GAUGE_CALL doubled(NeedleElement* needle) { return needle->var.value * 2; }

TEST_F(HostDialTest, NeedleCallbackReplacesTheVariable) {
    // Set after install; the test expects it to act on the next frame, so the host reads the
    // callback at frame time.
    dial.needle.callback = doubled;
    const DrawState& needle = frame_with(session, instance, kDialNeedle, {{1, 2.5}});
    // The element's own variable keeps 2.5 from the state; only the reported value, 5, comes from
    // the callback, and 5 lies halfway along the first step, 45°.
    EXPECT_DOUBLE_EQ(dial.needle.var.value, 2.5);
    EXPECT_DOUBLE_EQ(needle.values[0], 5);
    EXPECT_NEAR(needle.needle_angle, 45, 1e-9);
}

TEST_F(HostDialTest, SliderShiftsEachAxisByItsOwnScaleAndCallback) {
    // The x shift is the value times 2; the y shift is the callback's square times -0.5. So 10
    // gives 20 and 100 × -0.5 = -50, and -3 gives -6 and 9 × -0.5 = -4.5.
    struct Case {
        double value;
        double shift_x, shift_y;
    } cases[] = {{0, 0, 0}, {10, 20, -50}, {-3, -6, -4.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Token 0 is set to 99 as well; the still slider's axes were left at token 0 and are
        // expected not to move, so such an axis reads no variable.
        const DrawState& slider = frame_with(session, instance, kSlider, {{2, c.value}, {0, 99}});
        EXPECT_DOUBLE_EQ(slider.shift_x, c.shift_x);
        EXPECT_DOUBLE_EQ(slider.shift_y, c.shift_y);
        // The header position stays at (10,20); movement shows only in the shift fields.
        EXPECT_EQ(slider.x, 10);
        EXPECT_EQ(slider.y, 20);
        // Read from the same frame, without running another.
        const DrawState& still = instance.drawing.elements.at(kStillSlider);
        EXPECT_EQ(still.shift_x, 0);
        EXPECT_EQ(still.shift_y, 0);
    }
}

// Values round to the nearest index, so 0.4 gives 0 and 1.6 gives 2; indices past bitmap_count - 1
// show the last bitmap, while -1, values below it and NaN show nothing.
TEST_F(HostDialTest, IconIndexChoosesAmongConsecutiveBitmaps) {
    struct Case {
        const char* what;
        double value;
        bool shown;
        uint32_t bitmap;
    } cases[] = {
        {"-1 shows none", -1, false, 0},
        {"0 shows the element's own bitmap", 0, true, 130},
        {"1 the next", 1, true, 131},
        {"2 the last", 2, true, 132},
        {"one past the last shows the last", 3, true, 132},
        {"far past the last shows the last", 7, true, 132},
        {"below -1 shows none", -2, false, 0},
        {"a fraction rounds to the nearest index", 0.4, true, 130},
        {"and up", 1.6, true, 132},
        {"not a number shows none", kNaN, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DrawState& icon = frame_with(session, instance, kDialIcon, {{3, c.value}});
        EXPECT_EQ(icon.icon_shown, c.shown);
        // The bitmap is checked only when the icon is shown; nothing is expected of it for a
        // hidden icon.
        if (c.shown) EXPECT_EQ(icon.icon_bitmap, c.bitmap);
    }
}

TEST_F(HostDialTest, MovingImageTravelsBehindItsMaskBetweenTheBounds) {
    // Offsets are negative, sliding the strip up or left behind its mask by the fraction of the
    // range times the travel of 100: the drum at 2.5 is 0.25 × -100 = -25. The counter's range
    // runs 10 to 0, so 2.5 is 0.75 of its way and gives -75.
    struct Case {
        const char* what;
        double value;
        double drum_y;     // vertical strip, range 0 .. 10, travel 100
        double counter_x;  // horizontal strip, range 10 .. 0, travel 100
    } cases[] = {
        {"at the first bound of the drum", 0, 0, -100},
        {"at the second bound of the drum", 10, -100, 0},
        {"halfway", 5, -50, -50},
        {"a quarter", 2.5, -25, -75},
        {"below both ranges: clamped", -3, 0, -100},
        {"above both ranges: clamped", 12, -100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DrawState& drum = frame_with(session, instance, kDrum, {{4, c.value}});
        // Stops the case if the host could not work out the offset, since the numbers below would
        // then mean nothing.
        ASSERT_TRUE(drum.strip_offset_known);
        // The mask is the strip's bitmap id plus one, 140 + 1.
        EXPECT_EQ(drum.mask_bitmap_id, 141u);
        EXPECT_DOUBLE_EQ(drum.strip_offset_y, c.drum_y);
        EXPECT_EQ(drum.strip_offset_x, 0) << "the drum has no x variable";
        const DrawState& counter = instance.drawing.elements.at(kCounter);
        EXPECT_DOUBLE_EQ(counter.strip_offset_x, c.counter_x);
        EXPECT_EQ(counter.strip_offset_y, 0);
    }
}

// Installs with no BitmapSizes, so neither strip nor mask size is known.
TEST(HostMovingImage, OffsetIsUnknownWithoutBitmapSizes) {
    Dial dial;
    PanelSession session;
    GaugeInstance& instance = session.install(&dial.header, "");
    const DrawState& drum = frame_with(session, instance, kDrum, {{4, 5}});
    EXPECT_FALSE(drum.strip_offset_known);
    // The fraction of the range, 5 of 0..10, is still reported although the pixel offset is not.
    EXPECT_DOUBLE_EQ(drum.strip_fraction_y, 0.5);
    // With no sizes the instance has no size either.
    EXPECT_FALSE(instance.size.has_value());
}

TEST_F(HostDialTest, SpriteTurnsByValueTimesScaleAndShifts) {
    struct Case {
        // The angle is the value times rotation_scale: 30 × -1 = -30 for card and +30 for
        // turned_card; the x shift is 8 × 0.5 = 4.
        double rotation, shift;
        double angle, turned_angle, shift_x;
    } cases[] = {{30, 8, -30, 30, 4}, {-45, -2, 45, -45, -1}, {0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        const DrawState& card = frame_with(session, instance, kCard, {{5, c.rotation}, {6, c.shift}});
        EXPECT_DOUBLE_EQ(card.sprite_angle, c.angle) << "scale -1 turns against the variable";
        EXPECT_DOUBLE_EQ(instance.drawing.elements.at(kTurnedCard).sprite_angle, c.turned_angle);
        EXPECT_DOUBLE_EQ(card.shift_x, c.shift_x);
        EXPECT_EQ(card.shift_y, 0) << "no y variable";
        // The sprite's mask is its bitmap plus one, 150 + 1, as for moving images.
        EXPECT_EQ(card.mask_bitmap_id, 151u);
        // Compared as float because the texture scales are floats, reported as the module set
        // them.
        EXPECT_FLOAT_EQ(card.texture_scale_y, 0.9f);
        EXPECT_EQ(card.pivot_x, 100);
    }
}

// ---------------------------------------------------------------- failures

// A needle up at 10 and right at 20, and a lamp icon, sharing one failure list.
ScalePoint failing_scale[] = {{.x = 50, .y = 0, .value = 10}, {.x = 100, .y = 50, .value = 20}};
// Read in order until key 0: key 6 has action 1, key 3 action 2, key 2 action 0 and key 20 action
// 3; the last {key 0} entry ends the list. The tests below give the effect each action draws as.
FailureRecord shared_failures[] = {{.key = 6, .action = 1}, {.key = 3, .action = 2}, {.key = 2, .action = 0},
                                   {.key = 20, .action = 3}, {.key = 0}};

// Needle and lamp both point at shared_failures, so one active key acts on both alike.
struct FailingGauge {
    GaugeHeader header = {.version = 800, .name = "Test_Failing"};
    StaticElement face = {.head = {.kind = kStatic, .bitmap_id = 1}};
    // About centre (50,50), value 10 is straight up and 20 straight right, 9° per unit.
    NeedleElement needle = {.head = {.kind = kNeedle, .bitmap_id = 2, .x = 50, .y = 50, .failures = shared_failures},
                            .var = {.token = 1}, .scale = failing_scale, .scale_length = 2};
    IconElement lamp = {.head = {.kind = kIcon, .bitmap_id = 3, .failures = shared_failures},
                        .var = {.token = 2}, .value_factor = 1.0, .bitmap_count = 2};
    ElementHeader* roots[2] = {&face.head, nullptr};
    ElementHeader* after_face[2] = {&needle.head, nullptr};
    ElementHeader* after_needle[2] = {&lamp.head, nullptr};
    // Only an end entry: this gauge has no mouse boxes.
    MouseRect mouse[1] = {{.kind = kMouseEnd, .cursor = kCursorNone}};
    // Wires face, needle and lamp into one chain, drawn as elements 0, 1 and 2.
    FailingGauge() {
        header.elements = roots;
        header.mouse_rects = mouse;
        face.head.children = after_face;
        needle.head.children = after_needle;
    }
};

TEST(HostFailures, EachActionAsDrawnOnElementsSharingAList) {
    // Value 15 is 5 units past 10 at 9° per unit, 45°. Zero draws value 0, 10 units below the
    // first point, carrying the first step on to -90°, reported as 270°, and the lamp's own bitmap
    // 3. Bottom rests the needle at 0° and the lamp at index 0. Hide clears visible but leaves the
    // drawn values alone. For keys {20, 3}, key 3 comes first in shared_failures, so Bottom wins.
    struct Case {
        const char* what;
        std::vector<uint32_t> keys;
        FailureEffect effect;
        uint32_t key;
        double needle_angle;  // value 15 of 10 .. 20 draws 45
        bool lamp_shown;
        uint32_t lamp_bitmap;  // value 1 draws bitmap 4
        bool visible;
    } cases[] = {
        {"no failure", {}, FailureEffect::None, 0, 45, true, 4, true},
        {"a key not in the list", {11}, FailureEffect::None, 0, 45, true, 4, true},
        {"action 1 draws value 0", {6}, FailureEffect::Zero, 6, 270, true, 3, true},
        {"action 2 rests the needle on its first point", {3}, FailureEffect::Bottom, 3, 0, true, 3, true},
        {"action 3 hides", {20}, FailureEffect::Hide, 20, 45, true, 4, false},
        {"the first listed active key applies", {20, 3}, FailureEffect::Bottom, 3, 0, true, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh gauge and session per case, so failures set in one case cannot carry into the
        // next.
        FailingGauge gauge;
        PanelSession session;
        // Failures are set before install and before the first frame, so the very first picture
        // already shows them.
        for (uint32_t key : c.keys) session.state().set_failure(key, true);
        GaugeInstance& instance = session.install(&gauge.header, "");
        // Index 0, the face, serves only to check that the frame ran without error; the needle and
        // lamp are read below.
        frame_with(session, instance, 0, {{1, 15}, {2, 1}});
        const DrawState& needle = instance.drawing.elements.at(1);
        const DrawState& lamp = instance.drawing.elements.at(2);
        for (const DrawState* element : {&needle, &lamp}) {
            EXPECT_EQ(element->failure, c.effect);
            EXPECT_EQ(element->failure_key, c.key);
            EXPECT_EQ(element->visible, c.visible);
        }
        EXPECT_NEAR(needle.needle_angle, c.needle_angle, 1e-9);
        EXPECT_DOUBLE_EQ(needle.values[0], 15) << "the value is reported as the module gave it";
        EXPECT_EQ(lamp.icon_shown, c.lamp_shown);
        EXPECT_EQ(lamp.icon_bitmap, c.lamp_bitmap);
    }
}

// Key 2 carries action 0 in shared_failures, which draws as Freeze.
TEST(HostFailures, ActionZeroFreezesTheLastPictureUntilRepaired) {
    FailingGauge gauge;
    PanelSession session;
    GaugeInstance& instance = session.install(&gauge.header, "");
    // The first frame draws value 15 at 45° and lamp value 1 as bitmap 4; this is the picture
    // kept.
    frame_with(session, instance, 0, {{1, 15}, {2, 1}});
    session.state().set_failure(2, true);
    // Frames under the failure change both variables, yet needle and lamp are expected to hold the
    // picture from before it.
    frame_with(session, instance, 0, {{1, 19}, {2, -1}});
    frame_with(session, instance, 0, {{1, 11}});
    EXPECT_TRUE(instance.drawing.elements[1].frozen);
    EXPECT_NEAR(instance.drawing.elements[1].needle_angle, 45, 1e-9);
    // Bitmap 4 is 3 plus index 1, the lamp's value before the failure.
    EXPECT_EQ(instance.drawing.elements[2].icon_bitmap, 4u);
    EXPECT_EQ(instance.drawing.elements[2].failure, FailureEffect::Freeze);

    // Repair: the next frame reads the current variables again.
    session.state().set_failure(2, false);
    // An empty map: the variables keep 11 and -1 from the frames run under the failure.
    frame_with(session, instance, 0, {});
    EXPECT_FALSE(instance.drawing.elements[1].frozen);
    // 11 is one unit past 10, so 9°.
    EXPECT_NEAR(instance.drawing.elements[1].needle_angle, 9, 1e-9);
    // The lamp's variable is still -1, which shows no bitmap.
    EXPECT_FALSE(instance.drawing.elements[2].icon_shown);
}

// ---------------------------------------------------------------- the element walk

TEST(HostElementWalk, ChainsEndAndMalformedTreesStop) {
    // Elements a..e; the cases wire their children lists.
    struct Case {
        const char* what;
        std::vector<std::vector<int>> children;  // per element: children indices, -1 for a null list
        std::vector<uint32_t> order;             // bitmap ids in drawing order
        bool error;
    } cases[] = {
        {"a null children list ends the chain", {{1}, {-1}, {}, {}, {}}, {0, 1}, false},
        {"an empty children list ends the chain", {{1}, {}, {2}, {}, {}}, {0, 1}, false},
        {"a tree is drawn depth first", {{1, 3}, {2}, {}, {4}, {}}, {0, 1, 2, 3, 4}, false},
        {"a cycle stops the walk", {{1}, {0}, {}, {}, {}}, {}, true},
    };
    // Each case builds five static elements a..e with bitmap ids 0..4, so the drawing order can be
    // read off the ids. In the tree case a lists b and d, and b lists c, so the walk goes a, b, c,
    // d, e.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zero-initialised, so an element whose list is marked -1 keeps a null children pointer.
        StaticElement elements[5] = {};
        // The lists must outlive the update, since children points into their storage; each inner
        // vector stops growing before its data() is taken.
        std::vector<std::vector<ElementHeader*>> lists(5);
        for (int i = 0; i < 5; ++i) {
            elements[i].head.kind = kStatic;
            elements[i].head.bitmap_id = uint32_t(i);
            if (c.children[i] == std::vector<int>{-1}) continue;
            for (int child : c.children[i]) lists[i].push_back(&elements[child].head);
            // A null pointer ends each list, as in the gauge structs above.
            lists[i].push_back(nullptr);
            elements[i].head.children = lists[i].data();
        }
        ElementHeader* roots[] = {&elements[0].head, nullptr};
        MouseRect mouse[] = {{.kind = kMouseEnd, .cursor = kCursorNone}};
        GaugeHeader header = {.version = 800, .name = "Walk", .elements = roots, .mouse_rects = mouse};
        host::HostState state;
        host::GaugeDrawing drawing;
        // Drawn with update_gauge directly, without a session and with no bitmap sizes.
        host::update_gauge(&header, state, nullptr, drawing);
        EXPECT_EQ(!drawing.error.empty(), c.error) << drawing.error;
        if (c.error) {
            // A cycle is expected to end the walk at kMaxElementsPerGauge elements with an error
            // instead of going round for ever.
            EXPECT_EQ(drawing.elements.size(), host::kMaxElementsPerGauge);
            continue;
        }
        std::vector<uint32_t> order;
        for (const DrawState& element : drawing.elements) order.push_back(element.bitmap_id);
        EXPECT_EQ(order, c.order);
    }
}

// ---------------------------------------------------------------- life cycle

struct CallbackCall {
    // The service number the gauge callback was given.
    int32_t service;
    uintptr_t extra;
    // The header's parameters text at the moment of the call, or "(null)" when none is set.
    std::string parameters;
};
// Global because the callback is a plain function with no user pointer; the test that uses it
// clears it first.
std::vector<CallbackCall> callback_calls;

void GAUGE_CALL record_callback(GaugeHeader* gauge, int32_t service, uintptr_t extra) {
    // Copied at call time, so later changes to the header do not alter what was recorded.
    callback_calls.push_back({service, extra, gauge->parameters ? gauge->parameters : "(null)"});
}

// Both instances share one header, so the recorded texts show the host putting each instance's own
// text on that header for each call.
TEST(HostLifeCycle, InstallAndKillCallTheGaugeCallbackWithTheInstancesText) {
    callback_calls.clear();
    FailingGauge gauge;
    gauge.header.callback = record_callback;
    {
        PanelSession session;
        GaugeInstance& first = session.install(&gauge.header, "first text");
        GaugeInstance& second = session.install(&gauge.header, "second text");
        // Each install gets an id of its own.
        EXPECT_NE(first.id, second.id);
        session.frame();
        // Three elements each: face, needle and lamp of FailingGauge.
        EXPECT_EQ(first.drawing.elements.size(), 3u);
        EXPECT_EQ(second.drawing.elements.size(), 3u);
        const int first_id = first.id;  // `first` goes with its kill
        session.kill(first_id);
        EXPECT_EQ(session.find(first_id), nullptr);
        // Killing the same id again throws SessionError and does not call the callback; the count
        // of four calls below confirms it.
        EXPECT_THROW(session.kill(first_id), host::SessionError);
    }  // the session kills what is left
    // Two installs, the explicit kill of the first, and the kill of the second when the session is
    // destroyed at the closing brace.
    ASSERT_EQ(callback_calls.size(), 4u);
    const int32_t services[] = {kServiceInstall, kServiceInstall, kServiceKill, kServiceKill};
    const char* texts[] = {"first text", "second text", "first text", "second text"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(callback_calls[i].service, services[i]) << i;
        EXPECT_EQ(callback_calls[i].parameters, texts[i]) << i;
    }
}

// ---------------------------------------------------------------- mouse

struct Click {
    // Offset of the click from the child's box, as passed to the handler.
    int32_t x, y;
    uint32_t flags;
    // The MouseRect entry the host reports as clicked.
    const MouseRect* rect;
};
std::vector<Click> clicks;

// Returns 0 each time; the tests read only what was recorded.
int32_t GAUGE_CALL record_click(ClickRecord* click, uint32_t flags) {
    clicks.push_back({click->x, click->y, flags, click->rect});
    return 0;
}

// These tooltip ids and event numbers are compared only as given, in the tests below.
constexpr uint32_t kGaugeTooltip = 0xAB02;
constexpr uint32_t kKnobTooltip = 0xAB3A;
constexpr uint32_t kKnobDown = 70001;
constexpr uint32_t kKnobUp = 70002;

// A 300 x 300 gauge: a button, a knob of two overlapping halves in a nested
// parent (with an extra entry), and a lever in a parent without a tooltip.
struct MouseGauge {
    // Children take x and y from their innermost open parent, so entry 5 starts at (120,100). A 0
    // x 0 parent takes its enclosing box, which makes entry 8 the box (200,0) 40 x 100 and puts
    // entry 9 there too. Entries 10, 11 and 12 close 8, 7 and 0 in turn.
    MouseRect list[14] = {
        /* 0 */ {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = kGaugeTooltip},
        /* 1 */ {.kind = kMouseChild, .x = 10, .y = 10, .width = 20, .height = 20, .cursor = kCursorHand,
                 .event_flags = kMouseLeftSingle, .handler = record_click},
        /* 2 */ {.kind = kMouseParent, .x = 100, .y = 100, .width = 50, .height = 40, .cursor = kCursorNone,
                 .tooltip_id = kKnobTooltip},
        /* 3 */ {.kind = kMouseExtra, .cursor = kCursorNone, .tooltip_id = 0x31A0},
        /* 4 */ {.kind = kMouseChild, .width = 30, .height = 40, .cursor = kCursorDownArrow,
                 .event_flags = kMouseLeftRepeat, .event_id = kKnobDown},
        /* 5 */ {.kind = kMouseChild, .x = 20, .width = 30, .height = 40, .cursor = kCursorUpArrow,
                 .event_flags = kMouseLeftRepeat, .event_id = kKnobUp},
        /* 6 */ {.kind = kMouseEndParent, .cursor = kCursorNone},
        /* 7 */ {.kind = kMouseParent, .x = 200, .width = 40, .height = 100, .cursor = kCursorNone},
        /* 8 */ {.kind = kMouseParent, .cursor = kCursorNone},  // 0 x 0: the enclosing box
        /* 9 */ {.kind = kMouseChild, .width = 40, .height = 100, .cursor = kCursorHand,
                 .event_flags = kMouseLeftDrag, .handler = record_click},
        /* 10 */ {.kind = kMouseEndParent, .cursor = kCursorNone},
        /* 11 */ {.kind = kMouseEndParent, .cursor = kCursorNone},
        /* 12 */ {.kind = kMouseEndParent, .cursor = kCursorNone},
        /* 13 */ {.kind = kMouseEnd, .cursor = kCursorNone},
    };
};

class HostMouseTest : public ::testing::Test {
protected:
    HostMouseTest() { clicks.clear(); }
    MouseGauge gauge;
    // The map keeps pointers into gauge.list, so gauge is declared first; the whole-gauge parent
    // is given 300 x 300 here.
    host::MouseMap map = host::read_mouse_list(gauge.list, std::make_pair(300, 300));
    host::HostState state;
    // Binds state to the panel services for the fixture's life, so events the mouse fires land in
    // state.log().
    host::ServiceBinding binding{state};
};

// Boxes hold their left and top edges but not their right and bottom: the button spans x 10..29,
// so 30 misses. The knob halves span 100..129 and 120..149; at x 125 both match and entry 4,
// listed first, wins, 25 from its left edge at 100.
TEST_F(HostMouseTest, ChildrenNestInTheirParentsAndTheFirstListedWins) {
    ASSERT_EQ(map.error, "");
    struct Case {
        const char* what;
        int32_t x, y;
        int entry;  // list index of the child hit, -1 none
        int32_t relative_x, relative_y;
    } cases[] = {
        {"inside the button", 15, 12, 1, 5, 2},
        {"the button's top-left corner", 10, 10, 1, 0, 0},
        {"just past the button", 30, 10, -1, 0, 0},
        {"the knob's left half", 110, 105, 4, 10, 5},
        {"where both halves overlap", 125, 105, 4, 25, 5},
        {"the right half alone", 140, 139, 5, 20, 39},
        {"the lever under two parents", 210, 50, 9, 10, 50},
        {"inside the gauge, on no child", 5, 5, -1, 0, 0},
        {"outside the gauge", 300, 10, -1, 0, 0},
        {"left of the gauge", -1, 15, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const host::MouseBox* child = host::child_at(map, c.x, c.y);
        if (c.entry < 0) {
            EXPECT_EQ(child, nullptr);
            continue;
        }
        ASSERT_NE(child, nullptr);
        // Compared by address: the map must point at the very list entry.
        EXPECT_EQ(child->rect, &gauge.list[c.entry]);
        // Offsets are taken from the box's left and top, which are in gauge coordinates.
        EXPECT_EQ(c.x - child->box.left, c.relative_x);
        EXPECT_EQ(c.y - child->box.top, c.relative_y);
    }
    // The extra entry 3 adds no box of either kind.
    for (const host::MouseBox& box : map.children) EXPECT_NE(box.rect->kind, kMouseExtra);
    for (const host::MouseBox& box : map.parents) EXPECT_NE(box.rect->kind, kMouseExtra);
}

TEST_F(HostMouseTest, TooltipOfTheInnermostParentWithOne) {
    // Entry 3 has a tooltip too, but the knob's tooltip comes from parent 2; the lever's two
    // parents have id 0, so the search goes on out to the whole-gauge parent. Off the gauge no
    // parent contains the point, which gives 0.
    struct Case {
        int32_t x, y;
        uint32_t tooltip;
    } cases[] = {
        {5, 5, kGaugeTooltip},      // the whole gauge
        {101, 101, kKnobTooltip},   // the knob's parent, not its extra entry
        {149, 139, kKnobTooltip},
        {150, 139, kGaugeTooltip},  // just past the knob
        {220, 50, kGaugeTooltip},   // the lever's parents have none
        {400, 400, 0},              // off the gauge
    };
    for (const Case& c : cases) EXPECT_EQ(host::tooltip_at(map, c.x, c.y), c.tooltip) << c.x << "," << c.y;
    // A module may set the whole-gauge tooltip at run time.
    gauge.list[0].tooltip_id = 0xAB86;
    EXPECT_EQ(host::tooltip_at(map, 5, 5), 0xAB86u);
}

TEST_F(HostMouseTest, HandlerGetsTheClickRelativeToItsBox) {
    host::MouseInput mouse;
    // (15,12) hits the button at offset (5,2), and its handler is called at once with the
    // single-click flag.
    const host::MouseAction action = mouse.press(map, state, 15, 12);
    EXPECT_TRUE(action.handler_called);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].x, 5);
    EXPECT_EQ(clicks[0].y, 2);
    EXPECT_EQ(clicks[0].flags, kMouseLeftSingle);
    EXPECT_EQ(clicks[0].rect, &gauge.list[1]);
    // A single click does not repeat while held, nor drag.
    mouse.frame(state);
    mouse.move(state, 20, 20);
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_TRUE(state.log().empty());
}

TEST_F(HostMouseTest, HeldKnobRepeatsItsEventOncePerFrame) {
    host::MouseInput mouse;
    // (140,110) lies in the knob's right half only, entry 5, which has an event number and no
    // handler.
    const host::MouseAction pressed = mouse.press(map, state, 140, 110);
    EXPECT_EQ(pressed.event_fired, kKnobUp);
    EXPECT_FALSE(pressed.handler_called);
    // Each frame while held sends the event again with the repeat flag, once per frame.
    for (int frame = 0; frame < 3; ++frame) {
        const host::MouseAction repeated = mouse.frame(state);
        EXPECT_EQ(repeated.event_fired, kKnobUp);
        EXPECT_EQ(repeated.flags, kMouseLeftRepeat);
    }
    // After release a frame sends nothing.
    mouse.release();
    EXPECT_EQ(mouse.frame(state).event_fired, 0u);
    // One press plus three repeats, each sending the event with value 0.
    ASSERT_EQ(state.log().size(), 4u);
    for (const host::HostCall& call : state.log()) {
        EXPECT_EQ(call.number, kKnobUp);
        EXPECT_EQ(call.value, 0u);
    }
}

TEST_F(HostMouseTest, DragFollowsThePointerFromThePressedChildEvenOutsideIt) {
    host::MouseInput mouse;
    // The press is reported to the handler with the single flag at (10,50) from the lever box at
    // (200,0).
    mouse.press(map, state, 210, 50);
    // Moves go to the pressed child relative to its box even outside it: (215,120) gives (15,120)
    // and (230,-10) gives (30,-10).
    mouse.move(state, 215, 120);  // below the lever's box
    mouse.move(state, 230, -10);  // above it
    mouse.frame(state);           // no repeat bit: nothing
    mouse.release();
    mouse.move(state, 215, 60);   // released: nothing
    // Three handler calls: the press and the two moves before release.
    ASSERT_EQ(clicks.size(), 3u);
    const Click expected[] = {{10, 50, kMouseLeftSingle, &gauge.list[9]},
                              {15, 120, kMouseLeftDrag, &gauge.list[9]},
                              {30, -10, kMouseLeftDrag, &gauge.list[9]}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(clicks[i].x, expected[i].x) << i;
        EXPECT_EQ(clicks[i].y, expected[i].y) << i;
        EXPECT_EQ(clicks[i].flags, expected[i].flags) << i;
        EXPECT_EQ(clicks[i].rect, expected[i].rect) << i;
    }
}

// With no size the whole-gauge parent has no bound, yet children are placed by their own
// coordinates: (125,105) still hits entry 4, and even (1000,1000) lies in the unbounded parent and
// gets its tooltip.
TEST(HostMouseMap, WholeGaugeParentOfUnknownSizeStillPlacesChildren) {
    MouseGauge gauge;
    const host::MouseMap map = host::read_mouse_list(gauge.list, std::nullopt);
    EXPECT_EQ(map.error, "");
    EXPECT_FALSE(map.parents[0].box.bounded());
    const host::MouseBox* child = host::child_at(map, 125, 105);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->rect, &gauge.list[4]);
    EXPECT_EQ(host::tooltip_at(map, 1000, 1000), kGaugeTooltip);
}

// Each list stops at its fault; the error names the fault, and the children read before it stay in
// the map.
TEST(HostMouseMap, MalformedListsKeepWhatWasReadAndSayWhy) {
    const MouseRect parent = {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = kGaugeTooltip};
    const MouseRect child = {.kind = kMouseChild, .width = 5, .height = 5, .event_flags = kMouseLeftSingle};
    const MouseRect close = {.kind = kMouseEndParent, .cursor = kCursorNone};
    const MouseRect end = {.kind = kMouseEnd, .cursor = kCursorNone};
    // A copy of the child with kind 9, which matches none of the kinds used above.
    MouseRect unknown = child;
    unknown.kind = MouseRectKind(9);
    // The stray close comes after one child; the unknown kind after the first child; the long list
    // is cut at kMaxMouseEntries children, ten short of its length.
    struct Case {
        const char* what;
        std::vector<MouseRect> list;
        const char* error;
        std::size_t children;
    } cases[] = {
        {"a close with no parent open", {child, close, child, end}, "closes a parent that is not open", 1},
        {"an unknown kind", {parent, child, unknown, child, close, end}, "unknown kind 9", 1},
        {"a parent left open", {parent, child, end}, "parent still open", 1},
        {"no end within the bound", std::vector<MouseRect>(host::kMaxMouseEntries + 10, child),
         "no end entry within", host::kMaxMouseEntries},
    };
    // Not const, since data() is taken on the list.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each list is read with a 50 x 50 gauge size.
        const host::MouseMap map = host::read_mouse_list(c.list.data(), std::make_pair(50, 50));
        EXPECT_NE(map.error.find(c.error), std::string::npos) << map.error;
        EXPECT_EQ(map.children.size(), c.children);
    }
}

// ---------------------------------------------------------------- the aircraft model

// Outside a session no state is bound: the module-facing services do nothing.
TEST(HostPanelServices, DoNothingWithoutAHostState) {
    // The services are called here outside any session, so no state is bound.
    ASSERT_EQ(host::bound_host_state(), nullptr);
    PanelServiceTable* services = host::panel_service_table();
    HostVar var = {.token = 399};
    // Set to 7 to show lookup_var leaves it alone when no state is bound.
    var.value = 7;
    // Each service answers 0 with no state.
    EXPECT_EQ(services->trigger_key_event(66239, 0), 0u);
    EXPECT_EQ(services->lookup_var(&var), 0u);
    EXPECT_EQ(var.value, 7);
    EXPECT_EQ(services->panel_window_toggle(50), 0u);
}

class HostModelTest : public ::testing::Test {
protected:
    PanelSession session;  // binds its state to the services
    // A reference to the session's own state; session is declared first, so it is built before
    // this and outlives it.
    host::HostState& state = session.state();
    // The same table a module imports; calls through it act on state.
    PanelServiceTable* services = host::panel_service_table();
};

TEST_F(HostModelTest, SwitchEventsToggleTheirVariable) {
    const struct {
        uint32_t event, token;
    } switches[] = {{66239, 368}, {66375, 848}, {66293, 740}};
    // Each event flips its token between 0 and 1; any value but 0 counts as on, so 0.5 flips to 0.
    for (const auto& sw : switches) {
        SCOPED_TRACE(sw.event);
        services->trigger_key_event(sw.event, 0);
        EXPECT_EQ(state.variable(sw.token), 1);
        services->trigger_key_event(sw.event, 0);
        EXPECT_EQ(state.variable(sw.token), 0);
        state.set_variable(sw.token, 0.5);  // any value but 0 is on
        services->trigger_key_event(sw.event, 0);
        EXPECT_EQ(state.variable(sw.token), 0);
    }
}

// kStart moves one position up the order OFF, R, L, BOTH, START and kOff one down, each stopping
// at its end. R sets only 400, L only 399, BOTH both, START both plus 401.
TEST_F(HostModelTest, StarterKeyWalksFivePositionsOverThreeVariables) {
    constexpr uint32_t kOff = 65634, kStart = 65635;
    struct Step {
        uint32_t event;
        double left, right, starter;  // 399, 400, 401 after the event
    } steps[] = {
        {kOff, 0, 0, 0},    // OFF stays OFF
        {kStart, 0, 1, 0},  // R
        {kStart, 1, 0, 0},  // L
        {kStart, 1, 1, 0},  // BOTH
        {kStart, 1, 1, 1},  // START
        {kStart, 1, 1, 1},  // START stays START
        {kOff, 1, 1, 0},    // BOTH
        {kOff, 1, 0, 0},    // L
        {kOff, 0, 1, 0},    // R
        {kOff, 0, 0, 0},    // OFF
    };
    // The steps run in order on one state; each expects the position left by the step before.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        services->trigger_key_event(steps[i].event, 0);
        EXPECT_EQ(state.variable(399), steps[i].left);
        EXPECT_EQ(state.variable(400), steps[i].right);
        EXPECT_EQ(state.variable(401), steps[i].starter);
    }
    // A magneto read as 2 counts as on: R and L on is BOTH, one step to START.
    state.set_variable(399, 2);
    state.set_variable(400, 2);
    services->trigger_key_event(kStart, 0);
    EXPECT_EQ(state.variable(401), 1);
}

// The travel is 0..16384: 17491 clamps to 16384 and -1328 to 0.
TEST_F(HostModelTest, LeversTakeTheEventValueClampedToTheirTravel) {
    struct Case {
        uint32_t event;
        int32_t value;
        uint32_t token;
        double expected;
    } cases[] = {
        {65697, 8192, 128, 8192},  {65697, 16384, 128, 16384}, {65697, 17491, 128, 16384},
        {65697, -1328, 128, 0},    {65773, 10922, 130, 10922}, {65773, -1, 130, 0},
        {65773, std::numeric_limits<int32_t>::max(), 130, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A signed value travels as uint32_t; -1 arrives as 4294967295 yet is expected to give 0,
        // so the model reads the value as signed.
        services->trigger_key_event(c.event, static_cast<uint32_t>(c.value));
        EXPECT_EQ(state.variable(c.token), c.expected);
    }
}

TEST_F(HostModelTest, KnobEventsStepWithinTheirLimits) {
    // Drift is stepped in units of 65536 per full turn, so one degree is about 182.04 of them.
    constexpr double kDegreeOfDrift = 65536.0 / 360.0;
    // Pressure steps 1 each way within 900..1100, so 900.5 down would be 899.5 and stops at 900.
    // Drift has no stop at zero and goes negative. The symbol steps 10, so 145 up stops at 150.
    struct Case {
        const char* what;
        uint32_t event;
        uint32_t token;
        double before, after;
    } cases[] = {
        {"pressure up one millibar", 65883, 75, 1013.25, 1014.25},
        {"pressure down one millibar", 65884, 75, 1013.25, 1012.25},
        {"pressure stops at 1100", 65883, 75, 1100, 1100},
        {"pressure stops at 900", 65884, 75, 900.5, 900},
        {"drift up a degree", 65877, 85, 0, kDegreeOfDrift},
        {"drift down a degree past zero", 65878, 85, 0, -kDegreeOfDrift},
        {"symbol up", 66318, 612, 0, 10},
        {"symbol down", 66319, 612, -140, -150},
        {"symbol stops at 150", 66318, 612, 145, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets its token first, so the cases do not depend on each other.
        state.set_variable(c.token, c.before);
        services->trigger_key_event(c.event, 0);
        EXPECT_DOUBLE_EQ(state.variable(c.token), c.after);
    }
}

TEST_F(HostModelTest, StartingStateCagingAndUnknownEvents) {
    // The model starts with 1013.25 in token 75 and window 0 open, before any event.
    EXPECT_EQ(state.variable(75), 1013.25);  // standard pressure
    EXPECT_TRUE(state.window_open(0));       // the main panel
    state.set_variable(78, 12);
    state.set_variable(80, -30);
    // Event 66373 sets both 78 and 80 back to 0.
    services->trigger_key_event(66373, 0);
    EXPECT_EQ(state.variable(78), 0);
    EXPECT_EQ(state.variable(80), 0);
    // A copy of every variable, to show the next two events change none.
    const auto before = state.variables();
    services->trigger_key_event(66525, 0);  // a step event: logged only
    services->trigger_key_event(12345, 3);  // unknown: logged only
    EXPECT_EQ(state.variables(), before);
    // Three entries in order: the event that zeroed 78 and 80, the step event and the unknown one,
    // so each of the three key events is logged.
    ASSERT_EQ(state.log().size(), 3u);
    EXPECT_EQ(state.log()[2].number, 12345u);
    EXPECT_EQ(state.log()[2].value, 3u);
}

TEST_F(HostModelTest, LookupVarAndWindowsByIdent) {
    state.set_variable(399, 1);
    HostVar var = {.token = 399};
    // lookup_var returns 1 and also writes the value into var.
    EXPECT_EQ(services->lookup_var(&var), 1u);
    EXPECT_EQ(var.value, 1);

    // A window ident never seen reads as closed.
    EXPECT_FALSE(state.window_open(50));  // never heard of: closed
    // Toggling a closed window opens it; opening an open one keeps it open.
    services->panel_window_toggle(50);
    EXPECT_TRUE(state.window_open(50));
    services->panel_window_open_ident(50);
    EXPECT_TRUE(state.window_open(50));
    services->panel_window_close_ident(50);
    EXPECT_FALSE(state.window_open(50));
    // Window 0, open from the start, closes like any other.
    services->panel_window_close_ident(0);
    EXPECT_FALSE(state.window_open(0));

    // Null element lists are taken and only logged, with the operation name and, for install, the
    // value 77.
    services->element_list_install(nullptr, 77);
    services->element_list_plot(nullptr);
    const auto& log = state.log();
    // Six entries: toggle, open, close, close of 0, install and plot, in call order.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].kind, host::HostCall::Kind::WindowToggle);
    EXPECT_EQ(log[3].kind, host::HostCall::Kind::WindowClose);
    EXPECT_EQ(log[3].number, 0u);
    EXPECT_STREQ(log[4].operation, "install");
    EXPECT_EQ(log[4].value, 77u);
    EXPECT_STREQ(log[5].operation, "plot");
}

// ---------------------------------------------------------------- loading

// Test libraries built from tests/bad_modules, one fault each ("good" has none).
std::filesystem::path test_module(const char* fault) {
    // Every test module is named through module_file_name in the same way, so only the fault part
    // of the name differs.
    return std::filesystem::path(TEST_MODULE_DIR) / host::module_file_name(std::string("test_module_") + fault);
}

TEST(HostLoading, FilesThatAreNotGaugeModulesAreRefusedByName) {
    // Given a module's file name, so the loader tries to load a plain text file.
    const std::filesystem::path text_file =
        std::filesystem::temp_directory_path() / host::module_file_name("panelhost_test_not_a_module");
    // The temporary stream writes the text and closes the file at the end of this statement.
    std::ofstream(text_file) << "this is a text file, not a library\n";
    struct Case {
        const char* what;
        std::filesystem::path file;
        const char* fault;
    } cases[] = {
        {"no file", test_module("missing_file"), "no such file"},
        {"a text file", text_file, "cannot be loaded"},
        {"no ImportTable", test_module("no_import_table"), "not a gauge module: it exports no ImportTable"},
        {"no Linkage", test_module("no_linkage"), "not a gauge module: it exports no Linkage"},
        {"another module id", test_module("wrong_module_id"), "Linkage has module id 18, expected 19"},
        {"a gauge list without its null", test_module("unended_list"), "has no end within 1024 entries"},
        {"a gauge list running into numbers", test_module("list_into_data"),
         "gauge 2 of Linkage points outside the module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // Constructing a GaugeModule loads the file; each case is expected to throw
            // ModuleError before it returns.
            host::GaugeModule module(c.file, host::panel_service_table());
            ADD_FAILURE() << "loaded";
        } catch (const host::ModuleError& error) {
            const std::string message = error.what();
            // rfind at position 0 checks that the message starts with the file path and ": ".
            EXPECT_EQ(message.rfind(c.file.string() + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        }
    }
    // Reached after every case, since the loop records failures without stopping.
    std::filesystem::remove(text_file);
}

TEST(HostLoading, AWellFormedModuleLoadsAndASessionOutlivesABadOne) {
    PanelSession session;
    // A load that throws leaves the session usable for the next one.
    EXPECT_THROW(session.load(test_module("wrong_module_id")), host::ModuleError);
    host::GaugeModule& module = session.load(test_module("good"));
    ASSERT_EQ(module.gauges().size(), 1u);
    EXPECT_STREQ(module.gauges()[0]->name, "Good_Gauge");
    // The module's first import entry is bound to the host's service table by the load.
    EXPECT_EQ(module.import_table()[0].table, host::panel_service_table());
    // Loading the same path again returns the same module object.
    EXPECT_EQ(&session.load(test_module("good")), &module) << "loaded once per path";
    GaugeInstance& instance = session.install(module, "Good_Gauge", "");
    session.frame();
    EXPECT_EQ(instance.drawing.elements.size(), 1u);
    // Gauge names match only in exact case, so "good_gauge" is refused.
    EXPECT_THROW(session.install(module, "good_gauge", ""), host::SessionError);
}

// A panel of hostile modules beside a good one: each fault is named in a
// message or in its gauge's error, and the rest of the panel loads, draws
// and takes clicks.
TEST(HostLoading, HostileModulesAndPanelLinesLeaveTheRestOfThePanelWorking) {
    // A temporary folder holding only panel.cfg; the modules themselves come from TEST_MODULE_DIR.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "panelhost_test_hostile_panel";
    std::filesystem::create_directories(dir);
    // Seven gauge lines: the good gauge, a module with the wrong id, a missing module, a missing
    // gauge name, and three modules whose gauges fail while drawing, reading the mouse list or
    // reading bitmaps.
    std::ofstream(dir / "panel.cfg") << "[Window00]\n"
                                        "size_mm=200,100\n"
                                        "gauge00=test_module_good!Good_Gauge, 0, 0, 20, 20\n"
                                        "gauge01=test_module_wrong_module_id!Good_Gauge, 20, 0, 20, 20\n"
                                        "gauge02=no_such_module!Good_Gauge, 40, 0, 20, 20\n"
                                        "gauge03=test_module_good!No_Such_Gauge, 60, 0, 20, 20\n"
                                        "gauge04=test_module_looping_chain!Good_Gauge, 80, 0, 20, 20\n"
                                        "gauge05=test_module_unended_mouse!Good_Gauge, 100, 0, 20, 20\n"
                                        "gauge06=test_module_bitmaps!Good_Gauge, 120, 0, 20, 20\n";
    PanelSession session;
    const host::LoadedPanel panel = host::load_panel_folder(session, dir, TEST_MODULE_DIR);
    // Removed right after loading; everything below works from what the session has already
    // loaded.
    std::filesystem::remove_all(dir);

    std::vector<std::string> messages;
    for (const host::PanelMessage& message : panel.messages) messages.push_back(message.text);
    // Three messages, in panel order, for the lines that could not be placed: wrong module id,
    // missing module, missing gauge.
    ASSERT_EQ(messages.size(), 3u) << ::testing::PrintToString(messages);
    EXPECT_NE(messages[0].find("expected 19"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("no_such_module"), std::string::npos) << messages[1];
    EXPECT_NE(messages[2].find("No_Such_Gauge"), std::string::npos) << messages[2];
    ASSERT_EQ(panel.windows.size(), 1u);
    const auto& placed = panel.windows[0].gauges;
    // Four gauges placed, in the order of their lines: good, looping chain, unended mouse list and
    // bad bitmaps.
    ASSERT_EQ(placed.size(), 4u);
    GaugeInstance& good = *placed[0].instance;
    GaugeInstance& looping = *placed[1].instance;
    GaugeInstance& unended_mouse = *placed[2].instance;
    GaugeInstance& bad_bitmaps = *placed[3].instance;

    session.frame();
    EXPECT_TRUE(good.drawing.error.empty()) << good.drawing.error;
    EXPECT_EQ(good.drawing.elements.size(), 1u);
    // The looping chain stops at the element bound with an error naming a possible cycle, as in
    // HostElementWalk.
    EXPECT_NE(looping.drawing.error.find("a cycle?"), std::string::npos) << looping.drawing.error;
    EXPECT_EQ(looping.drawing.elements.size(), host::kMaxElementsPerGauge);
    // The unended mouse list puts its error on the mouse map; drawing goes on regardless.
    EXPECT_NE(unended_mouse.mouse.error.find("no end entry within 1024"), std::string::npos)
        << unended_mouse.mouse.error;
    // The bitmaps module still draws its two elements.
    EXPECT_EQ(bad_bitmaps.drawing.elements.size(), 2u);
    EXPECT_FALSE(bad_bitmaps.size) << "a truncated root bitmap gives no size";
    // A press and release on every gauge, broken ones included, must leave the session running.
    for (GaugeInstance* instance : {&good, &looping, &unended_mouse, &bad_bitmaps}) {
        session.press(*instance, 5, 5);
        session.release();
    }
    session.frame();
    // Two frames have run on the good gauge, so its count is 2.
    EXPECT_EQ(good.drawing.frames, 2u);

#if defined(PANELHOST_RENDERING)
    // Drawn anyway, each bad bitmap left out with its reason.
    const host::ModuleBitmaps resources(*bad_bitmaps.module);
    // Bitmaps come from the bad module's own resources.
    host::RenderBitmaps bitmaps(resources);
    host::RenderReport report;
    // The gauge has no size of its own, so the render is given 19 x 19.
    host::render_gauge(bad_bitmaps.drawing.elements, bitmaps, {.size = std::pair{19, 19}}, &report);
    // Two problems, one per bad bitmap, and the render goes on past each.
    ASSERT_EQ(report.problems.size(), 2u) << ::testing::PrintToString(report.problems);
    EXPECT_NE(report.problems[0].find("bitmap 10: bitmap data is truncated"), std::string::npos)
        << report.problems[0];
    EXPECT_NE(report.problems[1].find("bitmap 20 is absent"), std::string::npos) << report.problems[1];
#endif
}

// ---------------------------------------------------------------- panelhost's JSON

std::string velan() { return test_support::module_path("Velan_Instr"); }
// Paths to the module files the command tests run on, as the test support code finds them.
std::string winsel() { return test_support::module_path("Winsel"); }

TEST(HostPanelhost, ProbeReportsElementsMouseAndFailures) {
    host::cli::RunOptions options;
    options.assignments = {"61=100"};
    // The probe is expected to run one frame here and report the gauge's size, its elements and
    // its mouse map.
    const host::cli::Json out = host::cli::probe_command(velan(), "Airspeed_E", options);
    EXPECT_EQ(out["command"], "probe");
    EXPECT_EQ(out["ok"], true);
    EXPECT_EQ(out["gauge"], "Airspeed_E");
    EXPECT_EQ(out["size"], host::cli::Json::array({300, 300}));
    EXPECT_EQ(out["frames"], 1);
    const auto& needle = out["elements"][1];
    EXPECT_EQ(needle["kind"], "needle");
    EXPECT_EQ(needle["value"], 100.0);
    // The needle's angle for the value 100 is compared within 0.05.
    EXPECT_NEAR(needle["angle"].get<double>(), 161.4, 0.05);
    const auto& whole = out["mouse"]["rects"][0];
    EXPECT_EQ(whole["kind"], "parent");
    // The whole-gauge parent is reported with the gauge's full 300 x 300 box.
    EXPECT_EQ(whole["box"], host::cli::Json::array({0, 0, 300, 300}));
    EXPECT_EQ(whole["tooltip"]["id"], 0xAB02);
    EXPECT_EQ(whole["tooltip"]["text"], "Airspeed indicator");
    // With no failures set, elements carry no failure field at all.
    EXPECT_FALSE(needle.contains("failure"));

    // An icon reports its place in the chain and the index it shows apart.
    host::cli::RunOptions starter;
    // 399 and 400 both on is BOTH, the fourth of the starter's five positions, index 3.
    starter.assignments = {"399=1", "400=1"};
    const host::cli::Json key = host::cli::probe_command(velan(), "Starter", starter)["elements"][1];
    // "index" is the element's place in the chain, "icon_index" the bitmap index chosen and
    // "shown" the bitmap id drawn.
    EXPECT_EQ(key["index"], 1);
    EXPECT_EQ(key["icon_index"], 3);
    EXPECT_EQ(key["shown"], 1264);

    // The options still hold 61=100; only failure key 6 is added.
    options.failures = {6};
    const host::cli::Json failed = host::cli::probe_command(velan(), "Airspeed_E", options);
    // The failure keys set are echoed at the top level.
    EXPECT_EQ(failed["failures"], host::cli::Json::array({6}));
    EXPECT_EQ(failed["elements"][1]["failure"]["effect"], "zero");
    EXPECT_EQ(failed["elements"][1]["failure"]["key"], 6);
}

TEST(HostPanelhost, ClickReportsEventsAndChangedVariables) {
    host::cli::RunOptions options;
    host::cli::ClickOptions click;
    click.x = 60;  // the starter's right half only
    click.y = 40;
    // Held for two frames after the press: three actions in all, each a step of the starter.
    click.hold = 2;
    const host::cli::Json out = host::cli::click_command(velan(), "Starter", options, click);
    EXPECT_EQ(out["ok"], true);
    EXPECT_EQ(out["tooltip"]["id"], 0xAB45);
    // The click lands on list entry 3, at x 25 within its box.
    EXPECT_EQ(out["target"]["entry"], 3);
    EXPECT_EQ(out["target"]["x"], 25);
    EXPECT_EQ(out["target"]["event"], 65635);
    ASSERT_EQ(out["actions"].size(), 3u);
    EXPECT_EQ(out["actions"][2]["flags"], kMouseLeftRepeat);
    EXPECT_EQ(out["events"].size(), 3u);
    // The event is sent with value 0.
    EXPECT_EQ(out["events"][0], (host::cli::Json{{"event", 65635}, {"value", 0}}));
    // Three steps from OFF: R, L, BOTH.
    const host::cli::Json variables = {{{"token", 399}, {"before", 0.0}, {"after", 1.0}},
                                       {{"token", 400}, {"before", 0.0}, {"after", 1.0}}};
    // Only variables that changed are listed: 399 and 400; 401 stays 0 and is left out.
    EXPECT_EQ(out["variables"], variables);

    // The throttle: press at mid-height, drag above the box; the model clamps.
    options.frames = 0;
    // Pressed at y 78, then dragged to (58,-6), above the lever's box; the second event's value
    // lies past the travel.
    click = {.x = 58, .y = 4 + 74, .hold = 0, .drag = std::make_pair(58, -6)};
    const host::cli::Json lever = host::cli::click_command(velan(), "Throttle_Control", options, click);
    ASSERT_EQ(lever["events"].size(), 2u);
    EXPECT_EQ(lever["events"][0]["value"], 8192);
    EXPECT_EQ(lever["events"][1]["value"], 17491);
    // The model clamps 17491 to 16384, as LeversTakeTheEventValueClampedToTheirTravel showed.
    EXPECT_EQ(lever["variables"][0], (host::cli::Json{{"token", 128}, {"before", 0.0}, {"after", 16384.0}}));
}

// Runs the text through the test support runner, passing back whether every line was ok and one
// JSON object per line answered.
std::vector<host::cli::Json> run_script(const std::string& script, bool* all_ok) {
    test_support::ScriptRun run = test_support::run_script_text(script);
    *all_ok = run.all_ok;
    return run.lines;
}

TEST(HostPanelhost, ScriptKeepsStateFromLineToLine) {
    bool all_ok = false;
    const auto lines = run_script("load " + velan() +
                                      "\n"
                                      "# a comment\n"
                                      "install NAV_GPS_Switch\n"
                                      "click 15 30\n"
                                      "frame\n"
                                      "probe\n"
                                      "get 848\n"
                                      "load " + winsel() + "\n"
                                      "install Button03 t50 hTOGGLE_RADIO_WINDOW\n"
                                      "click 5 5\n"
                                      "state\n"
                                      "kill\n"
                                      "frobnicate\n",
                                  &all_ok);
    EXPECT_FALSE(all_ok) << "the unknown command fails";
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0]["line"], 1);
    EXPECT_EQ(lines[0]["gauge_count"], 38);
    EXPECT_EQ(lines[1]["line"], 3);
    // The first install is instance 1.
    EXPECT_EQ(lines[1]["instance"], 1);
    // Clicking (15,30) sends 66375, which the model turns into token 848 switching on; the get two
    // lines later reads 1.0.
    EXPECT_EQ(lines[2]["events"], host::cli::Json::array({{{"event", 66375}, {"value", 0}}}));
    EXPECT_EQ(lines[4]["elements"][1]["shown"], 1251) << "the lever follows on the next frame";
    EXPECT_EQ(lines[5]["values"]["848"], 1.0);
    // Everything after the gauge name becomes the instance's parameters text.
    EXPECT_EQ(lines[7]["parameters"], "t50 hTOGGLE_RADIO_WINDOW");
    EXPECT_EQ(lines[8]["tooltip"]["id"], 0xAB86) << "set by the gauge callback";
    EXPECT_EQ(lines[8]["windows"], host::cli::Json::array({{{"operation", "toggle"}, {"ident", 50}}}));
    EXPECT_EQ(lines[9]["windows"][1], (host::cli::Json{{"ident", 50}, {"open", true}}));
    // kill with no argument kills both installed instances.
    EXPECT_EQ(lines[10]["killed"], 2);
    EXPECT_EQ(lines[11]["ok"], false);
    EXPECT_NE(lines[11]["error"].get<std::string>().find("unknown command"), std::string::npos);
    // Every line, failed or not, carries command and ok.
    for (const auto& line : lines) EXPECT_TRUE(line.contains("command") && line.contains("ok"));
}

// Variables are named by name or token, values carry a unit where one
// applies, and a slip gets the nearest names.
TEST(HostPanelhost, AssignmentsTakeNamesTokensAndUnits) {
    // Tokens are taken in decimal or hex. Airspeed is held in knots: 185.2 km/h ÷ 1.852 = 100.
    // Temperatures are held as Fahrenheit plus 459.67: 0F gives 459.67 and 80C gives 80 × 1.8 + 32
    // + 459.67 = 635.67. Drift of 2° is 2 × 65536 / 360. Bank is held left wing down positive, so
    // 30 right is -30.
    struct Case {
        const char* text;
        uint32_t token;
        double value;
    } cases[] = {
        {"61=100", 61, 100.0},
        {"0x3D=100", 61, 100.0},
        {"airspeed=100", 61, 100.0},
        {"airspeed=100kt", 61, 100.0},
        {"airspeed=185.2km/h", 61, 100.0},
        {"altitude=1500ft", 74, 1500.0},
        {"oil_temperature=80C", 416, 635.67},
        {"oil_temperature=80°C", 416, 635.67},
        {"cylinder_head_temperature=0F", 415, 459.67},
        {"vertical_speed=500ft/min", 65, 650.23997919},
        {"416=100F", 416, 559.67},
        {"fuel_forward=50%", 289, 4194304.0},
        // Units in any case and by their usual other names.
        {"airspeed=185.2KM/H", 61, 100.0},
        {"airspeed=100kts", 61, 100.0},
        {"airspeed=100 Knots", 61, 100.0},
        {"pressure_setting=29.92INHG", 75, 1013.207888},
        {"turn_rate=3°/s", 70, 768.0},
        {"gyro_drift=2°", 85, 364.0888889},
        // Every angle takes deg and °, bank too (the host's sense: left wing
        // down positive), beside the pilot's right and left.
        {"bank=-30deg", 80, -30.0},
        {"bank=30°", 80, 30.0},
        {"bank=30right", 80, -30.0},
        {"bank=30 ° left", 80, 30.0},
        {"pitch=+5DEG", 78, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Returns the token and the value converted into the host's own unit.
        const auto [token, value] = host::cli::parse_assignment(c.text);
        EXPECT_EQ(token, c.token);
        // Within 1e-6, since unit conversions are not exact in binary.
        EXPECT_NEAR(value, c.value, 1e-6);
    }

    // A slip gets the nearest names, a name differing only in case gets its exact spelling, and a
    // token with no variable gets the nearest tokens. NaN, values out of range and values that
    // only leave the range after conversion, such as 2e9 km/h, are refused alike.
    struct Refused {
        const char* text;
        const char* message;
    } refused[] = {
        {"99999=1", "no variable has the token \"99999\""},
        {"airspeeed=1", "(nearest: \"airspeed\")"},
        {"Airspeed=1", "(names match exactly: \"airspeed\")"},
        {"62=1", "(nearest: \"61\", \"65\", \"67\")"},
        {"airspeed=100furlongs", "\"furlongs\" is no unit of airspeed: it takes kt, km/h, or a plain number in knots"},
        {"altitude=high", "is not a number"},
        {"ball=3deg", "takes a plain number in"},
        {"airspeed=nan", "needs a finite number within"},
        {"airspeed=1e300", "needs a finite number within"},
        {"airspeed=2e9km/h", "needs a finite number within"},
        {"airspeed", "is not NAME=VALUE"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.text);
        try {
            // A refusal is expected to throw std::invalid_argument; other exception types are not
            // caught and fail the test.
            host::cli::parse_assignment(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// The script's set and get read names and units as --set does (a sweep's:
// tests/command_line_test.cpp).
TEST(HostPanelhost, ScriptsAndSweepsTakeTheSameNamesAndUnits) {
    bool all_ok = false;
    // get reads each word as a variable and takes the next word as its unit when the variable has
    // a unit by that name, so "80 deg" reads token 80, the bank.
    const auto lines = run_script("set airspeed=185.2KM/H bank=30right\n"
                                  "get airspeed km/h airspeed kts 80 deg bank right altitude\n"
                                  "get airspeed furlongs\n",
                                  &all_ok);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0]["ok"]) << lines[0];
    const host::cli::Json& values = lines[1]["values"];
    EXPECT_NEAR(values["airspeed km/h"].get<double>(), 185.2, 1e-9);
    EXPECT_NEAR(values["airspeed kts"].get<double>(), 100.0, 1e-9);
    // Bank was set to 30 right, held as -30, which deg reports as it is and "right" reports as 30.
    EXPECT_NEAR(values["80 deg"].get<double>(), -30.0, 1e-9);
    EXPECT_NEAR(values["bank right"].get<double>(), 30.0, 1e-9);
    EXPECT_EQ(values["altitude"], 0.0) << "no unit: the host's own";
    EXPECT_FALSE(lines[2]["ok"]) << "a word that is neither a unit of the variable before nor a variable";
}

TEST(HostPanelhost, ProbeNamesEachElementsVariablesAndMisspeltGaugesGetTheNearest) {
    host::cli::RunOptions options;
    options.assignments = {"airspeed=100kt"};
    const host::cli::Json out = host::cli::probe_command(velan(), "Airspeed_E", options);
    // Each moving axis names its token, its variable's name and its unit.
    EXPECT_EQ(out["elements"][1]["variables"],
              host::cli::Json::array({{{"axis", "value"}, {"token", 61}, {"name", "airspeed"}, {"unit", "knots"}}}));
    EXPECT_FALSE(out["elements"][0].contains("variables")) << "a static element moves on nothing";
    const host::cli::Json sprite = host::cli::probe_command(velan(), "Attitude", {})["elements"][2];
    EXPECT_EQ(sprite["variables"].size(), 2u) << "pitch on y, bank as rotation: " << sprite["variables"];

    bool all_ok = true;
    // Airspeed_X names no gauge, and airspeed_e differs from a gauge name only in case.
    const auto lines = run_script("load " + velan() + "\ninstall Airspeed_X\ninstall airspeed_e\n", &all_ok);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1]["error"].get<std::string>().find("(nearest: \"Airspeed_M\", \"Airspeed_E\")"),
              std::string::npos)
        << lines[1]["error"];
    EXPECT_NE(lines[2]["error"].get<std::string>().find("(names match exactly: \"Airspeed_E\")"), std::string::npos)
        << lines[2]["error"];
}

}  // namespace
