// The inclinometer ball's curved tube, shared by the turn coordinator and the
// inverted-flight ball: a slider moves the ball sideways in proportion to the
// ball value and vertically by the square of it, which this callback gives.
#pragma once

#include "framework/gauge_records.h"

// Reads the slider's y-axis variable (host variable 69, the ball position);
// returns its square, which the slider's y scale turns into the tube's lift.
// No state.
double GAUGE_CALL ball_square(SliderElement* ball);
