// Linkage of Winsel: the 31 push buttons "Button01" ... "Button31". The same
// do-nothing routine serves as start and stop.
#include "gauge_records.h"
#include "winsel_gauges.h"

namespace {
// Takes no arguments and returns nothing, so it fits both the start field and the stop field.
void GAUGE_CALL module_start_stop() {}
}  // namespace

extern "C" {
// The count of 31 matches the entries before nullptr, which ends the list. Version 0 is paired
// here with plain GaugeHeader addresses, while Velan_Instr pairs 0x800 with GaugeHeader800 heads.
// extern "C" keeps the symbol name Linkage unmangled.
GAUGE_EXPORT ModuleLinkageOf<31> Linkage = {
    .module_id = kModuleId,
    .start = module_start_stop,
    .stop = module_start_stop,
    .interface_version = 0,
    .gauges = {
        &button01_header,
        &button02_header,
        &button03_header,
        &button04_header,
        &button05_header,
        &button06_header,
        &button07_header,
        &button08_header,
        &button09_header,
        &button10_header,
        &button11_header,
        &button12_header,
        &button13_header,
        &button14_header,
        &button15_header,
        &button16_header,
        &button17_header,
        &button18_header,
        &button19_header,
        &button20_header,
        &button21_header,
        &button22_header,
        &button23_header,
        &button24_header,
        &button25_header,
        &button26_header,
        &button27_header,
        &button28_header,
        &button29_header,
        &button30_header,
        &button31_header,
        nullptr,
    },
};
}  // extern "C"
