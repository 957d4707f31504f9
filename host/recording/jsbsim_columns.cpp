#include "host/recording/jsbsim_columns.h"

#include <string>

#include "framework/host_variables.h"

namespace host {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

constexpr int kLeftMagneto[] = {1, 3};   // JSBSim's magneto switch: 0 off, 1 left, 2 right, 3 both
constexpr int kRightMagneto[] = {2, 3};

// Where two properties stand for one variable, the first present wins.
constexpr JsbsimColumn kColumns[] = {
    {"velocities/vc-kts", var::kAirspeed, "kt"},
    {"velocities/h-dot-fps", var::kVerticalSpeed, "ft/min", 60},
    {"atmosphere/pressure-altitude", var::kAltitude, "ft"},
    {"position/h-sl-ft", var::kAltitude, "ft"},
    {"attitude/theta-deg", var::kPitch, "deg"},
    {"attitude/theta-rad", var::kPitch, "deg", kDegreesPerRadian},
    {"attitude/phi-deg", var::kBank, "right"},
    {"attitude/phi-rad", var::kBank, "right", kDegreesPerRadian},
    {"attitude/psi-deg", var::kCompassHeading, "deg"},
    {"attitude/psi-deg", var::kGyroHeading, "deg"},
    {"attitude/psi-rad", var::kCompassHeading, "deg", kDegreesPerRadian},
    {"attitude/psi-rad", var::kGyroHeading, "deg", kDegreesPerRadian},
    {"velocities/psidot-rad_sec", var::kTurnRate, "deg/s", kDegreesPerRadian},
    // The lateral load at the pilot (G, right): the reader takes the ball from
    // it over the normal load, kBallNormalLoad, when the file has that too.
    {"accelerations/n-pilot-y-norm", var::kBall, nullptr},
    {"accelerations/Nz", var::kLoadFactor, "G"},
    {"propulsion/engine/engine-rpm", var::kEngineRpm, "rpm"},
    {"propulsion/engine/map-inhg", var::kManifoldPressure, "inHg"},
    {"propulsion/engine/fuel-flow-rate-pps", var::kFuelFlow, "lb/h", 3600},
    {"propulsion/engine/fuel-flow-rate-gph", var::kFuelFlow, "gal/h"},
    {"propulsion/engine/cht-degF", var::kCylinderHeadTemperature, "F"},
    {"propulsion/engine/oil-temperature-degF", var::kOilTemperature, "F"},
    // An aircraft with an inverted oil system of its own writes its pressure there.
    {"systems/oil/pressure-psi", var::kOilPressure, "psi"},
    {"propulsion/engine/oil-pressure-psi", var::kOilPressure, "psi"},
    {"propulsion/tank/pct-full", var::kFuelForward, "%"},
    {"propulsion/tank[1]/pct-full", var::kFuelAft, "%"},
    {"fcs/throttle-cmd-norm", var::kThrottle, "%", 100},
    {"fcs/mixture-cmd-norm", var::kMixture, "%", 100},
    {"propulsion/magneto_cmd", var::kLeftMagneto, nullptr, 1, 0, kLeftMagneto},
    {"propulsion/magneto_cmd", var::kRightMagneto, nullptr, 1, 0, kRightMagneto},
    {"propulsion/starter_cmd", var::kStarter, nullptr},
};

// A property's name with its first instances' "[0]" left out: JSBSim names
// engine 0 both "propulsion/engine" and "propulsion/engine[0]".
std::string without_first_index(std::string_view property) {
    std::string out;
    out.reserve(property.size());
    for (std::size_t i = 0; i < property.size(); ++i) {
        if (property.substr(i, 3) == "[0]") {
            i += 2;
            continue;
        }
        out += property[i];
    }
    return out;
}

}  // namespace

std::span<const JsbsimColumn> jsbsim_columns() { return kColumns; }

std::string jsbsim_property(std::string_view header) {
    // The CSV output names properties from the root of the property tree.
    if (header.starts_with("/fdm/jsbsim/")) header.remove_prefix(std::string_view("/fdm/jsbsim/").size());
    return without_first_index(header);
}

std::span<const JsbsimColumn> jsbsim_columns_of(std::string_view property) {
    const std::string name = jsbsim_property(property);
    std::size_t first = 0;
    while (first < std::size(kColumns) && name != kColumns[first].property) ++first;
    std::size_t end = first;
    while (end < std::size(kColumns) && name == kColumns[end].property) ++end;
    return std::span<const JsbsimColumn>(kColumns).subspan(first, end - first);
}

}  // namespace host
