// The flight instruments as the host meets them: load Velan_Instr, walk each
// gauge's element chain, check the data the drawing relies on, and drive the
// value callbacks and mouse handlers the way a frame or a click does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <vector>

#include "host/loading/module_file.h"
#include "instruments/flight/rollingdigits.h"

namespace {

// ---------------------------------------------------------------- fake host

// A panel service table that answers lookup_var from a table of values and
// records every call made into it.
struct RecordingHost {
    // Read with operator[], so a token with no entry is added on first lookup and answers 0.0.
    std::map<uint32_t, double> values;
    // The copy is pushed before record_lookup writes the value, so a test sees the token, reserved
    // and cache fields exactly as the module filled them.
    std::vector<HostVar> lookups;  // each HostVar as the module handed it over
    // Pairs of (event, value) in call order; the G meter reset test requires that no key event is
    // sent.
    std::vector<std::pair<uint32_t, uint32_t>> key_events;
};
// One global recorder, because the plain function pointers in the service table carry no context
// of their own; the fixture constructor empties it before each test.
RecordingHost recorded;

// Records the pair and always reports 0 back to the module.
uint32_t GAUGE_CALL record_key_event(uint32_t event, uint32_t value) {
    recorded.key_events.emplace_back(event, value);
    return 0;
}

// Copies the request first, then answers it from `values` by token, then always returns 0.
uint32_t GAUGE_CALL record_lookup(HostVar* var) {
    recorded.lookups.push_back(*var);
    var->value = recorded.values[var->token];
    return 0;
}

// Only these two services are filled in; designated initialization leaves every other member of
// the table at its default.
PanelServiceTable recording_services = {
    .trigger_key_event = record_key_event,
    .lookup_var = record_lookup,
};

// ---------------------------------------------------------------- module access

class FlightInstruments : public testing::Test {
protected:
    // A fresh load per test: the G meter's memory starts again from zero.
    FlightInstruments()
        : module_(std::filesystem::path(MODULE_DIR) / host::module_file_name("Velan_Instr"),
                  &recording_services) {
        // Runs after module_ has been constructed, so any service calls made while the module
        // loads are discarded and each test starts with empty records.
        recorded = {};
    }

    // EXPECT_NE records a failure but lets the test go on with a null header, so callers that read
    // through the result either ASSERT on it first or rely on the name being valid.
    GaugeHeader* gauge(const char* name) const {
        GaugeHeader* header = module_.find_gauge(name);
        EXPECT_NE(header, nullptr) << name;
        return header;
    }

    // The gauge's elements in drawing order, root first.
    static std::vector<ElementHeader*> chain(const GaugeHeader* header) {
        // Follows only elements[0] and then children[0] at each level, stopping when children is
        // null or its first entry is null; ElementChainsDrawInOrder checks elements[1] and
        // children[1] are null, which is what lets this single path reach every element.
        std::vector<ElementHeader*> elements;
        for (ElementHeader* element = header->elements[0]; element != nullptr;
             element = element->children ? element->children[0] : nullptr)
            elements.push_back(element);
        return elements;
    }

    // Rebuilds the chain on every call and indexes it by drawing position, root being 0. The cast
    // does not check the element's kind, so a wrong type or index reads the wrong fields; the
    // needle test asserts head.kind for that reason.
    template <typename Element>
    Element* element(const char* gauge_name, std::size_t index) const {
        const std::vector<ElementHeader*> elements = chain(gauge(gauge_name));
        if (index >= elements.size()) {
            ADD_FAILURE() << gauge_name << " has no element " << index;
            return nullptr;
        }
        return reinterpret_cast<Element*>(elements[index]);
    }

