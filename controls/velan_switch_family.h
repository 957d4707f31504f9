// The two-position switches: eleven gauges built on one pattern. Each shows
// a lever (down: system off, up: on) that follows a host variable, fires its
// toggle key event when clicked and then plays the switch click. The module
// never keeps the switch state: the lever moves once the host has processed
// the key event and the variable has changed.
//
// A switch's file defines its SwitchSound set and its records from the
// builders below, and names the shared click handler and gauge callback
// instantiated for its key event and set.
#pragma once

#include <array>

#include "framework/host_services.h"
#include "framework/velan_gauges.h"
#include "sound/click_sound.h"

// One switch gauge's sound objects. Module statics: the set belongs to the
// catalogue entry, so every on-screen instance of the gauge shares it.
struct SwitchSound {
    HMODULE module;  // as passed by the host at install
    HWND window;     // the host window found at install
    IDirectSound* device;
    IDirectSoundBuffer* buffer;
};

constexpr uint32_t kSwitchBackBitmap = BMP_SWITCH_BACK;  // 52x52, plain black
constexpr uint32_t kSwitchDownBitmap = BMP_SWITCH_DOWN;  // BMP_SWITCH_UP follows it
constexpr uint32_t kSwitchSizeMm = 52;
constexpr int32_t kSwitchSizePx = 52;

// Fires the switch's key event (value 0), then plays its click; the key
// event goes first and goes whether or not sound works.
void switch_clicked(uint32_t key_event, SwitchSound& sound);
// Install (code 2): keeps the module handle, finds the host window, opens a
// device and loads the click. Kill (code 12): releases buffer, then device.
// Other codes: nothing.
void switch_service(SwitchSound& sound, int32_t service, uintptr_t extra);

// Mouse handler of a switch's child rectangle: ignores the click record and
// the event flags, returns 0.
template <uint32_t KeyEvent, SwitchSound& Sound>
int32_t GAUGE_CALL switch_click_handler(ClickRecord*, uint32_t) {
    switch_clicked(KeyEvent, Sound);
    return 0;
}

// Gauge callback of a switch.
template <SwitchSound& Sound>
void GAUGE_CALL switch_gauge_callback(GaugeHeader*, int32_t service, uintptr_t extra) {
    switch_service(Sound, service, extra);
}

// The lever: icon over bitmaps BMP_SWITCH_DOWN (value 0) and BMP_SWITCH_UP (value 1).
constexpr IconElement switch_lever(GaugeHeader800& gauge, uint32_t variable) {
    return {
        .head = {.kind = kIcon, .bitmap_id = kSwitchDownBitmap, .gauge = &gauge.head, .draw_flags = 0x3},
        .var = {.token = variable},
        .value_factor = 1.0,
        .bitmap_count = 2,
    };
}

// The background, root of the chain; the lever is drawn on top of it.
constexpr StaticElement switch_back(GaugeHeader800& gauge, ElementHeader** lever) {
    return {
        .head = {.kind = kStatic, .bitmap_id = kSwitchBackBitmap, .gauge = &gauge.head, .children = lever,
                 .draw_flags = 0x3},
    };
}

// Whole-gauge parent with the switch's tooltip, one child over the whole
// switch: hand cursor, left single click, the switch's click handler.
constexpr std::array<MouseRect, 4> switch_mouse(uint32_t tooltip, MouseHandler click) {
    return {{
        {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip},
        {.kind = kMouseChild, .width = kSwitchSizePx, .height = kSwitchSizePx, .cursor = kCursorHand,
         .event_flags = kMouseLeftSingle, .handler = click},
        {.kind = kMouseEndParent, .cursor = kCursorNone},
        {.kind = kMouseEnd, .cursor = kCursorNone},
    }};
}

// The header of a switch gauge.
constexpr GaugeHeader800 switch_header(const char* name, ElementHeader** elements, MouseRect* mouse,
                                       GaugeCallback callback) {
    return {
        .head = {
            .version = 800,
            .name = name,
            .elements = elements,
            .size_mm = kSwitchSizeMm,
            .mouse_rects = mouse,
            .callback = callback,
        },
    };
}
