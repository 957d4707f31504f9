#!/usr/bin/env python3
"""Flies the aircraft's validation flights in JSBSim and checks the model
against the panel's markings and class data.

Each flight is a script in aircraft/velan/scripts/, flown headless and faster
than real time; the figures measured on it are compared with what the panel
says (a marking of a gauge) or, where the panel says nothing, with class data.
The result is the table of docs/aircraft.md:

  validate.py --write docs/aircraft.md --panelhost PANELHOST --module MODULE
  validate.py --check docs/aircraft.md --panelhost PANELHOST --module MODULE
                     (--check fails when the page differs from the flights)

The same flights then go through the gauges (gauge_readings.py): panelhost
runs the native Velan_Instr module (MODULE) and each instrument's reading is
compared with the model's number.

Either fails (exit status 1) when a figure misses its mark. The JSBSim
program: see jsbsim_run.find_program.
"""
import argparse
import difflib
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gauge_readings  # noqa: E402
import jsbsim_run  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

KG_PER_LB = 0.45359237
LB_PER_GAL = 6.0  # the fuel flow gauge's gallons (the host's unit)
PSI_PER_BAR = 14.5038

# The panel's markings (tools/artwork draws them; the gauges' scale tables
# place them): each is the figure the model is held to.
ASI_GREEN_FROM_KT = 48.4    # airspeed indicator: the green arc begins (60° on the dial)
ASI_YELLOW_FROM_KT = 166.9  # the yellow arc begins (267°)
ASI_RED_LINE_KT = 186.2     # the red line (295°)
FUEL_FLOW_RED_GPH = 20.0    # fuel flow scale's red mark
MAP_SCALE_INHG = (10.0, 35.0)
OIL_PRESSURE_SCALE_BAR = (0.0, 10.0)
OIL_TEMPERATURE_SCALE_C = (0.0, 130.0)
CHT_SCALE_F = (0.0, 600.0)
G_LIMITS = (-3.0, 5.0)      # the placard; the G meter's red marks
FUEL_LOW_FRACTION = 1 / 20  # the low fuel lamps light at a twentieth of full

# Class data (two-seat aerobatic singles of about 300 hp).
RATED_HP = 300.0
RED_LINE_RPM = 2700.0
OIL_PRESSURE_LOW_PSI = 25.0
GOVERNOR_TOLERANCE_RPM = 15.0

ENGINE = "propulsion/engine[0]/"
BASIC = ["velocities/vc-kts", "position/h-sl-ft", "velocities/h-dot-fps", "attitude/theta-deg",
         "attitude/phi-deg", "attitude/psi-deg", "accelerations/Nz", "aero/alpha-deg",
         ENGINE + "engine-rpm", ENGINE + "map-inhg", ENGINE + "fuel-flow-rate-pps", ENGINE + "power-hp",
         ENGINE + "set-running", ENGINE + "cht-degF", ENGINE + "oil-temperature-degF",
         "systems/oil/pressure-psi", "systems/oil/pressure-low",
         "propulsion/tank[0]/contents-lbs", "propulsion/tank[1]/contents-lbs",
         "systems/fuel/forward-low", "systems/fuel/aft-low", "inertia/weight-lbs",
         "velocities/p-rad_sec", "fcs/throttle-cmd-norm"]
PHASED = BASIC + ["checks/phase"]

FLIGHTS = {
    "level": BASIC, "stall": BASIC, "full-power": BASIC, "dive": PHASED, "power-sweep": BASIC,
    "turn": PHASED + ["velocities/psidot-rad_sec", "velocities/vt-fps"],
    "loop": PHASED, "roll": PHASED, "inverted": PHASED, "fuel": BASIC,
    "demo": BASIC + ["demo/phase", "position/h-agl-ft", "gear/unit[0]/WOW", "velocities/vg-fps"],
}


class Row:
    def __init__(self, figure, source, reference, measured, ok):
        self.figure, self.source, self.reference, self.measured, self.ok = figure, source, reference, measured, ok


