// Panel clock ("Breguet_Timer"): hour and minute hands on the host's time of
// day, a start/stop chronograph with a seconds hand and a 15-minute totaliser,
// and a 60-minute bezel turned one minute mark per click.
//
// The chronograph counts its own elapsed time from the host's running clock.
// Its state and the bezel's are module statics: every instance of the clock
// shares them, and they outlive a kill and re-install of the gauge.
#include <cmath>

#include "framework/velan_gauges.h"

namespace {
extern StaticElement clock_face;
extern SpriteElement clock_bezel;
extern NeedleElement clock_hour_hand;
extern NeedleElement clock_minute_hand;
extern NeedleElement clock_totaliser_hand;
extern NeedleElement clock_seconds_hand;
extern StaticElement clock_cover;
extern MouseRect clock_mouse[];
double GAUGE_CALL chronograph_seconds(NeedleElement* hand);
double GAUGE_CALL bezel_rotation(SpriteElement* bezel);
int32_t GAUGE_CALL start_stop_click(ClickRecord* click, uint32_t event_flags);
int32_t GAUGE_CALL reset_click(ClickRecord* click, uint32_t event_flags);
int32_t GAUGE_CALL bezel_forward_click(ClickRecord* click, uint32_t event_flags);
int32_t GAUGE_CALL bezel_back_click(ClickRecord* click, uint32_t event_flags);

ElementHeader* clock_elements[] = {&clock_face.head, nullptr};
}  // namespace

GaugeHeader800 breguet_timer_header = {
    .head = {
        .version = 800,
        .name = "Breguet_Timer",
        .elements = clock_elements,
        .size_mm = 100,
        .mouse_rects = clock_mouse,
    },
};

namespace {
// Case and dial with the hour marks and the 15-minute subdial.
ElementHeader* clock_face_children[] = {&clock_bezel.head, nullptr};
StaticElement clock_face = {
    .head = {.kind = kStatic, .bitmap_id = BMP_CHRONO_FACE, .gauge = &breguet_timer_header.head,
             .children = clock_face_children, .draw_flags = 0x4003},
};

// Bezel ring marked 0 to 55, seen through its mask 1331, turned about the
// dial's centre by 6 degrees per minute step.
ElementHeader* clock_bezel_children[] = {&clock_hour_hand.head, nullptr};
SpriteElement clock_bezel = {
    .head = {.kind = kSprite, .bitmap_id = BMP_CHRONO_BEZEL, .x = 18, .y = 15, .pivot_x = 131, .pivot_y = 130,
             .gauge = &breguet_timer_header.head, .children = clock_bezel_children, .draw_flags = 0x4083},
    .rotation_scale = 1.0,
    .texture_scale_x = 1.0f,
    .texture_scale_y = 1.0f,
    .rotation_callback = bezel_rotation,
};

// Hour hand on host variable 557, the time of day in seconds: one turn in 12 h.
ElementHeader* clock_hour_hand_children[] = {&clock_minute_hand.head, nullptr};
ScalePoint clock_hour_scale[] = {
    {.x = 131, .y = 30, .value = 0.0},
    {.x = 131, .y = 230, .value = 21600.0},
};
NeedleElement clock_hour_hand = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_CHRONO_HOURS, .x = 131, .y = 130, .pivot_x = 6, .pivot_y = 6,
             .gauge = &breguet_timer_header.head, .children = clock_hour_hand_children, .draw_flags = 0x4083},
    .var = {.token = var::kTimeOfDay},
    .scale = clock_hour_scale,
    .scale_length = 2,
};

// Minute hand on host variable 557: one turn an hour.
ElementHeader* clock_minute_hand_children[] = {&clock_totaliser_hand.head, nullptr};
ScalePoint clock_minute_scale[] = {
    {.x = 131, .y = 30, .value = 0.0},
    {.x = 131, .y = 230, .value = 1800.0},
};
NeedleElement clock_minute_hand = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_CHRONO_MINUTES, .x = 131, .y = 130, .pivot_x = 7, .pivot_y = 7,
             .gauge = &breguet_timer_header.head, .children = clock_minute_hand_children, .draw_flags = 0x4083},
    .var = {.token = var::kTimeOfDay},
    .scale = clock_minute_scale,
    .scale_length = 2,
};

// Totaliser hand on the subdial: chronograph seconds, one turn in 15 minutes.
ElementHeader* clock_totaliser_hand_children[] = {&clock_seconds_hand.head, nullptr};
ScalePoint clock_totaliser_scale[] = {
    {.x = 131, .y = 143, .value = 0.0},
    {.x = 131, .y = 203, .value = 450.0},
};
NeedleElement clock_totaliser_hand = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_CHRONO_TOTALISER, .x = 131, .y = 173, .pivot_x = 6, .pivot_y = 6,
             .gauge = &breguet_timer_header.head, .children = clock_totaliser_hand_children,
             .draw_flags = 0x4083},
    .var = {.token = var::kRunningClock},
    .scale = clock_totaliser_scale,
    .scale_length = 2,
    .callback = chronograph_seconds,
};

