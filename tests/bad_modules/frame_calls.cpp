// A 32-bit module whose value callbacks show how a frame's calls reach
// module code: a counter of its own calls, one that changes the host's
// state while the frame runs and one after it that reads that state, and a
// slider whose first callback faults (so its second must not run) before a
// gauge that must still be called. Built for the win32 preset only.
#include <cstdint>

#include "framework/gauge_records.h"
#include "framework/host_services.h"
#include "framework/host_variables.h"
#include "framework/key_events.h"

namespace {

// Calls the host made of each callback, as the module counts them.
volatile int32_t counted_calls = 0;
volatile int32_t second_axis_calls = 0;

double GAUGE_CALL counts(NeedleElement*) {
    counted_calls = counted_calls + 1;
    return counted_calls;
}

// Toggles the smoke switch while its variable is not 0.
double GAUGE_CALL changes_state(NeedleElement* needle) {
    if (needle->var.value != 0) trigger_key_event(event::kToggleSmoke, 0);
    return needle->var.value;
}

// The smoke switch as the host wrote it before this call.
double GAUGE_CALL reads_state(NeedleElement* needle) { return needle->var.value + 10; }

double GAUGE_CALL first_axis(SliderElement* slider) {
    if (slider->x_var.value != 0) return *reinterpret_cast<volatile double*>(uintptr_t(0x00000100));
    return 1;
}
double GAUGE_CALL second_axis(SliderElement*) {
    second_axis_calls = second_axis_calls + 1;
    return second_axis_calls;
}

double GAUGE_CALL seven(NeedleElement*) { return 7; }

ScalePoint scale[] = {{.x = 10, .y = 0, .value = 0}, {.x = 20, .y = 10, .value = 100}};
MouseRect no_mouse[] = {{.kind = kMouseEnd, .cursor = kCursorNone}};

struct NeedleGauge {
    GaugeHeader header;
    NeedleElement needle;
    ElementHeader* elements[2];
};
struct SliderGauge {
    GaugeHeader header;
    SliderElement slider;
    ElementHeader* elements[2];
};

NeedleGauge needles[] = {
    {.header = {.version = 800, .name = "Counts"}, .needle = {.var = {.token = 9000}, .callback = counts}},
    {.header = {.version = 800, .name = "Changes_State"}, .needle = {.var = {.token = 9001}, .callback = changes_state}},
    {.header = {.version = 800, .name = "Reads_State"}, .needle = {.var = {.token = var::kSmoke}, .callback = reads_state}},
    {.header = {.version = 800, .name = "Seven"}, .needle = {.var = {.token = 9000}, .callback = seven}},
};
SliderGauge sliders[] = {
    {.header = {.version = 800, .name = "Faults_First"},
     .slider = {.x_var = {.token = 9002}, .y_var = {.token = 9000}, .x_callback = first_axis, .y_callback = second_axis}},
};

struct Wiring {
    Wiring() {
        for (NeedleGauge& gauge : needles) {
            gauge.needle.head = {.kind = kNeedle, .bitmap_id = 10, .x = 10, .y = 10, .gauge = &gauge.header};
            gauge.needle.scale = scale;
            gauge.needle.scale_length = 2;
            gauge.elements[0] = &gauge.needle.head;
            gauge.header.elements = gauge.elements;
            gauge.header.size_mm = 20;
            gauge.header.mouse_rects = no_mouse;
        }
        for (SliderGauge& gauge : sliders) {
            gauge.slider.head = {.kind = kSlider, .bitmap_id = 10, .x = 10, .y = 10, .gauge = &gauge.header};
            gauge.elements[0] = &gauge.slider.head;
            gauge.header.elements = gauge.elements;
            gauge.header.size_mm = 20;
            gauge.header.mouse_rects = no_mouse;
        }
    }
} wiring;

void GAUGE_CALL do_nothing() {}

}  // namespace

#pragma pack(push, 4)
extern "C" {
GAUGE_EXPORT ImportEntry ImportTable[2] = {{.id = kPanelServiceTableId}, {.id = 0}};
GAUGE_EXPORT ModuleLinkageOf<5> Linkage = {
    .module_id = kModuleId,
    .start = do_nothing,
    .stop = do_nothing,
    .gauges = {&needles[0].header, &needles[1].header, &needles[2].header, &sliders[0].header, &needles[3].header,
               nullptr}};
}  // extern "C"
#pragma pack(pop)
