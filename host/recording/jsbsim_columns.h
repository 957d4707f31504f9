// Recording: the JSBSim properties that stand for host variables, with the
// conversion of their units: the one table of it, read by the recording
// reader for JSBSim's CSV output.
//
//     shown value (in the variable's unit named by `unit`) = property * scale + shift
//
// A property may stand for several variables (the true heading for the
// compass and the heading indicator; the magneto switch for both magnetos,
// through `pick`). Electrics, switches and lights have no property: they
// stay the host's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

struct JsbsimColumn {
    const char* property;  // as JSBSim names it in its CSV header
    uint32_t token;        // the host variable
    const char* unit;      // suffix of the variable's display unit, or null: the host's unit
    double scale = 1;
    double shift = 0;
    // For a property that packs several switches: the variable is 1 when
    // the rounded property is one of these values, else 0 (none: the plain
    // conversion above).
    std::span<const int> pick = {};
};

// The normal load at the pilot (G, down: -1 in level flight): the ball is
// the lateral load over minus this (host/model/inclinometer.h), over 1 G
// when a file lacks it.
constexpr std::string_view kBallNormalLoad = "accelerations/n-pilot-z-norm";

std::span<const JsbsimColumn> jsbsim_columns();
// The rows of a property ("/fdm/jsbsim/propulsion/engine[0]/engine-rpm", as
// the CSV output names it, and "propulsion/engine/engine-rpm" are one),
// empty when it stands for nothing.
std::span<const JsbsimColumn> jsbsim_columns_of(std::string_view property);
// A CSV header's property as the table names it ("propulsion/engine/engine-rpm").
std::string jsbsim_property(std::string_view header);

}  // namespace host
