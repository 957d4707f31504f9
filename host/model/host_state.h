// Model: everything the host knows about the aircraft and the panel.
//
// Owns the variable store (token -> value, in the host's units), the key event
// effects (the aircraft model), the panel windows by ident, the set of active
// failures and the log of what modules asked of the host. Module code reaches
// it only through the panel services (host/services); the frame and mouse
// rooms read variables and fire key events through it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace host {

// One thing a module (or the host's own mouse code) asked of the host.
struct HostCall {
    enum class Kind { KeyEvent, WindowOpen, WindowClose, WindowToggle, ElementList };
    Kind kind;
    uint32_t number = 0;  // key event number or window ident
    uint32_t value = 0;   // key event value, or the argument of an element-list call
    const char* operation = "";  // element-list operation name
};

const char* call_kind_name(HostCall::Kind kind);

// What a key event does to the variables.
enum class KeyEffectKind {
    Toggle,        // variable becomes 1 if it was 0, else 0
    Step,          // variable += step, clamped to [min, max]
    SetClamped,    // variable = the event value read as a signed 32-bit integer, clamped
    StarterStep,   // the key switch one position towards OFF (step -1) or START (+1)
    CageAttitude,  // the attitude indicator's pitch and bank read 0 again
    LogOnly,       // known, logged, no variable of the model changes
};

struct KeyEffect {
    uint32_t event;
    KeyEffectKind kind;
    uint32_t token;  // variable acted on (0 for the kinds that name their own)
    double step;
    double min;
    double max;
    const char* meaning;
};

// The aircraft model: every key event a gauge fires or names, with its effect.
const std::vector<KeyEffect>& key_effects();
const KeyEffect* find_key_effect(uint32_t event);

// Variables the model starts with (the pressure setting,
// var::kPressureSetting); every other variable starts at 0.
constexpr double kStandardPressureMb = 1013.25;

class HostState {
public:
    HostState();

    // Variables. An unknown token reads as 0.
    double variable(uint32_t token) const;
    // While `reads` is not null, every token read is added to it (by the
    // frame's walk and by modules' lookups alike): how the variables
    // reference finds what each gauge reads. Null stops it.
    void record_reads(std::set<uint32_t>* reads) { reads_ = reads; }
    void set_variable(uint32_t token, double value);
    // Turns the aircraft to `degrees`: the compass shows it (the host's
    // aircraft is nowhere in particular: no magnetic variation), the
    // directional gyro shows it plus its drift (variable 85, which the drift
    // knob sets).
    void set_heading(double degrees);
    const std::map<uint32_t, double>& variables() const { return variables_; }

    // Performs a key event: logs it, then applies its effect (unknown events
    // are logged only).
    void fire_key_event(uint32_t event, uint32_t value);

    // Panel windows by ident. A window the host has not heard of exists on
    // demand, closed; the main panel (ident 0) starts open.
    void open_window(uint32_t ident);
    void close_window(uint32_t ident);
    void toggle_window(uint32_t ident);
    bool window_open(uint32_t ident) const;
    const std::map<uint32_t, bool>& windows() const { return windows_; }

    // Failures by key; elements whose failure list names an active key apply
    // the listed action (host/frame/draw_rules.h says what each looks like).
    void set_failure(uint32_t key, bool active);
    bool failure_active(uint32_t key) const { return failures_.count(key) != 0; }
    const std::set<uint32_t>& failures() const { return failures_; }

    // Element-list calls of version-700 modules are only logged.
    void log_element_list_call(const char* operation, uint32_t argument);

    // Everything asked of the host so far, in order.
    const std::vector<HostCall>& log() const { return log_; }
    void clear_log() { log_.clear(); }

private:
    void step_starter(int direction);

    std::map<uint32_t, double> variables_;
    std::map<uint32_t, bool> windows_;
    std::set<uint32_t> failures_;
    std::vector<HostCall> log_;
    std::set<uint32_t>* reads_ = nullptr;
};

}  // namespace host
