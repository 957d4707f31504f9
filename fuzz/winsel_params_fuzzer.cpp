// Feeds arbitrary parameter texts through a Winsel button the way the host
// does: write the text into the header, call the gauge callback to install,
// click, kill. The service table checks what the button asks of the host:
// only the three step events, always with value 0, at most kMaxStepsPerClick
// of them per click, and no window ident a negative number turned into; the
// install may only choose one of the module's bitmaps and a host tooltip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "buttons/winsel_commands.h"
#include "framework/host_services.h"
#include "framework/winsel_gauges.h"

namespace {

int64_t key_events_this_click = 0;

[[noreturn]] void finding(const char* what) {
    __builtin_printf("winsel_params_fuzzer: %s\n", what);
    std::abort();
}

uint32_t GAUGE_CALL key_event(uint32_t event, uint32_t value) {
    if (event != kStepDownEvent && event != kStepUpEvent && event != kStepZeroEvent)
        finding("a key event other than the three step events");
    if (value != 0) finding("a step event with a value other than 0");
    if (++key_events_this_click > kMaxStepsPerClick) finding("more step events than one click may fire");
    return 0;
}

uint32_t GAUGE_CALL window(uint32_t ident) {
    if (ident > uint32_t{INT32_MAX}) finding("a window ident made from a negative number");
    return 0;
}

PanelServiceTable services = {
    .trigger_key_event = key_event,
    .panel_window_open_ident = window,
    .panel_window_close_ident = window,
    .panel_window_toggle = window,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ImportTable[0].table = &services;
    // The host hands the text over zero-terminated; an embedded zero ends it.
    const std::string text(reinterpret_cast<const char*>(data), size);

    GaugeHeader& gauge = button01_header;
    ElementHeader& root = *gauge.elements[0];
    MouseRect& whole_gauge = gauge.mouse_rects[0];
    const uint32_t bitmap_before = root.bitmap_id;

    gauge.parameters = text.c_str();
    gauge.callback(&gauge, kServiceInstall, 0);
    if (root.bitmap_id != bitmap_before &&
        (root.bitmap_id < 10 || root.bitmap_id > 310 || root.bitmap_id % 10 != 0))
        finding("a picture that is none of the module's bitmaps");
    if (whole_gauge.tooltip_id != 0 && whole_gauge.tooltip_id < 0xA000) finding("a tooltip below the host's range");

    key_events_this_click = 0;
    MouseRect& box = gauge.mouse_rects[1];
    ClickRecord where{.x = 6, .y = 6, .rect = &box};
    box.handler(&where, kMouseLeftSingle);

    // The host takes its text back when it kills the gauge, which leaves the
    // button holding none; the next input starts from the button's defaults.
    gauge.parameters = nullptr;
    gauge.callback(&gauge, kServiceKill, 0);
    root.bitmap_id = bitmap_before;
    whole_gauge.tooltip_id = 0;
    return 0;
}
