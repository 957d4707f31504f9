/*
 * Walks a gauge's element tree each frame and turns each element into a DrawState in
 * drawing.elements, index by index, using last frame's entry at the same index as the element's
 * previous state. update_gauge does the depth-first walk. update_element fills a fresh state,
 * finds the first active failure, reads inputs from the variables, runs the kind's value callbacks
 * and draw rules, then picks the fresh, frozen or previous state. When a FrameCalls is passed,
 * every value callback goes through it, so one walk serves the planning pass, the drawing pass and
 * direct calls. refresh_element_inputs is also handed to FrameCalls to reread inputs before a
 * batched run.
 */
#include "host/frame/frame_update.h"

#include "host/frame/draw_rules.h"

#include "framework/resource_ids.h"

#include <iterator>

namespace host {
namespace {

// Token 0 means the variable is not bound; its value is then left as it is.
void refresh(HostVar& var, const HostState& state) {
    if (var.token != 0) var.value = state.variable(var.token);
}

// A value callback, called directly or through the frame's calls.
template <typename Element, typename Callback>
double call_value(FrameCalls* calls, Callback callback, Element* element) {
    // Without frame calls the callback is called at once with its own type.
    if (!calls) return callback(element);
    // A lambda without captures converts to the plain function pointer Invoke; it casts the erased
    // pointers back to the callback's type and the element's type, so FrameCalls can call it when
    // the call is made alone.
    const FrameCalls::Invoke invoke = [](const void* function, ElementHeader* header) {
        return reinterpret_cast<Callback>(const_cast<void*>(function))(reinterpret_cast<Element*>(header));
    };
    // The callback's address and the element's header identify the call, and the drawing pass
    // matches them against the plan.
    return calls->value(reinterpret_cast<const void*>(callback), &element->head, invoke);
}

// An axis moves when it follows a variable or has a callback.
template <typename Element, typename Callback>
double axis_value(FrameCalls* calls, Element* element, HostVar& var, Callback callback) {
    // A callback wins over a variable; an axis with neither is 0.
    if (callback) return call_value(calls, callback, element);
    return var.token != 0 ? var.value : 0.0;
}

void apply_failure_list(const ElementHeader* element, const HostState& state, DrawState& out) {
    // Reset so an element with no active failure reports none.
    out.failure = FailureEffect::None;
    out.failure_key = 0;
    out.failure_action = 0;
    // No list, or no failure active at all, skips the scan.
    if (!element->failures || state.failures().empty()) return;
    // The list ends at a zero key or after kMaxFailureRecords entries; the first active key wins,
    // so the list's order is its priority.
    for (std::size_t i = 0; i < kMaxFailureRecords; ++i) {
        const FailureRecord& record = element->failures[i];
        if (record.key == 0) return;
        if (state.failure_active(record.key)) {
            out.failure_key = record.key;
            out.failure_action = record.action;
            out.failure = failure_effect_of_action(record.action);
            return;
        }
    }
}

void compute_needle(NeedleElement* needle, FrameCalls* calls, const RecordMemory* memory, DrawState& out) {
    // The value is asked for even under a failure; values[0] keeps the raw answer and only the
    // value drawn is overridden.
    out.values[0] = needle->callback ? call_value(calls, needle->callback, needle) : needle->var.value;
    double value = out.values[0];
    if (out.failure == FailureEffect::Zero) value = 0;
    // The table is bounded by memory before any entry is read, including the first entry that
    // Bottom uses.
    const uint32_t length = readable_scale_length(needle->scale, needle->scale_length, memory);
    // Bottom rests on the first entry's value and so on its direction; with no readable entry,
    // needle_angle gives 0.
    if (out.failure == FailureEffect::Bottom && length > 0)
        value = needle->scale[0].value;
    out.needle_angle = needle_angle(needle->scale, length, needle->head.x, needle->head.y, value);
}

void compute_slider(SliderElement* slider, FrameCalls* calls, DrawState& out) {
    out.values[0] = axis_value(calls, slider, slider->x_var, slider->x_callback);
    out.values[1] = axis_value(calls, slider, slider->y_var, slider->y_callback);
    // Bottom acts as Zero for sliders; otherwise shift is value times scale, e.g. 0.5 * 40 = 20
    // pixels.
    const bool zero = out.failure == FailureEffect::Zero || out.failure == FailureEffect::Bottom;
    out.shift_x = zero ? 0 : out.values[0] * slider->x_scale;
    out.shift_y = zero ? 0 : out.values[1] * slider->y_scale;
}

void compute_icon(IconElement* icon, FrameCalls* calls, DrawState& out) {
    out.values[0] = icon->callback ? call_value(calls, icon->callback, icon) : icon->var.value;
    const bool zero = out.failure == FailureEffect::Zero || out.failure == FailureEffect::Bottom;
    // Zero and Bottom show the icon's first bitmap.
    out.icon_index = zero ? 0 : icon_index(out.values[0]);
    out.icon_shown = icon_bitmap_shown(out.icon_index, icon->head.bitmap_id, icon->bitmap_count,
                                       &out.icon_bitmap);
    // icon_bitmap_shown writes only when it returns true, so the bitmap is reset here when nothing
    // shows.
    if (!out.icon_shown) out.icon_bitmap = 0;
}

void compute_moving_image(MovingImageElement* image, FrameCalls* calls, const BitmapSizes* sizes, DrawState& out) {
    // An axis moves only with a bound variable or a callback; a fixed axis keeps fraction 0
    // whatever its bounds.
    const bool x_moves = image->x_var.token != 0 || image->x_callback;
    const bool y_moves = image->y_var.token != 0 || image->y_callback;
    out.values[0] = axis_value(calls, image, image->x_var, image->x_callback);
    out.values[1] = axis_value(calls, image, image->y_var, image->y_callback);
    out.mask_bitmap_id = mask_bitmap_id(image->head.bitmap_id);
    const bool zero = out.failure == FailureEffect::Zero || out.failure == FailureEffect::Bottom;
    const double x = zero ? 0 : out.values[0];
    const double y = zero ? 0 : out.values[1];
    out.strip_fraction_x = x_moves ? strip_fraction(x, image->x_min, image->x_max) : 0;
    out.strip_fraction_y = y_moves ? strip_fraction(y, image->y_min, image->y_max) : 0;
    BitmapSize strip, mask;
    // The offsets need both bitmaps' sizes; without sizes, or with either bitmap unknown, they
    // stay 0 and are marked unknown for the renderer.
    out.strip_offset_known = sizes && sizes->size_of(image->head.bitmap_id, &strip) &&
                             sizes->size_of(out.mask_bitmap_id, &mask);
    out.strip_offset_x = out.strip_offset_known ? strip_offset(out.strip_fraction_x, strip.width, mask.width) : 0;
    out.strip_offset_y = out.strip_offset_known ? strip_offset(out.strip_fraction_y, strip.height, mask.height) : 0;
}

void compute_sprite(SpriteElement* sprite, FrameCalls* calls, DrawState& out) {
    out.values[0] = axis_value(calls, sprite, sprite->x_var, sprite->x_callback);
    out.values[1] = axis_value(calls, sprite, sprite->y_var, sprite->y_callback);
    out.values[2] = axis_value(calls, sprite, sprite->rotation_var, sprite->rotation_callback);
    out.mask_bitmap_id = mask_bitmap_id(sprite->head.bitmap_id);
    const bool zero = out.failure == FailureEffect::Zero || out.failure == FailureEffect::Bottom;
    out.shift_x = zero ? 0 : out.values[0] * sprite->x_scale;
    out.shift_y = zero ? 0 : out.values[1] * sprite->y_scale;
    // Rotation is scaled like the shifts; the texture scales are copied whatever the failure.
    out.sprite_angle = zero ? 0 : out.values[2] * sprite->rotation_scale;
    out.texture_scale_x = sprite->texture_scale_x;
    out.texture_scale_y = sprite->texture_scale_y;
}

// The value callbacks of the module an element's refresh calls.
uint64_t callbacks_of(ElementHeader* element) {
    // By value: the fields of the packed records are not aligned.
    const auto set = [](auto callback) { return callback ? 1u : 0u; };
    // Counts the callbacks set on the element, from 0 up to 3 for a sprite; the count is added to
    // drawing.calls.
    switch (element->kind) {
        case kNeedle: return set(reinterpret_cast<NeedleElement*>(element)->callback);
        case kSlider: {
            const auto* slider = reinterpret_cast<SliderElement*>(element);
            return set(slider->x_callback) + set(slider->y_callback);
        }
        case kIcon: return set(reinterpret_cast<IconElement*>(element)->callback);
        case kMovingImage: {
            const auto* image = reinterpret_cast<MovingImageElement*>(element);
            return set(image->x_callback) + set(image->y_callback);
        }
        case kSprite: {
            const auto* sprite = reinterpret_cast<SpriteElement*>(element);
            return set(sprite->x_callback) + set(sprite->y_callback) + set(sprite->rotation_callback);
        }
        default: return 0;
    }
}

// Refreshes one element into `out`; `previous` is its state of the last
// frame, or null on the first. A callback that fails leaves the element as
// it was and says why in `drawing`.
void update_element(ElementHeader* element, const HostState& state, const BitmapSizes* sizes,
                    const RecordMemory* memory, FrameCalls* calls, const DrawState* previous, DrawState& out,
                    GaugeDrawing& drawing) {
    // Built from defaults each frame, so nothing of the last frame comes in except through the
    // explicit copies of previous below.
    DrawState fresh;
    fresh.element = element;
    fresh.kind = element->kind;
    fresh.bitmap_id = element->bitmap_id;
    fresh.x = element->x;
    fresh.y = element->y;
    fresh.pivot_x = element->pivot_x;
    fresh.pivot_y = element->pivot_y;
    fresh.draw_flags = element->draw_flags;
    // The failure is found before the callbacks run, so the compute steps can override the values
    // they draw.
    apply_failure_list(element, state, fresh);
    // Inputs are read just before this element's callbacks, the order FrameCalls repeats when it
    // sends a run.
    refresh_element_inputs(element, state);
    // Each element opens a new group, so a faulted callback makes FrameCalls skip only the rest of
    // this element's calls.
    if (calls) calls->begin_element();

    // Callbacks run whatever the failures: the module sees the same calls.
    drawing.calls += callbacks_of(element);
    // A callback that throws, including a fault passed on by FrameCalls as std::runtime_error,
    // ends this element's computation here.
    try {
        switch (element->kind) {
            case kNeedle: compute_needle(reinterpret_cast<NeedleElement*>(element), calls, memory, fresh); break;
            case kSlider: compute_slider(reinterpret_cast<SliderElement*>(element), calls, fresh); break;
            case kIcon: compute_icon(reinterpret_cast<IconElement*>(element), calls, fresh); break;
            case kMovingImage:
                compute_moving_image(reinterpret_cast<MovingImageElement*>(element), calls, sizes, fresh);
                break;
            case kSprite: compute_sprite(reinterpret_cast<SpriteElement*>(element), calls, fresh); break;
            case kStatic:
            default: break;
        }
    } catch (const std::exception& failure) {
        // faults counts every fault; fault keeps the frame's first message, last_fault the latest.
        ++drawing.faults;
        if (drawing.fault.empty()) drawing.fault = failure.what();
        drawing.last_fault = failure.what();
        // Only a previous state of this same element can be kept; a new or shifted element gets
        // its fresh defaults, hidden only under Hide.
        if (previous && previous->element == element) {
            out = *previous;
        } else {
            fresh.visible = fresh.failure != FailureEffect::Hide;
            out = fresh;
        }
        return;
    }

    // Freeze with no previous state of this element draws the fresh state instead.
    if (fresh.failure == FailureEffect::Freeze && previous && previous->element == element) {
        // Keep last frame's picture; report the failure that holds it.
        DrawState held = *previous;
        held.failure = fresh.failure;
        held.failure_key = fresh.failure_key;
        held.failure_action = fresh.failure_action;
        held.frozen = true;
        out = held;
        return;
    }
    // Hide still computes the element, so its module sees the same callbacks as on other frames.
    fresh.visible = fresh.failure != FailureEffect::Hide;
    out = fresh;
}

}  // namespace

// Reads every bound variable of the element's kind; statics and unknown kinds have none.
void refresh_element_inputs(ElementHeader* element, const HostState& state) {
    switch (element->kind) {
        case kNeedle: refresh(reinterpret_cast<NeedleElement*>(element)->var, state); break;
        case kSlider: {
            auto* slider = reinterpret_cast<SliderElement*>(element);
            refresh(slider->x_var, state);
            refresh(slider->y_var, state);
            break;
        }
        case kIcon: refresh(reinterpret_cast<IconElement*>(element)->var, state); break;
        case kMovingImage: {
            auto* image = reinterpret_cast<MovingImageElement*>(element);
            refresh(image->x_var, state);
            refresh(image->y_var, state);
            break;
        }
        case kSprite: {
            auto* sprite = reinterpret_cast<SpriteElement*>(element);
            refresh(sprite->x_var, state);
            refresh(sprite->y_var, state);
            refresh(sprite->rotation_var, state);
            break;
        }
        default: break;
    }
}

void update_gauge(GaugeHeader* gauge, const HostState& state, const BitmapSizes* sizes,
                  GaugeDrawing& drawing, const RecordMemory* memory, FrameCalls* calls) {
    // error and fault describe this frame only; faults, calls and frames are not reset here.
    drawing.error.clear();
    drawing.fault.clear();
    ++drawing.frames;
    // The root is the first entry of the gauge's element list; a null gauge or list means no root.
    ElementHeader* root = gauge && gauge->elements ? gauge->elements[0] : nullptr;
    if (!root) {
        drawing.elements.clear();
        drawing.error = "the gauge has no root element";
        return;
    }

    // Depth-first walk with an explicit stack of children lists: a list and
    // the index of its next entry.
    struct Pending {
        ElementHeader** list;
        std::size_t next;
    };
    // Holds at most 64 open children lists; deeper nesting stops the walk with an error.
    Pending stack[64];
    std::size_t depth = 0;
    std::size_t count = 0;
    // The element at walk position n takes last frame's entry n as its previous state.
    const std::size_t previous_count = drawing.elements.size();
    ElementHeader* element = root;
    while (element) {
        // The cap on visited elements ends a cyclic tree, which the walk has no other way to
        // notice.
        if (count == kMaxElementsPerGauge) {
            drawing.error = "the element chain runs past " + std::to_string(kMaxElementsPerGauge) +
                            " elements (a cycle?)";
            break;
        }
        // Entries past last frame's count have no previous state.
        const DrawState* previous = count < previous_count ? &drawing.elements[count] : nullptr;
        if (count < drawing.elements.size()) {
            // previous and out are the same entry; update_element assigns out only at its end, so
            // previous still holds last frame's state when it is read.
            update_element(element, state, sizes, memory, calls, previous, drawing.elements[count], drawing);
        } else {
            // A new entry is appended and updated with no previous state.
            drawing.elements.emplace_back();
            update_element(element, state, sizes, memory, calls, nullptr, drawing.elements.back(), drawing);
        }
        ++count;

        // Next: this element's first child, else the next entry of the
        // nearest children list that has one left.
        ElementHeader** children = element->children;
        element = nullptr;
        // children is a null-terminated list; a null first entry means a leaf.
        if (children && children[0]) {
            // A list of one (every chain) needs no return point.
            if (children[1]) {
                if (depth == std::size(stack)) {
                    drawing.error = "the element tree is nested too deep";
                    break;
                }
                stack[depth++] = {children, 1};
            }
            element = children[0];
            continue;
        }
        // Climbs back up: takes the next entry of the innermost list, or drops the list once its
        // null is reached.
        while (depth > 0 && !element) {
            Pending& top = stack[depth - 1];
            // A list with no null within kMaxChildrenPerList entries ends the walk: depth 0 and a
            // null element stop both loops.
            if (top.next == kMaxChildrenPerList) {
                drawing.error = "a children list has no null within " +
                                std::to_string(kMaxChildrenPerList) + " entries";
                depth = 0;
                break;
            }
            element = top.list[top.next];
            if (element)
                ++top.next;
            else
                --depth;
        }
    }
    // Drops the entries of elements not reached this frame, when the tree shrank or the walk
    // stopped early.
    drawing.elements.resize(count);
}

}  // namespace host
