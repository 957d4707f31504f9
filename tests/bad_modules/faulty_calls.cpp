// A 32-bit module whose gauges fail in every way a call into module code can
// fail, for the emulated CPU's containment: each gauge's value callback,
// mouse handler or gauge callback faults once its variable 9000 is not 0
// (or at once where noted), beside a healthy gauge that must keep working.
// Built for the win32 preset only: natively these faults would end the
// process, which is what the emulator is there to prevent.
//
// FAULTY_ENTRY_FALSE and FAULTY_ENTRY_FAULT build modules whose entry point
// refuses to load or faults while loading; FAULTY_EXTRA_EXPORT one that also
// exports a function (the host must refuse it before its entry point runs);
// FAULTY_FOREIGN_IMPORT one whose entry point calls a system function the
// host does not offer, as modules written for the simulator's process do.
#include <windows.h>

#include <cstdint>

#include "framework/gauge_records.h"

namespace {

volatile int32_t zero = 0;

bool asked(const NeedleElement* needle) { return needle->var.value != 0; }

// Healthy: twice its variable.
double GAUGE_CALL twice(NeedleElement* needle) { return needle->var.value * 2; }

// A __cdecl function where the host calls __stdcall: it leaves its argument
// on the stack.
double __cdecl leaves_its_argument(NeedleElement* needle) { return asked(needle) ? 1 : 0; }

double GAUGE_CALL reads_unmapped_memory(NeedleElement* needle) {
    if (!asked(needle)) return 0;
    return *reinterpret_cast<volatile double*>(uintptr_t(0x00000100));
}

double GAUGE_CALL never_returns(NeedleElement* needle) {
    volatile uint32_t turns = 0;
    while (asked(needle)) turns = turns + 1;
    return turns;
}

double GAUGE_CALL calls_a_missing_import(NeedleElement* needle) {
    if (!asked(needle)) return 0;
    return MessageBeep(0);
}

double GAUGE_CALL runs_an_invalid_instruction(NeedleElement* needle) {
    if (asked(needle)) __builtin_trap();
    return 0;
}

double GAUGE_CALL divides_by_zero(NeedleElement* needle) {
    if (!asked(needle)) return 0;
    volatile int32_t dividend = 7;
    return dividend / zero;
}

double GAUGE_CALL writes_its_code(NeedleElement* needle) {
    if (asked(needle)) *reinterpret_cast<volatile uint8_t*>(reinterpret_cast<uintptr_t>(&twice)) = 0xC3;
    return 0;
}

int32_t GAUGE_CALL click_writes_unmapped_memory(ClickRecord*, uint32_t) {
    *reinterpret_cast<volatile uint32_t*>(uintptr_t(0x00000010)) = 1;
    return 0;
}

void GAUGE_CALL install_never_returns(GaugeHeader*, int32_t service, uintptr_t) {
    volatile uint32_t turns = 0;
    while (service == kServiceInstall) turns = turns + 1;
}

// One gauge: a needle on variable 9000 with the given callback, a whole
// gauge child rectangle with the given handler.
struct FaultyGauge {
    GaugeHeader header;
    NeedleElement needle;
    ElementHeader* elements[2];
    MouseRect rects[4];
};

ScalePoint scale[] = {{.x = 10, .y = 0, .value = 0}, {.x = 20, .y = 10, .value = 100}};

FaultyGauge gauges[] = {
    {.header = {.version = 800, .name = "Healthy"}, .needle = {.callback = twice}},
    {.header = {.version = 800, .name = "Unbalanced_Stack"}, .needle = {}},
    {.header = {.version = 800, .name = "Unmapped_Read"}, .needle = {.callback = reads_unmapped_memory}},
    {.header = {.version = 800, .name = "Endless_Loop"}, .needle = {.callback = never_returns}},
    {.header = {.version = 800, .name = "Missing_Import"}, .needle = {.callback = calls_a_missing_import}},
    {.header = {.version = 800, .name = "Invalid_Instruction"}, .needle = {.callback = runs_an_invalid_instruction}},
    {.header = {.version = 800, .name = "Division_By_Zero"}, .needle = {.callback = divides_by_zero}},
    {.header = {.version = 800, .name = "Writes_Its_Code"}, .needle = {.callback = writes_its_code}},
    {.header = {.version = 800, .name = "Faulty_Click"}, .needle = {}},
    {.header = {.version = 800, .name = "Faulty_Install"}, .needle = {}},
};

// The records point into themselves: filled in by a static constructor,
// which the host runs through the C runtime's start-up code.
struct Wiring {
    Wiring() {
        for (FaultyGauge& gauge : gauges) {
            gauge.needle.head = {.kind = kNeedle, .bitmap_id = 10, .x = 10, .y = 10, .gauge = &gauge.header};
            gauge.needle.var = {.token = 9000};
            gauge.needle.scale = scale;
            gauge.needle.scale_length = 2;
            gauge.elements[0] = &gauge.needle.head;
            gauge.elements[1] = nullptr;
            gauge.header.elements = gauge.elements;
            gauge.header.size_mm = 20;
            gauge.rects[0] = {.kind = kMouseParent, .width = 0, .height = 0, .cursor = kCursorNone};
            gauge.rects[1] = {.kind = kMouseChild, .width = 20, .height = 20, .cursor = kCursorHand,
                              .event_flags = kMouseLeftSingle, .event_id = 0x10000};
            gauge.rects[2] = {.kind = kMouseEndParent, .cursor = kCursorNone};
            gauge.rects[3] = {.kind = kMouseEnd, .cursor = kCursorNone};
            gauge.header.mouse_rects = gauge.rects;
        }
        gauges[1].needle.callback = reinterpret_cast<NeedleCallback>(&leaves_its_argument);
        gauges[8].rects[1].handler = click_writes_unmapped_memory;
        gauges[9].header.callback = install_never_returns;
    }
} wiring;

void GAUGE_CALL do_nothing() {}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
#if defined(FAULTY_ENTRY_FALSE)
    return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
#elif defined(FAULTY_ENTRY_FAULT)
    if (reason == DLL_PROCESS_ATTACH) return *reinterpret_cast<volatile BOOL*>(uintptr_t(0x00000040));
    return TRUE;
#elif defined(FAULTY_FOREIGN_IMPORT)
    DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
    if (reason == DLL_PROCESS_ATTACH) return GetDiskFreeSpaceA(nullptr, &sectors, &bytes, &free_clusters, &clusters);
    return TRUE;
#else
    (void)reason;
    return TRUE;
#endif
}

#pragma pack(push, 4)
extern "C" {
GAUGE_EXPORT ImportEntry ImportTable[2] = {{.id = kPanelServiceTableId}, {.id = 0}};
GAUGE_EXPORT ModuleLinkageOf<10> Linkage = {
    .module_id = kModuleId,
    .start = do_nothing,
    .stop = do_nothing,
    .gauges = {&gauges[0].header, &gauges[1].header, &gauges[2].header, &gauges[3].header, &gauges[4].header,
               &gauges[5].header, &gauges[6].header, &gauges[7].header, &gauges[8].header, &gauges[9].header,
               nullptr},
};
#if defined(FAULTY_EXTRA_EXPORT)
GAUGE_EXPORT int extra_entry() { return 1; }
#endif
}  // extern "C"
#pragma pack(pop)
