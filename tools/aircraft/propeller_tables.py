#!/usr/bin/env python3
"""Thrust and power coefficient tables of the aircraft's propeller.

A blade-element estimate with momentum inflow for a three-bladed propeller
(76 in, wide aerobatic blades): for each advance ratio J and blade angle at
75 % radius, the blade is cut into strips, each strip's inflow found from
momentum, and the strip's lift and drag summed into CT and CP (JSBSim's
definitions: T = CT rho n^2 D^4, P = CP rho n^3 D^5). Prints the two tables
in the aircraft's XML layout (rows J, columns blade angle).
"""
import math

BLADES = 3
CHORD_OVER_R = 0.13        # mean chord / tip radius (aerobatic blades are wide)
LIFT_SLOPE = 5.7           # per radian, a thin section with finite aspect
CL_MAX, CD_MIN, CD_K = 1.25, 0.012, 0.018
TIP_LOSS = 0.93            # thrust lost at the tips and the hub
STATIONS = 24
ANGLES = [10, 15, 20, 25, 30, 35, 40, 45]  # blade angle at 0.75 R, degrees
ADVANCE = [0.0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4, 1.6, 1.8, 2.0, 2.4]


def section(alpha):
    cl = LIFT_SLOPE * alpha
    if abs(cl) > CL_MAX:  # stalled: lift falls back, drag rises
        cl = math.copysign(CL_MAX * 0.8, cl)
        cd = CD_MIN + 1.1 * math.sin(alpha) ** 2
    else:
        cd = CD_MIN + CD_K * cl * cl
    return cl, cd


def coefficients(j, beta75_deg):
    # Pitch of a helical blade: constant geometric pitch.
    pitch = math.tan(math.radians(beta75_deg)) * math.pi * 0.75  # in diameters
    ct = cp = 0.0
    dr = (1.0 - 0.2) / STATIONS
    for i in range(STATIONS):
        x = 0.2 + (i + 0.5) * dr  # r / R
        beta = math.atan(pitch / (math.pi * x))
        # Axial induction from momentum, iterated; per unit n and D.
        va = j  # axial speed / (n D)
        vt = math.pi * x  # tangential speed / (n D)
        a = 0.0
        for _ in range(60):
            phi = math.atan2(va * (1 + a), vt)
            cl, cd = section(beta - phi)
            w2 = (va * (1 + a)) ** 2 + vt ** 2
            # thrust of the strip per (rho n^2 D^4), chord in diameters
            chord = CHORD_OVER_R / 2
            dT = 0.5 * w2 * BLADES * chord * (cl * math.cos(phi) - cd * math.sin(phi)) * (dr / 2)
            annulus = 2 * math.pi * (x / 2) * (dr / 2)
            # momentum: dT = 2 rho A V^2 a (1 + a)
            v = max(va, 0.05)
            target = 0.5 * (-1 + math.sqrt(1 + max(dT, 0) / (annulus * v * v)))
            a = 0.7 * a + 0.3 * target
        phi = math.atan2(va * (1 + a), vt)
        cl, cd = section(beta - phi)
        w2 = (va * (1 + a)) ** 2 + vt ** 2
        chord = CHORD_OVER_R / 2
        dT = 0.5 * w2 * BLADES * chord * (cl * math.cos(phi) - cd * math.sin(phi)) * (dr / 2)
        dQ = 0.5 * w2 * BLADES * chord * (cl * math.sin(phi) + cd * math.cos(phi)) * (dr / 2) * (x / 2)
        ct += dT
        cp += 2 * math.pi * dQ
    return ct * TIP_LOSS, cp


def table(index):
    lines = ["          " + "".join(f"{b:>8}" for b in ANGLES)]
    for j in ADVANCE:
        row = [coefficients(j, b)[index] for b in ANGLES]
        lines.append(f"  {j:>6.2f}  " + "".join(f"{v:8.4f}" for v in row))
    return "\n".join(lines)


if __name__ == "__main__":
    print("C_THRUST\n" + table(0))
    print("C_POWER\n" + table(1))
    # efficiency check at a few points
    for j, b in ((0.8, 25), (1.0, 30), (1.2, 35)):
        ct, cp = coefficients(j, b)
        print(f"# J={j} beta={b}: eta={ct * j / cp:.2f}")
