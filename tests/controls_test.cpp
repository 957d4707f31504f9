// The starter key, the NAV/GPS selector, the throttle and mixture levers and
// the panel clock, driven as the host drives them: load Velan_Instr, find the
// gauge by name, click through its mouse list and call its value callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "host/loading/module_file.h"

namespace {

// ---------------------------------------------------------------- a recording host

struct KeyEvent {
    // Key event id as passed to trigger_key_event or fired by click_at; `value` is the argument
    // sent with it.
    uint32_t event;
    uint32_t value;
    // The defaulted comparison lets whole vectors of events be checked with one EXPECT_EQ, in
    // order and by count.
    bool operator==(const KeyEvent&) const = default;
};

// File-scope state, because the service table takes plain function pointers with no context: the
// two recording callbacks can reach nothing else. Each fixture's constructor clears all four, so
// nothing carries from one test to the next.
std::vector<KeyEvent> key_events;
std::map<uint32_t, double> host_values;  // what lookup_var answers; absent = 0
// Every token answer_lookup was asked for, in call order; the starter test checks it case by case
// against {399, 401}.
std::vector<uint32_t> looked_up_tokens;
bool lookup_got_dirty_var = false;  // a HostVar with more than its token set

// Stands in for the host's trigger_key_event. click_at also calls it directly for a box that has
// an event id but no handler, so both kinds of box end up in the same list.
uint32_t GAUGE_CALL record_key_event(uint32_t event, uint32_t value) {
    key_events.push_back({event, value});
    return 1;
}

// Records the token first. It flags the variable as dirty if any field other than the token was
// nonzero on entry, then writes the answer. With host_values = {{399, 1.0}}, a lookup of 401 gets
// 0.0 and one of 399 gets 1.0.
uint32_t GAUGE_CALL answer_lookup(HostVar* var) {
    looked_up_tokens.push_back(var->token);
    if (var->host_reserved[0] || var->host_reserved[1] || var->value != 0.0 || var->host_cache[0] ||
        var->host_cache[1])
        lookup_got_dirty_var = true;
    const auto found = host_values.find(var->token);
    var->value = found == host_values.end() ? 0.0 : found->second;
    return 1;
}

// MODULE_DIR comes from the build; the file name is whatever host::module_file_name gives for
// Velan_Instr in that directory.
std::filesystem::path velan_path() {
    return std::filesystem::path(MODULE_DIR) / host::module_file_name("Velan_Instr");
}

class ControlsTest : public ::testing::Test {
protected:
    // The body runs after services_ and module_ are constructed. So the two callbacks are filled
    // in after the module has already been handed &services_.
    ControlsTest() {
        services_.trigger_key_event = record_key_event;
        services_.lookup_var = answer_lookup;
        // The globals are cleared here because they are file-scope and would otherwise keep what
        // an earlier test recorded.
        key_events.clear();
        host_values.clear();
        looked_up_tokens.clear();
        lookup_got_dirty_var = false;
    }

