#include "instruments/flight/rollingdigits.h"

#include <algorithm>
#include <cmath>

double rollingdigits(double value, double upper_value, double roll_band, bool mirrored) {
    const double step = 0.1 * upper_value;    // one figure of this drum
    const double period = 0.1 * upper_value * 10;  // one turn of the drum
    if (!(step > 0.0) || !std::isfinite(period)) return 0.0;

    // The part of the value that this drum and the drums to its right show.
    double rest = value - std::floor(value / period) * period;
    // NaN or an infinity would carry through to the host's strip position; a
    // value so large that the subtraction loses its fraction may land just
    // outside the period. Either way the drum stays on its strip.
    if (!std::isfinite(rest)) rest = 0.0;
    rest = std::clamp(rest, 0.0, period);

    const double below = std::floor(rest / step) * step;
    const double above = std::ceil(rest / step) * step;
    double position = below;
    if (above - rest < roll_band) position = above + (below - above) * (above - rest) / roll_band;
    return mirrored ? upper_value - position : position;
}
