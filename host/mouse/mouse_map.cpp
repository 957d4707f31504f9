/*
 * Turns a module's mouse rectangle list into boxes in gauge pixels, then answers hit and tooltip
 * queries and drives the pointer. read_mouse_list walks the list with a stack of open parents.
 * Each entry's box is offset from the innermost open parent's box, and its clip is the
 * intersection of the enclosing boxes. Parents and children are kept in separate vectors in list
 * order, and child_at and tooltip_at scan those vectors. MouseInput keeps a pointer into the map's
 * children from a press until release or the next press, so that map must stay unchanged while the
 * button is held.
 */
#include "host/mouse/mouse_map.h"

#include <algorithm>

#include "host/bounds/saturating.h"

namespace host {
namespace {

// The result may be empty, with left at or past right, and an empty box contains no point. For
// example, (0,0,50,50) and (40,40,90,90) give (40,40,50,50).
Box intersect(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The box of an entry inside `enclosing`, in gauge pixels.
Box entry_box(const MouseRect& rect, const Box& enclosing, bool whole_when_empty) {
    // Only parents pass true, so a 0 x 0 child at (0,0) gets an empty box that nothing hits.
    if (whole_when_empty && rect.x == 0 && rect.y == 0 && rect.width == 0 && rect.height == 0)
        return enclosing;
    // An unbounded enclosing box is the whole gauge of unknown size: origin (0,0).
    const Box unbounded;
    // An unbounded side is found by comparing it with a default Box, so with no gauge size the
    // outermost entries are offset from 0 rather than from min/2.
    const int32_t origin_x = enclosing.left == unbounded.left ? 0 : enclosing.left;
    const int32_t origin_y = enclosing.top == unbounded.top ? 0 : enclosing.top;
    // A module's rectangles may sit anywhere in int: the sums hold at its limits.
    Box box;
    // A parent box from (10,20) and a rect at (5,5) sized 30 x 10 give (15,25) to (45,35). A
    // negative size is clamped to 0, which leaves an empty box.
    box.left = saturating_add(origin_x, rect.x);
    box.top = saturating_add(origin_y, rect.y);
    box.right = saturating_add(box.left, std::max(rect.width, 0));
    box.bottom = saturating_add(box.top, std::max(rect.height, 0));
    return box;
}

}  // namespace

// True only when no side still holds its default limit.
bool Box::bounded() const {
    const Box unbounded;
    return left != unbounded.left && top != unbounded.top && right != unbounded.right &&
           bottom != unbounded.bottom;
}

MouseMap read_mouse_list(MouseRect* list, std::optional<std::pair<int, int>> gauge_size) {
    MouseMap map;
    if (!list) {
        map.error = "the gauge has no mouse rectangle list";
        return map;
    }
    Box gauge;
    // Without a size, the gauge box keeps its default limits, which are the only clip on the
    // outermost entries.
    if (gauge_size) gauge = {0, 0, gauge_size->first, gauge_size->second};

    // Open parents: their box and the clip that holds for their entries.
    struct Open {
        Box box;
        Box clip;
    };
    std::vector<Open> open;
    for (std::size_t i = 0;; ++i) {
        // Tested before list[i] is read, so at most kMaxMouseEntries entries are read.
        if (i == kMaxMouseEntries) {
            map.error = "the list has no end entry within " + std::to_string(kMaxMouseEntries) + " entries";
            break;
        }
        MouseRect& rect = list[i];
        // Taken before the kind tests, from the innermost open parent, or from the gauge when no
        // parent is open.
        const Box enclosing = open.empty() ? gauge : open.back().box;
        const Box clip = open.empty() ? gauge : open.back().clip;
        if (rect.kind == kMouseEnd) {
            // The entries read so far are kept, and the error marks the unclosed parent.
            if (!open.empty()) map.error = "the list ends with a parent still open";
            break;
        }
        // Extra entries add no box and open no group.
        if (rect.kind == kMouseExtra) continue;
        if (rect.kind == kMouseEndParent) {
            if (open.empty()) {
                // i + 1 numbers entries from 1 in the message.
                map.error = "entry " + std::to_string(i + 1) + " closes a parent that is not open";
                break;
            }
            open.pop_back();
            continue;
        }
        if (rect.kind != kMouseParent && rect.kind != kMouseChild) {
            map.error = "entry " + std::to_string(i + 1) + " has the unknown kind " + std::to_string(rect.kind);
            break;
        }
        MouseBox entry;
        entry.rect = &rect;
        entry.list_index = i;
        // Depth counts the open parents, so an outermost entry has depth 0.
        entry.depth = int(open.size());
        entry.box = entry_box(rect, enclosing, rect.kind == kMouseParent);
        entry.clip = clip;
        if (rect.kind == kMouseParent) {
            map.parents.push_back(entry);
            // The parent's own entry keeps the outer clip, while its children get that clip
            // narrowed to the parent's box.
            open.push_back({entry.box, intersect(clip, entry.box)});
        } else {
            map.children.push_back(entry);
        }
    }
    return map;
}

const MouseBox* child_at(const MouseMap& map, int32_t x, int32_t y) {
    // The first child in list order that contains the point wins. The clip test stops a child from
    // being hit where it lies outside an enclosing parent.
    for (const MouseBox& child : map.children)
        if (child.box.contains(x, y) && child.clip.contains(x, y)) return &child;
    return nullptr;
}

uint32_t tooltip_at(const MouseMap& map, int32_t x, int32_t y) {
    uint32_t shown = 0;
    int shown_depth = -1;
    for (const MouseBox& parent : map.parents) {
        if (!parent.box.contains(x, y) || !parent.clip.contains(x, y)) continue;
        const uint32_t id = parent.rect->tooltip_id;
        // The strict greater-than keeps, among parents of equal depth, the first in list order.
        // The id is read from the record on each call.
        if (id != 0 && parent.depth > shown_depth) {
            shown = id;
            shown_depth = parent.depth;
        }
    }
    return shown;
}

MouseAction MouseInput::press(const MouseMap& map, HostState& state, int32_t x, int32_t y) {
    // Drops any earlier press before starting the new one.
    release();
    x_ = x;
    y_ = y;
    pressed_ = child_at(map, x, y);
    // Held even when nothing was hit, so later moves update the position but act on nothing.
    held_ = true;
    if (!pressed_ || !(pressed_->rect->event_flags & kMouseBitLeftClick)) {
        MouseAction none;
        // The child hit is reported even when it does not act.
        none.child = pressed_;
        return none;
    }
    return act(state, kMouseLeftSingle);
}

MouseAction MouseInput::frame(HostState& state) {
    if (!held_ || !pressed_ || !(pressed_->rect->event_flags & kMouseBitRepeat)) return {};
    return act(state, kMouseLeftRepeat);
}

MouseAction MouseInput::move(HostState& state, int32_t x, int32_t y) {
    if (!held_) return {};
    x_ = x;
    y_ = y;
    // The position is updated before the drag test, so the next action uses the latest point.
    if (!pressed_ || !(pressed_->rect->event_flags & kMouseBitDrag)) return {};
    return act(state, kMouseLeftDrag);
}

void MouseInput::release() {
    held_ = false;
    pressed_ = nullptr;
}

MouseAction MouseInput::act(HostState& state, uint32_t flags) {
    MouseAction action;
    action.child = pressed_;
    action.flags = flags;
    // Relative to the pressed box, held at the limits of int (a drag far off).
    action.x = saturating_sub(x_, pressed_->box.left);
    action.y = saturating_sub(y_, pressed_->box.top);
    MouseRect* rect = pressed_->rect;
    // A handler takes precedence, so the event id is fired only for a record without one.
    if (rect->handler) {
        ClickRecord click{action.x, action.y, 0, rect};
        action.handler_called = true;
        // Only exceptions derived from std::exception are caught, and their text goes into fault.
        try {
            rect->handler(&click, flags);
        } catch (const std::exception& failure) {
            action.fault = failure.what();
        }
    } else if (rect->event_id != 0) {
        state.fire_key_event(rect->event_id, 0);
        action.event_fired = rect->event_id;
    }
    return action;
}

}  // namespace host