def window(log, start, end):
    """Indices of the samples with start <= time < end."""
    return [i for i, t in enumerate(log["time"]) if start <= t < end]


def values(log, name, indices):
    column = log[name]
    return [column[i] for i in indices]


def first_time(log, predicate):
    for i, t in enumerate(log["time"]):
        if predicate(i):
            return t
    return None


def gph(pps):
    return pps * 3600 / LB_PER_GAL


def fahrenheit_to_celsius(f):
    return (f - 32) / 1.8


def settled(log, seconds=10):
    end = log["time"][-1]
    return window(log, end - seconds, end + 1)


def check_level(log):
    last = settled(log)
    speeds = values(log, "velocities/vc-kts", last)
    climb = values(log, "velocities/h-dot-fps", last)
    rpm = values(log, ENGINE + "engine-rpm", last)
    speed = speeds[-1]
    drift = abs(speeds[-1] - speeds[0])
    worst_climb_fpm = max(abs(v) for v in climb) * 60
    map_inhg = log[ENGINE + "map-inhg"][last[-1]]
    power = log[ENGINE + "power-hp"][last[-1]]
    oil_psi = log["systems/oil/pressure-psi"][last[-1]]
    oil_c = fahrenheit_to_celsius(log[ENGINE + "oil-temperature-degF"][last[-1]])
    cht = log[ENGINE + "cht-degF"][last[-1]]
    weight = log["inertia/weight-lbs"][0]
    return [
        Row("Weight flown (full tanks, solo)", "class data: about 1,000 kg at most; aerobatic weight lower",
            "—", f"{weight:.0f} lb ({weight * KG_PER_LB:.0f} kg)", 700 <= weight * KG_PER_LB <= 1000),
        Row("Level flight at a cruise setting (2400 rpm, 0.85 throttle, 3000 ft)",
            "class data: 75 % power cruise",
            f"settled: climb within ±20 ft/min, speed within ±0.5 kt over 10 s; in the green arc "
            f"({ASI_GREEN_FROM_KT:.1f}–{ASI_YELLOW_FROM_KT:.1f} kt)",
            f"{speed:.1f} kt at {map_inhg:.1f} inHg, {power:.0f} hp; climb within ±{worst_climb_fpm:.1f} ft/min, "
            f"speed drift {drift:.2f} kt",
            worst_climb_fpm <= 20 and drift <= 0.5 and ASI_GREEN_FROM_KT < speed < ASI_YELLOW_FROM_KT),
        Row("Governor at cruise", "class data: constant-speed propeller", "2400 rpm ± 15",
            f"{min(rpm):.1f}–{max(rpm):.1f} rpm",
            all(abs(r - 2400) <= GOVERNOR_TOLERANCE_RPM for r in rpm)),
        Row("Oil pressure in cruise", "oil pressure gauge: scale 0–10 bar", "inside the scale",
            f"{oil_psi:.1f} psi ({oil_psi / PSI_PER_BAR:.2f} bar)",
            OIL_PRESSURE_SCALE_BAR[0] < oil_psi / PSI_PER_BAR < OIL_PRESSURE_SCALE_BAR[1]),
        Row("Oil temperature after two minutes' cruise", "oil temperature gauge: scale 0–130 °C",
            "inside the scale", f"{oil_c:.1f} °C",
            OIL_TEMPERATURE_SCALE_C[0] < oil_c < OIL_TEMPERATURE_SCALE_C[1]),
        Row("Cylinder head temperature in cruise", "CHT gauge: scale 0–600 °F (marks 2, 4, 6)",
            "inside the scale", f"{cht:.0f} °F", CHT_SCALE_F[0] < cht < CHT_SCALE_F[1]),
    ]


