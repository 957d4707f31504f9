/*
 * Reads host variable names, units and values as people type them, and refuses anything else with
 * std::invalid_argument. parse_assignment splits the text at the first '='. The left side goes to
 * parse_variable_name, which resolves a name, a decimal token or a 0x token to a TypedVariable.
 * The right side goes to parse_variable_value, which reads the number and any unit, converts it
 * with to_host_value and bounds it with checked_variable_value. Refusal messages quote the input
 * and add the nearest names or the variable's units. apply_assignment sends token 0 to the heading
 * and any other token to its variable.
 */
#include "host/model/variable_values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/bounds/printable_text.h"
#include "host/model/name_suggestions.h"

namespace host {
namespace {

// Strips only spaces and tabs at either end, so " airspeed " and "185 km/h" read as intended.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Quotes at most the first 64 characters, passed through printable_text, which keeps long input
// from swamping the message.
std::string quoted(std::string_view text) { return "\"" + printable_text(std::string(text.substr(0, 64))) + "\""; }

// What a variable takes, for messages: "kt, km/h, or a plain number in knots".
std::string units_taken(const HostVariable& variable) {
    // Suffixes kt and km/h with host unit knots give "kt, km/h, or a plain number in knots". Units
    // without a suffix are left out.
    std::string units;
    for (const DisplayUnit& unit : variable.units)
        if (unit.suffix) units += (units.empty() ? "" : ", ") + std::string(unit.suffix);
    return (units.empty() ? "" : units + ", or ") + "a plain number in " + variable.host_unit;
}

}  // namespace

std::string variable_title(const TypedVariable& variable) {
    return variable.known ? std::string(variable.known->name) : "variable " + std::to_string(variable.token);
}

TypedVariable parse_variable_name(std::string_view text, OtherTokens others) {
    text = trimmed(text);
    // A name starts with a letter; anything else is read as a token.
    const bool is_name = !text.empty() && (std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_');
    if (is_name) {
        if (const HostVariable* variable = find_host_variable(text)) return {variable->token, variable};
        // The heading is matched by its exact spelling. It has no token path, because its token 0
        // is refused below.
        if (text == kAircraftHeadingEntry.name) return {kAircraftHeading, &kAircraftHeadingEntry};
    } else {
        // Decimal, or hexadecimal after 0x.
        const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        const std::string_view digits = hex ? text.substr(2) : text;
        uint64_t token = 0;
        // Parsing into uint64_t refuses any sign. Values past UINT32_MAX are caught by the range
        // test instead of wrapping. For example, "0x3D" gives 61.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), token, hex ? 16 : 10);
        // The whole text must be digits, so "61a" is refused, as is 0.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || token < 1 ||
            token > UINT32_MAX)
            throw std::invalid_argument("variable token " + quoted(text) +
                                        " is not a whole number from 1 to 4294967295");
        if (const HostVariable* variable = find_host_variable(uint32_t(token))) return {variable->token, variable};
        // With Accept, an unknown token comes back with no entry, so messages call it "variable
        // TOKEN" and a unit given for it is refused.
        if (others == OtherTokens::Accept) return {uint32_t(token), nullptr};
    }
    std::vector<std::string> known;
    // Suggestions are made in the form typed: names for a name, decimal tokens for a number.
    for (const HostVariable& entry : kHostVariables) known.push_back(is_name ? entry.name : std::to_string(entry.token));
    if (is_name) known.push_back(kAircraftHeadingEntry.name);
    throw std::invalid_argument((is_name ? "no variable is named " : "no variable has the token ") + quoted(text) +
                                name_suggestion(std::string(text), known) + "; docs/variables.md lists them");
}

const DisplayUnit& parse_unit(const HostVariable& variable, std::string_view text) {
    text = trimmed(text);
    if (const DisplayUnit* unit = find_display_unit(variable, text)) return *unit;
    throw std::invalid_argument(quoted(text) + " is no unit of " + variable.name + ": it takes " +
                                units_taken(variable));
}

double checked_variable_value(const TypedVariable& variable, double value) {
    // isfinite refuses NaN and both infinities. The limit is inclusive, so exactly 1e9 passes and
    // 1.000001e9 does not.
    if (!std::isfinite(value) || std::fabs(value) > kVariableValueLimit)
        throw std::invalid_argument(variable_title(variable) + " needs a finite number within ±1e9");
    return value;
}

double parse_variable_value(const TypedVariable& variable, std::string_view text) {
    text = trimmed(text);
    std::string_view number = text;
    // std::from_chars accepts no leading plus for a double, so the plus is stripped first.
    if (number.starts_with('+')) number.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Input with nothing parsed, such as "kt100", is refused.
    if (number.empty() || end == number.data() || error == std::errc::invalid_argument)
        throw std::invalid_argument(variable_title(variable) + ": " + quoted(text) + " is not a number" +
                                    (variable.known ? " (it takes " + units_taken(*variable.known) + ")" : ""));
    // A number too large for a double, such as "1e999", becomes HUGE_VAL and fails with the range
    // message.
    if (error == std::errc::result_out_of_range) return checked_variable_value(variable, HUGE_VAL);
    // Whatever follows the number, trimmed, is the unit: "100 kts" gives 100 and "kts".
    const std::string_view unit_text = trimmed(std::string_view(end, number.data() + number.size() - end));
    if (unit_text.empty()) return checked_variable_value(variable, value);
    if (!variable.known)
        throw std::invalid_argument(quoted(unit_text) + " is no unit of " + variable_title(variable) +
                                    ", which the host does not know: give a plain number");
    // The limit is tested after conversion, on the value in the host's unit.
    return checked_variable_value(variable, to_host_value(parse_unit(*variable.known, unit_text), value));
}

std::pair<uint32_t, double> parse_assignment(std::string_view text, OtherTokens others) {
    // Splits at the first '=': "a=b=c" gives the name "a" and the value text "b=c".
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        throw std::invalid_argument(quoted(text) + " is not NAME=VALUE (e.g. airspeed=100kt)");
    const TypedVariable variable = parse_variable_name(text.substr(0, equals), others);
    // The name is read first, so a bad name is reported before a bad value.
    return {variable.token, parse_variable_value(variable, text.substr(equals + 1))};
}

void apply_assignment(HostState& state, uint32_t token, double value) {
    // Only the heading entry yields token 0, because parsed tokens start at 1.
    if (token == kAircraftHeading) state.set_heading(value);
    else state.set_variable(token, value);
}

}  // namespace host
