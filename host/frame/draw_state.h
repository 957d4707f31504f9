// Frame: the draw state of one element, the renderer's whole input.
//
// Each frame the host walks a gauge's element chain and fills one DrawState
// per element, in chain order (first drawn first). A renderer composites the
// module's bitmaps from these records alone; it never reads module records.
//
// Geometry, in gauge pixels (x right, y down from the gauge's top-left):
//   static       bitmap_id drawn with its top-left at (x, y).
//   needle       bitmap_id turned by needle_angle about its pivot, the pivot
//                (pivot_x, pivot_y of the bitmap) placed on (x, y). The
//                bitmap as drawn points along +x, so needle_angle 90 draws it
//                unturned; 0 points it straight up.
//   slider       bitmap_id with its top-left at (x + shift_x, y + shift_y).
//   icon         icon_bitmap with its top-left at (x, y) when icon_shown.
//   moving image strip bitmap_id seen through mask_bitmap_id: the mask's
//                top-left at (x, y), the strip's top-left at
//                (x + strip_offset_x, y + strip_offset_y) when
//                strip_offset_known (it needs both bitmaps' sizes).
//   sprite       texture bitmap_id seen through mask_bitmap_id, the mask's
//                top-left at (x, y). A texture pixel at t (relative to the
//                texture's centre) lands on
//                    pivot + R(sprite_angle) * (t * texture_scale + shift)
//                where R turns anticlockwise on the screen for a positive
//                angle and pivot = (pivot_x, pivot_y) is a gauge point.
// Failures: visible false means the element is not drawn at all; frozen
// means the record repeats the state of the frame before the failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/gauge_records.h"
#include "host/resources/bitmap_sizes.h"

namespace host {

// What an active failure does to an element (chosen per failure action).
enum class FailureEffect : uint8_t {
    None,    // no active failure reaches the element
    Freeze,  // action 0 (and any action the host does not know): keeps its last state
    Zero,    // action 1: drawn as for value 0 on every axis
    Bottom,  // action 2: a needle rests on its first scale point; other kinds as Zero
    Hide,    // action 3: not drawn
};

const char* failure_effect_name(FailureEffect effect);
FailureEffect failure_effect_of_action(uint32_t action);

struct DrawState {
    const ElementHeader* element = nullptr;
    ElementKind kind = kStatic;
    uint32_t bitmap_id = 0;
    int32_t x = 0, y = 0;
    int32_t pivot_x = 0, pivot_y = 0;
    uint32_t draw_flags = 0;
    bool visible = true;

    // Values after callbacks: needle and icon use values[0]; slider and moving
    // image x and y; sprite x, y and rotation.
    double values[3] = {0, 0, 0};

    double needle_angle = 0;  // degrees clockwise from up, in [0, 360)

    double shift_x = 0, shift_y = 0;  // slider: pixels; sprite: texture shift

    int32_t icon_index = -1;  // the value as an index; -1 none
    bool icon_shown = false;
    uint32_t icon_bitmap = 0;

    uint32_t mask_bitmap_id = 0;  // moving image and sprite: mask_bitmap_id(bitmap_id), framework/resource_ids.h
    double strip_fraction_x = 0, strip_fraction_y = 0;  // 0 at the first bound, 1 at the second
    bool strip_offset_known = false;
    double strip_offset_x = 0, strip_offset_y = 0;  // strip top-left relative to the mask's

    double sprite_angle = 0;  // degrees, positive anticlockwise on the screen
    float texture_scale_x = 1, texture_scale_y = 1;

    // The first entry of the element's failure list whose key is active.
    uint32_t failure_key = 0;
    uint32_t failure_action = 0;
    FailureEffect failure = FailureEffect::None;
    bool frozen = false;
};


// Where a gauge's records lie: the loaded image of the module it came from.
// A table that a record points to is read only as far as it lies inside,
// whatever its length field claims.
class RecordMemory {
public:
    virtual ~RecordMemory() = default;
    // Whether [address, address + size) lies inside.
    virtual bool holds(const void* address, std::size_t size) const = 0;
};

}  // namespace host