def check_stall(log):
    # The stall: the lowest airspeed before the wing passes the peak of its
    # lift curve and the aircraft sinks away (the pilot holds the altitude).
    airborne = window(log, 2, log["time"][-1] + 1)
    peak_alpha = 21.0
    before_break = [i for i in airborne if log["aero/alpha-deg"][i] <= peak_alpha + 0.5]
    i_min = min(before_break, key=lambda i: log["velocities/vc-kts"][i])
    speed = log["velocities/vc-kts"][i_min]
    nz = log["accelerations/Nz"][i_min]
    error = (speed - ASI_GREEN_FROM_KT) / ASI_GREEN_FROM_KT * 100
    warning_at = first_time(log, lambda i: log["systems/stall-warning"][i] > 0.5)
    warning_speed = log["velocities/vc-kts"][log["time"].index(warning_at)] if warning_at is not None else None
    return [
        Row("Power-off stall speed (indicated)",
            "airspeed indicator: the green arc begins at 48.4 kt (89.5 km/h)",
            f"{ASI_GREEN_FROM_KT:.1f} kt ± 5 %",
            f"{speed:.1f} kt ({error:+.1f} %) at {nz:.2f} G, angle of attack {log['aero/alpha-deg'][i_min]:.1f}°",
            abs(error) <= 5.0),
        Row("Stall warning", "stall warning lamp; class data: a few knots before the stall",
            "lights before the stall",
            f"lit at {warning_speed:.1f} kt" if warning_speed is not None else "never lit",
            warning_speed is not None and warning_speed > speed),
    ]


def check_full_power(log):
    last = settled(log)
    speed = log["velocities/vc-kts"][last[-1]]
    climb = max(abs(v) for v in values(log, "velocities/h-dot-fps", last)) * 60
    rpm = values(log, ENGINE + "engine-rpm", window(log, 10, log["time"][-1] + 1))
    map_inhg = log[ENGINE + "map-inhg"][last[-1]]
    power = log[ENGINE + "power-hp"][last[-1]]
    flow = gph(log[ENGINE + "fuel-flow-rate-pps"][last[-1]])
    cht = log[ENGINE + "cht-degF"][last[-1]]
    return [
        Row("Top speed in level flight at full power (3000 ft)",
            "airspeed indicator: the red line at 186.2 kt (344 km/h)",
            f"no more than {ASI_RED_LINE_KT:.1f} kt",
            f"{speed:.1f} kt (climb within ±{climb:.1f} ft/min)",
            speed <= ASI_RED_LINE_KT and climb <= 20),
        Row("Power at full throttle", "class data: 300 hp six-cylinder", f"{RATED_HP:.0f} hp ± 5 %",
            f"{power:.0f} hp", abs(power - RATED_HP) <= 0.05 * RATED_HP),
        Row("Manifold pressure at full throttle (3000 ft)", "manifold pressure gauge: scale 10–35 inHg",
            "inside the scale", f"{map_inhg:.1f} inHg", MAP_SCALE_INHG[0] <= map_inhg <= MAP_SCALE_INHG[1]),
        Row("Fuel flow at full power (3000 ft)", "fuel flow gauge: red mark at 20 gal/h",
            f"no more than {FUEL_FLOW_RED_GPH:.0f} gal/h", f"{flow:.1f} gal/h", 0 < flow <= FUEL_FLOW_RED_GPH),
        Row("Governor at full power", "tachometer: no red line marked; class data 2700 rpm",
            f"{RED_LINE_RPM:.0f} rpm ± 15", f"{min(rpm):.1f}–{max(rpm):.1f} rpm",
            all(abs(r - RED_LINE_RPM) <= GOVERNOR_TOLERANCE_RPM for r in rpm)),
        Row("Cylinder head temperature at full power", "CHT gauge: scale 0–600 °F",
            "inside the scale", f"{cht:.0f} °F", CHT_SCALE_F[0] < cht < CHT_SCALE_F[1]),
    ]


