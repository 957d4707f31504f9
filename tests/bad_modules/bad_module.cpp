// Libraries that look like gauge modules and are not, for the loader's
// error paths. One source, one fault per build: the BAD_* macro chosen in
// tests/CMakeLists.txt says which.
#include <cstdint>
#include <stdexcept>

#include "framework/gauge_records.h"

#if defined(_WIN32)
#include <windows.h>
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

namespace {

void GAUGE_CALL do_nothing() {}

#if defined(BAD_LOOPING_CHAIN)
// The root's children list leads back to the root: a chain without end.
extern ElementHeader* root_list[];
ElementHeader root_element = {.kind = kStatic, .bitmap_id = 10, .children = root_list};
#elif defined(BAD_BITMAPS)
// A root whose bitmap is truncated, over a cover whose bitmap is absent.
ElementHeader cover_element = {.kind = kStatic, .bitmap_id = 20};
ElementHeader* cover_list[] = {&cover_element, nullptr};
ElementHeader root_element = {.kind = kStatic, .bitmap_id = 10, .children = cover_list};
#elif defined(BAD_THROWING_CALLBACK)
// An icon whose value callback throws while variable 9999 is not 0.
double GAUGE_CALL throw_when_asked(IconElement* icon) {
    if (icon->var.value != 0) throw std::runtime_error("the icon's callback failed on purpose");
    return 0;
}
IconElement root_icon = {.head = {.kind = kIcon, .bitmap_id = 10},
                         .var = {.token = 9999},
                         .bitmap_count = 1,
                         .callback = throw_when_asked};
ElementHeader& root_element = root_icon.head;
#else
ElementHeader root_element = {.kind = kStatic, .bitmap_id = 10};
#endif
ElementHeader* root_list[] = {&root_element, nullptr};
#if defined(BAD_UNENDED_MOUSE)
// Far more rectangles than the host reads, none of them the end entry.
struct UnendedMouseList {
    MouseRect rects[1100];
};
constexpr UnendedMouseList unended_mouse_list() {
    UnendedMouseList list{};
    for (MouseRect& rect : list.rects) rect = {.kind = kMouseParent, .width = 10, .height = 10, .cursor = kCursorNone};
    return list;
}
UnendedMouseList unended_mouse = unended_mouse_list();
MouseRect* const mouse_list = unended_mouse.rects;
#elif defined(BAD_THROWING_CALLBACK)
// A click anywhere calls a handler that throws.
int32_t GAUGE_CALL throw_on_click(ClickRecord*, uint32_t) { throw std::runtime_error("the click handler failed on purpose"); }
MouseRect mouse_list[] = {
    {.kind = kMouseParent, .width = 100, .height = 100, .cursor = kCursorNone},
    {.kind = kMouseChild, .width = 100, .height = 100, .cursor = kCursorNone, .event_flags = kMouseLeftSingle,
     .handler = throw_on_click},
    {.kind = kMouseEndParent, .cursor = kCursorNone},
    {.kind = kMouseEnd, .cursor = kCursorNone}};
#else
MouseRect mouse_list[] = {{.kind = kMouseEnd, .cursor = kCursorNone}};
#endif
GaugeHeader good_gauge = {
    .version = 800,
    .name = "Good_Gauge",
    .elements = root_list,
    .mouse_rects = mouse_list,
};

#if defined(BAD_BITMAPS) && !defined(_WIN32)
// The module's resources as a native build carries them (the bundle of
// framework/resource_bundle.h in its ELF section): bitmap 10, whose header
// promises 19 x 19 pixels of 8 bits and whose rows stop after the palette.
struct TruncatedBitmapBundle {
    uint32_t magic, version, count;
    uint32_t type_id, type_name, id, language, offset, size, reserved[2];
    uint32_t header_size;
    int32_t width, height;
    uint16_t planes, bits;
    uint32_t compression, image_size, x_resolution, y_resolution, colours_used, colours_important;
    uint32_t palette[2];
};
[[gnu::section("gauge_resources"), gnu::used]] const TruncatedBitmapBundle resources = {
    .magic = 0x42535247, .version = 1, .count = 1,
    .type_id = 2, .type_name = 0, .id = 10, .language = 0x409, .offset = 44, .size = 48,
    .header_size = 40, .width = 19, .height = 19, .planes = 1, .bits = 8, .colours_used = 2,
    .palette = {0x00FFFFFF, 0},
};
#endif

}  // namespace

// The records below are laid out as gauge_records.h lays out Linkage.
#pragma pack(push, 4)
extern "C" {

#if !defined(BAD_NO_IMPORT_TABLE)
GAUGE_EXPORT ImportEntry ImportTable[2] = {{.id = kPanelServiceTableId}, {.id = 0}};
#endif

#if defined(BAD_WRONG_MODULE_ID)
GAUGE_EXPORT ModuleLinkageOf<1> Linkage = {
    .module_id = 0x12, .start = do_nothing, .stop = do_nothing, .gauges = {&good_gauge, nullptr}};
#elif defined(BAD_UNENDED_LIST)
// Far more gauges than the host accepts, none of them null.
struct UnendedLinkage {
    uint32_t module_id;
    ModuleRoutine start, stop;
    uint32_t flags, status, interface_version;
    GaugeHeader* gauges[1100];
};
constexpr UnendedLinkage unended_linkage() {
    UnendedLinkage linkage{.module_id = kModuleId, .start = do_nothing, .stop = do_nothing};
    for (GaugeHeader*& gauge : linkage.gauges) gauge = &good_gauge;
    return linkage;
}
GAUGE_EXPORT UnendedLinkage Linkage = unended_linkage();
#elif defined(BAD_LIST_INTO_DATA)
// A gauge list that lacks its null and runs on into plain numbers.
struct LinkageIntoData {
    uint32_t module_id;
    ModuleRoutine start, stop;
    uint32_t flags, status, interface_version;
    GaugeHeader* gauges[1];
    uintptr_t numbers[4];
};
GAUGE_EXPORT LinkageIntoData Linkage = {
    .module_id = kModuleId,
    .start = do_nothing,
    .stop = do_nothing,
    .gauges = {&good_gauge},
    .numbers = {uintptr_t(0x41414141), uintptr_t(0x42424242), 0, 0},
};
#elif !defined(BAD_NO_LINKAGE)
GAUGE_EXPORT ModuleLinkageOf<1> Linkage = {
    .module_id = kModuleId, .start = do_nothing, .stop = do_nothing, .gauges = {&good_gauge, nullptr}};
#endif

}  // extern "C"
#pragma pack(pop)
