// Builders of the records every gauge shape repeats: the header, a plain
// element, a whole-gauge mouse list with one tooltip, and the single-needle
// dial (face, needle, bezel). Each returns a record to define a gauge's
// static with (constinit), so a gauge file holds only what differs: name,
// bitmaps, variable, scale, failures, tooltip. The shapes built on these
// live beside their gauges: the switches (controls/velan_switch_family.h),
// the levers (controls/velan_lever.h), the warning lamps
// (instruments/engine/warning_lamps.h) and the engine dials
// (instruments/engine/engine_dials.h).
//
// Naming rule of the lists a gauge file defines: <gauge>_elements is the
// header's root list, <element>_children the list drawn on top of an element.
#pragma once

#include <array>
#include <cstdint>

#include "framework/velan_gauges.h"

// A version-800 header: name, root list, size, mouse list, and the gauge
// callback where the gauge has one.
constexpr GaugeHeader800 gauge_header(const char* name, ElementHeader** elements, uint32_t size_mm,
                                      MouseRect* mouse, GaugeCallback callback = nullptr) {
    return {
        .head = {
            .version = 800,
            .name = name,
            .elements = elements,
            .size_mm = size_mm,
            .mouse_rects = mouse,
            .callback = callback,
        },
    };
}

// A static picture with the given draw flags, and what is drawn on top of it.
constexpr StaticElement static_element(GaugeHeader800& gauge, uint32_t bitmap, uint32_t draw_flags,
                                       ElementHeader** children = nullptr) {
    return {
        .head = {.kind = kStatic, .bitmap_id = bitmap, .gauge = &gauge.head, .children = children,
                 .draw_flags = draw_flags},
    };
}

// One whole-gauge parent with its tooltip (0: none), and nothing to click.
constexpr std::array<MouseRect, 3> tooltip_mouse(uint32_t tooltip_id) {
    return {{
        {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip_id},
        {.kind = kMouseEndParent, .cursor = kCursorNone},
        {.kind = kMouseEnd, .cursor = kCursorNone},
    }};
}

// ---------------------------------------------------------------- single-needle dial

// Where a dial's needle turns: its pivot on the gauge and in its bitmap.
struct NeedlePlace {
    int32_t x, y;
    int32_t pivot_x, pivot_y;
};

// The dial's face, root of the chain; the needle is drawn on top of it.
constexpr StaticElement dial_face(GaugeHeader800& gauge, uint32_t bitmap, ElementHeader** needle) {
    return static_element(gauge, bitmap, 0x4003, needle);
}

// The needle on one host variable over its scale table, then the bezel on top.
template <std::size_t ScaleLength>
constexpr NeedleElement dial_needle(GaugeHeader800& gauge, uint32_t bitmap, NeedlePlace place, uint32_t token,
                                    ScalePoint (&scale)[ScaleLength], FailureRecord* failures,
                                    ElementHeader** bezel) {
    return {
        .head = {.kind = kNeedle, .bitmap_id = bitmap, .x = place.x, .y = place.y, .pivot_x = place.pivot_x,
                 .pivot_y = place.pivot_y, .gauge = &gauge.head, .children = bezel, .failures = failures,
                 .draw_flags = 0x4083},
        .var = {.token = token},
        .scale = scale,
        .scale_length = ScaleLength,
    };
}

// The bezel over everything.
constexpr StaticElement dial_bezel(GaugeHeader800& gauge, uint32_t bitmap) {
    return static_element(gauge, bitmap, 0x3);
}
