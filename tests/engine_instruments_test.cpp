// The engine and systems instruments as the host finds them: load Velan_Instr,
// walk each gauge's element chain, check what the host draws from, and drive
// the value callbacks the way the host does each frame (refresh the element's
// variable, call the callback with the element).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/loading/module_file.h"

namespace {

using Failures = std::vector<std::pair<uint32_t, uint32_t>>;  // key, action

const Failures kNeedleFailures = {{2, 0}};
const Failures kDialFailures = {{2, 0}, {20, 2}};
const Failures kLampFailures = {{2, 0}, {20, 3}};

struct Point {
    int32_t x, y;
    bool operator==(const Point&) const = default;
};

class EngineInstruments : public testing::Test {
protected:
    // Opens the module under test from MODULE_DIR. Every test in the fixture reads from this one
    // loaded module. The helpers below hand out references into it, so values a test writes into
    // an element stay there for the rest of that test.
    host::GaugeModule module{std::filesystem::path(MODULE_DIR) / host::module_file_name("Velan_Instr"),
                             nullptr};

    GaugeHeader& gauge(const std::string& name) const {
        // find_gauge returns null for an unknown name; throwing here turns a mistyped gauge name
        // into a test error instead of a null dereference.
        GaugeHeader* header = module.find_gauge(name);
        if (!header) throw std::runtime_error("no gauge named " + name);
        return *header;
    }

    // The elements in drawing order: the root, then each children list's only entry.
    std::vector<ElementHeader*> chain(const std::string& name) const {
        std::vector<ElementHeader*> elements;
        // Starts at the gauge's first element and then follows only children[0] at each step. The
        // walk stops at the first element whose children pointer is null, so a sibling after index
        // 0 would never be visited.
        for (ElementHeader* element = gauge(name).elements[0]; element;
             element = element->children ? element->children[0] : nullptr) {
            elements.push_back(element);
            // A well-formed chain ends on a null children pointer; more than 64 steps is taken as
            // a cycle, so the test fails instead of looping forever.
            if (elements.size() > 64) throw std::runtime_error(name + ": the element chain loops");
        }
        return elements;
    }

