# Reference values of the two computed simulations, from the physics:
#   free fall: closed-form parabolas between bounces, a bounce keeps the fraction
#   `ratio` of the kinetic energy, at most one bounce per 40 ms sample;
#   pendulum: amplitude and phase with T = 2 pi sqrt(L/g), the speed from the energy
#   drop below the amplitude, a free rotation about the pivot without gravity.
# Usage: simphysics.py '<json case>'  ->  JSON list of samples [t, value...]
import json
import math
import sys

PI = 3.14159          # the program's value of pi, in every formula
DT = 0.04


def freefall(case):
    g = case["gravity"]
    ratio = case["ratio"]
    changes = {int(k): v for k, v in case.get("gravity_at", {}).items()}
    # the flight segment: start time, height, upward speed
    ts, hs, vs = 0.0, 10.0, case["v0"]
    last = None   # (time, height, true speed) of the last evaluation
    out = []
    for n in range(case["ticks"]):
        if n in changes:
            # the flight goes on from the last evaluated height and speed
            ts, hs, vs = last
            g = changes[n]
        t = n * DT
        d = t - ts
        h = hs + vs * d - g * d * d / 2
        v = vs - g * d
        e = g * h + v * v / 2
        if h <= 0:
            impact = (vs + math.sqrt(vs * vs + 2 * g * hs)) / g
            after = -(vs - g * impact) * math.sqrt(ratio)
            ts, hs, vs = ts + impact, 0.0, after
            d = t - ts
            h = vs * d - g * d * d / 2
            # the sample keeps the speed and energy of the flight before the impact
        last = (t, h, vs - g * (t - ts))
        if h < 0:
            h = v = e = 0.0
        out.append([t, h, v, e])
    return out


def pendulum(case):
    L, g = case["length"], case["gravity"]
    damp = (1 - case["damp"]) ** (0.5 * DT)
    amp = case.get("amplitude", 30.0)
    phi, phase, rate, speed, right = amp, 0.0, 0.0, 0.0, True
    period = 2 * PI * math.sqrt(L / g) if g > 0 else 0.0
    events = {int(k): v for k, v in case.get("events", {}).items()}
    last_t = 0.0
    out = []
    for n in range(case["ticks"]):
        t = n * DT
        if n in events:
            ev = events[n]
            if "gravity" in ev:
                g = ev["gravity"]
            if "length" in ev:
                L = ev["length"]
            if g > 0:
                period = 2 * PI * math.sqrt(L / g)
                if rate != 0:
                    # out of a free rotation either way: swing from where the bob is
                    rate, amp = 0.0, abs(phi)
                phi = max(-amp, min(amp, phi))
                a = math.acos(phi / amp) if amp > 0 else PI / 2
                if not right:
                    a = 2 * PI - a
                phase = a - 2 * PI * last_t / period
            else:
                rate = -speed / L * 180 / PI
        last_t = t
        if g > 0:
            amp *= damp
            a = 2 * PI * t / period + phase
            phi = amp * math.cos(a)
            drop = g * L * (math.cos(phi * PI / 180) - math.cos(amp * PI / 180))
            speed = math.sqrt(max(0.0, 2 * drop))
            right = (a - math.floor(a / (2 * PI)) * 2 * PI) < PI
            if not right:
                speed = -speed
        else:
            rate *= damp
            speed = -L * rate * PI / 180
            phi += rate * DT
            if phi > 180:
                phi -= 360
            if phi < -180:
                phi += 360
        out.append([t, phi, speed])
    return out


case = json.loads(sys.argv[1])
print(json.dumps(freefall(case) if case["kind"] == "freefall" else pendulum(case)))
