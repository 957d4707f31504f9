#!/usr/bin/env python3
"""Synthesises the switch click that Velan_Instr embeds as resources/click.

The click is a toggle switch snapping over: a sharp impact (a burst of noise
and a high ring that die within a millisecond), the lever body ringing at a
few damped resonances, and a second, softer impact a few milliseconds later
as the lever seats in its detent. It is written as a RIFF WAVE file of exactly
the shape the module's loader and the simulator expect: PCM, mono, 22050 Hz,
16-bit, 1914 samples (3872 bytes in all).

Everything is computed from fixed numbers and a fixed-seed generator, so the
same file comes out on every run:

    python3 tools/clickwave/clickwave.py            # writes resources/click
    python3 tools/clickwave/clickwave.py --check    # compares with resources/click
"""
import argparse
import math
import pathlib
import struct
import sys

SAMPLE_RATE = 22050
SAMPLE_COUNT = 1914
PEAK = 0.8  # of full scale: loud and crisp, well clear of clipping

# (start in ms, loudness, damped resonances as (Hz, decay time in ms, weight))
IMPACTS = [
    (0.2, 1.0, [(1150, 9.0, 0.50), (2430, 5.0, 0.35), (3810, 3.0, 0.25), (640, 14.0, 0.20)]),
    (6.5, 0.45, [(1320, 6.0, 0.45), (2910, 3.5, 0.30), (4470, 2.0, 0.20)]),
]
NOISE_DECAY_MS = 0.35
RING_HZ, RING_DECAY_MS = 5200, 0.8
ATTACK_MS = 0.15
FADE_MS = 15.0

DEFAULT_OUTPUT = pathlib.Path(__file__).resolve().parents[2] / "resources" / "click"


class Noise:
    """xorshift32: the same white noise on every machine and Python version."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 0x80000000 - 1.0


def synthesise():
    noise = Noise(0x5EED1234)
    signal = [0.0] * SAMPLE_COUNT
    for start_ms, loudness, modes in IMPACTS:
        for n in range(SAMPLE_COUNT):
            t_ms = n * 1000.0 / SAMPLE_RATE - start_ms
            if t_ms < 0:
                continue
            attack = min(1.0, t_ms / ATTACK_MS)
            value = noise.next() * math.exp(-t_ms / NOISE_DECAY_MS)
            value += 0.6 * math.sin(2 * math.pi * RING_HZ * t_ms / 1000) * math.exp(-t_ms / RING_DECAY_MS)
            for hz, decay_ms, weight in modes:
                value += weight * attack * math.sin(2 * math.pi * hz * t_ms / 1000) * math.exp(-t_ms / decay_ms)
            signal[n] += loudness * value

    # Fade the tail to exact silence so the end of the buffer does not tick.
    fade = int(FADE_MS * SAMPLE_RATE / 1000)
    for i in range(fade):
        signal[SAMPLE_COUNT - fade + i] *= 0.5 * (1 + math.cos(math.pi * (i + 1) / fade))

    # Remove any DC offset with a smooth bump that is zero at both ends, so the
    # first and last samples stay at zero.
    bump = [math.sin(math.pi * n / (SAMPLE_COUNT - 1)) ** 2 for n in range(SAMPLE_COUNT)]
    offset = sum(signal) / sum(bump)
    signal = [s - offset * b for s, b in zip(signal, bump)]

    scale = PEAK * 32767 / max(abs(s) for s in signal)
    return [int(round(s * scale)) for s in signal]


def wave_file(samples):
    data = struct.pack(f"<{len(samples)}h", *samples)
    fmt = struct.pack("<HHIIHH", 1, 1, SAMPLE_RATE, SAMPLE_RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", type=pathlib.Path, default=DEFAULT_OUTPUT)
    parser.add_argument("--check", action="store_true",
                        help="compare with the file at --output instead of writing it")
    args = parser.parse_args()
    wave = wave_file(synthesise())
    if args.check:
        if not args.output.exists() or args.output.read_bytes() != wave:
            print(f"{args.output} differs from what the synthesiser makes; run {sys.argv[0]}")
            return 1
        print(f"{args.output} is up to date ({len(wave)} bytes)")
        return 0
    args.output.write_bytes(wave)
    print(f"wrote {args.output} ({len(wave)} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