    // Loaded once per test from MODULE_DIR, which makes every callback's internal state, such as
    // the G meter memory, start again.
    host::GaugeModule module_;
};

// ---------------------------------------------------------------- needle directions

// Direction from the needle's position to a scale point, degrees clockwise
// from up (y runs downward on the gauge).
double direction(const ElementHeader& needle, const ScalePoint& point) {
    // atan2 is given (dx, -dy) rather than (dy, dx) so that 0 is up and angles grow clockwise: a
    // point straight above gives atan2(0, +) = 0, one to the right gives 90, one below gives 180.
    // acos(-1) supplies pi.
    const double degrees =
        std::atan2(double(point.x - needle.x), double(needle.y - point.y)) * 180.0 / std::acos(-1.0);
    // atan2 returns -180 to 180; negative results are moved up by a full turn, e.g. -90 (left)
    // becomes 270.
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// Where the host points a needle for a value: linear in value between the two
// entries around it, always clockwise as the value rises, the first or last
// step continued beyond the table. Result in 0 ... 360.
double needle_direction(const NeedleElement& needle, double value) {
    // Positions come from needle.head, so every direction is measured from the needle element's
    // own x, y.
    const ScalePoint* scale = needle.scale;
    const std::size_t last = needle.scale_length - 1;
    // The search stops at last - 1, so step + 1 never passes the final entry. A value below
    // scale[0] stays on step 0, and one above the top entry stays on the final step; both are then
    // extrapolated. With three entries (last = 2), step can only be 0 or 1.
    std::size_t step = 0;
    while (step + 1 < last && value > scale[step + 1].value) ++step;
    const double from = direction(needle.head, scale[step]);
    // The clockwise turn from one entry to the next, in 0 up to 360. Two entries pointing the same
    // way give 0, which holds the needle still over that step: this is how Airspeed_M reads 337.3
    // at both 213.6 and 300. A pair that goes back anticlockwise is taken the long way round
    // clockwise, as on the G meter.
    const double sweep = std::fmod(direction(needle.head, scale[step + 1]) - from + 360.0, 360.0);
    // Linear in value across the step, with fractions outside 0 to 1 carrying on beyond the table.
    // The divisor is only non-zero because ScaleTablesAscendAndLeaveTheHostFieldZero requires
    // strictly ascending values.
    const double angle = from + sweep * (value - scale[step].value) / (scale[step + 1].value - scale[step].value);
    // fmod keeps the sign of its argument, so a negative angle needs the added turn and the second
    // fmod to land in 0 to 360.
    return std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
}

// Angles compared on the circle, to the tenth of a degree the dials are read to.
void expect_direction(double actual, double expected) {
    // Wraps the difference into -180 to 180 so that readings either side of up compare closely:
    // actual 359.95 against expected 0 gives fmod(899.95, 360) - 180 = -0.05. The 0.06 tolerance
    // covers expectations rounded to a tenth.
    const double difference = std::fmod(actual - expected + 540.0, 360.0) - 180.0;
    EXPECT_NEAR(difference, 0.0, 0.06) << "needle at " << actual << ", expected " << expected;
}

// ---------------------------------------------------------------- element chains

struct ExpectedElement {
    // The fields follow the ElementHeader members that ElementChainsDrawInOrder compares one by
    // one; token is checked through moving_token rather than as a header field.
    ElementKind kind;
    uint32_t bitmap;
    int32_t x, y;
    int32_t pivot_x, pivot_y;
    uint32_t draw_flags;
    uint32_t token;  // needle/icon variable, moving image's moving axis, slider's y, sprite's rotation
};

// Elements are listed root first, in the order chain() returns them, and the whole table is reused
// to reach every needle in ScaleTablesAscendAndLeaveTheHostFieldZero.
struct ExpectedChain {
    const char* gauge;
    std::vector<ExpectedElement> elements;
};

// The variable that moves an element (0 for statics).
uint32_t moving_token(const ElementHeader* element) {
    // Each kind is cast to its own element type to read the variable that drives it, so this must
    // only see elements whose kind field is truthful.
    switch (element->kind) {
    case kNeedle: return reinterpret_cast<const NeedleElement*>(element)->var.token;
    case kIcon: return reinterpret_cast<const IconElement*>(element)->var.token;
    case kSlider: return reinterpret_cast<const SliderElement*>(element)->y_var.token;
    case kSprite: return reinterpret_cast<const SpriteElement*>(element)->rotation_var.token;
    // The y variable wins when set; the compass strip has no y token, so its x token, 83, is
    // reported instead, while the altimeter drums report their y token, 75.
    case kMovingImage: {
        const auto* image = reinterpret_cast<const MovingImageElement*>(element);
        return image->y_var.token ? image->y_var.token : image->x_var.token;
    }
    // Statics and any kind not listed give 0, matching the 0 in every static row.
    default: return 0;
    }
}

// The Accelerometer rows for its two memory needles are identical, since the two needles share a
// bitmap, pivot and variable and differ only in their callbacks.
const ExpectedChain kChains[] = {
    {"Airspeed_M", {{kStatic, 10, 0, 0, 0, 0, 0x4003, 0},
                    {kNeedle, 20, 150, 150, 53, 13, 0x4083, 61},
                    {kStatic, 30, 0, 0, 0, 0, 0x3, 0}}},
    {"Airspeed_E", {{kStatic, 40, 0, 0, 0, 0, 0x4003, 0},
                    {kNeedle, 20, 150, 150, 53, 13, 0x4083, 61},
                    {kStatic, 30, 0, 0, 0, 0, 0x3, 0}}},
    {"Vertical_Speed", {{kStatic, 50, 0, 0, 0, 0, 0x4003, 0},
                        {kNeedle, 60, 152, 152, 66, 10, 0x4083, 65},
                        {kStatic, 70, 0, 0, 0, 0, 0x3, 0}}},
    {"Altimeter", {{kStatic, 80, 0, 0, 0, 0, 0x4003, 0},
                   {kMovingImage, 90, 163, 212, 0, 0, 0x4083, 75},
                   {kMovingImage, 90, 151, 212, 0, 0, 0x4083, 75},
                   {kMovingImage, 90, 139, 212, 0, 0, 0x4083, 75},
                   {kMovingImage, 90, 127, 212, 0, 0, 0x4083, 75},
                   {kNeedle, 120, 151, 150, 49, 49, 0x4083, 74},
                   {kNeedle, 110, 151, 150, 32, 10, 0x4083, 74},
                   {kNeedle, 100, 151, 150, 33, 10, 0x4083, 74},
                   {kStatic, 130, 0, 0, 0, 0, 0x3, 0},
                   {kNeedle, 140, 269, 280, 31, 31, 0x83, 75}}},
    {"Attitude", {{kStatic, 1100, 0, 0, 0, 0, 0x4003, 0},
                  {kSprite, 1120, 19, 18, 147, 146, 0x4083, 80},
                  {kSprite, 1110, 19, 18, 147, 146, 0x4083, 80},
                  {kSlider, 1130, 33, 139, 0, 0, 0x3, 612},
                  {kStatic, 1140, 0, 0, 0, 0, 0x3, 0}}},
    {"Directionnal_Gyro", {{kStatic, 1060, 0, 0, 0, 0, 0x3, 0},
                           {kSprite, 1070, 15, 17, 143, 145, 0x4083, 84},
                           {kStatic, 1090, 0, 0, 0, 0, 0x3, 0},
                           {kNeedle, 1080, 32, 270, 24, 24, 0x83, 85}}},
    {"Magnetic_Compass", {{kStatic, 1220, 0, 0, 0, 0, 0x3, 0},
                          {kMovingImage, 1230, 0, 0, 0, 0, 0x4083, 83}}},
    {"Turn_Coordinator", {{kStatic, 1000, 0, 0, 0, 0, 0x4003, 0},
                          {kSlider, 1020, 117, 191, 0, 0, 0x4083, 69},
                          {kStatic, 1030, 57, 182, 0, 0, 0x3, 0},
                          {kIcon, 1040, 77, 156, 0, 0, 0x4003, 753},
                          {kNeedle, 1010, 130, 130, 20, 130, 0x4083, 70},
                          {kStatic, 1050, 0, 0, 0, 0, 0x3, 0}}},
    {"Inverse_Ball", {{kStatic, 1190, 0, 0, 0, 0, 0x4003, 0},
                      {kSlider, 1200, 86, 31, 0, 0, 0x4083, 69},
                      {kStatic, 1210, 0, 0, 0, 0, 0x3, 0}}},
    {"Accelerometer", {{kStatic, 200, 0, 0, 0, 0, 0x4003, 0},
                       {kNeedle, 210, 131, 131, 42, 15, 0x4083, 351},
                       {kNeedle, 220, 131, 131, 43, 15, 0x4083, 351},
                       {kNeedle, 220, 131, 131, 43, 15, 0x4083, 351},
                       {kStatic, 230, 0, 0, 0, 0, 0x3, 0}}},
};

TEST_F(FlightInstruments, ElementChainsDrawInOrder) {
    for (const ExpectedChain& expected : kChains) {
        SCOPED_TRACE(expected.gauge);
        const GaugeHeader* header = gauge(expected.gauge);
        ASSERT_NE(header, nullptr);
        // A second root would be drawn by the host but skipped by chain(), so the test requires
        // there to be none.
        EXPECT_EQ(header->elements[1], nullptr);
        const std::vector<ElementHeader*> elements = chain(header);
        // Asserted rather than expected, so the loop below can index both vectors without going
        // past either.
        ASSERT_EQ(elements.size(), expected.elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "element " << i);
            const ElementHeader& element = *elements[i];
            const ExpectedElement& want = expected.elements[i];
            EXPECT_EQ(element.kind, want.kind);
            EXPECT_EQ(element.bitmap_id, want.bitmap);
            EXPECT_EQ(element.x, want.x);
            EXPECT_EQ(element.y, want.y);
            EXPECT_EQ(element.pivot_x, want.pivot_x);
            EXPECT_EQ(element.pivot_y, want.pivot_y);
            EXPECT_EQ(element.draw_flags, want.draw_flags);
            // Every element of every listed gauge must leave draw_flags2 at zero.
            EXPECT_EQ(element.draw_flags2, 0u);
            EXPECT_EQ(element.gauge, header) << "every element names its own gauge";
            EXPECT_EQ(moving_token(&element), want.token);
            // Together with the elements[1] check, this guarantees the single-child walk has seen
            // the gauge's whole tree.
            if (element.children) EXPECT_EQ(element.children[1], nullptr) << "one child at most";
        }
    }
}

// Some chains end on an empty children list rather than on a null one.
TEST_F(FlightInstruments, ChainsEndOnAnEmptyListWhereTheHostExpectsOne) {
    // Both ways of ending a chain are checked, because chain() stops on either one and
    // ElementChainsDrawInOrder therefore cannot tell them apart.
    const struct {
        const char* gauge;
        bool empty_list;
    } kEnds[] = {{"Altimeter", true}, {"Attitude", true}, {"Magnetic_Compass", false}};
    for (const auto& end : kEnds) {
        SCOPED_TRACE(end.gauge);
        const ElementHeader* last = chain(gauge(end.gauge)).back();
        if (end.empty_list) {
            // Asserted before children[0] is read, so a null list fails the test instead of being
            // dereferenced.
            ASSERT_NE(last->children, nullptr);
            EXPECT_EQ(last->children[0], nullptr);
        } else {
            EXPECT_EQ(last->children, nullptr);
        }
    }
}

// ---------------------------------------------------------------- needle scales

struct NeedleCase {
    const char* gauge;
    // A position in chain(), not a bitmap id; for example, Altimeter element 5 is the first needle
    // after the four drums.
    std::size_t element;
    double value;
    double degrees;  // clockwise from up, as the dial is read
};

TEST_F(FlightInstruments, NeedlesPointAtTheDialGraduations) {
    // Each expected angle is the dial reading to a tenth of a degree. The altimeter hands show the
    // continued tables: the 100 ft hand reads 90 at 250 ft, which is 0.36 degrees per foot, so
    // 12345 ft gives 345 x 0.36 = 124.2. The 1000 ft hand moves a tenth of that, 2345 x 0.036 =
    // 84.42, and the 10,000 ft hand a hundredth, 12345 x 0.0036 = 44.442. The odd vertical speed
    // values are the stored scale doubles themselves, so they land exactly on graduations.
    const NeedleCase kCases[] = {
        // Zero straight up; 100 knots between the 150 and 200 km/h marks; the
        // top graduation holds for every higher speed.
        {"Airspeed_M", 1, 0.0, 0.0},
        {"Airspeed_M", 1, 100.0, 163.8},
        {"Airspeed_M", 1, 213.6, 337.3},
        {"Airspeed_M", 1, 300.0, 337.3},
        {"Airspeed_E", 1, 0.0, 0.0},
        {"Airspeed_E", 1, 100.0, 161.4},
        {"Airspeed_E", 1, 210.0, 329.2},
        {"Airspeed_E", 1, 600.0, 329.2},
        // Zero at 9 o'clock, 500 ft/min either way on the figure 5, stops just
        // either side of 3 o'clock.
        {"Vertical_Speed", 1, 0.0, 270.2},
        {"Vertical_Speed", 1, 650.2399791923207, 315.0},
        {"Vertical_Speed", 1, -650.2399791923207, 225.4},
        {"Vertical_Speed", 1, 3251.1998959616035, 84.8},
        {"Vertical_Speed", 1, 9000.0, 84.8},
        {"Vertical_Speed", 1, -3251.1998959616035, 94.8},
        {"Vertical_Speed", 1, -9000.0, 94.8},
        // Altimeter hands: 10,000 ft, 1000 ft, 100 ft; tables of half a turn,
        // continued.
        {"Altimeter", 5, 0.0, 0.0},
        {"Altimeter", 6, 0.0, 0.0},
        {"Altimeter", 7, 0.0, 0.0},
        {"Altimeter", 5, 250.0, 0.9},
        {"Altimeter", 6, 250.0, 9.0},
        {"Altimeter", 7, 250.0, 90.0},
        {"Altimeter", 5, 12345.0, 44.442},
        {"Altimeter", 6, 12345.0, 84.42},
        {"Altimeter", 7, 12345.0, 124.2},
        // Setting knobs: the altimeter's picture as drawn at 1013 mb, half a
        // turn on at 1070; the gyro drift knob turns on past its table.
        {"Altimeter", 9, 1013.0, 90.0},
        {"Altimeter", 9, 1070.0, 270.0},
        {"Directionnal_Gyro", 3, 0.0, 0.0},
        {"Directionnal_Gyro", 3, 10922.666666666666, 180.0},
        {"Directionnal_Gyro", 3, 21845.333333333332, 0.0},
        // G meter: clockwise the long way from 0 G on the left to +10 G on the
        // right, pinned at both ends.
        {"Accelerometer", 1, -3120.0, 135.0},
        {"Accelerometer", 1, -6000.0, 135.0},
        {"Accelerometer", 1, 0.0, 247.5},
        {"Accelerometer", 1, 3120.0, 359.95},
        {"Accelerometer", 1, 6240.0, 112.4},
        {"Accelerometer", 1, 7000.0, 112.4},
    };
    // ASSERTs stop a case before its scale is read through a missing element or an element of
    // another kind.
    for (const NeedleCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.gauge << " element " << c.element << " at " << c.value);
        const auto* needle = element<NeedleElement>(c.gauge, c.element);
        ASSERT_NE(needle, nullptr);
        ASSERT_EQ(needle->head.kind, kNeedle);
        expect_direction(needle_direction(*needle, c.value), c.degrees);
    }
}

