/*
 * Builds JSBSim files for a start in the air and flies that start headless to find a level-flight
 * trim. air_start_conditions and air_start_run turn a FlightStart into the initialize file and the
 * levers a script's run sets. find_air_trim writes both, untrimmed, into a scratch folder along
 * with a script that engages the aircraft's pilot and a CSV output directive, runs the model, and
 * reads the CSV's last row. That row's airspeed, climb, elevator, throttle, angle of attack and
 * blade angle decide between a level trim, a full-power trim at a lower speed, or no trim.
 */
#include "host/flight/air_trim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "host/flight/flight_link.h"
#include "host/flight/model_script.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// How close to the asked airspeed and to level the pilot must settle.
constexpr double kSpeedHeldKt = 3;
constexpr double kLevelFps = 5;  // 300 ft/min
// The trim run is stopped after this (wall time): it takes a fifth of a second.
constexpr auto kTrimWall = std::chrono::seconds(20);
// Read back by position (values[0] to values[5] below), so the order here must match the names
// given to them; each is found in the CSV header by suffix.
constexpr const char* kTrimColumns[] = {"velocities/vc-kts", "velocities/h-dot-fps", "fcs/elevator-pos-norm",
                                        "fcs/throttle-cmd-norm", "aero/alpha-deg", "propulsion/engine/blade-angle"};

// Six significant digits: 40 gives "40", 0.123456789 gives "0.123457".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// 0.734 gives "73 %".
std::string percent(double fraction) { return number(std::round(fraction * 100)) + " %"; }

}  // namespace

// The position is fixed; the angle of attack and a level flight path are written only for a
// trimmed start, so the untrimmed trim run starts without them.
std::string air_start_conditions(const FlightStart& start, const std::string& name) {
    std::ostringstream conditions;
    conditions << "<?xml version=\"1.0\"?>\n<initialize name=\"" << name << "\">\n"
               << "  <latitude unit=\"DEG\"> 47.0 </latitude>\n  <longitude unit=\"DEG\"> 8.0 </longitude>\n"
               << "  <elevation unit=\"FT\"> " << number(kFieldElevationFt) << " </elevation>\n"
               << "  <altitude unit=\"FT\"> " << number(start.height_ft) << " </altitude>\n"
               << "  <vc unit=\"KTS\"> " << number(start.airspeed_kt) << " </vc>\n"
               << "  <psi unit=\"DEG\"> " << number(start.heading_deg) << " </psi>\n";
    if (start.trim)
        conditions << "  <alpha unit=\"DEG\"> " << number(start.trim->alpha_deg) << " </alpha>\n"
                   << "  <gamma unit=\"DEG\"> 0 </gamma>\n";
    conditions << "  <running> -1 </running>\n</initialize>\n";
    return conditions.str();
}

// Untrimmed, the throttle is full and the trim zero. The trim is written negated, undoing the
// negation in find_air_trim, and the blade angle is written only when trimmed. The governor is off
// at load and switched on by the event at the first step.
std::string air_start_run(const FlightStart& start) {
    const double throttle = start.trim ? start.trim->throttle : 1.0;
    const double pitch_trim = start.trim ? start.trim->pitch_trim : 0.0;
    return "    <property value=\"" + number(throttle) + "\"> fcs/throttle-cmd-norm </property>\n"
           "    <property value=\"1\"> fcs/mixture-cmd-norm </property>\n"
           "    <property value=\"1\"> fcs/advance-cmd-norm </property>\n"
           "    <property value=\"" + number(-pitch_trim) + "\"> fcs/pitch-trim-cmd-norm </property>\n"
           "    <property value=\"0\"> propulsion/engine/constant-speed-mode </property>\n" +
           (start.trim ? "    <property value=\"" + number(start.trim->blade_angle_deg) +
                             "\"> propulsion/engine/blade-angle </property>\n"
                       : std::string()) +
           "    <event name=\"the governor takes over\">\n"
           "      <condition> simulation/sim-time-sec ge 0 </condition>\n"
           "      <set name=\"propulsion/engine/constant-speed-mode\" value=\"1\"/>\n"
           "    </event>\n";
}

