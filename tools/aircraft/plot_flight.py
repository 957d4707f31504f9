#!/usr/bin/env python3
"""Flies one of the aircraft's scripts in JSBSim and plots it as a PNG:
height and airspeed, attitude, load factor, engine.

  plot_flight.py demo docs/pictures/demo-flight.png

Needs matplotlib (Debian's python3-matplotlib); the JSBSim program as for
validate.py (the JSBSIM environment variable, else the PATH).
"""
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import jsbsim_run  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ENGINE = "propulsion/engine[0]/"
PROPERTIES = ["position/h-agl-ft", "velocities/vc-kts", "attitude/theta-deg", "attitude/phi-deg",
              "accelerations/Nz", ENGINE + "engine-rpm", ENGINE + "map-inhg", "systems/oil/pressure-psi"]


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    script, png = sys.argv[1], sys.argv[2]
    print(f"flying {script} ...", file=sys.stderr, flush=True)
    log = jsbsim_run.run(REPO, script, PROPERTIES, rate=20)
    t = log["time"]
    fig, axes = plt.subplots(4, 1, figsize=(10, 9), sharex=True)
    fig.suptitle(f"Velan, JSBSim script '{script}'")

    height, speed = axes[0], axes[0].twinx()
    height.plot(t, log["position/h-agl-ft"], color="tab:blue")
    height.set_ylabel("height above ground (ft)", color="tab:blue")
    speed.plot(t, log["velocities/vc-kts"], color="tab:orange")
    speed.set_ylabel("airspeed (kt)", color="tab:orange")

    axes[1].plot(t, log["attitude/theta-deg"], label="pitch")
    axes[1].plot(t, log["attitude/phi-deg"], label="bank (right positive)")
    axes[1].set_ylabel("degrees")
    axes[1].set_yticks(range(-180, 181, 90))
    axes[1].legend(loc="upper right")

    axes[2].plot(t, log["accelerations/Nz"], color="tab:red")
    for limit in (-3, 5):
        axes[2].axhline(limit, color="tab:red", linestyle=":", linewidth=1)
    axes[2].set_ylabel("load factor (G)")

    rpm, other = axes[3], axes[3].twinx()
    rpm.plot(t, log[ENGINE + "engine-rpm"], color="tab:green")
    rpm.set_ylabel("rpm", color="tab:green")
    other.plot(t, log[ENGINE + "map-inhg"], color="tab:purple", label="manifold pressure (inHg)")
    other.plot(t, log["systems/oil/pressure-psi"], color="tab:brown", label="oil pressure (psi)")
    other.legend(loc="lower right")
    rpm.set_xlabel("time (s)")

    for axis in axes:
        axis.grid(True, alpha=0.3)
    fig.tight_layout()
    fig.savefig(png, dpi=80)
    print(f"wrote {png}", file=sys.stderr)


if __name__ == "__main__":
    main()