// Where the dial's units are converted, the stored values are the conversion's
// own doubles, not rounded figures: the needle then sits exactly where the
// artwork puts each graduation.
TEST_F(FlightInstruments, ConvertedScaleValuesKeepTheirExactDoubles) {
    // EXPECT_EQ compares these doubles exactly, so a value that is one rounding step away from the
    // conversion's own result fails the test.
    const auto* airspeed = element<NeedleElement>("Airspeed_M", 1);
    ASSERT_EQ(airspeed->scale_length, 10u);
    EXPECT_EQ(airspeed->scale[1].value, 26.700000000000003) << "50 km/h";
    EXPECT_EQ(airspeed->scale[9].value, 427.20000000000005) << "800 km/h end stop";

    // ft/min divided by 3.28084, by 60, times 256, in that order.
    const double kVerticalSpeeds[] = {3901.4398751539243, 3251.1998959616035, 2600.9599167692827,
                                      1950.7199375769621, 1300.4799583846413, 650.2399791923207};
    const auto* vertical = element<NeedleElement>("Vertical_Speed", 1);
    ASSERT_EQ(vertical->scale_length, 12u);
    // The table is symmetric around its middle. Point i is the negative of point 11 - i, so it
    // ascends from -3901.44 at point 0 up to +3901.44 at point 11.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(vertical->scale[i].value, -kVerticalSpeeds[i]) << "point " << i;
        EXPECT_EQ(vertical->scale[11 - i].value, kVerticalSpeeds[i]) << "point " << 11 - i;
    }

    const auto* drift_knob = element<NeedleElement>("Directionnal_Gyro", 3);
    ASSERT_EQ(drift_knob->scale_length, 2u);
    // A two-entry table, so every drift setting past this value is extrapolated by
    // needle_direction: twice the value brings the knob a full turn back to 0.
    EXPECT_EQ(drift_knob->scale[1].value, 10922.666666666666);
}