    // Uses EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
    // returning void. Every caller ASSERTs on the null result itself before using it.
    GaugeHeader* gauge(const char* name) {
        GaugeHeader* found = module_.find_gauge(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The element chain from the root, in drawing order.
    static std::vector<ElementHeader*> chain(const GaugeHeader* gauge) {
        // Follows only children[0] at each level, so it walks one line of first children from
        // elements[0]. It stops at a null child list or at 32 elements, whichever comes first, so
        // a looping chain cannot run on forever.
        std::vector<ElementHeader*> elements;
        for (ElementHeader* e = gauge->elements[0]; e && elements.size() < 32;
             e = e->children ? e->children[0] : nullptr)
            elements.push_back(e);
        return elements;
    }

    // The child entries of the mouse list, in list order.
    static std::vector<MouseRect*> children(const GaugeHeader* gauge) {
        std::vector<MouseRect*> found;
        // Walks the flat list until kMouseEnd and skips parents, end-parents and extra entries.
        // The list must end with a kMouseEnd entry.
        for (MouseRect* rect = gauge->mouse_rects; rect->kind != kMouseEnd; ++rect)
            if (rect->kind == kMouseChild) found.push_back(rect);
        return found;
    }

    // A click at (x, y) of the gauge, hit-tested the way the host does it: the
    // first child box that holds the point either gets its handler called with
    // box-relative coordinates or has its key event fired by the host.
    static void click_at(const GaugeHeader* gauge, int32_t x, int32_t y) {
        // A stack of origins that starts at the gauge's own (0, 0). A parent pushes its offset
        // added to the current origin and an end-parent pops it, so each child's x and y are read
        // relative to its innermost open parent.
        std::vector<std::pair<int32_t, int32_t>> origins = {{0, 0}};
        for (MouseRect* rect = gauge->mouse_rects; rect->kind != kMouseEnd; ++rect) {
            const auto [origin_x, origin_y] = origins.back();
            if (rect->kind == kMouseParent) origins.push_back({origin_x + rect->x, origin_y + rect->y});
            if (rect->kind == kMouseEndParent) origins.pop_back();
            if (rect->kind != kMouseChild) continue;
            const int32_t left = origin_x + rect->x, top = origin_y + rect->y;
            // The box is half-open: a child at left 10 with width 20 holds x = 10 to 29, and x =
            // 30 misses it.
            if (x < left || x >= left + rect->width || y < top || y >= top + rect->height) continue;
            // The handler gets coordinates relative to the box and the rect's own event flags; it
            // is expected to return 0.
            if (rect->handler) {
                ClickRecord click = {.x = x - left, .y = y - top, .rect = rect};
                EXPECT_EQ(rect->handler(&click, rect->event_flags), 0);
            } else if (rect->event_id != 0) {
                record_key_event(rect->event_id, 0);
            }
            // Returns at the first box that holds the point even if it does nothing, so boxes
            // later in the list never see that click.
            return;
        }
    }

    // Value-initialized, so every service these tests do not set stays null.
    PanelServiceTable services_{};
    // Declared after services_, so it is built after the table exists. Each test's fixture loads
    // the module anew.
    host::GaugeModule module_{velan_path(), &services_};
};

// ---------------------------------------------------------------- element chains

struct ChainCase {
    const char* gauge;
    // The pairs are listed in the order chain() returns them, the root first.
    std::vector<std::pair<ElementKind, uint32_t>> elements;  // kind and bitmap, root first
};

// For each gauge, every element on the first-child line must have the listed kind and bitmap id,
// point back to its own gauge header and have no failure table. The size is ASSERTed so the
// indexed loop stays in range.
TEST_F(ControlsTest, ElementChainsAreWiredRootFirstToTheirOwnGauge) {
    const ChainCase cases[] = {
        {"Starter", {{kStatic, 1260}, {kIcon, 1261}}},
        {"NAV_GPS_Switch", {{kStatic, 1240}, {kIcon, 1250}}},
        {"Throttle_Control", {{kStatic, 150}, {kSlider, 160}}},
        {"Mixture_Control", {{kStatic, 170}, {kSlider, 180}}},
        {"Breguet_Timer",
         {{kStatic, 1270}, {kSprite, 1330}, {kNeedle, 1310}, {kNeedle, 1300}, {kNeedle, 1290},
          {kNeedle, 1280}, {kStatic, 1320}}},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.gauge);
        GaugeHeader* header = gauge(c.gauge);
        ASSERT_NE(header, nullptr);
        const std::vector<ElementHeader*> elements = chain(header);
        ASSERT_EQ(elements.size(), c.elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            EXPECT_EQ(elements[i]->kind, c.elements[i].first) << "element " << i;
            EXPECT_EQ(elements[i]->bitmap_id, c.elements[i].second) << "element " << i;
            EXPECT_EQ(elements[i]->gauge, header) << "element " << i;
            EXPECT_EQ(elements[i]->failures, nullptr) << "element " << i;
        }
    }
}

// ---------------------------------------------------------------- clicks on the panel

struct PointCase {
    const char* gauge;
    int32_t x, y;  // on the gauge
    std::vector<KeyEvent> expected;
};

// A case with an empty expected list means the point falls in no child box, or in a box that sends
// nothing. key_events is cleared per case because the vector keeps everything recorded.
TEST_F(ControlsTest, ClicksReachTheRightKeyEvent) {
    const PointCase cases[] = {
        {"Starter", 10, 40, {{65634, 0}}},   // left half: towards OFF
        {"Starter", 60, 40, {{65635, 0}}},   // right half: towards START
        {"Starter", 84, 40, {}},             // the strip right of both halves
        {"NAV_GPS_Switch", 15, 30, {{66375, 0}}},
        {"NAV_GPS_Switch", 15, 5, {}},       // above the lever's box
        {"Throttle_Control", 58, 78, {{65697, 8192}}},   // halfway down the lever's box
        {"Throttle_Control", 4, 78, {}},                 // left of the lever's box
        {"Mixture_Control", 13, 37, {{65773, 10922}}},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.gauge << " at " << c.x << "," << c.y);
        GaugeHeader* header = gauge(c.gauge);
        ASSERT_NE(header, nullptr);
        key_events.clear();
        click_at(header, c.x, c.y);
        EXPECT_EQ(key_events, c.expected);
    }
}

// ---------------------------------------------------------------- levers

struct LeverCase {
    const char* gauge;
    int32_t y;  // in the lever's box
    int32_t value;
};

// Picks the id by the first letter only: a name starting with 'T' gets the throttle's event, every
// other name the mixture's.
constexpr uint32_t lever_event(const char* gauge) {
    return gauge[0] == 'T' ? 65697 : 65773;
}

// The cases fit value = 16384 × (h − y) / h, truncated toward zero, with h = 148 for the throttle
// and h = 111 for the mixture. For example, throttle y = 37 gives 16384 × 111 / 148 = 12288, and y
// = 160 gives −1328.4, which becomes −1328. Beyond the box the value keeps going past 0 and 16384;
// far off it, it holds at the int32 limits.
TEST_F(ControlsTest, LeverSendsThePointerHeightUnclamped) {
    const LeverCase cases[] = {
        {"Throttle_Control", 0, 16384},  {"Throttle_Control", 1, 16273},
        {"Throttle_Control", 37, 12288}, {"Throttle_Control", 74, 8192},
        {"Throttle_Control", 147, 110},  {"Throttle_Control", 148, 0},
        {"Throttle_Control", -10, 17491}, {"Throttle_Control", 160, -1328},
        {"Mixture_Control", 0, 16384},   {"Mixture_Control", 37, 10922},
        {"Mixture_Control", 74, 5461},   {"Mixture_Control", 110, 147},
        // A pointer dragged far off the box holds at the 32-bit limits.
        {"Throttle_Control", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
        {"Throttle_Control", std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()},
        {"Mixture_Control", -20'000'000, std::numeric_limits<int32_t>::max()},
        {"Mixture_Control", 20'000'000, std::numeric_limits<int32_t>::min()},
    };
    for (const LeverCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.gauge << " y = " << c.y);
        GaugeHeader* header = gauge(c.gauge);
        ASSERT_NE(header, nullptr);
        const std::vector<MouseRect*> lever = children(header);
        // Each lever gauge has exactly one child box, and the handler is called on it directly
        // rather than through click_at.
        ASSERT_EQ(lever.size(), 1u);
        key_events.clear();
        ClickRecord click = {.x = 20, .y = c.y, .rect = lever[0]};
        EXPECT_EQ(lever[0]->handler(&click, kMouseLeftDrag), 0);
        // The signed value is cast to uint32_t to match KeyEvent, so a negative value is compared
        // as its two's-complement bit pattern.
        EXPECT_EQ(key_events, (std::vector<KeyEvent>{{lever_event(c.gauge), static_cast<uint32_t>(c.value)}}));
    }
}

// The handler is given a null rect and a copy of the lever's box with height 0; both must still
// send the lever's event, with value 0.
TEST_F(ControlsTest, LeverWithoutABoxOrWithAnEmptyOneSendsZero) {
    for (const char* name : {"Throttle_Control", "Mixture_Control"}) {
        SCOPED_TRACE(name);
        GaugeHeader* header = gauge(name);
        ASSERT_NE(header, nullptr);
        MouseRect* lever = children(header).at(0);
        // A copy, so zeroing its height leaves the module's own list untouched.
        MouseRect empty_box = *lever;
        empty_box.height = 0;
        for (MouseRect* box : {static_cast<MouseRect*>(nullptr), &empty_box}) {
            key_events.clear();
            ClickRecord click = {.x = 5, .y = 30, .rect = box};
            EXPECT_EQ(lever->handler(&click, kMouseLeftDrag), 0);
            EXPECT_EQ(key_events, (std::vector<KeyEvent>{{lever_event(name), 0}}));
        }
    }
}

// The extra entry sits between the lever's own parent and its child.
TEST_F(ControlsTest, LeverListsCarryTheExtraEntry) {
    // Each lever has its own tooltip id on the extra entry.
    const std::pair<const char*, uint32_t> cases[] = {{"Throttle_Control", 0x31A0}, {"Mixture_Control", 0x3190}};
    for (const auto& [name, extra_id] : cases) {
        SCOPED_TRACE(name);
        GaugeHeader* header = gauge(name);
        ASSERT_NE(header, nullptr);
        std::vector<MouseRectKind> kinds;
        const MouseRect* rect = header->mouse_rects;
        for (; rect->kind != kMouseEnd; ++rect) kinds.push_back(rect->kind);
        // The extra entry comes third, after both parents and before the lever's child, and the
        // list ends with two end-parents.
        EXPECT_EQ(kinds, (std::vector<MouseRectKind>{kMouseParent, kMouseParent, kMouseExtra, kMouseChild,
                                                     kMouseEndParent, kMouseEndParent}));
        const MouseRect& extra = header->mouse_rects[2];
        EXPECT_EQ(extra.tooltip_id, extra_id);
        EXPECT_EQ(extra.cursor, kCursorNone);
        // OR-ing the fields checks them all for zero in one comparison: the entry carries nothing
        // but its tooltip id.
        EXPECT_EQ(extra.x | extra.y | extra.width | extra.height, 0);
        EXPECT_EQ(extra.event_flags | extra.event_id, 0u);
        EXPECT_EQ(extra.handler, nullptr);
    }
}

// ---------------------------------------------------------------- starter key

struct StarterCase {
    double left_magneto, right_magneto, starter;
    double picture;  // 0 OFF, 1 R, 2 L, 3 BOTH, 4 START
};

// The cases fit picture = 2 × (value of 399) + right magneto whenever 401 is not exactly 1, and 4
// when it is. So 399 = 1 with the right magneto at 1 gives 3, and 399 = 2 gives 5. The right
// magneto comes from the element's own variable, while the callback looks up 399 and then 401
// itself.
TEST_F(ControlsTest, StarterKeyShowsMagnetosAndStart) {
    const StarterCase cases[] = {
        {0, 0, 0, 0}, {0, 1, 0, 1}, {1, 0, 0, 2}, {1, 1, 0, 3},
        {0, 0, 1, 4}, {0, 1, 1, 4}, {1, 0, 1, 4}, {1, 1, 1, 4},
        {1, 1, 0.5, 3},  // only exactly 1.0 is START
        {2, 1, 0, 5},    // magneto values beyond 1 run past the last picture
    };
    GaugeHeader* header = gauge("Starter");
    ASSERT_NE(header, nullptr);
    // The chain test's kIcon kind for the Starter's second element is what backs this cast.
    auto* key = reinterpret_cast<IconElement*>(chain(header).at(1));
    ASSERT_NE(key->callback, nullptr);
    for (const StarterCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "399 = " << c.left_magneto << ", 400 = " << c.right_magneto
                                          << ", 401 = " << c.starter);
        // The map is replaced whole for each case. It holds no entry for 400, because the callback
        // is expected to read that value from key->var and never look it up.
        host_values = {{399, c.left_magneto}, {401, c.starter}};
        key->var.value = c.right_magneto;
        looked_up_tokens.clear();
        EXPECT_EQ(key->callback(key), c.picture);
        EXPECT_EQ(looked_up_tokens, (std::vector<uint32_t>{399, 401}));
    }
    // The flag gathers over every case and is checked once, after the loop.
    EXPECT_FALSE(lookup_got_dirty_var) << "each lookup starts from a HostVar with only its token set";
    // Only the value callback was called, and it must send no key event.
    EXPECT_TRUE(key_events.empty());
}

