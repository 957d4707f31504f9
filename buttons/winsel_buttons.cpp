// The 31 Winsel push buttons: a root static element and a mouse list each.
#include "buttons/winsel_element_list.h"
#include "framework/winsel_gauges.h"

// Default picture of each button when its parameter text chooses none.
#define WINSEL_BUTTON(number, default_bitmap)                                               \
    namespace {                                                                            \
    StaticElement button##number##_root = {                                                \
        .head = {.kind = kStatic, .bitmap_id = default_bitmap, .gauge = &button##number##_header, \
                 .draw_flags = 0x3},                                                       \
    };                                                                                     \
    ElementHeader* button##number##_elements[] = {&button##number##_root.head, nullptr};   \
    MouseRect button##number##_mouse[] = {                                                 \
        {.kind = kMouseParent, .cursor = kCursorNone},                                     \
        {.kind = kMouseEndParent, .cursor = kCursorNone},                                  \
        {.kind = kMouseEnd, .cursor = kCursorNone},                                        \
    };                                                                                     \
    }                                                                                      \
    GaugeHeader button##number##_header = {                                                \
        .version = 700,                                                                    \
        .name = "Button" #number,                                                          \
        .elements = button##number##_elements,                                             \
        .query = winsel_list_query,                                                        \
        .install = winsel_list_install,                                                    \
        .initialize = winsel_list_initialize,                                              \
        .update = winsel_list_update,                                                      \
        .generate = winsel_list_generate,                                                  \
        .plot = winsel_list_plot,                                                          \
        .kill = winsel_list_kill,                                                          \
        .size_mm = 19,                                                                     \
        .mouse_rects = button##number##_mouse,                                             \
    };

WINSEL_BUTTON(01, 10)
WINSEL_BUTTON(02, 20)
WINSEL_BUTTON(03, 30)
WINSEL_BUTTON(04, 40)
WINSEL_BUTTON(05, 50)
WINSEL_BUTTON(06, 60)
WINSEL_BUTTON(07, 90)
WINSEL_BUTTON(08, 100)
WINSEL_BUTTON(09, 70)
WINSEL_BUTTON(10, 70)
WINSEL_BUTTON(11, 110)
WINSEL_BUTTON(12, 120)
WINSEL_BUTTON(13, 130)
WINSEL_BUTTON(14, 140)
WINSEL_BUTTON(15, 150)
WINSEL_BUTTON(16, 160)
WINSEL_BUTTON(17, 170)
WINSEL_BUTTON(18, 180)
WINSEL_BUTTON(19, 190)
WINSEL_BUTTON(20, 200)
WINSEL_BUTTON(21, 210)
WINSEL_BUTTON(22, 220)
WINSEL_BUTTON(23, 230)
WINSEL_BUTTON(24, 240)
WINSEL_BUTTON(25, 250)
WINSEL_BUTTON(26, 260)
WINSEL_BUTTON(27, 270)
WINSEL_BUTTON(28, 280)
WINSEL_BUTTON(29, 290)
WINSEL_BUTTON(30, 300)
WINSEL_BUTTON(31, 310)
