// The small round engine dials (fuel quantity forward and aft, oil pressure,
// oil temperature, ammeter): a 130-pixel face, one needle turning on the
// face's lower middle, a ribbed bezel, 100 mm on the panel. The needle stays
// where it is while the electrics are failed and drops to its first scale
// point when the panel has no power. A dial's file holds its name, bitmaps,
// variable, scale table and tooltip.
#pragma once

#include <array>

#include "framework/gauge_kit.h"

constexpr uint32_t kEngineDialSizeMm = 100;
constexpr NeedlePlace kEngineDialNeedle = {.x = 65, .y = 89, .pivot_x = 0, .pivot_y = 1};

constexpr std::array<FailureRecord, 3> engine_dial_failures() {
    return {{
        {.key = failure::kElectrical, .action = failure::kFreeze},
        {.key = failure::kPanelPower, .action = failure::kBottom},
        {.key = 0},
    }};
}
