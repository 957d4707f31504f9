// The 31 Winsel push buttons, "Button01" ... "Button31", all alike: a 19 mm
// gauge showing one picture, with a hand-cursor box that runs the button's
// parameter text on a left click.
//
// Each button keeps one stored command text: the parameter text pointer of the
// header its gauge callback saw last (the host's string, not a copy). Two
// panel instances of one button therefore share the text of whichever was
// installed last; buttons that need different texts are different gauges.
#include "buttons/winsel_commands.h"
#include "buttons/winsel_element_list.h"
#include "framework/resource_ids.h"
#include "framework/winsel_gauges.h"

namespace {

// Gauge callback shared by every button: on every service code it keeps the
// header's parameter text as the button's command text; before install it
// also applies the picture and tooltip commands to the button's records.
void button_gauge_callback(const char*& command_text, GaugeHeader* gauge, int32_t service) {
    if (!gauge) return;  // no header, no text to keep
    command_text = gauge->parameters;
    if (service == kServiceInstall) winsel_apply_install_commands(gauge);
}

// Mouse handler shared by every button: runs the stored command text (a
// click before any gauge callback finds it null) and returns 0.
int32_t button_click(const char* command_text) {
    winsel_run_click_commands(command_text);
    return 0;
}

}  // namespace

// One button: its stored command text, its own entry points (which hand that
// text to the shared routines), its root static element, its four-entry mouse
// list and its header.
#define WINSEL_BUTTON(number, default_bitmap)                                                       \
    namespace {                                                                                    \
    const char* button##number##_command_text = nullptr;                                           \
    void GAUGE_CALL button##number##_callback(GaugeHeader* gauge, int32_t service, uintptr_t) {    \
        button_gauge_callback(button##number##_command_text, gauge, service);                      \
    }                                                                                              \
    int32_t GAUGE_CALL button##number##_click(ClickRecord*, uint32_t) {                            \
        return button_click(button##number##_command_text);                                        \
    }                                                                                              \
    StaticElement button##number##_root = {                                                        \
        .head = {.kind = kStatic, .bitmap_id = default_bitmap, .gauge = &button##number##_header,  \
                 .draw_flags = 0x3},                                                               \
    };                                                                                             \
    ElementHeader* button##number##_elements[] = {&button##number##_root.head, nullptr};           \
    MouseRect button##number##_mouse[] = {                                                         \
        {.kind = kMouseParent, .cursor = kCursorNone},                                             \
        {.kind = kMouseChild, .x = 3, .y = 3, .width = 13, .height = 13, .cursor = kCursorHand,    \
         .event_flags = kMouseLeftSingle, .handler = button##number##_click},                      \
        {.kind = kMouseEndParent, .cursor = kCursorNone},                                          \
        {.kind = kMouseEnd, .cursor = kCursorNone},                                                \
    };                                                                                             \
    }                                                                                              \
    GaugeHeader button##number##_header = {                                                        \
        .version = 700,                                                                            \
        .name = "Button" #number,                                                                  \
        .elements = button##number##_elements,                                                     \
        .query = winsel_list_query,                                                                \
        .install = winsel_list_install,                                                            \
        .initialize = winsel_list_initialize,                                                      \
        .update = winsel_list_update,                                                              \
        .generate = winsel_list_generate,                                                          \
        .plot = winsel_list_plot,                                                                  \
        .kill = winsel_list_kill,                                                                  \
        .size_mm = 19,                                                                             \
        .mouse_rects = button##number##_mouse,                                                     \
        .callback = button##number##_callback,                                                     \
    };

// Button and the picture it shows until its parameter text chooses another.
// Picture 8 is no button's default; a text can still choose it.
WINSEL_BUTTON(01, WINSEL_BITMAP(1))
WINSEL_BUTTON(02, WINSEL_BITMAP(2))
WINSEL_BUTTON(03, WINSEL_BITMAP(3))
WINSEL_BUTTON(04, WINSEL_BITMAP(4))
WINSEL_BUTTON(05, WINSEL_BITMAP(5))
WINSEL_BUTTON(06, WINSEL_BITMAP(6))
WINSEL_BUTTON(07, WINSEL_BITMAP(9))
WINSEL_BUTTON(08, WINSEL_BITMAP(10))
WINSEL_BUTTON(09, WINSEL_BITMAP(7))
WINSEL_BUTTON(10, WINSEL_BITMAP(7))
WINSEL_BUTTON(11, WINSEL_BITMAP(11))
WINSEL_BUTTON(12, WINSEL_BITMAP(12))
WINSEL_BUTTON(13, WINSEL_BITMAP(13))
WINSEL_BUTTON(14, WINSEL_BITMAP(14))
WINSEL_BUTTON(15, WINSEL_BITMAP(15))
WINSEL_BUTTON(16, WINSEL_BITMAP(16))
WINSEL_BUTTON(17, WINSEL_BITMAP(17))
WINSEL_BUTTON(18, WINSEL_BITMAP(18))
WINSEL_BUTTON(19, WINSEL_BITMAP(19))
WINSEL_BUTTON(20, WINSEL_BITMAP(20))
WINSEL_BUTTON(21, WINSEL_BITMAP(21))
WINSEL_BUTTON(22, WINSEL_BITMAP(22))
WINSEL_BUTTON(23, WINSEL_BITMAP(23))
WINSEL_BUTTON(24, WINSEL_BITMAP(24))
WINSEL_BUTTON(25, WINSEL_BITMAP(25))
WINSEL_BUTTON(26, WINSEL_BITMAP(26))
WINSEL_BUTTON(27, WINSEL_BITMAP(27))
WINSEL_BUTTON(28, WINSEL_BITMAP(28))
WINSEL_BUTTON(29, WINSEL_BITMAP(29))
WINSEL_BUTTON(30, WINSEL_BITMAP(30))
WINSEL_BUTTON(31, WINSEL_BITMAP(31))
