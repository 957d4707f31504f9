#include "host/frame/frame_calls.h"

#include <span>
#include <stdexcept>

namespace host {

void FrameCalls::plan() {
    mode_ = Mode::Plan;
    batcher_ = nullptr;
    group_ = 0;
    planned_.clear();
    batchers_.clear();
    results_.clear();
    next_ = sent_ = 0;
    skipping_ = false;
    figures_ = {};
}

void FrameCalls::draw(const HostState& state, Refresh refresh) {
    mode_ = Mode::Draw;
    state_ = &state;
    refresh_ = refresh;
    results_.assign(planned_.size(), ValueCallResult{});
    figures_.planned = planned_.size();
    group_ = 0;
}

void FrameCalls::finish() {
    mode_ = Mode::Direct;
    batcher_ = nullptr;
    state_ = nullptr;
}

void FrameCalls::send_run(std::size_t first) {
    ValueBatcher* batcher = batchers_[first];
    std::size_t end = first + 1;
    while (end < planned_.size() && batchers_[end] == batcher) ++end;
    // The first element's inputs were just read by its walk; the others'
    // are read now, as the walk would read them before their calls.
    for (std::size_t i = first + 1; i < end; ++i)
        if (planned_[i].element != planned_[i - 1].element) refresh_(planned_[i].element, *state_);
    batcher->call_values(std::span(planned_).subspan(first, end - first),
                         std::span(results_).subspan(first, end - first));
    ++figures_.batches;
    sent_ = end;
}

double FrameCalls::value(const void* callback, ElementHeader* element, Invoke invoke) {
    switch (mode_) {
        case Mode::Direct: return invoke(callback, element);
        case Mode::Plan:
            planned_.push_back(ValueCall{callback, element, group_});
            batchers_.push_back(batcher_);
            return 0.0;
        case Mode::Draw: break;
    }
    if (skipping_) {
        while (next_ < planned_.size() && planned_[next_].group == skip_group_) ++next_;
        skipping_ = false;
    }
    if (next_ >= planned_.size() || planned_[next_].callback != callback || planned_[next_].element != element) {
        // Off the plan: from here on every call is made alone.
        mode_ = Mode::Direct;
        ++figures_.alone;
        return invoke(callback, element);
    }
    const std::size_t at = next_++;
    if (!batchers_[at]) {
        ++figures_.alone;
        return invoke(callback, element);
    }
    if (at >= sent_) send_run(at);
    const ValueCallResult& result = results_[at];
    switch (result.state) {
        case ValueCallResult::State::Returned: return result.value;
        case ValueCallResult::State::Faulted:
            skipping_ = true;
            skip_group_ = planned_[at].group;
            throw std::runtime_error(result.fault);
        case ValueCallResult::State::LeftOut: break;
    }
    // Left out of its run (the state changed before it): made alone, with
    // the inputs the walk has just read. A fault of it skips its group too.
    ++figures_.alone;
    skipping_ = true;
    skip_group_ = planned_[at].group;
    const double value = invoke(callback, element);
    skipping_ = false;
    return value;
}

}  // namespace host
