// Push-pull levers (throttle and mixture): a knob that slides up a shaft as
// its host variable goes from 0 to full travel, and a click or drag anywhere
// on the lever that asks for the lever position at the pointer's height. A
// lever's file holds its name, bitmaps, knob place and travel, the box the
// pointer acts in, and its click handler (which fires its own key event);
// the records come from the builders below.
#pragma once

#include <array>
#include <cstdint>

#include "framework/gauge_kit.h"
#include "framework/gauge_records.h"
#include "framework/host_variables.h"

// Full travel of a lever in key-event units: 0 idle or lean, 16384 full.
constexpr double kLeverFullTravel = var::kLeverFull;

// The height of the pointer in the hit box, top = full travel and bottom = 0,
// truncated toward zero. The value is not clamped to the travel: a pointer
// above or below the box gives more than 16384 or less than 0. It saturates at
// the 32-bit range, and a click without a hit box (or with an empty one) gives 0.
int32_t lever_position(const ClickRecord* click);

constexpr uint32_t kLeverSizeMm = 109;

// The knob: its bitmap's top-left at idle, its variable and the pixels it
// moves per unit of it (negative: upwards).
struct LeverKnob {
    uint32_t bitmap;
    int32_t x, y;
    uint32_t token;
    double y_scale;
};

// The box the lever takes clicks in, in gauge pixels.
struct LeverBox {
    int32_t x, y, width, height;
};

constexpr SliderElement lever_knob(GaugeHeader800& gauge, LeverKnob knob) {
    return {
        .head = {.kind = kSlider, .bitmap_id = knob.bitmap, .x = knob.x, .y = knob.y, .gauge = &gauge.head,
                 .draw_flags = 0x3},
        .x_scale = 1.0,
        .y_var = {.token = knob.token},
        .y_scale = knob.y_scale,
    };
}

// A whole-gauge parent and the lever's own box with its tooltip, the lever's
// extra entry (`extra` in its tooltip field), and one child over the box: hand
// cursor, left click and drag, the lever's click handler.
constexpr std::array<MouseRect, 7> lever_mouse(uint32_t tooltip_id, LeverBox box, uint32_t extra,
                                               MouseHandler click) {
    return {{
        {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip_id},
        {.kind = kMouseParent, .x = box.x, .y = box.y, .width = box.width, .height = box.height,
         .cursor = kCursorNone, .tooltip_id = tooltip_id},
        {.kind = kMouseExtra, .cursor = kCursorNone, .tooltip_id = extra},
        {.kind = kMouseChild, .width = box.width, .height = box.height, .cursor = kCursorHand,
         .event_flags = kMouseLeftDrag, .handler = click},
        {.kind = kMouseEndParent, .cursor = kCursorNone},
        {.kind = kMouseEndParent, .cursor = kCursorNone},
        {.kind = kMouseEnd, .cursor = kCursorNone},
    }};
}
