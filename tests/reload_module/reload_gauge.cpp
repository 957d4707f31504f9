// A one-gauge module for the live reload test (tests/e2e/reload.test.mjs):
// "Reload_Lamp", one static picture, bitmap 1. The module is built twice from
// this source with two resource scripts, so that the two files are the same
// module and gauge and differ only in what bitmap 1 shows: the test swaps one
// for the other under a running page and looks for the other picture.
#include "framework/gauge_kit.h"

namespace {
void GAUGE_CALL module_start_stop() {}

constexpr uint32_t kPicture = 1;

extern StaticElement reload_lamp_picture;
ElementHeader* reload_lamp_elements[] = {&reload_lamp_picture.head, nullptr};
constinit std::array<MouseRect, 3> reload_lamp_mouse = tooltip_mouse(0);
constinit GaugeHeader800 reload_lamp_header =
    gauge_header("Reload_Lamp", reload_lamp_elements, 38, reload_lamp_mouse.data());
constinit StaticElement reload_lamp_picture = static_element(reload_lamp_header, kPicture, 0x3);
}  // namespace

extern "C" {
GAUGE_EXPORT ModuleLinkageOf<1> Linkage = {
    .module_id = kModuleId,
    .start = module_start_stop,
    .stop = module_start_stop,
    .interface_version = 0,
    .gauges = {&reload_lamp_header.head, nullptr},
};
}  // extern "C"
