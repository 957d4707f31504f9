// Mouse: a gauge's mouse rectangle list read into boxes in gauge pixels, and
// what the pointer does over them.
//
// Reading the list: a parent opens a group that its end-of-parent entry
// closes; the boxes of the entries inside are relative to the parent's box.
// A parent of size 0 x 0 at (0,0) stands for its enclosing box (the whole
// gauge for the outermost one). Extra entries (kind 4) are skipped. The list
// is read until its end entry, at most kMaxMouseEntries entries; a list that
// is malformed (no end, an end-of-parent with no parent open, an unknown
// kind) keeps what was read before the fault and says what is wrong.
//
// Hit rules: a point hits a child when it lies inside the child's box and
// inside every enclosing parent's box. Where children overlap, the first in
// list order wins. The tooltip shown at a point is that of the innermost
// parent containing it whose tooltip id is not 0; it is read from the
// module's record each time (a module may set it at run time).
//
// Pointer actions (MouseInput): a left press on a child acts when its event
// flags have the left-click bit; while the button stays down, a child with
// the repeat bit acts again once per host frame; a move while down acts on a
// child with the drag bit, with coordinates still relative to the child that
// was pressed, even outside its box. To act is to call the child's handler
// with the click record, or, with no handler, to fire its event id with
// value 0. A handler that fails (an emulated module's fault, or any
// exception it lets out) is reported in the action; the pointer goes on.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "framework/gauge_records.h"
#include "host/loading/record_bounds.h"
#include "host/model/host_state.h"

namespace host {

// Event flag bits the host tests.
constexpr uint32_t kMouseBitLeftClick = 0x20000000;
constexpr uint32_t kMouseBitRepeat = 0x00200000;
constexpr uint32_t kMouseBitDrag = 0x00800000;

struct Box {
    // A box without bounds on a side reaches the limit of int.
    int32_t left = std::numeric_limits<int32_t>::min() / 2;
    int32_t top = std::numeric_limits<int32_t>::min() / 2;
    int32_t right = std::numeric_limits<int32_t>::max() / 2;   // exclusive
    int32_t bottom = std::numeric_limits<int32_t>::max() / 2;  // exclusive

    bool contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool bounded() const;
};

struct MouseBox {
    MouseRect* rect = nullptr;  // the module's record (read live)
    std::size_t list_index = 0;
    int depth = 0;  // parents enclosing this entry
    Box box;        // in gauge pixels
    Box clip;       // intersection of the enclosing parents' boxes
};

struct MouseMap {
    std::vector<MouseBox> parents;   // in list order
    std::vector<MouseBox> children;  // in list order
    std::string error;               // empty for a well-formed list
};

// Reads `list`; `gauge_size` (the root bitmap's size) bounds the whole-gauge
// parent when known.
MouseMap read_mouse_list(MouseRect* list, std::optional<std::pair<int, int>> gauge_size);

// The child a point hits, or null.
const MouseBox* child_at(const MouseMap& map, int32_t x, int32_t y);

// The tooltip id shown at a point (0 for none).
uint32_t tooltip_at(const MouseMap& map, int32_t x, int32_t y);

// What one mouse action did.
struct MouseAction {
    const MouseBox* child = nullptr;  // the child acted on, or null
    bool handler_called = false;
    uint32_t event_fired = 0;  // key event fired by the host itself, or 0
    uint32_t flags = 0;        // the event flags of the action
    int32_t x = 0, y = 0;      // relative to the child's box
    std::string fault;         // why the handler failed; empty when it did not
};

// The pointer over one gauge: press, frames while held, moves, release.
// Calls module code: bind the services to the host state first.
class MouseInput {
public:
    // Presses the left button at (x, y) in gauge pixels; acts on the child
    // hit when its flags have the left-click bit. Returns what was done.
    MouseAction press(const MouseMap& map, HostState& state, int32_t x, int32_t y);
    // One host frame with the button down: the pressed child acts again when
    // it has the repeat bit.
    MouseAction frame(HostState& state);
    // The pointer moves to (x, y) with the button down: the pressed child
    // acts when it has the drag bit.
    MouseAction move(HostState& state, int32_t x, int32_t y);
    void release();
    bool held() const { return held_; }
    // The key event of the child pressed (0: none, or it has no event).
    uint32_t pressed_event() const { return pressed_ ? uint32_t(pressed_->rect->event_id) : 0; }

private:
    MouseAction act(HostState& state, uint32_t flags);

    bool held_ = false;
    const MouseBox* pressed_ = nullptr;
    int32_t x_ = 0, y_ = 0;
};

}  // namespace host
