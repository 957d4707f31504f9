/*
 * Turns the model's UDP text lines into reading values and names the console properties the host
 * may set. Two constant tables fix the vocabulary: kReadings lists what the host reads, with each
 * property's range in the model's own unit, and kControls lists what it sends, indexed by Control.
 * ModelPacketReader::take first learns from the "<LABELS>" line which column holds which reading.
 * From then on it maps each value line onto a vector of reading values, parsing every field with
 * model_number and dropping any value outside its reading's min .. max.
 */
#include "host/flight/flight_link.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "framework/host_variables.h"

namespace host {
namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;

// The output directive lists these properties in this order, and values vectors are indexed by
// this order. The min .. max check is made on the model's raw value, before `scale`. So the
// vertical speed is bounded at ±1000 ft/s and the fuel flow at 1 lb/s, which is 3600 lb/h once
// scaled.
constexpr ModelReading kReadings[] = {
    {"velocities/vc-kts", "kt", var::kAirspeed, "kt", 1, -50, 1000, "calibrated airspeed"},
    {"position/h-sl-ft", "ft", var::kAltitude, "ft", 1, -2000, 100000,
     "height above sea level (the standard atmosphere's pressure altitude); the pressure setting is the host's"},
    {"velocities/h-dot-fps", "ft/s", var::kVerticalSpeed, "ft/min", 60, -1000, 1000, "rate of climb"},
    {"attitude/theta-deg", "deg", var::kPitch, "deg", 1, -90, 90, "pitch"},
    {"attitude/phi-deg", "deg, right wing down", var::kBank, "right", 1, -180, 180, "bank"},
    {"velocities/psidot-rad_sec", "rad/s", var::kTurnRate, "deg/s", kRadiansToDegrees, -10, 10,
     "rate of change of the heading"},
    {"accelerations/n-pilot-y-norm", "G, right", 0, nullptr, 1, -20, 20,
     "lateral load factor at the pilot: the ball"},
    {"accelerations/n-pilot-z-norm", "G, down (-1 in level flight)", 0, nullptr, 1, -30, 30,
     "normal load factor at the pilot: the ball"},
    {"accelerations/Nz", "G", var::kLoadFactor, "G", 1, -30, 30, "normal load factor (+1 in level flight)"},
    {"propulsion/engine/engine-rpm", "rpm", var::kEngineRpm, "rpm", 1, 0, 10000, "engine speed"},
    {"propulsion/engine/map-inhg", "inHg", var::kManifoldPressure, "inHg", 1, 0, 100, "manifold pressure"},
    {"propulsion/engine/fuel-flow-rate-pps", "lb/s", var::kFuelFlow, "lb/h", 3600, 0, 1, "fuel flow"},
    {"propulsion/engine/cht-degF", "°F", var::kCylinderHeadTemperature, "F", 1, -100, 1500,
     "cylinder head temperature"},
    {"propulsion/engine/oil-temperature-degF", "°F", var::kOilTemperature, "F", 1, -100, 600, "oil temperature"},
    {"propulsion/engine/oil-pressure-psi", "psi", var::kOilPressure, "psi", 1, 0, 500,
     "the engine's oil pressure (when the aircraft has no systems/oil/pressure-psi)"},
    // The aircraft's own systems, where it has them, win over the engine's
    // figures and the host's rules (they come later in this table).
    {"systems/oil/pressure-psi", "psi", var::kOilPressure, "psi", 1, 0, 500,
     "oil pressure as the gauge sees it: the engine's, lowered under sustained negative G"},
    {"systems/oil/pressure-low", "0 or 1", var::kOilPressureLow, nullptr, 1, 0, 1, "the low oil pressure lamp"},
    {"systems/stall-warning", "0 or 1", var::kStallWarning, nullptr, 1, 0, 1, "the stall warning"},
    {"propulsion/tank[0]/pct-full", "%", var::kFuelForward, "%", 1, 0, 100, "forward tank's contents"},
    {"propulsion/tank[1]/pct-full", "%", var::kFuelAft, "%", 1, 0, 100, "aft tank's contents"},
    {"propulsion/tank[0]/contents-lbs", "lb", 0, nullptr, 1, 0, 10000,
     "forward tank's contents: with its fraction, the capacity a fuel setting is sent in"},
    {"propulsion/tank[1]/contents-lbs", "lb", 0, nullptr, 1, 0, 10000, "aft tank's contents: the same"},
    {"attitude/psi-deg", "deg", 0, nullptr, 1, -360, 720,
     "true heading: the compass reads it less the variation, the gyro adds its precession and drift setting"},
    {"aero/alpha-deg", "deg", 0, nullptr, 1, -180, 180, "angle of attack: the stall warning"},
    {"fcs/aileron-pos-norm", "-1 .. 1, right roll positive", 0, nullptr, 1, -1, 1,
     "the ailerons' position: the flight state shows it (the stick's effect, before the aircraft answers)"},
    {"fcs/elevator-pos-norm", "-1 .. 1, nose down positive", 0, nullptr, 1, -1, 1, "the elevator's position: the same"},
    {"fcs/rudder-pos-norm", "-1 .. 1, right yaw positive", 0, nullptr, 1, -1, 1, "the rudder's position: the same"},
};

// The entries must stay in the order of Control's enumerators, because model_control and the send
// loop index this table by the enumerator's value. The static_assert below catches only a change
// in the count.
constexpr ModelControl kControls[] = {
    {"fcs/aileron-cmd-norm", "the page's stick, right positive, -1 .. 1"},
    {"fcs/elevator-cmd-norm", "the page's stick, pull negative, -1 .. 1"},
    {"fcs/rudder-cmd-norm", "the page's rudder, right positive, -1 .. 1"},
    {"fcs/pitch-trim-cmd-norm", "the page's trim, nose up negative, -1 .. 1"},
    {"fcs/throttle-cmd-norm", "throttle (128) / 16384"},
    {"fcs/mixture-cmd-norm", "mixture (130) / 16384"},
    {"fcs/advance-cmd-norm", "1: the governor set for the highest rpm"},
    {"propulsion/magneto_cmd", "left magneto (399) + 2 x right magneto (400)"},
    {"propulsion/starter_cmd", "starter (401) while the battery master (364) is on"},
    {"systems/fuel/boost-pump", "boost pump (367) while the battery master (364) is on"},
    {"propulsion/tank[0]/contents-lbs", "fuel forward (289) when set by hand, times the tank's capacity"},
    {"propulsion/tank[1]/contents-lbs", "fuel aft (383) when set by hand, times the tank's capacity"},
};
static_assert(std::size(kControls) == std::size_t(Control::Count));

// Strips spaces, tabs, CR and LF from both ends and returns a view into `text`, so it must not
// outlive the text. For example, "  12.5\r\n" becomes "12.5", and an all-blank text becomes empty.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

// Always yields at least one field. Empty fields are kept, so columns keep their positions. For
// example, "a, ,b," gives "a", "", "b", "". An empty line gives one empty field.
std::vector<std::string_view> model_fields(std::string_view line, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(separator, start);
        parts.push_back(trimmed(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// from_chars must consume the whole field, so "12x", " 12" (already trimmed away by callers) and
// "+12" fail. It also accepts "inf" and "nan", which the isfinite test then refuses, so only
// finite numbers come back. An empty field gives none.
std::optional<double> model_number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::span<const ModelReading> model_readings() { return kReadings; }

// A linear search by exact string match that returns the first entry with this property. The
// exception means a name the table lacks is treated as a programming error, not as a missing
// value.
std::size_t reading_index(const char* property) {
    for (std::size_t i = 0; i < std::size(kReadings); ++i)
        if (std::strcmp(kReadings[i].property, property) == 0) return i;
    throw std::out_of_range(std::string("no model reading ") + property);
}

std::span<const ModelControl> model_controls() { return kControls; }
// `control` must be below Control::Count. This does no bounds check.
const ModelControl& model_control(Control control) { return kControls[std::size_t(control)]; }

std::optional<ModelPacketReader::Values> ModelPacketReader::take(std::string_view packet) {
    // Anything longer than kMaxModelLine is dropped before it is split.
    if (packet.size() > kMaxModelLine) return std::nullopt;
    const std::vector<std::string_view> parts = model_fields(trimmed(packet), ',');
    if (packet.starts_with("<LABELS>")) {
        // "<LABELS> ,Time,NAME,...": the columns of the lines after it, each
        // captioned with its whole property name.
        columns_.assign(parts.size() - 1, -1);
        const auto readings = model_readings();
        for (std::size_t c = 2; c < parts.size(); ++c)
            for (std::size_t r = 0; r < readings.size(); ++r)
                if (parts[c] == readings[r].property) columns_[c - 1] = int(r);
        return std::nullopt;
    }
    // A value line is taken only when it has as many columns as the labels promised. Everything
    // before the first labels line is dropped, which also holds for a labels line with no columns.
    if (columns_.empty() || parts.size() != columns_.size()) return std::nullopt;
    // Every reading starts as NaN, so a reading the aircraft lacks, or one with a bad or
    // out-of-range field, reaches callers as "no value". A time field that does not parse leaves
    // `time` empty, but the line is still used.
    Values out{model_number(parts[0]), std::vector<double>(model_readings().size(), std::numeric_limits<double>::quiet_NaN())};
    for (std::size_t c = 1; c < parts.size(); ++c) {
        if (columns_[c] < 0) continue;
        const ModelReading& reading = model_readings()[std::size_t(columns_[c])];
        const std::optional<double> value = model_number(parts[c]);
        if (value && *value >= reading.min && *value <= reading.max) out.values[std::size_t(columns_[c])] = *value;
    }
    return out;
}

}  // namespace host
