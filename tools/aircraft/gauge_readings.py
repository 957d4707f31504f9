"""The validation flights through the gauges: each instrument's reading
compared with the flight model's own number.

A flight's log sets the panel's host variables (panel_variables.py) in a
panelhost script session that holds every instrument; every few seconds each
instrument is probed and its needle read against its dial the way a pilot
reads it: the needle's direction against the graduations the artwork draws
(tools/artwork; the tables below are the dials' graduations, in the dial's
own units). The G meter is fed every sample of the log so that its memory
needles see every peak.
"""
import json
import math
import subprocess

import panel_variables

SAMPLE_EVERY_S = 5.0
# In the manoeuvres the flight instruments are read every second.
FLIGHT_GAUGES = ("Airspeed_E", "Altimeter", "Attitude", "Directionnal_Gyro", "Turn_Coordinator", "Vertical_Speed")
FLIGHT_SAMPLE_EVERY_S = 1.0
G_METER_RESET_KNOB = (27, 235)  # the reset knob's centre on the G meter


def direction(centre, point):
    """Degrees clockwise from straight up, as the probe gives needle angles."""
    dx, dy = point[0] - centre[0], point[1] - centre[1]
    return math.degrees(math.atan2(dx, -dy)) % 360


class Graduations:
    """A dial's graduations: value at each point, clockwise from the first."""

    def __init__(self, centre, marks):
        self.marks = []
        previous = None
        total = 0.0
        for value, point in marks:
            d = direction(centre, point)
            if previous is None:
                total = d
            else:
                total += (d - previous) % 360
            previous = d
            self.marks.append((value, total))

    def read(self, angle):
        """The value under a needle at `angle`, or None off the graduations."""
        first = self.marks[0][1]
        unwrapped = first + (angle - first) % 360
        for (v0, a0), (v1, a1) in zip(self.marks, self.marks[1:]):
            if a0 <= unwrapped <= a1 and a1 > a0:
                return v0 + (v1 - v0) * (unwrapped - a0) / (a1 - a0)
        return None


def signed(angle):
    return (angle + 180) % 360 - 180


ENGINE = panel_variables.ENGINE

