/*
 * Squares the ball's y value so that either side lifts equally, e.g. -2 and 2 both give 4.
 */
#include "instruments/flight/ball_square.h"

double GAUGE_CALL ball_square(SliderElement* ball) {
    const double position = ball->y_var.value;
    return position * position;
}
