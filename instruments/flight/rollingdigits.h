// Rolling digits: where an odometer-like digit drum stands.
//
// A drum is a moving image over a strip of eleven cells (0, the nine other
// figures, 0 again) whose y range runs from 0 to upper_value. Each drum shows
// one decimal place of the value: it rests on its figure and rolls on to the
// next one only during the last roll_band of the value before that figure
// changes, so that every drum whose figure changes rolls together with the
// drums to its right. With mirrored set the strip runs the other way (its
// figures count down from the top) and the position is upper_value minus the
// unmirrored one.
//
// value        the host variable's current value (any double)
// upper_value  the drum's y range second bound M (10, 100, ... for one figure
//              per tenth of M); a bound that is not positive leaves the drum at 0
// roll_band    how much of the value before each change the roll takes
// returns      the strip position, between 0 and upper_value; a value that is
//              not a finite number shows the drum's 0 cell
//
// Keeps no state and allocates nothing; one call per drum per frame.
#pragma once

double rollingdigits(double value, double upper_value, double roll_band, bool mirrored);
