// Model: the one reader of host variables and values as people type them.
//
// The command line (--set, --sweep), scripts (set, get), the live page's
// requests and its push channel all read "NAME=VALUE[UNIT]" here, so a name
// or a unit that works in one works in all:
// - a variable is its name ("airspeed", spelt exactly) or its token ("61");
//   "heading" turns the aircraft, moving every instrument that shows it;
// - a value is a number, optionally followed by a unit of the variable
//   (framework/host_variables.h): "185km/h", "185 KM/H", "100kts", "-30°";
//   a number alone is in the host's own unit;
// - values are finite and within ±kVariableValueLimit: the gauges turn them
//   into 32-bit integers.
// Whatever is refused throws std::invalid_argument with a message that names
// what would have been taken (the nearest names, the variable's units).
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "framework/host_variables.h"
#include "host/model/host_state.h"

namespace host {

constexpr double kVariableValueLimit = 1e9;

// Tokens outside the vocabulary: refused (the command line, where a typo is
// likelier than another maker's variable), or taken as they are (the live
// page, where another maker's module may read them).
enum class OtherTokens { Refuse, Accept };

// "heading" is the aircraft's heading, which more than one instrument shows
// (HostState::set_heading): not a variable of its own, so token 0.
constexpr uint32_t kAircraftHeading = 0;
inline constexpr HostVariable kAircraftHeadingEntry = {
    kAircraftHeading, "heading", "Heading", "degrees",
    "the compass and, with its drift, the directional gyro", {host_units::kDegrees}};

// A variable as typed: its token, and its entry when the vocabulary has one.
struct TypedVariable {
    uint32_t token = 0;
    const HostVariable* known = nullptr;
};

TypedVariable parse_variable_name(std::string_view text, OtherTokens others = OtherTokens::Refuse);
// The unit `text` names for `variable`; refused with the units it takes.
const DisplayUnit& parse_unit(const HostVariable& variable, std::string_view text);
// "VALUE[UNIT]" -> the value in the host's unit.
double parse_variable_value(const TypedVariable& variable, std::string_view text);
// A number given without a unit (JSON): finite and within the limit.
double checked_variable_value(const TypedVariable& variable, double value);
// "NAME=VALUE[UNIT]" -> (token, value in the host's unit).
std::pair<uint32_t, double> parse_assignment(std::string_view text, OtherTokens others = OtherTokens::Refuse);
// Sets what an assignment names: a variable, or the aircraft's heading.
void apply_assignment(HostState& state, uint32_t token, double value);

// How a variable is called in messages: its name, or "variable TOKEN".
std::string variable_title(const TypedVariable& variable);

}  // namespace host
