// Feed: what one FlightGear packet carries and how it is checked.
//
// FlightGear sends the properties named in flightgear/Protocol/velan-panel.xml
// as one line of comma-separated numbers per UDP packet, in the order of
// flightgear_fields(). The test tests/flightgear_feed_test.cpp keeps the
// protocol file and this table in step.
//
// A packet is untrusted: it is refused whole (never used in part) when it is
// longer than kMaxPacketBytes, does not hold exactly one number per field,
// holds anything but plain finite decimal numbers, or a number outside its
// field's range. Values inside the range are converted to the host's units
// (framework/host_variables.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace host::feed {

// The longest packet taken: the fields at their widest fit in about half.
constexpr std::size_t kMaxPacketBytes = 1024;

// How a FlightGear value becomes a host value.
enum class FieldKind {
    Value,     // host = to_host_value(unit, fg * scale)
    Control,   // as Value, but the panel moves it too (written only when the simulator changes it)
    Magnetos,  // 0 off, 1 right, 2 left, 3 both: the two magneto variables (a control)
    Shown,     // carried and shown in the feed's state, no host variable
};

struct FeedField {
    const char* property;  // FlightGear property path
    const char* name;      // host variable name, or a name of its own for Shown
    FieldKind kind;
    const char* unit;      // suffix of a display unit of the variable; null: the host's own unit
    double scale;          // FlightGear value * scale = value in that unit
    double min, max;       // FlightGear values outside are refused
    // A control's second property, set to the same value: aircraft that take
    // the pilot's levers and switches from properties of their own copy them
    // over the engine's every frame (the c172p: its current-engine levers,
    // its magneto and starter switches), which would undo a set of the
    // engine's property alone. Null: none.
    const char* also = nullptr;
};

// The protocol's fields in packet order.
const std::vector<FeedField>& flightgear_fields();

enum class Refusal { None, TooLong, WrongCount, Malformed, OutOfRange };
const char* refusal_name(Refusal refusal);

// Checks a packet; on success `values` holds one FlightGear value per field.
Refusal parse_flightgear_packet(std::string_view packet, std::vector<double>& values);

// A host value (token, value) written from a field's FlightGear value.
struct HostValue {
    uint32_t token;
    double value;
};
// The host values of one field (two for the magnetos, none for Shown).
std::vector<HostValue> host_values(const FeedField& field, double flightgear_value);

}  // namespace host::feed
