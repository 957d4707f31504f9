// The two rules of the red warning lamps, one routine per rule serving both
// lamps of its pair: the fuel-low rule for the forward and aft tank lamps, the
// warning rule for the oil pressure and stall lamps.
//
// Each lamp is an icon of one bitmap (the lit lamp) over the unlit picture; a
// rule returns the icon to show: 0 lights the lamp, -1 shows no icon and so
// leaves the lamp dark. A lamp keeps its state while the electrics are
// failed and goes dark when the panel has no power. A lamp's file holds its
// name, variable, rule and tooltip; the records come from the builders below.
#pragma once

#include <array>

#include "framework/gauge_kit.h"

#include "framework/gauge_records.h"
#include "framework/host_variables.h"

// Lit at 5 % of a full tank and below, an empty tank included.
inline constexpr double kFuelLowLevel = var::kTankFull / 20;  // 419430.4

// Fuel-low rule: reads the tank level from the lamp's variable; returns 0 (lit)
// at kFuelLowLevel and below, -1 (dark) above. No state.
double GAUGE_CALL fuel_low_rule(IconElement* lamp);

// Warning rule: reads the warning from the lamp's variable; returns 0 (lit) for
// any positive value, -1 (dark) at 0 and below. No state.
double GAUGE_CALL warning_rule(IconElement* lamp);

constexpr uint32_t kLampSizeMm = 25;

// The unlit lamp, root of the chain; the lit lamp is drawn on top of it.
constexpr StaticElement lamp_unlit(GaugeHeader800& gauge, ElementHeader** lit) {
    return static_element(gauge, BMP_LAMP_UNLIT, 0x3, lit);
}

// The lit lamp: an icon of one bitmap on the lamp's variable, shown by `rule`.
constexpr IconElement lamp_lit(GaugeHeader800& gauge, uint32_t token, IconCallback rule, FailureRecord* failures) {
    return {
        .head = {.kind = kIcon, .bitmap_id = BMP_LAMP_LIT, .gauge = &gauge.head, .failures = failures,
                 .draw_flags = 0x7},
        .var = {.token = token},
        .value_factor = 1.0,
        .bitmap_count = 1,
        .callback = rule,
    };
}

constexpr std::array<FailureRecord, 3> lamp_failures() {
    return {{
        {.key = failure::kElectrical, .action = failure::kFreeze},
        {.key = failure::kPanelPower, .action = failure::kHide},
        {.key = 0},
    }};
}