// ---------------------------------------------------------------- chronograph

// The clock with its chronograph stopped at 0 and its bezel at 0, whatever an
// earlier test left in the module's statics.
class ChronographTest : public ControlsTest {
protected:
    // Brings the clock to a known state, whatever its statics hold. It sets the time, resets, and
    // moves to t = 100: a nonzero reading there means it is running, so start/stop stops it. It
    // then resets again and turns the bezel up to 60 steps forward until it reads 0. At the end a
    // frame at 50 must read 0, which also fixes 50 s as the clock time later tests start from.
    void SetUp() override {
        clock_ = gauge("Breguet_Timer");
        ASSERT_NE(clock_, nullptr);
        const std::vector<ElementHeader*> elements = chain(clock_);
        ASSERT_EQ(elements.size(), 7u);
        // Indices follow the chain test's list for Breguet_Timer: the sprite is second, and the
        // fifth and sixth elements are the needles read as totaliser and seconds.
        bezel_ = reinterpret_cast<SpriteElement*>(elements[1]);
        totaliser_ = reinterpret_cast<NeedleElement*>(elements[4]);
        seconds_ = reinterpret_cast<NeedleElement*>(elements[5]);
        const std::vector<MouseRect*> areas = children(clock_);
        ASSERT_EQ(areas.size(), 4u);
        // The four child boxes, taken in list order.
        start_stop_ = areas[0], reset_ = areas[1], forward_ = areas[2], back_ = areas[3];

        frame(0.0);
        press(reset_);
        if (frame(100.0) != 0.0) press(start_stop_);  // it was running
        press(reset_);
        frame(0.0);
        for (int i = 0; i < 60 && bezel() != 0.0; ++i) press(forward_);
        ASSERT_EQ(frame(50.0), 0.0);
        ASSERT_EQ(bezel(), 0.0);
    }

