#!/usr/bin/env python3
"""Reference timing of Debian's python3-mapbox-earcut on ring files (TESSARY-RINGS 1).

    earcut_reference.py FILE...

Prints one RESULT line and one INFO line per file, in the format of the shared benchmark README,
with the impl "mapbox-earcut". The timed call is the C++ triangulation behind the binding; the
conversion of the rings into arrays happens before the clock starts.
"""
import os
import resource
import sys
import time

try:
    import numpy as np
    import mapbox_earcut
except ImportError as error:
    print("INFO\tearcut\treference\tmapbox-earcut\tnot available: %s" % error)
    sys.exit(0)


def read_rings(path):
    rings = []
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or line.startswith("TESSARY-RINGS") or line.startswith("rings "):
                continue
            if line.startswith("ring "):
                rings.append([])
                continue
            x, y = line.split()
            rings[-1].append((float(x), float(y)))
    return rings


def ring_area(ring):
    a = 0.0
    for i in range(len(ring)):
        x0, y0 = ring[i]
        x1, y1 = ring[(i + 1) % len(ring)]
        a += x0 * y1 - x1 * y0
    return abs(a) / 2.0


def main():
    runs = 9
    for path in sys.argv[1:]:
        name = os.path.basename(path).rsplit(".", 1)[0]
        rings = read_rings(path)
        vertices = np.array([p for ring in rings for p in ring], dtype=np.float64)
        ends = np.cumsum([len(ring) for ring in rings]).astype(np.uint32)
        indices = mapbox_earcut.triangulate_float64(vertices, ends)  # warm-up
        seconds = []
        faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
        for _ in range(runs):
            t0 = time.perf_counter()
            indices = mapbox_earcut.triangulate_float64(vertices, ends)
            seconds.append(time.perf_counter() - t0)
        faults = (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults) / runs
        seconds.sort()
        median, lo, hi = seconds[len(seconds) // 2], seconds[0], seconds[-1]
        mv = len(vertices) / 1e6
        print("RESULT\tearcut\t%s\tmapbox-earcut\t%d\t%.6f\t%.6f\t%.6f\tMvertex/s\t%.3f\t%.3f\t%.3f\t%.1f\t%.0f"
              % (name, runs, median, lo, hi, mv / median, mv / hi, mv / lo,
                 100.0 * (hi - lo) / median, faults))
        expected = ring_area(rings[0]) - sum(ring_area(r) for r in rings[1:])
        tri = vertices[indices.astype(np.int64)].reshape(-1, 3, 2)
        ab = tri[:, 1] - tri[:, 0]
        ac = tri[:, 2] - tri[:, 0]
        total = np.abs(ab[:, 0] * ac[:, 1] - ab[:, 1] * ac[:, 0]).sum() / 2.0
        print("INFO\tearcut\t%s\tmapbox-earcut\ttriangles %d\tarea_error %.3e"
              % (name, len(indices) // 3, abs(total - expected) / expected))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
