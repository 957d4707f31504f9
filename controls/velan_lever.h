// Push-pull levers (throttle and mixture): the lever position a click asks for.
#pragma once

#include <cstdint>

#include "framework/gauge_records.h"
#include "framework/host_variables.h"

// Full travel of a lever in key-event units: 0 idle or lean, 16384 full.
constexpr double kLeverFullTravel = var::kLeverFull;

// The height of the pointer in the hit box, top = full travel and bottom = 0,
// truncated toward zero. The value is not clamped to the travel: a pointer
// above or below the box gives more than 16384 or less than 0. It saturates at
// the 32-bit range, and a click without a hit box (or with an empty one) gives 0.
int32_t lever_position(const ClickRecord* click);
