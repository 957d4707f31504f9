/*
 * Defines the table of fields a FlightGear packet carries, checks one packet against it, and turns
 * each checked value into host variable values. parse_flightgear_packet splits the line at commas
 * and needs one plain decimal per entry of flightgear_fields(), each inside that entry's range; on
 * any refusal the output is left empty. host_values then takes one entry and its FlightGear value,
 * scales it, applies the rules kept for headings, the ball and the stall warning, and converts
 * through the variable's display unit. The table's order is the packet's order, so a value is
 * matched to its field only by position.
 */
#include "host/feed/flightgear_packet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "framework/host_variables.h"
#include "host/model/inclinometer.h"

namespace host::feed {

// Built once, on the first call, and returned by reference. Each entry's position is its index in
// the packet, so adding, removing or moving an entry shifts every later value and must be matched
// in the protocol file. The ball's scale divides out the factor of ten and flips the sign; the
// fuel levels' scale of 100 turns 0..1 into percent, with 1.01 allowing a reading just over full.
const std::vector<FeedField>& flightgear_fields() {
    using K = FieldKind;
    // Ranges are wide enough for any flight the panel shows (aerobatics
    // included) and narrow enough that a wrong or hostile number stands out.
    static const std::vector<FeedField> fields = {
        {"/instrumentation/airspeed-indicator/indicated-speed-kt", "airspeed", K::Value, "kt", 1, -20, 500},
        {"/instrumentation/altimeter/indicated-altitude-ft", "altitude", K::Value, "ft", 1, -2000, 60000},
        {"/instrumentation/altimeter/setting-inhg", "pressure_setting", K::Control, "inHg", 1, 25, 35},
        {"/instrumentation/vertical-speed-indicator/indicated-speed-fpm", "vertical_speed", K::Value, "ft/min", 1,
         -30000, 30000},
        {"/instrumentation/attitude-indicator/indicated-pitch-deg", "pitch", K::Value, "deg", 1, -180, 180},
        // FlightGear's roll is positive for the right wing down.
        {"/instrumentation/attitude-indicator/indicated-roll-deg", "bank", K::Value, "right", 1, -180, 180},
        {"/instrumentation/heading-indicator/indicated-heading-deg", "gyro_heading", K::Value, "deg", 1, -720, 720},
        {"/instrumentation/magnetic-compass/indicated-heading-deg", "compass_heading", K::Value, "deg", 1, -720, 720},
        // 1 is a standard-rate turn, 3 degrees per second, to the right.
        {"/instrumentation/turn-indicator/indicated-turn-rate", "turn_rate", K::Value, "deg/s", 3, -10, 10},
        // Ten times the lateral load at the pilot over the normal one (right
        // positive, so positive puts the ball left), the normal load taken
        // as at least 1 ft/s²: near zero G it reaches hundreds.
        {"/instrumentation/slip-skid-ball/indicated-slip-skid", "ball", K::Value, nullptr, -kBallFull / kBallEndSlope / 10,
         -10000, 10000},
        {"/accelerations/pilot-g", "load_factor", K::Value, "G", 1, -20, 20},
        {"/engines/engine[0]/rpm", "engine_rpm", K::Value, "rpm", 1, -100, 6000},
        {"/engines/engine[0]/mp-osi", "manifold_pressure", K::Value, "inHg", 1, 0, 80},
        {"/engines/engine[0]/fuel-flow-gph", "fuel_flow", K::Value, "gal/h", 1, -1, 200},
        {"/engines/engine[0]/cht-degf", "cylinder_head_temperature", K::Value, "F", 1, -100, 1200},
        {"/engines/engine[0]/oil-temperature-degf", "oil_temperature", K::Value, "F", 1, -100, 600},
        {"/engines/engine[0]/oil-pressure-psi", "oil_pressure", K::Value, "psi", 1, -1, 300},
        {"/consumables/fuel/tank[0]/level-norm", "fuel_forward", K::Value, "%", 100, 0, 1.01},
        {"/consumables/fuel/tank[1]/level-norm", "fuel_aft", K::Value, "%", 100, 0, 1.01},
        {"/systems/electrical/amps", "battery_amps", K::Value, "A", 1, -1000, 1000},
        {"/systems/electrical/volts", "bus_volts", K::Shown, nullptr, 1, -1, 100},
        // JSBSim's impending stall: 0 below 85 % of the stall's angle of
        // attack, 1.5 at it, and on beyond (about 100 at a standstill, where
        // the angle means nothing): on when positive.
        {"/sim/alarms/stall-warning", "stall_warning", K::Value, nullptr, 1, 0, 10000},
        {"/sim/time/utc/day-seconds", "time_of_day", K::Value, "s", 1, 0, 86401},
        {"/controls/engines/engine[0]/throttle", "throttle", K::Control, "%", 100, -0.01, 1.01,
         "/controls/engines/current-engine/throttle"},
        {"/controls/engines/engine[0]/mixture", "mixture", K::Control, "%", 100, -0.01, 1.01,
         "/controls/engines/current-engine/mixture"},
        {"/controls/engines/engine[0]/magnetos", "magnetos", K::Magnetos, nullptr, 1, 0, 3, "/controls/switches/magnetos"},
        {"/controls/engines/engine[0]/starter", "starter", K::Control, nullptr, 1, 0, 1, "/controls/switches/starter"},
        {"/controls/switches/master-bat", "battery_master", K::Control, nullptr, 1, 0, 1},
        {"/controls/switches/master-alt", "alternator", K::Control, nullptr, 1, 0, 1},
        {"/controls/switches/master-avionics", "avionics_master", K::Control, nullptr, 1, 0, 1},
        {"/controls/engines/engine[0]/fuel-pump", "boost_pump", K::Control, nullptr, 1, 0, 1},
        {"/controls/lighting/nav-lights", "nav_lights", K::Control, nullptr, 1, 0, 1},
        {"/controls/lighting/beacon", "beacon_lights", K::Control, nullptr, 1, 0, 1},
        {"/controls/lighting/strobe", "strobe_lights", K::Control, nullptr, 1, 0, 1},
        {"/controls/lighting/landing-lights", "landing_lights", K::Control, nullptr, 1, 0, 1},
        {"/controls/anti-ice/pitot-heat", "pitot_heat", K::Control, nullptr, 1, 0, 1},
    };
    return fields;
}

// The short name a refusal is reported under; "unknown" is returned only for a value outside the
// enumerators.
const char* refusal_name(Refusal refusal) {
    switch (refusal) {
    case Refusal::None: return "none";
    case Refusal::TooLong: return "too_long";
    case Refusal::WrongCount: return "wrong_count";
    case Refusal::Malformed: return "malformed";
    case Refusal::OutOfRange: return "out_of_range";
    }
    return "unknown";
}

namespace {

// Appends to `values` without clearing it; parse_flightgear_packet clears it before and after. The
// checks run cheapest first: length, then the comma count, then each field in order, and the first
// failure decides the reason.
Refusal parse_fields(std::string_view packet, std::vector<double>& values) {
    if (packet.size() > kMaxPacketBytes) return Refusal::TooLong;
    // One line: a final line end (or the carriage return before it) is the
    // protocol's, nothing may follow it.
    if (packet.ends_with('\n')) packet.remove_suffix(1);
    // Only one line end and one carriage return are stripped: "…,5\n\n" keeps a '\n' that makes
    // the last field Malformed, and "…,5\n\r" keeps "\n" the same way.
    if (packet.ends_with('\r')) packet.remove_suffix(1);
    const auto& fields = flightgear_fields();
    // Exactly fields.size() - 1 commas means the loop below finds every separator and the last
    // field runs to the end; an empty field ("1,,3") passes this count and is refused at the
    // emptiness check.
    const std::size_t commas = std::size_t(std::count(packet.begin(), packet.end(), ','));
    if (commas + 1 != fields.size()) return Refusal::WrongCount;
    std::size_t start = 0;
    for (const FeedField& field : fields) {
        std::size_t end = packet.find(',', start);
        if (end == std::string_view::npos) end = packet.size();
        const std::string_view text = packet.substr(start, end - start);
        start = end + 1;
        // Plain decimals only: no spaces, signs other than '-', hex or words.
        double value = 0;
        const char* first = text.data();
        const char* last = text.data() + text.size();
        // Empty or over 32 characters is Malformed before any parsing.
        if (text.empty() || text.size() > 32) return Refusal::Malformed;
        // The fixed format refuses exponents ("1e3"); from_chars takes no leading '+' or spaces,
        // and "0x1A" stops after "0", so stop != last refuses it. "inf" and "nan" can parse, which
        // is why finiteness is checked too.
        const auto [stop, error] = std::from_chars(first, last, value, std::chars_format::fixed);
        if (error != std::errc() || stop != last || !std::isfinite(value)) return Refusal::Malformed;
        // Both bounds are inclusive: an airspeed of 500 is taken, 500.1 is OutOfRange.
        if (value < field.min || value > field.max) return Refusal::OutOfRange;
        values.push_back(value);
    }
    return Refusal::None;
}

}  // namespace

Refusal parse_flightgear_packet(std::string_view packet, std::vector<double>& values) {
    values.clear();
    const Refusal refusal = parse_fields(packet, values);
    // A packet refused at its fifth field has already appended four values; they are dropped here.
    if (refusal != Refusal::None) values.clear();  // nothing of a refused packet is kept
    return refusal;
}

// Converts a single entry; the caller pairs each entry with the value at the same index.
std::vector<HostValue> host_values(const FeedField& field, double flightgear_value) {
    if (field.kind == FieldKind::Shown) return {};
    if (field.kind == FieldKind::Magnetos) {
        // Rounded to the nearest position, then split by bits: 3 sets both, 2 only the left, 1
        // only the right, 0 neither; 2.6 rounds to 3.
        const int position = int(std::lround(flightgear_value));
        return {{var::kLeftMagneto, double((position & 2) != 0)}, {var::kRightMagneto, double((position & 1) != 0)}};
    }
    const HostVariable* variable = find_host_variable(std::string_view(field.name));
    // A table name the host does not know is a fault in the table, not in the packet, hence
    // logic_error rather than a refusal.
    if (!variable) throw std::logic_error(std::string("the feed names an unknown variable: ") + field.name);
    double shown = flightgear_value * field.scale;
    if (std::string_view(field.name) == "gyro_heading" || std::string_view(field.name) == "compass_heading") {
        // Headings are taken from -720 to 720 and wrapped into [0, 360): -90 becomes 270, 450
        // becomes 90.
        shown = std::fmod(shown, 360.0);
        if (shown < 0) shown += 360.0;
    }
    // Near zero G the raw slip value reaches hundreds, so the ball is held at its ends.
    if (variable->token == var::kBall) shown = std::clamp(shown, -kBallFull, kBallFull);
    // Any positive warning level, such as 1.5 at the stall's angle, lights the lamp; 0 leaves it
    // off.
    if (variable->token == var::kStallWarning) shown = shown > 0 ? 1 : 0;
    // No unit suffix: the scaled value is already in the host's own unit.
    if (!field.unit) return {{variable->token, shown}};
    const DisplayUnit* unit = find_display_unit(*variable, field.unit);
    // Like an unknown name, an unknown unit suffix is a fault in the table.
    if (!unit) throw std::logic_error(std::string("the feed names an unknown unit: ") + field.unit);
    return {{variable->token, to_host_value(*unit, shown)}};
}

}  // namespace host::feed