TEST_F(FlightInstruments, ScaleTablesAscendAndLeaveTheHostFieldZero) {
    for (const ExpectedChain& expected : kChains) {
        for (const ElementHeader* element : chain(gauge(expected.gauge))) {
            if (element->kind != kNeedle) continue;
            const auto* needle = reinterpret_cast<const NeedleElement*>(element);
            SCOPED_TRACE(testing::Message() << expected.gauge << " needle " << needle->head.bitmap_id);
            // At least two entries, so that scale_length - 1 in needle_direction is at least 1 and
            // scale[step + 1] exists.
            ASSERT_GE(needle->scale_length, 2u);
            for (uint32_t i = 0; i < needle->scale_length; ++i) {
                EXPECT_EQ(needle->scale[i].host_degrees, 0.0);
                // Strictly ascending: equal neighbours would make needle_direction divide by zero,
                // and a drop would confuse its step search.
                if (i > 0) EXPECT_LT(needle->scale[i - 1].value, needle->scale[i].value);
            }
        }
    }
}

// The G meter's three needles each carry their own copy of one table.
TEST_F(FlightInstruments, GMeterNeedlesHaveSeparateCopiesOfOneScale) {
    const auto* current = element<NeedleElement>("Accelerometer", 1);
    const auto* lowest = element<NeedleElement>("Accelerometer", 2);
    const auto* highest = element<NeedleElement>("Accelerometer", 3);
    // The three pointers must differ, so that each needle has its own storage for the host to
    // write into.
    EXPECT_NE(current->scale, lowest->scale);
    EXPECT_NE(current->scale, highest->scale);
    EXPECT_NE(lowest->scale, highest->scale);
    ASSERT_EQ(lowest->scale_length, current->scale_length);
    ASSERT_EQ(highest->scale_length, current->scale_length);
    for (uint32_t i = 0; i < current->scale_length; ++i) {
        // memcmp compares whole ScalePoint bytes, including padding and the host field, and it
        // tells -0.0 apart from 0.0, which makes it stricter than field equality.
        EXPECT_EQ(std::memcmp(&current->scale[i], &lowest->scale[i], sizeof(ScalePoint)), 0) << i;
        EXPECT_EQ(std::memcmp(&current->scale[i], &highest->scale[i], sizeof(ScalePoint)), 0) << i;
    }
}

// ---------------------------------------------------------------- failure lists

struct FailureCase {
    const char* gauge;
    // These are chain positions; an empty list means that no element of the gauge carries
    // failures.
    std::vector<std::size_t> elements;  // every element that carries the one list
    std::vector<std::pair<uint32_t, uint32_t>> records;  // key, action, before the key-0 end
};

TEST_F(FlightInstruments, FailureListsAreSharedWhereTheElementsShareOne) {
    const FailureCase kCases[] = {
        {"Airspeed_M", {1}, {{6, 1}, {3, 2}}},
        {"Airspeed_E", {1}, {{6, 1}, {3, 2}}},
        {"Vertical_Speed", {1}, {{19, 1}, {3, 2}}},
        {"Altimeter", {5, 6, 7}, {{3, 1}, {7, 1}}},
        {"Attitude", {1, 2}, {{8, 0}, {2, 0}, {4, 0}}},
        {"Directionnal_Gyro", {1}, {{20, 1}, {11, 1}}},
        {"Magnetic_Compass", {1}, {{12, 0}}},
        {"Turn_Coordinator", {4}, {{18, 1}, {20, 2}}},
        {"Inverse_Ball", {}, {}},
        {"Accelerometer", {1, 2, 3}, {{2, 0}, {20, 2}}},
    };
    for (const FailureCase& c : kCases) {
        SCOPED_TRACE(c.gauge);
        const std::vector<ElementHeader*> elements = chain(gauge(c.gauge));
        // The pointer is taken from the first listed element. The loop then requires every listed
        // element to hold that same pointer and every other element to hold null, so the records
        // are read only once.
        const FailureRecord* shared = c.elements.empty() ? nullptr : elements[c.elements.front()]->failures;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const bool listed = std::find(c.elements.begin(), c.elements.end(), i) != c.elements.end();
            EXPECT_EQ(elements[i]->failures, listed ? shared : nullptr) << "element " << i;
        }
        if (!shared) continue;
        std::vector<std::pair<uint32_t, uint32_t>> records;
        // The walk stops on the key-0 record, which is not collected, and every record before it
        // must have host_state zero.
        for (const FailureRecord* record = shared; record->key != 0; ++record) {
            records.emplace_back(record->key, record->action);
            EXPECT_EQ(record->host_state, 0u);
        }
        EXPECT_EQ(records, c.records);
    }
}