def check_dive(log):
    diving = [i for i in range(len(log)) if log["checks/phase"][i] == 1]
    speeds = log["velocities/vc-kts"]
    reached = first_time(log, lambda i: speeds[i] >= ASI_RED_LINE_KT)
    top = max(speeds)
    rpm = values(log, ENGINE + "engine-rpm", [i for i in diving if log["time"][i] >= 3])
    nz = log["accelerations/Nz"][1:]
    return [
        Row("The red line in a dive (pushed over to 30° nose down, full power, from 130 kt)",
            "airspeed indicator: the red line at 186.2 kt",
            "reached within the placard's G limits",
            (f"{ASI_RED_LINE_KT:.1f} kt after {reached:.1f} s; {top:.1f} kt at most" if reached is not None
             else f"not reached: {top:.1f} kt at most") + f"; {min(nz):+.2f} to {max(nz):+.2f} G",
            reached is not None and G_LIMITS[0] <= min(nz) and max(nz) <= G_LIMITS[1]),
        Row("Governor in the dive", "tachometer: class data 2700 rpm", f"{RED_LINE_RPM:.0f} rpm ± 15",
            f"{min(rpm):.1f}–{max(rpm):.1f} rpm",
            bool(rpm) and all(abs(r - RED_LINE_RPM) <= GOVERNOR_TOLERANCE_RPM for r in rpm)),
    ]


def check_power_sweep(log):
    steps = []
    for start in range(0, int(log["time"][-1]) + 1 - 15 + 1, 15):
        i = window(log, start + 14, start + 15)[-1]
        steps.append((log["fcs/throttle-cmd-norm"][i], gph(log[ENGINE + "fuel-flow-rate-pps"][i]),
                      log[ENGINE + "map-inhg"][i]))
    flows = ", ".join(f"{throttle:.1f}: {flow:.1f}" for throttle, flow, _ in steps)
    return [
        Row("Fuel flow at every throttle setting (2700 rpm, rich)",
            "fuel flow gauge: scale 0–20 gal/h, red mark at 20",
            f"0–{FUEL_FLOW_RED_GPH:.0f} gal/h", f"throttle: gal/h — {flows}",
            all(0 <= flow <= FUEL_FLOW_RED_GPH for _, flow, _ in steps)),
    ]


def check_turn(log):
    rows = []
    for phase, name in ((1, "gentle"), (2, "steep")):
        steady = [i for i in range(len(log)) if log["checks/phase"][i] == phase]
        steady = [i for i in steady if log["time"][i] >= log["time"][steady[0]] + 8]
        i = steady[-1]
        phi = log["attitude/phi-deg"][i]
        nz = log["accelerations/Nz"][i]
        rate = log["velocities/psidot-rad_sec"][i]
        expected_nz = 1 / math.cos(math.radians(phi))
        expected_rate = 32.174 * math.tan(math.radians(phi)) / log["velocities/vt-fps"][i]
        rate_error = (rate - expected_rate) / expected_rate * 100
        rows.append(Row(f"Level turn, {name} ({abs(phi):.1f}° bank, 2400 rpm)",
                        "physics of a level coordinated turn; turn coordinator: its marks at 1.5 °/s",
                        "load factor 1/cos(bank) ± 0.03 G, turn rate g·tan(bank)/V ± 5 %",
                        f"{nz:.3f} G (expected {expected_nz:.3f}), {abs(math.degrees(rate)):.2f} °/s "
                        f"({rate_error:+.1f} %), {log['velocities/vc-kts'][i]:.0f} kt",
                        abs(nz - expected_nz) <= 0.03 and abs(rate_error) <= 5))
    return rows


