// The two rules of the red warning lamps, one routine per rule serving both
// lamps of its pair: the fuel-low rule for the forward and aft tank lamps, the
// warning rule for the oil pressure and stall lamps.
//
// Each lamp is an icon of one bitmap (the lit lamp) over the unlit picture; a
// rule returns the icon to show: 0 lights the lamp, -1 shows no icon and so
// leaves the lamp dark.
#pragma once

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
