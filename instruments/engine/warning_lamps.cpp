#include "instruments/engine/warning_lamps.h"

namespace {
constexpr double kLampLit = 0.0;    // icon 0: the lit lamp
constexpr double kLampDark = -1.0;  // no icon: the unlit picture alone
}  // namespace

double GAUGE_CALL fuel_low_rule(IconElement* lamp) {
    return lamp->var.value > kFuelLowLevel ? kLampDark : kLampLit;
}

double GAUGE_CALL warning_rule(IconElement* lamp) {
    return lamp->var.value > 0.0 ? kLampLit : kLampDark;
}