def check_loop(log):
    pulling = [i for i in range(len(log)) if log["checks/phase"][i] in (2, 3)]
    completed = log["checks/phase"][-1] == 4
    nz = values(log, "accelerations/Nz", pulling)
    entry = pulling[0]
    done = next(i for i in range(len(log)) if log["checks/phase"][i] == 4) if completed else pulling[-1]
    top_speed = min(values(log, "velocities/vc-kts", pulling))
    heading_change = (log["attitude/psi-deg"][done] - log["attitude/psi-deg"][entry] + 180) % 360 - 180
    gain = max(values(log, "position/h-sl-ft", pulling)) - log["position/h-sl-ft"][entry]
    rpm = values(log, ENGINE + "engine-rpm", pulling)
    running = min(values(log, ENGINE + "set-running", pulling))
    return [
        Row("Loop (entry 160 kt, full power, 30°/s pull)", "class data: an aerobatic aircraft loops",
            "completes within the placard's G limits, engine running, heading kept within 15°",
            f"{'completed' if completed else 'not completed'}: {min(nz):+.2f} to {max(nz):+.2f} G, "
            f"{top_speed:.0f} kt over the top, {gain:.0f} ft gained, heading {heading_change:+.1f}°, "
            f"{min(rpm):.0f} rpm at least",
            completed and G_LIMITS[0] <= min(nz) and max(nz) <= G_LIMITS[1] and running == 1
            and abs(heading_change) <= 15),
    ]


def check_roll(log):
    rolling = [i for i in range(len(log)) if log["checks/phase"][i] in (2, 3, 4)]
    completed = log["checks/phase"][-1] == 5
    duration = log["time"][rolling[-1]] - log["time"][rolling[0]] if rolling else 0
    rate = max(abs(v) for v in values(log, "velocities/p-rad_sec", rolling)) * 180 / math.pi
    span = window(log, log["time"][rolling[0]] - 1, log["time"][rolling[-1]] + 3)
    heights = values(log, "position/h-sl-ft", span)
    running = min(values(log, ENGINE + "set-running", span))
    return [
        Row("Aileron roll (full aileron from 155 kt, nose 12° up)",
            "class data: aerobatic singles roll at about 300–400 °/s",
            "completes, engine running",
            f"{'completed' if completed else 'not completed'}: 360° in {duration:.2f} s, "
            f"{rate:.0f} °/s at most, height within {min(heights) - heights[0]:+.0f}/{max(heights) - heights[0]:+.0f} ft",
            completed and running == 1 and 200 <= rate <= 450),
    ]


def check_inverted(log):
    inverted = [i for i in range(len(log)) if abs(log["attitude/phi-deg"][i]) > 150]
    duration = log["time"][inverted[-1]] - log["time"][inverted[0]] if inverted else 0
    contiguous = len(inverted) == (inverted[-1] - inverted[0] + 1) if inverted else False
    rpm = values(log, ENGINE + "engine-rpm", inverted)
    nz = values(log, "accelerations/Nz", inverted)
    running = min(values(log, ENGINE + "set-running", inverted)) if inverted else 0
    heights = values(log, "position/h-sl-ft", inverted)
    aft_used = log["propulsion/tank[1]/contents-lbs"][inverted[0]] - log["propulsion/tank[1]/contents-lbs"][inverted[-1]]
    forward_used = (log["propulsion/tank[0]/contents-lbs"][inverted[0]]
                    - log["propulsion/tank[0]/contents-lbs"][inverted[-1]])
    oil = values(log, "systems/oil/pressure-psi", inverted)
    lamp_at = first_time(log, lambda i: i >= inverted[0] and log["systems/oil/pressure-low"][i] > 0.5)
    upright = window(log, log["time"][inverted[-1]] + 10, log["time"][-1] + 1)
    lamp_after = max(values(log, "systems/oil/pressure-low", upright))
    upright_oil = log["systems/oil/pressure-psi"][inverted[0] - 1]
    return [
        Row("Inverted flight (full throttle, 2600 rpm, 3000 ft)",
            "class data: inverted fuel and oil systems", "10 s or more, engine running, governor holding",
            f"{duration:.1f} s at {min(nz):+.2f} to {max(nz):+.2f} G, {min(rpm):.1f}–{max(rpm):.1f} rpm, "
            f"height within {max(heights) - min(heights):.0f} ft",
            contiguous and duration >= 10 and running == 1
            and all(abs(r - 2600) <= GOVERNOR_TOLERANCE_RPM for r in rpm)),
        Row("Fuel feed inverted", "fuel gauges: a forward and an aft tank; class data: the forward tank feeds inverted",
            "forward tank feeds, aft tank does not",
            f"forward {forward_used:.2f} lb used, aft {aft_used:.2f} lb", forward_used > 0 and aft_used == 0),
        Row("Oil pressure in sustained negative G", f"low oil pressure lamp; class data: lights below {OIL_PRESSURE_LOW_PSI:.0f} psi",
            "falls, the lamp lights; out again upright",
            f"{upright_oil:.1f} psi upright, {min(oil):.1f} psi inverted; lamp lit after "
            f"{lamp_at - log['time'][inverted[0]]:.1f} s inverted, {'out' if lamp_after == 0 else 'still lit'} "
            f"10 s after rolling upright" if lamp_at is not None else f"{min(oil):.1f} psi, the lamp stayed out",
            lamp_at is not None and min(oil) < OIL_PRESSURE_LOW_PSI and lamp_after == 0),
        Row("Load factor inverted", "G meter and placard: −3 G limit", "about −1 G, within the limit",
            f"{min(nz):+.2f} G", G_LIMITS[0] <= min(nz) and max(nz) < -0.9),
    ]