// ---------------------------------------------------------------- mouse lists

struct ExpectedRect {
    MouseRectKind kind;
    int32_t x, y, width, height;
    int32_t cursor;
    uint32_t tooltip;
    uint32_t event_flags;
    uint32_t event_id;
    bool handler;
};

struct MouseCase {
    const char* gauge;
    // A kEndParent entry closes the most recently opened parent; Turn_Coordinator opens two
    // sibling parents inside its outer one and closes each in turn.
    std::vector<ExpectedRect> rects;  // up to, not including, the end of the list
};

// Apart from the kind, every field is zero or none, and there is no handler.
constexpr ExpectedRect kEndParent = {kMouseEndParent, 0, 0, 0, 0, kCursorNone, 0, 0, 0, false};

TEST_F(FlightInstruments, MouseListsNameTheirKnobsAndKeyEvents) {
    const MouseCase kCases[] = {
        {"Altimeter",
         {{kMouseParent, 0, 0, 0, 0, kCursorNone, 0xAB07, 0, 0, false},
          {kMouseParent, 238, 249, 64, 64, kCursorNone, 0xAB3A, 0, 0, false},
          {kMouseChild, 0, 0, 32, 64, kCursorDownArrow, 0, kMouseLeftRepeat, 65884, false},
          {kMouseChild, 32, 0, 32, 64, kCursorUpArrow, 0, kMouseLeftRepeat, 65883, false},
          kEndParent,
          kEndParent}},
        {"Attitude",
         {{kMouseParent, 0, 0, 0, 0, kCursorNone, 0xAB0D, 0, 0, false},
          {kMouseChild, 239, 235, 70, 70, kCursorHand, 0, kMouseLeftSingle, 66373, false},
          {kMouseChild, 5, 234, 25, 50, kCursorDownArrow, 0, kMouseLeftRepeat, 66319, false},
          {kMouseChild, 30, 234, 25, 50, kCursorUpArrow, 0, kMouseLeftRepeat, 66318, false},
          kEndParent}},
        {"Directionnal_Gyro",
         {{kMouseParent, 0, 0, 0, 0, kCursorNone, 0xAB34, 0, 0, false},
          {kMouseParent, 8, 246, 48, 48, kCursorNone, 0xAB35, 0, 0, false},
          {kMouseChild, 0, 0, 24, 48, kCursorDownArrow, 0, kMouseLeftRepeat, 65878, false},
          {kMouseChild, 24, 0, 24, 48, kCursorUpArrow, 0, kMouseLeftRepeat, 65877, false},
          kEndParent,
          kEndParent}},
        {"Turn_Coordinator",
         {{kMouseParent, 0, 0, 0, 0, kCursorNone, 0, 0, 0, false},
          {kMouseParent, 0, 0, 260, 182, kCursorNone, 0xAB71, 0, 0, false},
          kEndParent,
          {kMouseParent, 0, 182, 260, 78, kCursorNone, 0xAB61, 0, 0, false},
          kEndParent,
          kEndParent}},
        {"Accelerometer",
         {{kMouseParent, 0, 0, 0, 0, kCursorNone, 0xA51C, 0, 0, false},
          {kMouseParent, 2, 210, 50, 50, kCursorNone, 0xA527, 0, 0, false},
          {kMouseChild, 0, 0, 50, 50, kCursorHand, 0, kMouseLeftRepeat, 0, true},
          kEndParent,
          kEndParent}},
    };
    for (const MouseCase& c : kCases) {
        SCOPED_TRACE(c.gauge);
        // The list is read as a flat array, in order, up to and including the terminator.
        const MouseRect* rects = gauge(c.gauge)->mouse_rects;
        for (std::size_t i = 0; i < c.rects.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "entry " << i);
            const MouseRect& rect = rects[i];
            const ExpectedRect& want = c.rects[i];
            // Asserted, so that once the list's structure differs from the expected one, the later
            // entries are not compared.
            ASSERT_EQ(rect.kind, want.kind);
            EXPECT_EQ(rect.x, want.x);
            EXPECT_EQ(rect.y, want.y);
            EXPECT_EQ(rect.width, want.width);
            EXPECT_EQ(rect.height, want.height);
            EXPECT_EQ(rect.cursor, want.cursor);
            EXPECT_EQ(rect.tooltip_id, want.tooltip);
            EXPECT_EQ(rect.event_flags, want.event_flags);
            EXPECT_EQ(rect.event_id, want.event_id);
            EXPECT_EQ(rect.handler != nullptr, want.handler);
            EXPECT_EQ(rect.host_state, 0u);
        }
        // Checks that the entry right after the expected ones is the list's end, so no extra rects
        // go unnoticed.
        EXPECT_EQ(rects[c.rects.size()].kind, kMouseEnd);
    }
}

// ---------------------------------------------------------------- altimeter drums

struct DrumCase {
    double setting;
    double thousands, hundreds, tens, units;  // strip positions returned
};

