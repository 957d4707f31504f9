// Model: the inclinometer's ball from the load at the pilot: one rule for the
// flight model, JSBSim's CSV output and a simulator's feed.
//
// The ball settles where its tube's floor is square to the load at the
// pilot, so it reads the lateral load factor over the normal one, and rolls
// against the lateral force. The ball variable is 128 (full deflection
// right) where the floor's slope is kBallEndSlope, at the tube's end. With
// the normal load negative the upright ball lies at an end, and the
// inverted-flight ball, which runs the other way, reads the same ratio.
#pragma once

#include <algorithm>
#include <cmath>

namespace host {

constexpr double kBallEndSlope = 16.0 / 59.0;
constexpr double kBallFull = 128.0;
constexpr double kBallNoLoad = 0.01;  // G: less than this leaves the ball centred

// The ball for a ratio of lateral (right positive) to normal load.
inline double inclinometer_ball_of_ratio(double lateral_over_normal) {
    return std::clamp(-lateral_over_normal * kBallFull / kBallEndSlope, -kBallFull, kBallFull);
}

// The ball for the load factors at the pilot, in G: lateral right positive,
// normal up positive (+1 in level flight).
inline double inclinometer_ball(double lateral, double normal) {
    if (std::hypot(lateral, normal) < kBallNoLoad) return 0.0;
    if (normal == 0) return std::copysign(kBallFull, -lateral);
    return inclinometer_ball_of_ratio(lateral / normal);
}

}  // namespace host
