// Loading: a frame's value callbacks of one module asked for together.
//
// A module whose code runs behind a boundary (an emulated module in its
// worker process) answers a list of value callbacks in one crossing each
// way instead of one per callback. The frame (host/frame/frame_calls.h)
// decides what to ask and when; the module runs the calls in the order
// given, as if they had been made one by one, and says of each whether it
// returned, faulted, or was left out:
//   - after a callback faults, the later calls of the same group (the
//     callbacks of one element, of which the frame makes no more once one
//     fails) are left out;
//   - after a callback during which the host's state changed (a module
//     service other than lookup_var), every later call is left out: their
//     inputs were taken from the state before, and the frame makes them
//     again one by one.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "framework/gauge_records.h"

namespace host {

struct ValueCall {
    const void* callback = nullptr;  // the element's callback, as its record holds it
    ElementHeader* element = nullptr;
    uint32_t group = 0;
};

struct ValueCallResult {
    enum class State : uint8_t { LeftOut, Returned, Faulted };
    State state = State::LeftOut;
    double value = 0;
    std::string fault;  // Faulted: the message a call made alone would have raised
};

class ValueBatcher {
public:
    // `results` has one entry per call. A call the module cannot run (its
    // worker is gone) is Faulted with the reason.
    virtual void call_values(std::span<const ValueCall> calls, std::span<ValueCallResult> results) = 0;

protected:
    ~ValueBatcher() = default;
};

}  // namespace host