TEST_F(FlightInstruments, PressureDrumsRollLikeAnOdometer) {
    // Each expected value is y_max minus the shown digit times a tenth of y_max. At 1013 the units
    // digit is 3, giving 10 - 3 = 7; tens 1 gives 100 - 10 = 90; hundreds 0 gives 1000; thousands
    // 1 gives 10000 - 1000 = 9000. At 1019.5 the tens drum is half-way from 1 to 2, so it reads
    // 100 - 15 = 85.
    const DrumCase kCases[] = {
        {1013.0, 9000, 1000, 90, 7},
        {1013.25, 9000, 1000, 90, 6.75},  // units a quarter of the way from 3 to 4
        {1019.5, 9000, 1000, 85, 0.5},    // tens half-way from 1 to 2, units from 9 to 0
        {999.5, 9500, 50, 5, 0.5},        // every drum half-way
        {1000.0, 9000, 1000, 100, 10},
        {950.0, 10000, 100, 50, 10},      // a leading 0
    };
    const std::vector<ElementHeader*> elements = chain(gauge("Altimeter"));
    ASSERT_GE(elements.size(), 5u);
    // Drums stand right to left in the chain: units, tens, hundreds, thousands.
    const double kUpper[] = {10, 100, 1000, 10000};
    // Holds the first drum's callback, so every later drum can be checked against that same
    // function.
    MovingImageCallback rule = nullptr;
    for (std::size_t drum = 0; drum < 4; ++drum) {
        // Chain positions 1 to 4 are the drums, units first, which matches the order of kUpper.
        const auto* image = reinterpret_cast<const MovingImageElement*>(elements[1 + drum]);
        SCOPED_TRACE(testing::Message() << "drum " << drum);
        EXPECT_EQ(image->x_var.token, 0u);
        EXPECT_EQ(image->x_min, 0.0);
        EXPECT_EQ(image->x_max, 0.0);
        EXPECT_EQ(image->x_callback, nullptr);
        EXPECT_EQ(image->y_min, 0.0);
        EXPECT_EQ(image->y_max, kUpper[drum]);
        ASSERT_NE(image->y_callback, nullptr);
        if (rule) EXPECT_EQ(image->y_callback, rule) << "one rule serves all four drums";
        rule = image->y_callback;
    }
    for (const DrumCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting);
        const double expected[] = {c.units, c.tens, c.hundreds, c.thousands};
        for (std::size_t drum = 0; drum < 4; ++drum) {
            auto* image = reinterpret_cast<MovingImageElement*>(elements[1 + drum]);
            // Writes the setting straight into the element's variable without a host lookup, then
            // calls the callback with that element, the same way it is driven during a frame.
            image->y_var.value = c.setting;
            EXPECT_DOUBLE_EQ(image->y_callback(image), expected[drum]) << "drum " << drum;
        }
    }
}

TEST_F(FlightInstruments, PressureDrumsStayOnTheirStripForAnyInput) {
    auto* units = element<MovingImageElement>("Altimeter", 1);
    auto* thousands = element<MovingImageElement>("Altimeter", 4);
    for (MovingImageElement* drum : {units, thousands}) {
        for (double setting : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), 1e300, -1e300, -0.25}) {
            drum->y_var.value = setting;
            const double position = drum->y_callback(drum);
            EXPECT_GE(position, 0.0) << "setting " << setting << ", upper " << drum->y_max;
            EXPECT_LE(position, drum->y_max) << "setting " << setting << ", upper " << drum->y_max;
        }
        // A setting that is no number shows the drum's 0.
        drum->y_var.value = std::numeric_limits<double>::quiet_NaN();
        // A NaN setting returns y_max, which under the mirrored reading above is the 0 digit; it
        // must be exactly y_max, not just somewhere on the strip.
        EXPECT_EQ(drum->y_callback(drum), drum->y_max);
    }
}

// The same rule, unmirrored, with the hour counter's 36-second band: one cell
// per tenth of the upper value, rolling only in the band before a change.
TEST(RollingDigits, UnmirroredDrumsRestThenRollInTheBand) {
    const struct {
        double value, upper;
        double position;
    } kCases[] = {
        {0.0, 360, 0.0},
        {100.0, 360, 100.0},        // the band equals one cell: always rolling
        {400.0, 360, 40.0},         // one turn on
        {3000.0, 3600, 2880.0},     // resting on 8 tenths
        {3564.0, 3600, 3240.0},     // the band's first second: still on 9
        {3582.0, 3600, 3420.0},     // half-way from 9 to 0
        {3600.0, 36000, 3600.0},    // exactly one hour
        {-36.0, 3600, 3240.0},      // below zero counts back from the top: 9 before 0
    };
    // Each tenth of `upper` is one cell. The drum rests on a cell and rolls only while the value
    // is within `band` of the next cell. At 3582 with upper 3600 the cells are 360 wide, and 3582
    // is 18 of the 36-second band before 3600, so the drum shows 9.5 cells, 3420. At -36 the value
    // counts back to the equivalent of 3564, the band's first second, so it still rests on 9,
    // 3240.
    for (const auto& c : kCases)
        EXPECT_DOUBLE_EQ(rollingdigits(c.value, c.upper, 36.0, false), c.position)
            << c.value << " on a drum of " << c.upper;
}

TEST(RollingDigits, MirroringCountsFromTheOtherEnd) {
    for (double value : {0.0, 13.0, 1013.25, 999.5})
        EXPECT_DOUBLE_EQ(rollingdigits(value, 100, 1.0, true), 100 - rollingdigits(value, 100, 1.0, false)) << value;
}

TEST(RollingDigits, UnusableInputsStillGiveAPositionOnTheStrip) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double value : {nan, inf, -inf, 1e300, -1e300, 123456789012345678.0}) {
        for (bool mirrored : {false, true}) {
            const double position = rollingdigits(value, 3600, 36.0, mirrored);
            EXPECT_GE(position, 0.0) << value;
            EXPECT_LE(position, 3600.0) << value;
        }
    }
    EXPECT_EQ(rollingdigits(nan, 3600, 36.0, false), 0.0) << "no number shows the 0 cell";
    // Unmirrored NaN gives 0 and mirrored NaN gives upper, which is the same 0 cell read from the
    // other end.
    EXPECT_EQ(rollingdigits(nan, 10, 1.0, true), 10.0) << "no number shows the 0 cell";
    EXPECT_EQ(rollingdigits(500.0, 0.0, 36.0, false), 0.0) << "a drum without a range stays put";
    // With no band, 500 over 360-wide cells rests on cell 1, 360, and never starts to roll.
    EXPECT_EQ(rollingdigits(500.0, 3600, 0.0, false), 360.0) << "no band: the drum never rolls";
}

