// The small round engine dials (130 x 130): oil pressure, oil temperature,
// ammeter and fuel quantity share one layout. The needle, a 48 x 2 white bar,
// pivots low on the face at (65,89) and sweeps a short arc over the top; the
// bezel is a ring with a ribbed lower half and carries the needle's hub cap.
#pragma once

#include <string>

#include "dial.h"

namespace artwork::small_dial {

constexpr Point kCentre{65, 65};  // face and bezel
constexpr Point kPivot{65, 89};   // the needle's position on the gauge
constexpr double kFaceRadius = 57, kCaseRadius = 64;

// Graduation radii about the pivot: the needle is 47 long.
constexpr double kTickInner = 45, kMinorOuter = 51, kMajorOuter = 54, kLabelRadius = 63;

// The face: disc, case ring and the dial's name and unit under the pivot.
void face(Canvas& canvas, const std::string& name, const std::string& unit);
void tick(Canvas& canvas, double degrees, bool major, Colour c = ink::white);
void figure(Canvas& canvas, const std::string& text, double degrees, double size = 11,
            double radius = kLabelRadius);

// The plain white bar, 48 x 2, pivoting at its left end.
Picture needle();
// The bezel with `ribs` grooves on its lower half (the dials differ in it).
Picture cover(int ribs);

}  // namespace artwork::small_dial