AirTrim find_air_trim(const fs::path& program, const fs::path& aircraft_dir, const std::string& aircraft,
                      const FlightStart& start) {
    check_flight_start(start);
    if (!start.in_air) throw std::invalid_argument("only a start in the air is trimmed");
    // The trim run always starts from the untrimmed levers, whatever trim START already carries.
    FlightStart untrimmed = start;
    untrimmed.trim.reset();

    // Everything the run needs is written under this folder, which lives for this call.
    const ModelFolder scratch("panelhost-trim");
    const fs::path& folder = scratch.path();
    const fs::path linked = link_model_aircraft(folder, aircraft_dir, aircraft);
    // The file's name matches the script's initialize="reset_trim" and is written into the linked
    // aircraft folder.
    write_model_file(linked / "reset_trim.xml", air_start_conditions(untrimmed, "reset_trim"));
    fs::create_directories(folder / "scripts");
    // The run lasts kTrimSeconds at 1/120 s steps; the pilot holds the field elevation plus the
    // height (3000 ft above gives a target of 3500 ft), wings level, and the asked airspeed with
    // the throttle.
    write_model_file(folder / "scripts" / "trim.xml",
               "<?xml version=\"1.0\"?>\n<runscript name=\"trim\">\n  <use aircraft=\"" + aircraft +
                   "\" initialize=\"reset_trim\"/>\n  <run start=\"0\" end=\"" + number(kTrimSeconds) +
                   "\" dt=\"0.00833333\">\n" + air_start_run(untrimmed) +
                   "    <event name=\"the pilot holds the height and the airspeed\">\n"
                   "      <condition> simulation/sim-time-sec ge 0 </condition>\n"
                   "      <set name=\"pilot/engaged\" value=\"1\"/>\n"
                   "      <set name=\"pilot/pitch-mode\" value=\"1\"/>\n"
                   "      <set name=\"pilot/altitude-target-ft\" value=\"" +
                   number(kFieldElevationFt + start.height_ft) +
                   "\"/>\n"
                   "      <set name=\"pilot/roll-mode\" value=\"1\"/>\n"
                   "      <set name=\"pilot/phi-target-deg\" value=\"0\"/>\n"
                   "      <set name=\"pilot/throttle-mode\" value=\"1\"/>\n"
                   "      <set name=\"pilot/speed-target-kts\" value=\"" + number(start.airspeed_kt) +
                   "\"/>\n    </event>\n  </run>\n</runscript>\n");
    std::string output = "<?xml version=\"1.0\"?>\n<output name=\"trim.csv\" type=\"CSV\" rate=\"1\">\n";
    for (const char* column : kTrimColumns) output += "  <property>" + std::string(column) + "</property>\n";
    write_model_file(folder / "output.xml", output + "</output>\n");
    // The run is stopped after kTrimWall; the text returned is appended to the errors below.
    const std::string said = run_model_headless(
        program, folder, {"--root=" + folder.string(), "--script=scripts/trim.xml", "--logdirectivefile=output.xml",
                          "--nohighlight"},
        kTrimWall);

    // The last row: where the pilot settled.
    std::ifstream csv(folder / "trim.csv", std::ios::binary);
    std::string line, header, last;
    // The first line becomes the header and each later line replaces `last`, so `last` ends as the
    // final row; an empty file leaves both empty and the column lookup throws.
    while (std::getline(csv, line)) {
        if (line.size() > kMaxModelLine) throw std::runtime_error("JSBSim wrote a row longer than the model's lines");
        (header.empty() ? header : last) = line;
    }
    const std::vector<std::string_view> names = model_fields(header), fields = model_fields(last);
    std::vector<double> values;
    for (const char* column : kTrimColumns) {
        // Matched by suffix, so a header name carrying more in front of the property still counts.
        const auto at = std::find_if(names.begin(), names.end(),
                                     [&](std::string_view name) { return name.ends_with(column); });
        const std::size_t index = std::size_t(at - names.begin());
        const std::optional<double> value =
            at == names.end() || index >= fields.size() ? std::nullopt : model_number(fields[index]);
        if (!value) throw std::runtime_error("JSBSim's trim flight wrote no " + std::string(column) + said);
        values.push_back(*value);
    }
    const double speed = values[0], climb = values[1], elevator = values[2], throttle = values[3], alpha = values[4],
                 blades = values[5];

    AirTrim trim;
    trim.airspeed_kt = speed;
    trim.throttle = std::clamp(throttle, 0.0, 1.0);
    // The trim is the elevator negated, held within -1..1.
    trim.pitch_trim = std::clamp(-elevator, -1.0, 1.0);
    trim.alpha_deg = alpha;
    trim.blade_angle_deg = blades;
    // Asked 100 kt, settled at 98.5 kt climbing 2 ft/s: both tests hold and the trim is level.
    const bool held_speed = std::abs(speed - start.airspeed_kt) <= kSpeedHeldKt, level = std::abs(climb) <= kLevelFps;
    const std::string asked = number(std::round(start.airspeed_kt)) + " kt";
    if (held_speed && level) {
        trim.level = true;
        trim.message = "trimmed for level flight at " + asked + ": throttle " + percent(trim.throttle) + ", trim " +
                       number(std::round(trim.pitch_trim * 100) / 100);
    } else if (level && trim.throttle >= 0.99 && speed < start.airspeed_kt) {
        trim.message = "full power holds " + number(std::round(speed)) + " kt level at this height, not " + asked +
                       ": trimmed for " + number(std::round(speed)) + " kt, the aircraft slows to it";
    } else {
        // All settled values are dropped: a default AirTrim, with `level` false.
        trim = AirTrim{};
        trim.message = "no level flight at " + asked + " (below the stall): untrimmed, full throttle";
    }
    return trim;
}

}  // namespace host
