"""The flight model's properties as the panel's host variables.

One table, JSBSim property (in its own unit) to host variable (in the host's
unit, framework/host_variables.h). The gauge readings (gauge_readings.py) set
the panel from a flight's log through it; it stands in for the host's own
mapping until the host flies JSBSim itself.
"""

FEET_TO_METRES = 0.3048
TANK_FULL = 8388608  # the host's fuel quantity unit: this is a full tank

ENGINE = "propulsion/engine[0]/"
STANDARD_SETTING_MB = 1013.25

# (host variable, JSBSim properties it is made from, conversion)
PROPERTY_TO_VARIABLE = [
    ("airspeed", ["velocities/vc-kts"], lambda kt: kt),
    # With the standard pressure setting (STANDARD_SETTING_MB, set once) the
    # altimeter shows the pressure altitude.
    ("altitude", ["atmosphere/pressure-altitude"], lambda ft: ft),
    ("vertical_speed", ["velocities/h-dot-fps"], lambda fps: fps * FEET_TO_METRES * 256),
    ("pitch", ["attitude/theta-deg"], lambda deg: deg),
    # The host's bank is positive for the left wing down, JSBSim's for the right.
    ("bank", ["attitude/phi-deg"], lambda deg: -deg),
    ("gyro_heading", ["attitude/psi-deg"], lambda deg: deg),
    ("turn_rate", ["velocities/psidot-rad_sec"], lambda rad_s: rad_s * 57.29577951308232 * 256),
    ("load_factor", ["accelerations/Nz"], lambda g: g * 624),
    ("engine_rpm", [ENGINE + "engine-rpm"], lambda rpm: rpm),
    ("manifold_pressure", [ENGINE + "map-inhg"], lambda inhg: inhg * 70.7262),
    ("fuel_flow", [ENGINE + "fuel-flow-rate-pps"], lambda pps: pps * 3600),
    ("cylinder_head_temperature", [ENGINE + "cht-degF"], lambda f: f + 459.67),
    ("oil_temperature", [ENGINE + "oil-temperature-degF"], lambda f: f + 459.67),
    ("oil_pressure", ["systems/oil/pressure-psi"], lambda psi: psi * 144),
    ("fuel_forward", ["propulsion/tank[0]/pct-full"], lambda pct: pct / 100 * TANK_FULL),
    ("fuel_aft", ["propulsion/tank[1]/pct-full"], lambda pct: pct / 100 * TANK_FULL),
]

PROPERTIES = sorted({name for _, props, _ in PROPERTY_TO_VARIABLE for name in props})


def variables_at(log, i):
    """The host variables at sample i of a flight's log, as (name, value)."""
    return [(variable, convert(*(log[p][i] for p in props))) for variable, props, convert in PROPERTY_TO_VARIABLE]