// ---------------------------------------------------------------- attitude and gyro

TEST_F(FlightInstruments, AttitudePitchIsLimitedToSeventyDegrees) {
    // Chain position 2 is the horizon card, the only sprite here with a y callback. Exact equality
    // in the cases below means values inside plus or minus 70 come back unchanged.
    auto* horizon = element<SpriteElement>("Attitude", 2);
    ASSERT_NE(horizon->y_callback, nullptr);
    const struct {
        double pitch, shown;
    } kCases[] = {{70.0, 70.0}, {85.0, 70.0}, {-90.0, -70.0}, {-70.0, -70.0}, {12.5, 12.5}, {70.001, 70.0}};
    for (const auto& c : kCases) {
        horizon->y_var.value = c.pitch;
        EXPECT_EQ(horizon->y_callback(horizon), c.shown) << "pitch " << c.pitch;
    }
}

struct SpriteCase {
    const char* gauge;
    std::size_t element;
    uint32_t y_token;
    double x_scale, y_scale;
    uint32_t rotation_token;
    // The rotation multiplier applied to the rotation variable; the two Attitude cards use -1 and
    // the gyro card +1.
    double rotation_scale;
    float texture_x, texture_y;
    bool y_callback;
};

TEST_F(FlightInstruments, CardsTurnAndShiftByTheirScales) {
    // All three cards turn on a rotation variable, but only the horizon also shifts vertically,
    // through a variable, a 1.25 scale and its callback.
    const SpriteCase kCases[] = {
        {"Attitude", 1, 0, 0.0, 1.0, 80, -1.0, 1.0f, 1.0f, false},        // bank pointer card
        {"Attitude", 2, 78, 0.0, 1.25, 80, -1.0, 1.0f, 0.9f, true},       // horizon card
        {"Directionnal_Gyro", 1, 0, 1.0, 1.0, 84, 1.0, 1.0f, 1.0f, false},  // compass card
    };
    for (const SpriteCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.gauge << " element " << c.element);
        const auto* sprite = element<SpriteElement>(c.gauge, c.element);
        EXPECT_EQ(sprite->x_var.token, 0u);
        EXPECT_EQ(sprite->x_scale, c.x_scale);
        EXPECT_EQ(sprite->y_var.token, c.y_token);
        EXPECT_EQ(sprite->y_scale, c.y_scale);
        EXPECT_EQ(sprite->rotation_var.token, c.rotation_token);
        EXPECT_EQ(sprite->rotation_scale, c.rotation_scale);
        EXPECT_EQ(sprite->texture_scale_x, c.texture_x);
        EXPECT_EQ(sprite->texture_scale_y, c.texture_y);
        EXPECT_EQ(sprite->x_callback, nullptr);
        EXPECT_EQ(sprite->y_callback != nullptr, c.y_callback);
        EXPECT_EQ(sprite->rotation_callback, nullptr);
    }
    // The aircraft symbol rises 0.14 pixel per unit of its height setting.
    const auto* symbol = element<SliderElement>("Attitude", 3);
    EXPECT_EQ(symbol->x_var.token, 0u);
    EXPECT_EQ(symbol->x_scale, 0.0);
    EXPECT_EQ(symbol->y_scale, -0.14);
    EXPECT_EQ(symbol->x_callback, nullptr);
    EXPECT_EQ(symbol->y_callback, nullptr);
}

// The compass strip slides 420 pixels over 360 degrees, read from behind.
TEST_F(FlightInstruments, CompassStripRunsFromThreeSixtyToZero) {
    const auto* strip = element<MovingImageElement>("Magnetic_Compass", 1);
    EXPECT_EQ(strip->x_var.token, 83u);
    EXPECT_EQ(strip->x_min, 360.0);
    EXPECT_EQ(strip->x_max, 0.0);
    EXPECT_EQ(strip->y_var.token, 0u);
    EXPECT_EQ(strip->y_min, 360.0);
    EXPECT_EQ(strip->y_max, 360.0);
    EXPECT_EQ(strip->x_callback, nullptr);
    EXPECT_EQ(strip->y_callback, nullptr);
}

// ---------------------------------------------------------------- turn coordinator and balls

TEST_F(FlightInstruments, TurnRateBanksTheSymbolUpToFortyFiveDegrees) {
    // The cases show the callback dividing the host rate by 256: 384 / 256 = 1.5 and 2560 / 256 =
    // 10. The callback does not limit the rate; the stop at 45 degrees comes from the needle's
    // table, as the -10 case shows.
    auto* symbol = element<NeedleElement>("Turn_Coordinator", 4);
    ASSERT_NE(symbol->callback, nullptr);
    const struct {
        double host_rate, degrees_per_second, bank;
    } kCases[] = {
        {384.0, 1.5, 15.0},     // the 4-minute turn, on the right-hand mark
        {-384.0, -1.5, -15.0},
        {-1152.0, -4.5, -45.0},
        {-2560.0, -10.0, -45.0},  // beyond the stop
        {0.0, 0.0, 0.0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "turn rate " << c.host_rate);
        symbol->var.value = c.host_rate;
        const double rate = symbol->callback(symbol);
        EXPECT_EQ(rate, c.degrees_per_second);
        // The converted rate, not the host value, is what is fed to the scale, as the host does
        // when a needle has a callback.
        expect_direction(needle_direction(*symbol, rate), c.bank);
    }
}

struct BallCase {
    double ball;
    double tc_dx, tc_dy;  // turn coordinator ball shift in pixels
    double ib_dx, ib_dy;  // inverted-flight ball shift
};