    // One drawing pass at clock time t: the host refreshes both chronograph
    // hands, which must agree.
    double frame(double t) {
        totaliser_->var.value = t;
        seconds_->var.value = t;
        const double totaliser = totaliser_->callback(totaliser_);
        const double seconds = seconds_->callback(seconds_);
        EXPECT_EQ(totaliser, seconds);
        return seconds;
    }

    // Read in degrees, as the bezel cases compare it.
    double bezel() { return bezel_->rotation_callback(bezel_); }

    static void press(MouseRect* area) {
        // (1, 1) lies inside any box at least 2 by 2, and the rect's own event flags are passed as
        // the host would pass them.
        ClickRecord click = {.x = 1, .y = 1, .rect = area};
        EXPECT_EQ(area->handler(&click, area->event_flags), 0);
    }

    GaugeHeader* clock_ = nullptr;
    SpriteElement* bezel_ = nullptr;
    NeedleElement* totaliser_ = nullptr;
    NeedleElement* seconds_ = nullptr;
    MouseRect *start_stop_ = nullptr, *reset_ = nullptr, *forward_ = nullptr, *back_ = nullptr;
};

// Fraction of a clockwise turn from straight up at which a hand points for a
// value, continuing its two-point table at the same rate past either end.
double turn_of(const NeedleElement* hand, double value) {
    // The bearing from the hand's head to a table point, clockwise from straight up. The y
    // difference is head minus point because screen y grows downward.
    const auto bearing = [hand](const ScalePoint& p) {
        return std::atan2(double(p.x - hand->head.x), double(hand->head.y - p.y)) * 180.0 / std::numbers::pi;
    };
    const ScalePoint& first = hand->scale[0];
    const ScalePoint& second = hand->scale[1];
    double sweep = bearing(second) - bearing(first);
    // Forces the sweep clockwise: a second point at a bearing not past the first's counts as a
    // turn of up to a full 360 degrees.
    if (sweep <= 0) sweep += 360.0;
    // Straight-line extrapolation from the first point. Say the first point is straight up at
    // value 0 and the second is at 6 degrees at value 1: value 61 then gives 366 degrees.
    const double degrees = bearing(first) + (value - first.value) * sweep / (second.value - first.value);
    // The double fmod brings negative angles into 0 to 360, so 366 degrees becomes 6 degrees, or
    // 1/60 of a turn.
    return std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0) / 360.0;
}

