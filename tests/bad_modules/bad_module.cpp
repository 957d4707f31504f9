// Libraries that look like gauge modules and are not, for the loader's
// error paths. One source, one fault per build: the BAD_* macro chosen in
// tests/CMakeLists.txt says which.
#include <cstdint>

#include "framework/gauge_records.h"

#if defined(_WIN32)
#include <windows.h>
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

namespace {

void GAUGE_CALL do_nothing() {}

ElementHeader root_element = {.kind = kStatic, .bitmap_id = 10};
ElementHeader* root_list[] = {&root_element, nullptr};
MouseRect mouse_list[] = {{.kind = kMouseEnd, .cursor = kCursorNone}};
GaugeHeader good_gauge = {
    .version = 800,
    .name = "Good_Gauge",
    .elements = root_list,
    .mouse_rects = mouse_list,
};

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