// Sideways by the ball value, vertically by its square: a straight slider
// that follows a curved tube.
TEST_F(FlightInstruments, BallsFollowTheirCurvedTubes) {
    auto* turn_ball = element<SliderElement>("Turn_Coordinator", 1);
    auto* inverse_ball = element<SliderElement>("Inverse_Ball", 1);
    for (SliderElement* ball : {turn_ball, inverse_ball}) {
        EXPECT_EQ(ball->x_var.token, 69u);
        EXPECT_EQ(ball->y_var.token, 69u);
        EXPECT_EQ(ball->x_callback, nullptr);
        ASSERT_NE(ball->y_callback, nullptr);
    }
    // One function serves both balls, so the difference between them lies in their scales alone.
    EXPECT_EQ(turn_ball->y_callback, inverse_ball->y_callback) << "one square rule for both balls";

    const BallCase kCases[] = {
        {0.0, 0.0, 0.0, 0.0, 0.0},
        {64.0, 29.5, -2.0, -25.0, 1.5},
        {-64.0, -29.5, -2.0, 25.0, 1.5},
        {128.0, 59.0, -8.0, -50.0, 6.0},
    };
    // The x shift is the raw value times x_scale, since there is no x callback, and the y shift is
    // the callback's result times y_scale. Doubling the ball value from 64 to 128 doubles x (29.5
    // to 59) and quadruples y (-2 to -8). The inverted ball's signs are reversed.
    auto shift = [](SliderElement* ball, double value) {
        ball->x_var.value = value;
        ball->y_var.value = value;
        return std::pair{ball->x_var.value * ball->x_scale, ball->y_callback(ball) * ball->y_scale};
    };
    for (const BallCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "ball " << c.ball);
        // Pairs are compared exactly, so the scales and the square rule must produce these values
        // without rounding error.
        EXPECT_EQ(shift(turn_ball, c.ball), std::pair(c.tc_dx, c.tc_dy));
        EXPECT_EQ(shift(inverse_ball, c.ball), std::pair(c.ib_dx, c.ib_dy));
    }
}

TEST_F(FlightInstruments, FlagCoverHidesTheFlagUpToTwenty) {
    auto* cover = element<IconElement>("Turn_Coordinator", 3);
    ASSERT_NE(cover->callback, nullptr);
    // A single bitmap, with the callback's result used as the index: 1 up to and including 20, and
    // -1 above. The -30 case shows that only the upper limit applies.
    EXPECT_EQ(cover->bitmap_count, 1u);
    EXPECT_EQ(cover->value_factor, 1.0);
    const struct {
        double value, index;
    } kCases[] = {{0.0, 1.0}, {20.0, 1.0}, {20.5, -1.0}, {-30.0, 1.0}, {1000.0, -1.0}};
    for (const auto& c : kCases) {
        cover->var.value = c.value;
        EXPECT_EQ(cover->callback(cover), c.index) << "host value " << c.value;
    }
}

// ---------------------------------------------------------------- G meter memory

class GMeterMemory : public FlightInstruments {
protected:
    // Chain positions 2 and 3 hold the two memory needles; the current-load needle, position 1,
    // has no memory and is not fed here.
    double lowest(double load) { return feed(*element<NeedleElement>("Accelerometer", 2), load); }
    double highest(double load) { return feed(*element<NeedleElement>("Accelerometer", 3), load); }

    // A click on the reset knob, with the host's load at `load`.
    int32_t reset(double load) {
        // The knob's handler looks the load up through the host, so the value is put into the
        // recorder's table before the click.
        recorded.values[351] = load;
        // Entry 2 of the Accelerometer list is the child rect that carries the handler. The click
        // lands in the middle of its 50 by 50 area, with the repeat flag the list gives it.
        MouseRect* knob = &gauge("Accelerometer")->mouse_rects[2];
        ClickRecord click = {.x = 25, .y = 25, .rect = knob};
        return knob->handler(&click, kMouseLeftRepeat);
    }

private:
    // Writes the load into the needle's variable and returns what its callback makes of it, which
    // is the value that needle will show.
    static double feed(NeedleElement& needle, double load) {
        needle.var.value = load;
        return needle.callback(&needle);
    }
};

TEST_F(GMeterMemory, StartsFromZeroAtLoad) {
    // Both memory needles start from zero, so the maximum takes any positive load at once while
    // the minimum holds until the load falls below zero.
    EXPECT_EQ(highest(624), 624) << "1 G in level flight raises the maximum at once";
    EXPECT_EQ(lowest(624), 0) << "the minimum stays at 0 G until the load goes negative";
}

// Each needle keeps only its own direction of extreme: -624 leaves the minimum at -1872, and the
// maximum at 0.
TEST_F(GMeterMemory, KeepsTheExtremesReached) {
    EXPECT_EQ(lowest(-1872), -1872);
    EXPECT_EQ(lowest(-624), -1872);
    EXPECT_EQ(highest(-624), 0);
    EXPECT_EQ(highest(7000), 7000) << "remembered beyond the dial";
    EXPECT_EQ(highest(3000), 7000);
    // 7000 lies past the table's top entry, so the needle stays at the same 112.4 reading as 6240.
    expect_direction(needle_direction(*element<NeedleElement>("Accelerometer", 3), 7000), 112.4);
}

TEST_F(GMeterMemory, ResetReadsTheLoadFromTheHost) {
    lowest(-1872);
    highest(7000);
    EXPECT_EQ(reset(624), 0);
    // Exactly one lookup per click.
    ASSERT_EQ(recorded.lookups.size(), 1u);
    const HostVar& asked = recorded.lookups[0];
    EXPECT_EQ(asked.token, 351u);
    // The recorded copy shows the module asked with token 351, all reserved and cache fields zero,
    // and a zero value, before record_lookup filled in 624.
    EXPECT_EQ(asked.host_reserved[0] | asked.host_reserved[1] | asked.host_cache[0] | asked.host_cache[1], 0u);
    EXPECT_EQ(asked.value, 0.0);
    EXPECT_TRUE(recorded.key_events.empty());
    // Both memory needles now return 624 for a load of 624, although the minimum was -1872 before
    // the click, so the reset set both of them to the looked-up load.
    EXPECT_EQ(lowest(624), 624) << "both memory needles jump to 1 G";
    EXPECT_EQ(highest(624), 624);
}

// Held down, the knob repeats: the memory needles follow the current load.
TEST_F(GMeterMemory, HeldResetFollowsTheLoad) {
    // Each click sets both memory needles to the load at that moment, so each needle then returns
    // that load, including the negative one; one lookup per click gives three in all.
    for (double load : {624.0, 1872.0, -312.0}) {
        reset(load);
        EXPECT_EQ(lowest(load), load);
        EXPECT_EQ(highest(load), load);
    }
    EXPECT_EQ(recorded.lookups.size(), 3u);
}

}  // namespace