def check_fuel(log):
    rows = []
    for tank, name, lamp, capacity in ((0, "forward", "systems/fuel/forward-low", 96.0),
                                       (1, "aft", "systems/fuel/aft-low", 144.0)):
        contents = log[f"propulsion/tank[{tank}]/contents-lbs"]
        lit = first_time(log, lambda i: log[lamp][i] > 0.5)
        threshold = capacity * FUEL_LOW_FRACTION
        at = contents[log["time"].index(lit)] if lit is not None else None
        rows.append(Row(f"Low fuel lamp, {name} tank ({capacity:.0f} lb full: the gauge's full mark)",
                        "the low fuel lamps: a twentieth of a full tank", f"lights at {threshold:.2f} lb",
                        f"lit at {at:.2f} lb" if at is not None else "never lit",
                        at is not None and threshold - 0.05 <= at <= threshold + 1e-9))
    forward_empty = first_time(log, lambda i: log["propulsion/tank[0]/contents-lbs"][i] <= 0)
    # The script fills the tanks at its start: the aft tank's contents once set.
    aft = log["propulsion/tank[1]/contents-lbs"]
    aft_set = aft[window(log, 1, 2)[0]]
    aft_started = first_time(log, lambda i: log["time"][i] >= 1 and aft[i] < aft_set)
    both_empty = first_time(log, lambda i: log["propulsion/tank[0]/contents-lbs"][i] <= 0
                            and log["propulsion/tank[1]/contents-lbs"][i] <= 0)
    stopped = first_time(log, lambda i: log[ENGINE + "set-running"][i] < 0.5 and log["time"][i] > 1)
    rows.append(Row("Feed order and fuel exhaustion", "class data: the forward tank feeds first",
                    "aft tank feeds once the forward is empty; the engine stops when both are",
                    f"forward empty at {forward_empty:.1f} s, aft feeding from {aft_started:.1f} s; "
                    f"both empty at {both_empty:.1f} s, engine stopped at {stopped:.1f} s"
                    if None not in (forward_empty, aft_started, both_empty, stopped)
                    else "the engine did not stop for want of fuel",
                    None not in (forward_empty, aft_started, both_empty, stopped)
                    and aft_started >= forward_empty and 0 <= stopped - both_empty <= 5))
    return rows