# name, gauge, variable token, which of the elements on that token (drawing
# order), how to read the element, the model's value in the dial's unit,
# tolerance, the dial's range (the needle pins beyond it), unit. The
# tolerance is half the dial's finest graduation, the reading a pilot makes;
# 0.1 G for the G meter.
DIALS = [
    ("Airspeed (knots dial)", "Airspeed_E", 61, 0,
     Graduations((150, 150), [(0, (150, 70)), (30, (173, 68)), (50, (229, 111)), (100, (179, 236)),
                              (150, (75, 189)), (200, (91, 91)), (210, (107, 78))]),
     lambda log, i: log["velocities/vc-kts"][i], 2.5, (30, 210), "kt"),
    ("Airspeed (km/h dial)", "Airspeed_M", 61, 0,
     Graduations((150, 150), [(0, (150, 70)), (50, (162, 69)), (100, (232, 126)), (150, (220, 204)),
                              (200, (156, 240)), (250, (94, 221)), (300, (69, 162)), (350, (80, 110)),
                              (400, (119, 76))]),
     lambda log, i: log["velocities/vc-kts"][i] * 1.852, 5.0, (50, 400), "km/h"),
    ("Vertical speed", "Vertical_Speed", 65, 0,
     Graduations((152, 152), [(-2500, (272, 162)), (-2000, (253, 210)), (-1500, (210, 252)),
                              (-1000, (142, 268)), (-500, (70, 233)), (500, (70, 70)), (1000, (141, 38)),
                              (1500, (211, 50)), (2000, (254, 93)), (2500, (273, 141))]),
     lambda log, i: log["velocities/h-dot-fps"][i] * 60, 25.0, (-2500, 2500), "ft/min"),
    # Three hands: 100 000, 10 000 and 1000 ft a turn, graduated every 20 ft.
    ("Altitude (standard setting)", "Altimeter", 74, "all", "altimeter",
     lambda log, i: log["atmosphere/pressure-altitude"][i], 10.0, (0, 9999), "ft"),
    ("Bank (attitude indicator)", "Attitude", 80, 0, "sprite-angle",
     lambda log, i: log["attitude/phi-deg"][i], 5.0, (-180, 180), "°"),
    ("Heading (heading indicator)", "Directionnal_Gyro", 84, 0, "sprite-heading",
     lambda log, i: log["attitude/psi-deg"][i], 2.5, (0, 360), "°"),
    # The turn coordinator's marks at 15° either side: a turn in 4 minutes.
    ("Turn rate", "Turn_Coordinator", 70, 0,
     Graduations((130, 130), [(-1.5, (130 - 100 * math.sin(math.radians(15)), 130 - 100 * math.cos(math.radians(15)))),
                              (0, (130, 30)),
                              (1.5, (130 + 100 * math.sin(math.radians(15)), 130 - 100 * math.cos(math.radians(15))))]),
     lambda log, i: log["velocities/psidot-rad_sec"][i] * 180 / math.pi, 0.75, (-1.5, 1.5), "°/s"),
    ("Engine speed", "Tachometer", 390, 0,
     Graduations((150, 152), [(0, (66, 223)), (300, (51, 199)), (3500, (218, 231))]),
     lambda log, i: log[ENGINE + "engine-rpm"][i], 50.0, (300, 3500), "rpm"),
    ("Manifold pressure", "FF_Man_Press_Indicator", 391, 0,
     Graduations((150, 150), [(0, (33, 128)), (10, (35, 120)), (35, (265, 120))]),
     lambda log, i: log[ENGINE + "map-inhg"][i], 0.5, (10, 35), "inHg"),
    ("Fuel flow", "FF_Man_Press_Indicator", 421, 0,
     Graduations((150, 150), [(0, (270, 150)), (3, (270, 163)), (6, (265, 193)), (8, (255, 215)),
                              (10, (232, 243)), (12, (195, 267)), (14, (141, 274)), (16, (83, 255)),
                              (18, (39, 203)), (19, (31, 171)), (20, (27, 160))]),
     lambda log, i: log[ENGINE + "fuel-flow-rate-pps"][i] * 3600 / 6.0, 0.5, (0.5, 20), "gal/h"),
    ("Cylinder head temperature", "CHT_Indicator", 415, 0,
     Graduations((100, 148), [(0, (32, 96)), (200, (39, 88)), (400, (100, 64)), (600, (161, 89))]),
     lambda log, i: log[ENGINE + "cht-degF"][i], 12.5, (0, 600), "°F"),
    ("Oil temperature", "Oil_Temperature", 416, 0,
     Graduations((65, 89), [(0, (29, 44)), (40, (38, 41)), (80, (65, 36)), (100, (78, 42)), (130, (93, 41))]),
     lambda log, i: (log[ENGINE + "oil-temperature-degF"][i] - 32) / 1.8, 5.0, (0, 130), "°C"),
    ("Oil pressure", "Oil_Pressure", 418, 0,
     Graduations((65, 89), [(0, (34, 36)), (6, (65, 36)), (10, (96, 36))]),
     lambda log, i: log["systems/oil/pressure-psi"][i] / 14.5038, 0.5, (0, 10), "bar"),
    ("Fuel, forward tank", "Fuel_Qty_Fwd", 289, 0,
     Graduations((65, 89), [(0, (38, 42)), (0.5, (65, 34)), (1, (94, 40))]),
     lambda log, i: log["propulsion/tank[0]/pct-full"][i] / 100, 1 / 16, (0, 1), "of full"),
    ("Fuel, aft tank", "Fuel_Qty_Aft", 383, 0,
     Graduations((65, 89), [(0, (38, 42)), (0.5, (65, 34)), (1, (94, 40))]),
     lambda log, i: log["propulsion/tank[1]/pct-full"][i] / 100, 1 / 16, (0, 1), "of full"),
    ("Load factor (G meter)", "Accelerometer", 351, 0,
     Graduations((131, 131), [(-5, (201, 201)), (0, (44, 167)), (10, (223, 169))]),
     lambda log, i: log["accelerations/Nz"][i], 0.1, (-5, 10), "G"),
]
# Differences the readings show that lie in a dial, not in the mapping or the
# model: listed in the table with their reason, not counted as failures.
KNOWN_DIFFERENCES = {
    "Cylinder head temperature":
        "the dial's figure 4 stands where the module's scale puts 430 °F (890 °R), "
        "so between 200 and 600 °F the needle reads up to 30 °F low against the figures",
}

