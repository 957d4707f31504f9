// Flight: what crosses between the host and the flight model's process.
//
// The flight model (JSBSim, a program of its own) runs as a child process in
// a network namespace of its own. Everything that crosses is declared here:
//
//   out of the model  one text line per UDP packet, at kOutputHz: the
//                     properties of model_readings() in columns, after a
//                     first "<LABELS>" line naming each column (the host
//                     finds columns by name, never by position);
//   into the model    "set PROPERTY VALUE" lines over its TCP console (the
//                     properties of model_controls()), and "hold" / "resume";
//   at the start      the script, output directive and initial conditions
//                     the host writes (flight_model.cpp), and two sockets
//                     the child makes inside its namespace and hands over.
//
// Every packet and console answer is untrusted: lines are bounded, numbers
// must be finite, a value out of its reading's range is not applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/model/inclinometer.h"  // kBallEndSlope: the ball's scale

namespace host {

// What the model's output socket and console are inside its own namespace.
// Nothing else lives there, so the ports are fixed.
constexpr uint16_t kModelOutputPort = 5138;
constexpr uint16_t kModelConsolePort = 5139;
constexpr double kOutputHz = 60;  // packets per second the model sends
// No packet for this long while the model should run: it has stalled.
constexpr double kStallSeconds = 0.5;
// A packet or console line longer than this is not the model's.
constexpr std::size_t kMaxModelLine = 8192;

// The host's magnetic variation, degrees east (true heading minus magnetic).
constexpr double kMagneticVariation = 2.0;
// How fast the directional gyro precesses away from the magnetic heading,
// degrees per hour (the drift knob sets it right again).
constexpr double kGyroPrecessionPerHour = 12.0;

// One model property the host reads, and the host variable it becomes
// (token 0: read for the host's own use: the heading, the stall warning,
// the tanks' capacities). `unit` is the property's unit as the model gives
// it; `display` the suffix of the host variable's display unit the value is
// in after `scale` (framework/host_variables.h), null for the host's unit.
struct ModelReading {
    const char* property;
    const char* unit;
    uint32_t token;
    const char* display;
    double scale;
    double min, max;  // a finite value outside these is not the model's: dropped
    const char* how;  // for the vocabulary
};

// A line of the model's output (a UDP packet, a row of its CSV): the
// fields between separators, blanks trimmed; a field as a finite number.
std::vector<std::string_view> model_fields(std::string_view line, char separator = ',');
std::optional<double> model_number(std::string_view field);

// Every reading, in the order of the output directive.
std::span<const ModelReading> model_readings();
// The index of a property in model_readings() (throws std::out_of_range).
std::size_t reading_index(const char* property);

// A control the host sends, from a host variable or the page's stick.
struct ModelControl {
    const char* property;
    const char* from;  // what sets it (for the vocabulary)
};
enum class Control : std::size_t {
    Aileron, Elevator, Rudder, PitchTrim, Throttle, Mixture, Propeller, Magnetos, Starter, BoostPump,
    FuelForward, FuelAft, Count
};
std::span<const ModelControl> model_controls();
const ModelControl& model_control(Control control);

// Reads the model's packets: the labels line, then value lines. Each value
// line becomes the values of the readings it carries (by index of
// model_readings(); NaN where it carries none or one outside the reading's
// range); anything else (a line before the labels, one with another number
// of columns, one too long) is dropped.
class ModelPacketReader {
public:
    struct Values {
        std::optional<double> time;  // the model's time, seconds
        std::vector<double> values;
    };
    // The values of a value line; none for the labels line and for what is dropped.
    std::optional<Values> take(std::string_view packet);
    bool labelled() const { return !columns_.empty(); }

private:
    std::vector<int> columns_;  // column -> reading index (-1: not read); column 0 is the time
};

}  // namespace host