TEST_F(ChronographTest, StoppedHandsKeepStillAndRestartDoesNotJump) {
    press(start_stop_);  // start at 50 s, where the set-up left the clock
    EXPECT_EQ(frame(62.5), 12.0);
    press(start_stop_);  // stop at 12.5 s
    EXPECT_EQ(frame(130.0), 12.0);
    EXPECT_EQ(frame(500.0), 12.0) << "stopped hands keep their place while the clock runs on";
    press(start_stop_);
    EXPECT_EQ(frame(500.0), 12.0) << "counting resumes from the current clock, not from the stop";
    EXPECT_EQ(frame(501.0), 13.0);
}

// frame(10) sets the time at which the start is pressed. Repeated frames at the same time add
// nothing, and the gap to 131 counts as 121 s in one step.
TEST_F(ChronographTest, CountsEachSecondOnceHoweverOftenTheHandsAsk) {
    frame(10.0);
    press(start_stop_);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(frame(10.0), 0.0);
    EXPECT_EQ(frame(11.0), 1.0);
    EXPECT_EQ(frame(131.0), 121.0) << "an interval without calls counts whole at the next call";
}

// Started at 100, a clock at 97.5 gives −2.5 s, and the floor of that is −3.
TEST_F(ChronographTest, ClockGoingBackwardsTakesTimeOff) {
    frame(100.0);
    press(start_stop_);
    EXPECT_EQ(frame(105.0), 5.0);
    EXPECT_EQ(frame(103.0), 3.0);
    EXPECT_EQ(frame(97.5), -3.0) << "the elapsed time may fall below 0; the hands show its floor";
}