G_METER = Graduations((131, 131), [(-5, (201, 201)), (0, (44, 167)), (10, (223, 169))])

PROPERTIES = sorted(set(panel_variables.PROPERTIES) | {"velocities/vc-kts", "velocities/h-dot-fps",
                                                       "attitude/phi-deg", "attitude/psi-deg"})


def read_altimeter(hands):
    """Feet from the altimeter's hands (drawing order: 10 000, 1000, 100 ft)."""
    if any(hand.get("angle") is None for hand in hands):
        return None
    thousands = hands[1]["angle"] / 360 * 10000
    hundreds = hands[2]["angle"] / 360 * 1000
    return hundreds + 1000 * round((thousands - hundreds) / 1000)


def read_element(how, element):
    if how == "altimeter":
        return read_altimeter(element)
    angle = element.get("angle")
    if angle is None:
        return None
    if how == "sprite-angle":  # a right bank turns the horizon anticlockwise
        return signed(angle)
    if how == "sprite-heading":  # the card turns anticlockwise as the heading grows
        return angle % 360
    return how.read(angle)


def difference(name, reading, model):
    if name.startswith("Heading") or name.startswith("Bank"):
        return signed(reading - model)
    return reading - model


# The flights whose load factor the G meter's memory needles are checked on:
# every sample of these goes through the G meter.
MANOEUVRES = ("dive", "turn", "loop", "roll", "inverted", "demo")


def script_for(flights, module):
    """The panelhost script and, per probe line, what it reads."""
    gauges = sorted({dial[1] for dial in DIALS})
    instance = {gauge: n + 1 for n, gauge in enumerate(gauges)}
    lines = [f"load {module}"] + [f"install {gauge}" for gauge in gauges]
    lines.append(f"set pressure_setting={panel_variables.STANDARD_SETTING_MB}")
    current = [len(gauges)]

    def use(n):
        if current[0] != n:
            lines.append(f"use {n}")
            current[0] = n

    probes = []  # (kind, flight, sample index, gauge) per probe line, in order
    g_meter = instance["Accelerometer"]
    for name, log in flights:
        t = log["time"]
        nz = log["accelerations/Nz"]
        # The pilot resets the G meter's memory a second into the flight,
        # once the model has settled from its initial state.
        first = next(i for i in range(len(t)) if t[i] >= 1.0)
        use(g_meter)
        lines += [f"set load_factor={nz[first] * 624:.6f}", "frame",
                  f"click {G_METER_RESET_KNOB[0]} {G_METER_RESET_KNOB[1]}"]
        next_sample = next_flight_sample = t[first]
        for i in range(first, len(t)):
            every = t[i] >= next_sample
            flight = name in MANOEUVRES and t[i] >= next_flight_sample
            if every or flight:
                values = " ".join(f"{var}={value:.6f}" for var, value in panel_variables.variables_at(log, i))
                lines.append(f"set {values}")
                for gauge in gauges if every else FLIGHT_GAUGES:
                    use(instance[gauge])
                    lines += ["frame", "probe"]
                    probes.append(("sample", name, i, gauge))
                if every:
                    next_sample += SAMPLE_EVERY_S
                next_flight_sample += FLIGHT_SAMPLE_EVERY_S
            elif name in MANOEUVRES:
                use(g_meter)
                lines += [f"set load_factor={nz[i] * 624:.6f}", "frame"]
        if name in MANOEUVRES:
            use(g_meter)
            lines += ["frame", "probe"]
            probes.append(("memory", name, len(t) - 1, "Accelerometer"))
    return "\n".join(lines) + "\n", probes