def check_demo(log):
    phase = log["demo/phase"]
    last_phase = 22
    completed = phase[-1] == last_phase
    airborne = [i for i in range(len(log)) if log["gear/unit[0]/WOW"][i] == 0 and log["position/h-agl-ft"][i] > 10]
    flying = window(log, log["time"][airborne[0]], log["time"][airborne[-1]] + 1) if airborne else []
    nz = values(log, "accelerations/Nz", flying)
    running = min(values(log, ENGINE + "set-running", window(log, 1, log["time"][-1] + 1)))
    touchdown = next((i for i in range(len(log)) if phase[i] == 21), None)
    touchdown_nz = max(values(log, "accelerations/Nz", window(log, log["time"][touchdown] - 1,
                                                                   log["time"][touchdown] + 2))) if touchdown else 0
    stopped = log["velocities/vg-fps"][-1] < 0.5
    return [
        Row("Demo flight (aircraft/velan/scripts/demo.xml)", "the panel's demo: take-off, loop, roll, inverted, landing",
            "every step flown, within the placard's G limits, engine running, stopped on the ground",
            f"{'all' if completed else 'not all'} {last_phase} steps in {log['time'][-1]:.0f} s; "
            f"{min(nz):+.2f} to {max(nz):+.2f} G in the air, {touchdown_nz:.2f} G at touchdown, "
            f"{'stopped' if stopped else 'still rolling'} at the end",
            completed and stopped and running == 1 and G_LIMITS[0] <= min(nz) and max(nz) <= G_LIMITS[1]
            and touchdown_nz <= 2.0),
    ]


CHECKS = [("level", check_level), ("stall", check_stall), ("full-power", check_full_power),
          ("dive", check_dive), ("power-sweep", check_power_sweep), ("turn", check_turn), ("loop", check_loop),
          ("roll", check_roll), ("inverted", check_inverted), ("fuel", check_fuel), ("demo", check_demo)]

HEADER = """# The aircraft: figures, sources and what the model gives

The flight model is `aircraft/velan/` (JSBSim; its files and properties in
`aircraft/velan/README.md`). Each figure below comes from a marking of the
panel where the panel has one, otherwise from public data for two-seat
aerobatic singles of about 300 hp. The last column is measured on the model:
the flights are JSBSim scripts in `aircraft/velan/scripts/`, flown headless
by `tools/aircraft/validate.py`; the test `aircraft_flights` flies them again
and fails when a figure misses its mark or this page differs from what the
flights give. Rewrite it with

    JSBSIM=/path/to/JSBSim tools/aircraft/validate.py --write docs/aircraft.md \\
        --panelhost build/native/panelhost --module build/native/Velan_Instr.so

The demo flight as the model flies it (`tools/aircraft/plot_flight.py demo
docs/pictures/demo-flight.png`):

![The demo flight: height, airspeed, attitude, load factor, engine](pictures/demo-flight.png)

## The model's own figures (class data)

| Figure | Value |
|---|---|
| Wing area, span, mean chord | 150 ft² (13.9 m²), 27.9 ft (8.5 m), 5.4 ft |
| Airfoil | symmetric: the lift curve is the same upright and inverted, 1.51 at most at 21° |
| Empty weight, pilot, fuel | 1430 lb, 180 lb (front seat), 96 lb forward + 144 lb aft |
| Engine | 300 hp six-cylinder, 541.5 in³, fuel-injected, 2700 rpm |
| Propeller | three blades, 76 in, constant speed 1800–2700 rpm, blade angle 10–45° |
| Gear | two main wheels and a steerable tail wheel |
| Aileron tab | ground-adjustable, bent to hold the wings level hands off against the propeller's torque at 100–150 kt (a rolling moment coefficient of 0.0013) |
| Inverted systems | forward tank feeds in any attitude; oil pressure falls to 30 % in sustained negative G |

## Validation flights

| Figure | Source | Mark | Model | |
|---|---|---|---|---|
"""