// A reset while running zeroes the count at 42 and counting goes on, giving 3 at 45. Stopping and
// then resetting holds 0 whatever the clock time.
TEST_F(ChronographTest, ResetWorksRunningOrStopped) {
    frame(0.0);
    press(start_stop_);
    frame(42.0);
    press(reset_);
    EXPECT_EQ(frame(42.0), 0.0);
    EXPECT_EQ(frame(45.0), 3.0) << "a running chronograph counts on from 0";
    press(start_stop_);
    press(reset_);
    EXPECT_EQ(frame(60.0), 0.0);
}

TEST_F(ChronographTest, HandsShowWholeSecondsOnTheirDials) {
    frame(1000.0);
    press(start_stop_);
    // 1061.7 − 1000 = 61.7 s, shown as 61.
    const double shown = frame(1061.7);
    EXPECT_EQ(shown, 61.0);
    // 61 s is one full turn of the seconds dial plus 1/60 of another, so the dial turns once a
    // minute. On the totaliser, 61/900 means one full turn per 900 s.
    EXPECT_NEAR(turn_of(seconds_, shown), 1.0 / 60.0, 1e-12);
    EXPECT_NEAR(turn_of(totaliser_, shown), 61.0 / 900.0, 1e-12);

    // The time-of-day hands: 3:15:00 puts the hour hand 13/48 and the minute
    // hand a quarter round.
    const std::vector<ElementHeader*> elements = chain(clock_);
    const auto* hour = reinterpret_cast<NeedleElement*>(elements[2]);
    const auto* minute = reinterpret_cast<NeedleElement*>(elements[3]);
    // These two hands have no callback, so only their scale tables are checked, with the time of
    // day given straight to turn_of.
    EXPECT_EQ(hour->callback, nullptr);
    EXPECT_EQ(minute->callback, nullptr);
    // 3:15:00 is 11700 s. 13/48 is 3.25 of 12 hours, and the minute hand's 0.25 is 15 of 60
    // minutes.
    EXPECT_NEAR(turn_of(hour, 3 * 3600 + 15 * 60), 13.0 / 48.0, 1e-12);
    EXPECT_NEAR(turn_of(minute, 3 * 3600 + 15 * 60), 0.25, 1e-12);
}

struct BezelCase {
    const char* name;
    int forward_first, back, forward_after;
    double degrees;
};

// Each press moves the bezel 6 degrees. It wraps to 0 at plus or minus 360 and keeps its sign
// otherwise. Three steps back give −18 and one forward −12; two back give −12 and five forward
// +18.
TEST_F(ChronographTest, BezelStepsWrapAtSixtyKeepingTheirSign) {
    const BezelCase cases[] = {
        {"59 forward", 59, 0, 0, 354.0},
        {"60 forward", 60, 0, 0, 0.0},
        {"one back", 0, 1, 0, -6.0},
        {"59 back", 0, 59, 0, -354.0},
        {"60 back", 0, 60, 0, 0.0},
        {"forward from negative", 0, 3, 1, -12.0},
        {"forward through 0", 0, 2, 5, 18.0},
    };
    for (const BezelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share the bezel, so each starts by stepping forward to 0. From −354, 59 forward
        // presses reach 0, within the 60 allowed.
        for (int i = 0; i < 60 && bezel() != 0.0; ++i) press(forward_);
        ASSERT_EQ(bezel(), 0.0);
        for (int i = 0; i < c.forward_first; ++i) press(forward_);
        for (int i = 0; i < c.back; ++i) press(back_);
        for (int i = 0; i < c.forward_after; ++i) press(forward_);
        EXPECT_EQ(bezel(), c.degrees);
    }
    // None of the bezel presses may have started the chronograph, which the set-up left stopped at
    // 0.
    EXPECT_EQ(frame(50.0), 0.0) << "the bezel leaves the chronograph alone";
}

}  // namespace
