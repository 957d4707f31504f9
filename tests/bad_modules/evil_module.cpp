// Libraries that must never run in the host: each leaves a mark when its
// code runs (its constructor writes the file PANELHOST_TEST_MARK names), so
// a test can tell that the host refused it before running anything.
//   (default)          a well-formed gauge module that a panel names from
//                      outside the gauges folder: refused by its path
//   EVIL_EXTRA_EXPORT  a gauge module exporting one function more
//   EVIL_NO_EXPORTS    a library exporting nothing
#include <cstdio>
#include <cstdlib>

#include "framework/gauge_records.h"

namespace {

__attribute__((constructor)) void leave_a_mark() {
    if (const char* mark = std::getenv("PANELHOST_TEST_MARK")) {
        if (std::FILE* file = std::fopen(mark, "w")) {
            std::fputs("the library ran\n", file);
            std::fclose(file);
        }
    }
}

#if !defined(EVIL_NO_EXPORTS)
ElementHeader root_element = {.kind = kStatic, .bitmap_id = 10};
ElementHeader* root_list[] = {&root_element, nullptr};
MouseRect mouse_list[] = {{.kind = kMouseEnd, .cursor = kCursorNone}};
GaugeHeader good_gauge = {.version = 800, .name = "Good_Gauge", .elements = root_list, .mouse_rects = mouse_list};
#endif

}  // namespace

#if !defined(EVIL_NO_EXPORTS)
#pragma pack(push, 4)
extern "C" {
GAUGE_EXPORT ImportEntry ImportTable[2] = {{.id = kPanelServiceTableId}, {.id = 0}};
GAUGE_EXPORT ModuleLinkageOf<1> Linkage = {.module_id = kModuleId, .gauges = {&good_gauge, nullptr}};
#if defined(EVIL_EXTRA_EXPORT)
GAUGE_EXPORT int evil_hook() { return 1; }
#endif
}  // extern "C"
#pragma pack(pop)
#endif