GAUGES_HEADER = """
## The same flights through the gauges

Every flight above sets the panel's variables from its log (the mapping in
`tools/aircraft/panel_variables.py`) in a panelhost session of the native
module; every 5 s each instrument is probed (the flight instruments every
second in the manoeuvres) and its needle read against the graduations its
dial draws. The G meter also sees every sample of the
manoeuvres, its memory needles reset a second into each. The tolerance is
half the dial's finest graduation (0.1 G for the G meter). Samples where the
model's value lies beyond a dial's range are left out (the needle rests on
its stop there). The altimeter is set to 1013.25 mb and read against the
pressure altitude, the compass's strip under its lubber line against the
true heading less the host's 2° east variation.

The horizon card has no pitch ladder: its pitch is read from the card's
shift, 1.25 px a degree, within half the horizon bar's thickness (4.5 px on
the dial, 3.6°). The balls are read by their shift from rest, in ball widths,
within a quarter of the ball's width; the model's ball is where it settles in
the tube the artwork draws (its floor square to the load factors at the
pilot, `accelerations/n-pilot-y-norm` over `n-pilot-z-norm`): the turn
coordinator's under positive load, the inverted-flight ball, whose tube is
mounted the other way up, under negative load.

| Instrument | Largest difference from the model (samples) | Tolerance | |
|---|---|---|---|
"""


def gauge_table(rows):
    lines = []
    for row in rows:
        verdict = "known" if row.ok is None else "pass" if row.ok else "**FAIL**"
        cells = [row.figure, row.measured, row.reference.removeprefix("within "), verdict]
        lines.append("| " + " | ".join(cell.replace("|", "/") for cell in cells) + " |")
    return "\n".join(lines) + "\n"


def table(rows):
    lines = []
    for row in rows:
        cells = [row.figure, row.source, row.reference, row.measured, "pass" if row.ok else "**FAIL**"]
        lines.append("| " + " | ".join(cell.replace("|", "/") for cell in cells) + " |")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--write", metavar="PAGE", help="rewrite the page from the flights")
    mode.add_argument("--check", metavar="PAGE", help="fail when the page differs from the flights")
    parser.add_argument("--panelhost", required=True, help="the panelhost program")
    parser.add_argument("--module", required=True, help="the native Velan_Instr module file")
    args = parser.parse_args()

    program = jsbsim_run.find_program()
    rows = []
    flights = []
    for name, check in CHECKS:
        print(f"flying {name} ...", file=sys.stderr, flush=True)
        props = FLIGHTS[name] + (["systems/stall-warning"] if name == "stall" else [])
        props += [p for p in gauge_readings.PROPERTIES if p not in props]
        log = jsbsim_run.run(REPO, name, props, program=program)
        rows.extend(check(log))
        flights.append((name, log))
    print("reading the gauges ...", file=sys.stderr, flush=True)
    gauge_rows = [Row(name, "the model's number", f"within {tolerance}", f"{largest} ({samples})", ok)
                  for name, samples, largest, tolerance, ok
                  in gauge_readings.check(flights, args.panelhost, args.module)]
    page = HEADER + table(rows) + GAUGES_HEADER + gauge_table(gauge_rows)
    rows += gauge_rows

    failed = [row for row in rows if row.ok is False]
    for row in failed:
        print(f"FAIL: {row.figure}: {row.measured} (mark: {row.reference})", file=sys.stderr)
    status = 1 if failed else 0
    if args.write:
        with open(args.write, "w") as out:
            out.write(page)
    else:
        with open(args.check) as f:
            current = f.read()
        if current != page:
            sys.stderr.writelines(difflib.unified_diff(current.splitlines(True), page.splitlines(True),
                                                       args.check, "flown now"))
            print(f"{args.check} is out of date: tools/aircraft/validate.py --write {args.check}", file=sys.stderr)
            status = 1
    known = sum(1 for row in rows if row.ok is None)
    print(f"{len(rows) - len(failed) - known} of {len(rows)} figures on their mark, {known} known differences",
          file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