// Chronograph seconds hand: one turn a minute.
ElementHeader* clock_seconds_hand_children[] = {&clock_cover.head, nullptr};
ScalePoint clock_seconds_scale[] = {
    {.x = 131, .y = 30, .value = 0.0},
    {.x = 131, .y = 230, .value = 30.0},
};
NeedleElement clock_seconds_hand = {
    .head = {.kind = kNeedle, .bitmap_id = BMP_CHRONO_SECONDS, .x = 131, .y = 130, .pivot_x = 8, .pivot_y = 8,
             .gauge = &breguet_timer_header.head, .children = clock_seconds_hand_children, .draw_flags = 0x4083},
    .var = {.token = var::kRunningClock},
    .scale = clock_seconds_scale,
    .scale_length = 2,
    .callback = chronograph_seconds,
};

// Case front with its screws, the start/stop knob and the reset lever; the
// dial area is open.
StaticElement clock_cover = {
    .head = {.kind = kStatic, .bitmap_id = BMP_CHRONO_CASE, .gauge = &breguet_timer_header.head, .draw_flags = 0x3},
};

MouseRect clock_mouse[] = {
    {.kind = kMouseParent, .cursor = kCursorNone, .tooltip_id = tooltip::kChronograph},
    {.kind = kMouseChild, .x = 95, .y = 256, .width = 60, .height = 60, .cursor = kCursorHand,
     .event_flags = kMouseLeftSingle, .handler = start_stop_click},  // knob below the dial
    {.kind = kMouseChild, .x = 195, .y = 263, .width = 44, .height = 41, .cursor = kCursorUpArrow,
     .event_flags = kMouseLeftRepeat, .handler = reset_click},  // lever at the lower right
    {.kind = kMouseChild, .x = 6, .y = 72, .width = 46, .height = 111, .cursor = kCursorUpArrow,
     .event_flags = kMouseLeftRepeat, .handler = bezel_forward_click},
    {.kind = kMouseChild, .x = 211, .y = 72, .width = 46, .height = 111, .cursor = kCursorDownArrow,
     .event_flags = kMouseLeftRepeat, .handler = bezel_back_click},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone},
};

// Chronograph and bezel state, zero at module load.
int32_t chronograph_running = 0;       // 0 stopped, 1 running
double chronograph_last_time = 0.0;    // host variable 604 at the previous call
double chronograph_elapsed = 0.0;      // chronograph time in seconds
int32_t bezel_count = 0;               // bezel position in minute steps, -59 to 59

// Reads the hand's host variable 604 (running clock, seconds); while running,
// adds the clock time since the previous call to the elapsed time. Returns
// whole elapsed seconds. Both hands share the one last time, so a second hand
// asking at the same clock value adds nothing.
double GAUGE_CALL chronograph_seconds(NeedleElement* hand) {
    const double now = hand->var.value;
    if (chronograph_running != 0) chronograph_elapsed = (now - chronograph_last_time) + chronograph_elapsed;
    chronograph_last_time = now;
    return std::floor(chronograph_elapsed);
}

// Reads the bezel count; returns the bezel's turn in degrees, 6 per minute
// step. No state changed.
double GAUGE_CALL bezel_rotation(SpriteElement*) {
    return bezel_count * 6.0;
}

// Start/stop knob: toggles the running flag. Returns 0.
int32_t GAUGE_CALL start_stop_click(ClickRecord*, uint32_t) {
    chronograph_running = chronograph_running == 0 ? 1 : 0;
    return 0;
}

// Reset lever: sets the elapsed time to 0 and leaves the running flag, so a
// running chronograph counts on from 0. Returns 0.
int32_t GAUGE_CALL reset_click(ClickRecord*, uint32_t) {
    chronograph_elapsed = 0.0;
    return 0;
}

// Bezel areas: step the count by one, keeping it within -59 to 59 by the
// remainder that keeps the sign (back from 0 runs -1 ... -59, then 0).
// Return 0.
int32_t GAUGE_CALL bezel_forward_click(ClickRecord*, uint32_t) {
    bezel_count = (bezel_count + 1) % 60;
    return 0;
}

int32_t GAUGE_CALL bezel_back_click(ClickRecord*, uint32_t) {
    bezel_count = (bezel_count - 1) % 60;
    return 0;
}
}  // namespace