def check(flights, panelhost, module):
    """Rows for the gauge table: (name, samples, largest difference, tolerance, ok); ok is
    None for a known difference."""
    script, probes = script_for(flights, module)
    result = subprocess.run([panelhost, "script", "-"], input=script, capture_output=True, text=True, timeout=300)
    answers = [json.loads(line) for line in result.stdout.splitlines() if line.strip()]
    failed = [a for a in answers if not a.get("ok")]
    if failed or result.returncode != 0:
        raise RuntimeError(f"panelhost script failed: {failed[:3] or result.stderr[-500:]}")
    probe_answers = [a for a in answers if a["command"] == "probe"]
    if len(probe_answers) != len(probes):
        raise RuntimeError(f"panelhost answered {len(probe_answers)} probes for {len(probes)} asked")
    logs = dict(flights)

    worst = {dial[0]: (0, 0.0, None) for dial in DIALS}  # samples, largest |difference|, where
    memory_rows = []
    for (kind, flight, i, gauge), answer in zip(probes, probe_answers):
        log = logs[flight]
        if kind == "memory":
            needles = [e for e in answer["elements"] if any(v["token"] == 351 for v in e.get("variables", []))]
            lowest, highest = (G_METER.read(needles[1]["angle"]), G_METER.read(needles[2]["angle"]))
            t = log["time"]
            nz = [log["accelerations/Nz"][k] for k in range(len(t)) if t[k] >= 1.0]
            memory_rows.append((flight, min(nz), max(nz), lowest, highest))
            continue
        for name, dial_gauge, token, which, how, model_value, tolerance, (low, high), unit in DIALS:
            if dial_gauge != gauge:
                continue
            elements = [e for e in answer["elements"] if any(v["token"] == token for v in e.get("variables", []))]
            model = model_value(log, i)
            if not (low <= model <= high):
                continue  # the needle rests on its stop there
            reading = read_element(how, elements if which == "all" else elements[which])
            samples, largest, where = worst[name]
            error = abs(difference(name, reading, model)) if reading is not None else math.inf
            if error >= largest:
                largest, where = error, (flight, log["time"][i], model, reading)
            worst[name] = (samples + 1, largest, where)

    rows = []
    for name, _, _, _, _, _, tolerance, _, unit in DIALS:
        samples, largest, where = worst[name]
        detail = ""
        if where and largest > 0.005:
            flight, t, model, reading = where
            shown = "off the dial" if reading is None else f"{reading:.2f}"
            detail = f" (at {flight} {t:.0f} s: model {model:.2f}, gauge {shown})"
        ok = samples > 0 and largest <= tolerance
        if not ok and name in KNOWN_DIFFERENCES:
            ok = None  # known: shown with its reason
            detail += f"; {KNOWN_DIFFERENCES[name]}"
        rows.append((name, f"{samples} samples", f"{largest:.2f} {unit}{detail}", f"{tolerance:g} {unit}", ok))
    for flight, low, high, lowest, highest in memory_rows:
        ok = lowest is not None and highest is not None and abs(lowest - low) <= 0.1 and abs(highest - high) <= 0.1
        shown = (f"{lowest:+.2f} / {highest:+.2f} G" if ok or (lowest is not None and highest is not None)
                 else "off the dial")
        rows.append((f"G meter memory needles, {flight}", f"model {low:+.2f} / {high:+.2f} G", shown, "0.1 G", ok))
    return rows