    template <typename Element>
    Element& element(const std::string& name, std::size_t index) const {
        // Rebuilds the chain on every call; callers pass the same index as in kChains, e.g. 1 for
        // the needle behind a dial's face.
        std::vector<ElementHeader*> elements = chain(name);
        if (index >= elements.size()) throw std::runtime_error(name + ": chain too short");
        // The cast trusts the caller to name the kind at that index; tests that care check
        // head.kind before using kind-specific fields.
        return *reinterpret_cast<Element*>(elements[index]);
    }
};

// Turns an element's failure records into (key, action) pairs so they compare directly against the
// expected Failures lists.
Failures failure_list(const ElementHeader* element) {
    Failures failures;
    // A null failures pointer means no records and yields an empty list, which matches the {} rows
    // of static elements.
    if (!element->failures) return failures;
    // The list ends at the first record whose key is 0, and that terminator is not included. Each
    // record's host_state must also still be zero as loaded.
    for (const FailureRecord* record = element->failures; record->key != 0; ++record) {
        EXPECT_EQ(record->host_state, 0u);
        failures.emplace_back(record->key, record->action);
    }
    return failures;
}

// The variable that moves an element: the needle's or icon's, a strip's y axis.
uint32_t bound_token(const ElementHeader* element) {
    // Static elements, and any other kind, fall to 0, which is why every kStatic row in kChains
    // expects token 0.
    switch (element->kind) {
        case kNeedle: return reinterpret_cast<const NeedleElement*>(element)->var.token;
        case kIcon: return reinterpret_cast<const IconElement*>(element)->var.token;
        // Moving images report only their y variable; the counter strips also have their x
        // variable checked to be unused, in DrumsShareOneRuleOverTheirOwnRanges.
        case kMovingImage: return reinterpret_cast<const MovingImageElement*>(element)->y_var.token;
        default: return 0;
    }
}

// ---------------------------------------------------------------- element chains

struct ElementRow {
    ElementKind kind;
    uint32_t bitmap;
    int32_t x, y, pivot_x, pivot_y;
    uint32_t draw_flags;
    Failures failures;
    uint32_t token;
};

struct GaugeChain {
    const char* name;
    std::vector<ElementRow> elements;
};

std::vector<ElementRow> dial(uint32_t face, uint32_t needle, uint32_t bezel, int32_t x, int32_t y,
                             int32_t pivot_y, uint32_t token) {
    // A dial's needle carries the caller's pivot_y with pivot_x fixed at 0, and it gets the
    // two-record kDialFailures instead of kNeedleFailures. The face and bezel take the same
    // position and pivot as the rest, all zero.
    return {{kStatic, face, 0, 0, 0, 0, 0x4003, {}, 0},
            {kNeedle, needle, x, y, 0, pivot_y, 0x4083, kDialFailures, token},
            {kStatic, bezel, 0, 0, 0, 0, 0x3, {}, 0}};
}

std::vector<ElementRow> lamp(uint32_t token) {
    // Every lamp shares bitmaps 480 and 490 and differs only in the variable token its icon
    // follows.
    return {{kStatic, 480, 0, 0, 0, 0, 0x3, {}, 0}, {kIcon, 490, 0, 0, 0, 0, 0x7, kLampFailures, token}};
}

// The expected chain of each gauge, element by element in drawing order. The same list of gauge
// names is reused to find every needle in ScaleTablesAscendAndLeaveTheHostsFieldsZero.
const GaugeChain kChains[] = {
    {"Tachometer",
     {{kStatic, 420, 0, 0, 0, 0, 0x4003, {}, 0},
      {kNeedle, 430, 150, 152, 12, 11, 0x4083, kNeedleFailures, 390},
      {kMovingImage, 470, 184, 229, 0, 0, 0x4083, {}, 607},
      {kMovingImage, 460, 167, 229, 0, 0, 0x4083, {}, 607},
      {kMovingImage, 450, 150, 229, 0, 0, 0x4083, {}, 607},
      {kMovingImage, 450, 133, 229, 0, 0, 0x4083, {}, 607},
      {kMovingImage, 450, 116, 229, 0, 0, 0x4083, {}, 607},
      {kMovingImage, 450, 99, 229, 0, 0, 0x4083, {}, 607},
      {kStatic, 440, 0, 0, 0, 0, 0x3, {}, 0}}},
    {"FF_Man_Press_Indicator",
     {{kStatic, 1150, 0, 0, 0, 0, 0x4003, {}, 0},
      {kNeedle, 1160, 150, 150, 58, 10, 0x4083, kNeedleFailures, 391},
      {kNeedle, 1170, 150, 150, 58, 10, 0x4083, kNeedleFailures, 421},
      {kStatic, 1180, 0, 0, 0, 0, 0x3, {}, 0}}},
    {"CHT_Indicator", dial(330, 340, 350, 100, 148, 3, 415)},
    {"Oil_Pressure", dial(270, 280, 290, 65, 89, 1, 418)},
    {"Oil_Temperature", dial(300, 310, 320, 65, 89, 1, 416)},
    {"Battery_Amps", dial(360, 370, 380, 65, 89, 1, 751)},
    {"Fuel_Qty_Fwd", dial(240, 250, 260, 65, 89, 1, 289)},
    {"Fuel_Qty_Aft", dial(240, 250, 260, 65, 89, 1, 383)},
    {"Fuel_Lamp_Fwd", lamp(289)},
    {"Fuel_Lamp_Aft", lamp(383)},
    {"Oil_Press_Warning", lamp(381)},
    {"Stall_Warning", lamp(67)},
};

TEST_F(EngineInstruments, EachGaugeDrawsItsElementsInOrder) {
    for (const GaugeChain& expected : kChains) {
        SCOPED_TRACE(expected.name);
        const GaugeHeader& header = gauge(expected.name);
        const std::vector<ElementHeader*> elements = chain(expected.name);
        ASSERT_EQ(elements.size(), expected.elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            SCOPED_TRACE("element " + std::to_string(i + 1));
            const ElementHeader& element = *elements[i];
            const ElementRow& row = expected.elements[i];
            EXPECT_EQ(element.kind, row.kind);
            EXPECT_EQ(element.bitmap_id, row.bitmap);
            EXPECT_EQ((Point{element.x, element.y}), (Point{row.x, row.y}));
            EXPECT_EQ((Point{element.pivot_x, element.pivot_y}), (Point{row.pivot_x, row.pivot_y}));
            EXPECT_EQ(element.draw_flags, row.draw_flags);
            EXPECT_EQ(element.draw_flags2, 0u);
            // Each element's gauge back-pointer must hold the address of the very header
            // find_gauge returned, not just an equal copy of it.
            EXPECT_EQ(element.gauge, &header) << "every element names its own gauge";
            EXPECT_EQ(failure_list(&element), row.failures);
            EXPECT_EQ(bound_token(&element), row.token);
            // Needles have their callback checked as null, so a needle's position comes only from
            // its scale table, which resting_point reads.
            if (element.kind == kNeedle)
                EXPECT_EQ(reinterpret_cast<const NeedleElement&>(element).callback, nullptr)
                    << "the host turns these needles from their tables alone";
        }
    }
}

TEST_F(EngineInstruments, BothPressureAndFlowNeedlesShareOneFailureList) {
    const auto& pressure = element<NeedleElement>("FF_Man_Press_Indicator", 1);
    const auto& flow = element<NeedleElement>("FF_Man_Press_Indicator", 2);
    // Compares the pointers, not the contents: both needles must point at the same failure record
    // array.
    EXPECT_EQ(pressure.head.failures, flow.head.failures);
}

TEST_F(EngineInstruments, PressureAndFlowTooltipsCoverTheirHalvesOfTheDial) {
    const MouseRect* rects = gauge("FF_Man_Press_Indicator").mouse_rects;
    // The seven entries are read in order from the start of mouse_rects. Entries 2 and 4 carry
    // tooltips, and the list ends with a kMouseEnd entry. Nothing past that terminator is read.
    const std::vector<std::pair<MouseRectKind, uint32_t>> kinds_and_tooltips = {
        {kMouseParent, 0},       {kMouseParent, 0xAB46}, {kMouseEndParent, 0}, {kMouseParent, 0xAB28},
        {kMouseEndParent, 0},    {kMouseEndParent, 0},   {kMouseEnd, 0}};
    for (std::size_t i = 0; i < kinds_and_tooltips.size(); ++i) {
        EXPECT_EQ(rects[i].kind, kinds_and_tooltips[i].first) << "entry " << i + 1;
        EXPECT_EQ(rects[i].tooltip_id, kinds_and_tooltips[i].second) << "entry " << i + 1;
        EXPECT_EQ(rects[i].handler, nullptr) << "the gauge takes no clicks";
    }
    // Entry 2 covers x 0 to 150 and entry 4 covers x 150 to 300, both over the full 300 height, so
    // the two tooltips split the dial at x = 150.
    EXPECT_EQ(std::vector<int32_t>({rects[1].x, rects[1].y, rects[1].width, rects[1].height}),
              std::vector<int32_t>({0, 0, 150, 300}));
    EXPECT_EQ(std::vector<int32_t>({rects[3].x, rects[3].y, rects[3].width, rects[3].height}),
              std::vector<int32_t>({150, 0, 150, 300}));
}

// ---------------------------------------------------------------- scale tables

// Where the needle rests for a value, if the table puts it on a point: the
// value is an entry's value, or lies on a stop (two neighbouring entries with
// one point). Otherwise the needle stands between points: nullopt.
std::optional<Point> resting_point(const NeedleElement& needle, double value) {
    // Scans every entry; the first match wins, whether an exact value or a stop.
    for (uint32_t i = 0; i < needle.scale_length; ++i) {
        const ScalePoint& entry = needle.scale[i];
        // Exact double equality, so the kMarks values must be written just as they appear in the
        // table.
        if (entry.value == value) return Point{entry.x, entry.y};
        if (i + 1 < needle.scale_length) {
            const ScalePoint& next = needle.scale[i + 1];
            // Strict inequalities. A value outside the whole table, or between two entries with
            // different points, gets no resting point. For example, FF_Man_Press_Indicator at 2500
            // lies between 2475.648 and 2546.3808, which share {265, 120}, so it rests there.
            if (entry.value < value && value < next.value && Point{entry.x, entry.y} == Point{next.x, next.y})
                return Point{entry.x, entry.y};
        }
    }
    return std::nullopt;
}

struct Mark {
    const char* gauge;
    std::size_t needle;  // index in the chain
    double value;
    Point point;
    bool straight_up;  // the mark stands straight above the pivot
};

// Each row sets the needle's variable to a value and names the point it must rest on. Values
// between entries that share a point test the stops. Rows marked straight_up also check the point
// against the needle's pivot.
const Mark kMarks[] = {
    {"Tachometer", 1, 0, {66, 223}, false},
    {"Tachometer", 1, 300, {51, 199}, false},  // mark 3
    {"Tachometer", 1, 3500, {218, 231}, false},  // mark 35
    {"FF_Man_Press_Indicator", 1, 0, {33, 128}, false},  // stop below mark 10
    {"FF_Man_Press_Indicator", 1, 707.328, {35, 120}, false},  // 10 inHg
    {"FF_Man_Press_Indicator", 1, 2475.648, {265, 120}, false},  // 35 inHg
    {"FF_Man_Press_Indicator", 1, 2500, {265, 120}, false},
    {"FF_Man_Press_Indicator", 1, 2546.3808, {265, 120}, false},
    {"FF_Man_Press_Indicator", 2, -10, {270, 150}, false},  // stop at the right end
    {"FF_Man_Press_Indicator", 2, -5, {270, 150}, false},
    {"FF_Man_Press_Indicator", 2, 0, {270, 150}, false},
    {"FF_Man_Press_Indicator", 2, 18, {270, 163}, false},  // 3 gal/h
    {"FF_Man_Press_Indicator", 2, 60, {232, 243}, false},  // 10 gal/h
    {"FF_Man_Press_Indicator", 2, 120, {27, 160}, false},  // red mark, 20 gal/h
    {"FF_Man_Press_Indicator", 2, 135, {27, 160}, false},
    {"FF_Man_Press_Indicator", 2, 150, {27, 160}, false},
    {"CHT_Indicator", 1, 460, {32, 96}, false},  // stop left of mark 2
    {"CHT_Indicator", 1, 660, {39, 88}, false},  // mark 2
    {"CHT_Indicator", 1, 890, {100, 64}, true},  // mark 4
    {"CHT_Indicator", 1, 1060, {161, 89}, false},  // mark 6
    {"CHT_Indicator", 1, 1130, {161, 89}, false},
    {"CHT_Indicator", 1, 1200, {161, 89}, false},
    {"Oil_Pressure", 1, 0, {34, 36}, false},
    {"Oil_Pressure", 1, 12527, {65, 36}, true},  // 6 bar
    {"Oil_Pressure", 1, 20879, {96, 36}, false},  // 10 bar
    {"Oil_Pressure", 1, 21000, {96, 36}, false},
    {"Oil_Temperature", 1, 492, {29, 44}, false},  // stop left of 40 °C
    {"Oil_Temperature", 1, 564, {38, 41}, false},  // 40 °C
    {"Oil_Temperature", 1, 636, {65, 36}, true},  // 80 °C
    {"Oil_Temperature", 1, 726, {93, 41}, false},  // 130 °C
    {"Battery_Amps", 1, -30, {38, 41}, false},
    {"Battery_Amps", 1, 0, {65, 34}, true},
    {"Battery_Amps", 1, 30, {92, 41}, false},
    {"Fuel_Qty_Fwd", 1, -1, {32, 54}, false},  // stop left of empty
    {"Fuel_Qty_Fwd", 1, 0, {38, 42}, false},  // empty
    {"Fuel_Qty_Fwd", 1, 4194305, {65, 34}, true},  // 1/2
    {"Fuel_Qty_Fwd", 1, 8388610, {94, 40}, false},  // 1
    {"Fuel_Qty_Aft", 1, -1, {32, 54}, false},
    {"Fuel_Qty_Aft", 1, 0, {38, 42}, false},
    {"Fuel_Qty_Aft", 1, 4194305, {65, 34}, true},
    {"Fuel_Qty_Aft", 1, 8388610, {94, 40}, false},
};

TEST_F(EngineInstruments, ScaleTablesPutTheNeedlesOnTheirMarks) {
    for (const Mark& mark : kMarks) {
        SCOPED_TRACE(std::string(mark.gauge) + " at " + std::to_string(mark.value));
        const auto& needle = element<NeedleElement>(mark.gauge, mark.needle);
        // Stops the row before reading scale fields if the chain index does not hold a needle.
        ASSERT_EQ(needle.head.kind, kNeedle);
        EXPECT_EQ(resting_point(needle, mark.value), mark.point);
        if (mark.straight_up)
            EXPECT_TRUE(mark.point.x == needle.head.x && mark.point.y < needle.head.y)
                << "the mark stands straight above the pivot at " << needle.head.x << "," << needle.head.y;
    }
}

TEST_F(EngineInstruments, ScaleTablesAscendAndLeaveTheHostsFieldsZero) {
    for (const GaugeChain& gauge_chain : kChains)
        for (ElementHeader* element : chain(gauge_chain.name)) {
            if (element->kind != kNeedle) continue;
            SCOPED_TRACE(gauge_chain.name);
            const auto& needle = *reinterpret_cast<const NeedleElement*>(element);
            // At least two entries are required, so the ascending check below has a pair to
            // compare.
            ASSERT_GE(needle.scale_length, 2u);
            for (uint32_t i = 0; i < needle.scale_length; ++i) {
                EXPECT_EQ(needle.scale[i].host_degrees, 0.0);
                // Values must rise strictly. resting_point's stop test assumes this order, and a
                // repeated value would make its first-match result depend on order.
                if (i > 0) EXPECT_LT(needle.scale[i - 1].value, needle.scale[i].value) << "entry " << i;
            }
        }
}

TEST_F(EngineInstruments, AFullTankReadsAHairShortOfMarkOne) {
    for (const char* name : {"Fuel_Qty_Fwd", "Fuel_Qty_Aft"}) {
        SCOPED_TRACE(name);
        const auto& needle = element<NeedleElement>(name, 1);
        // 8388608 falls strictly between two entries with different points, so the needle stands
        // between marks instead of on one.
        EXPECT_EQ(resting_point(needle, 8388608), std::nullopt);
        const ScalePoint& last = needle.scale[needle.scale_length - 1];
        // The table's last entry is 8388610. That is 2 above the full-tank value, so the needle
        // rests on mark 1 only past a full tank.
        EXPECT_EQ(last.value - 8388608, 2.0) << "mark 1 lies two units past a full tank";
    }
}

// ---------------------------------------------------------------- hour counter

// Chain positions of drums 1 (thousands of hours, leftmost) to 6 (running mark).
constexpr std::size_t kDrumIndex[6] = {7, 6, 5, 4, 3, 2};
// Each strip's y_max. One tenth of it is one figure cell in ReadsHoursAndTenths. For example, drum
// 5 has a top of 3600, so each cell is 360 s, a tenth of an hour.
constexpr double kDrumTop[6] = {36000000, 3600000, 360000, 36000, 3600, 360};

class HourCounter : public EngineInstruments {
protected:
    // Drives each strip as the host does: store the seconds in its y variable, then call its y
    // callback with the element. Results come back in drum order 1 to 6, not chain order.
    std::vector<double> positions(double seconds) const {
        std::vector<double> result;
        for (std::size_t index : kDrumIndex) {
            auto& drum = element<MovingImageElement>("Tachometer", index);
            // Writes into the loaded module; every call sets all six drums before reading them, so
            // earlier cases leave nothing behind.
            drum.y_var.value = seconds;
            result.push_back(drum.y_callback(&drum));
        }
        return result;
    }
};

TEST_F(HourCounter, DrumsShareOneRuleOverTheirOwnRanges) {
    const auto& running_mark = element<MovingImageElement>("Tachometer", kDrumIndex[5]);
    ASSERT_NE(running_mark.y_callback, nullptr);
    for (std::size_t drum = 0; drum < 6; ++drum) {
        SCOPED_TRACE("drum " + std::to_string(drum + 1));
        const auto& image = element<MovingImageElement>("Tachometer", kDrumIndex[drum]);
        EXPECT_EQ(image.y_min, 0.0);
        EXPECT_EQ(image.y_max, kDrumTop[drum]);
        // All six strips share the running mark's callback, so the differences between drums come
        // from their y_min and y_max alone.
        EXPECT_EQ(image.y_callback, running_mark.y_callback);
        EXPECT_EQ(image.x_var.token, 0u) << "the strips move only up and down";
        EXPECT_EQ(image.x_min, 0.0);
        EXPECT_EQ(image.x_max, 0.0);
        EXPECT_EQ(image.x_callback, nullptr);
    }
}

struct CounterCase {
    double seconds;
    double positions[6];  // drums 1 to 6
};

// The expected strip positions per input in seconds. A drum moves only in the last 36 s of the
// cycle of the drum to its right. At 3564.5 s, 0.5 s into that window, drum 5 sits 0.5 / 36 × 360
// = 5 past 3240, and drum 4 sits 0.5 / 36 × 3600 = 50. Negative time wraps to the top, so -1 reads
// like 35999999.
const CounterCase kCounterCases[] = {
    {0, {0, 0, 0, 0, 0, 0}},
    {3563, {0, 0, 0, 0, 3240, 323}},
    {3564, {0, 0, 0, 0, 3240, 324}},  // 36 s before the hour: still resting
    {3564.5, {0, 0, 0, 50, 3245, 324.5}},  // rolling
    {3582, {0, 0, 0, 1800, 3420, 342}},  // half way
    {3600, {0, 0, 0, 3600, 0, 0}},
    {1234567.8, {0, 1080000, 144000, 7200, 3240, 127.8}},
    {35999999, {35900000, 3590000, 359000, 35900, 3590, 359}},
    {36000000, {0, 0, 0, 0, 0, 0}},  // 10000 hours wrap to zero
    {-1, {35900000, 3590000, 359000, 35900, 3590, 359}},
};

TEST_F(HourCounter, DrumsRollLikeAnOdometer) {
    for (const CounterCase& c : kCounterCases) {
        SCOPED_TRACE("at " + std::to_string(c.seconds) + " s");
        const std::vector<double> result = positions(c.seconds);
        for (std::size_t drum = 0; drum < 6; ++drum)
            EXPECT_NEAR(result[drum], c.positions[drum], 1e-6) << "drum " << drum + 1;
    }
}

TEST_F(HourCounter, ReadsHoursAndTenths) {
    // The figure in a resting drum's window: cell k of the strip 0, 1, ... 9, 0.
    auto reading = [&](double seconds) {
        const std::vector<double> result = positions(seconds);
        std::string figures;
        for (std::size_t drum = 0; drum < 5; ++drum) {
            // The cell index is the position divided by one cell's height. At 1234567.8 s, drum 4
            // gives 7200 / 3600 = 2 and drum 5 gives 3240 / 360 = 9.
            const double cell = result[drum] / (kDrumTop[drum] / 10);
            EXPECT_NEAR(cell, std::round(cell), 1e-9) << "drum " << drum + 1 << " is resting";
            // The % 10 maps the strip's last cell, a repeated 0 at index 10, back to the figure 0.
            figures += static_cast<char>('0' + static_cast<int>(std::lround(cell)) % 10);
            // The space after drum 4 separates whole hours from the tenths drum; drum 6, the
            // running mark, is not read.
            if (drum == 3) figures += ' ';
        }
        return figures;
    };
    EXPECT_EQ(reading(0), "0000 0");
    EXPECT_EQ(reading(3563), "0000 9");
    EXPECT_EQ(reading(3600), "0001 0");
    EXPECT_EQ(reading(1234567.8), "0342 9");
    EXPECT_EQ(reading(36000000), "0000 0");
}

// ---------------------------------------------------------------- warning lamps

constexpr double kLit = 0.0;    // icon 0, the lit lamp
constexpr double kDark = -1.0;  // no icon

struct LampCase {
    const char* lamp;
    double value;
    double shown;
};

// The fuel lamps light at or below 419430.4, which is 0.05 × 8388608, and stay dark one half unit
// above it. The oil and stall lamps light for any positive value, even the smallest denormal, and
// stay dark at zero or below.
const LampCase kLampCases[] = {
    {"Fuel_Lamp_Fwd", 419430.4, kLit},  // exactly 5 % of a full tank
    {"Fuel_Lamp_Fwd", 419430.5, kDark},
    {"Fuel_Lamp_Fwd", 0, kLit},
    {"Fuel_Lamp_Fwd", 8388608, kDark},
    {"Fuel_Lamp_Aft", 419430.4, kLit},
    {"Fuel_Lamp_Aft", 419430.5, kDark},
    {"Fuel_Lamp_Aft", 0, kLit},
    {"Fuel_Lamp_Aft", 8388608, kDark},
    {"Oil_Press_Warning", 0, kDark},
    {"Oil_Press_Warning", -1, kDark},
    {"Oil_Press_Warning", 1, kLit},
    {"Oil_Press_Warning", std::numeric_limits<double>::denorm_min(), kLit},
    {"Stall_Warning", 0, kDark},
    {"Stall_Warning", -1, kDark},
    {"Stall_Warning", 1, kLit},
    {"Stall_Warning", std::numeric_limits<double>::denorm_min(), kLit},
};

TEST_F(EngineInstruments, LampsLightAtTheirThresholds) {
    for (const LampCase& c : kLampCases) {
        SCOPED_TRACE(std::string(c.lamp) + " at " + std::to_string(c.value));
        auto& icon = element<IconElement>(c.lamp, 1);
        ASSERT_NE(icon.callback, nullptr);
        // The value factor must be 1 and there must be a single bitmap. With those, the callback's
        // return value is what the test compares as the shown icon.
        EXPECT_EQ(icon.value_factor, 1.0);
        EXPECT_EQ(icon.bitmap_count, 1u) << "the lit lamp alone";
        // Mirrors the host frame: the variable is refreshed first, then the callback runs on the
        // element.
        icon.var.value = c.value;
        EXPECT_EQ(icon.callback(&icon), c.shown);
    }
}

TEST_F(EngineInstruments, OneRoutinePerRuleServesBothLampsOfItsPair) {
    const auto& fuel_fwd = element<IconElement>("Fuel_Lamp_Fwd", 1);
    const auto& fuel_aft = element<IconElement>("Fuel_Lamp_Aft", 1);
    const auto& oil = element<IconElement>("Oil_Press_Warning", 1);
    const auto& stall = element<IconElement>("Stall_Warning", 1);
    // Pointer equality: each pair uses a single routine, and the fuel lamps and the oil and stall
    // lamps use different ones.
    EXPECT_EQ(fuel_fwd.callback, fuel_aft.callback);
    EXPECT_EQ(oil.callback, stall.callback);
    EXPECT_NE(fuel_fwd.callback, oil.callback);
}

TEST_F(EngineInstruments, EachTanksGaugeAndLampFollowOnlyItsVariable) {
    struct Tank {
        const char* gauge;
        const char* lamp;
        uint32_t token;
    };
    const Tank tanks[] = {{"Fuel_Qty_Fwd", "Fuel_Lamp_Fwd", 289}, {"Fuel_Qty_Aft", "Fuel_Lamp_Aft", 383}};
    for (const Tank& tank : tanks) {
        EXPECT_EQ(element<NeedleElement>(tank.gauge, 1).var.token, tank.token) << tank.gauge;
        EXPECT_EQ(element<IconElement>(tank.lamp, 1).var.token, tank.token) << tank.lamp;
    }
    // The two fuel gauges must be distinct elements in the module, not one element reached from
    // both gauges.
    EXPECT_NE(&element<NeedleElement>("Fuel_Qty_Fwd", 1), &element<NeedleElement>("Fuel_Qty_Aft", 1));

    // The host refreshes each lamp from its own variable: draining the aft tank
    // lights the aft lamp only, and the other way round.
    auto& fwd = element<IconElement>("Fuel_Lamp_Fwd", 1);
    auto& aft = element<IconElement>("Fuel_Lamp_Aft", 1);
    // Opposite values go into the two lamps' variables before either callback runs. If a callback
    // read anything other than its own element's variable, one of the four expectations would
    // fail.
    fwd.var.value = 8388608;
    aft.var.value = 0;
    EXPECT_EQ(fwd.callback(&fwd), kDark);
    EXPECT_EQ(aft.callback(&aft), kLit);
    fwd.var.value = 0;
    aft.var.value = 8388608;
    EXPECT_EQ(fwd.callback(&fwd), kLit);
    EXPECT_EQ(aft.callback(&aft), kDark);
}

}  // namespace
