#!/usr/bin/env python3
"""Reference timing of Debian's python3-mapbox-earcut on ring files (TESSARY-RINGS 1) and on
polygon sets (TESSARY-POLYGONS 1: one polygon per line, "N x0 y0 x1 y1 ...").

    earcut_reference.py FILE...

Prints RESULT and INFO lines per file in the format of the shared benchmark README. The timed
call is the C++ triangulation behind the binding; the conversion of the rings into arrays happens
before the clock starts. A polygon set is timed as one loop over its polygons, one call each, so
the interpreter's and the binding's cost of a call is part of that figure ("mapbox-earcut"). The
same number of calls on a trivial ring (one triangle) is timed in the same runs, interleaved
("mapbox-earcut-call"), and taken off run by run: "mapbox-earcut-net" is what earcut's C++ code
itself costs (a little less, as the trivial ring's own triangulation goes too).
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


def read_polygons(path):
    polygons = []
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("TESSARY-POLYGONS"):
                continue
            values = line.split()
            n = int(values[0])
            xy = np.array(values[1:1 + 2 * n], dtype=np.float64).reshape(n, 2)
            polygons.append((xy, np.array([n], dtype=np.uint32)))
    return polygons


def polygon_area(xy):
    x = xy[:, 0] - xy[0, 0]
    y = xy[:, 1] - xy[0, 1]
    return abs(np.dot(x, np.roll(y, -1)) - np.dot(np.roll(x, -1), y)) / 2.0


TRIVIAL = (np.array([[0.0, 0.0], [1.0, 0.0], [0.0, 1.0]], dtype=np.float64),
           np.array([3], dtype=np.uint32))


def result_line(name, impl, seconds, vertices, faults):
    seconds = sorted(seconds)
    median, lo, hi = seconds[len(seconds) // 2], seconds[0], seconds[-1]
    mv = vertices / 1e6
    rate = (lambda t: mv / t if t > 0 else float("inf"))
    print("RESULT\tearcut\t%s\t%s\t%d\t%.6f\t%.6f\t%.6f\tMvertex/s\t%.3f\t%.3f\t%.3f\t%.1f\t%.0f"
          % (name, impl, len(seconds), median, lo, hi, rate(median), rate(hi), rate(lo),
             100.0 * (hi - lo) / median if median > 0 else 0.0, faults))


def time_calls(name, polygons, runs):
    """Times the calls on the polygons and as many on the trivial ring, interleaved run by run;
    prints the raw, the per-call and the net lines; returns the last results."""
    triangulate = mapbox_earcut.triangulate_float64
    trivial = [TRIVIAL] * len(polygons)
    results = [triangulate(xy, ends) for xy, ends in polygons]  # warm-up
    [triangulate(xy, ends) for xy, ends in trivial]
    raw, calls, net = [], [], []
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    for _ in range(runs):
        t0 = time.perf_counter()
        results = [triangulate(xy, ends) for xy, ends in polygons]
        t1 = time.perf_counter()
        [triangulate(xy, ends) for xy, ends in trivial]
        t2 = time.perf_counter()
        raw.append(t1 - t0)
        calls.append(t2 - t1)
        net.append(max((t1 - t0) - (t2 - t1), 0.0))
    faults = (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults) / runs
    vertices = sum(len(xy) for xy, _ in polygons)
    result_line(name, "mapbox-earcut", raw, vertices, faults)
    result_line(name, "mapbox-earcut-call", calls, vertices, 0)
    result_line(name, "mapbox-earcut-net", net, vertices, faults)
    return results


def triangle_area(xy, indices):
    tri = (xy - xy[0])[indices.astype(np.int64)].reshape(-1, 3, 2)
    ab = tri[:, 1] - tri[:, 0]
    ac = tri[:, 2] - tri[:, 0]
    return np.abs(ab[:, 0] * ac[:, 1] - ab[:, 1] * ac[:, 0]).sum() / 2.0


def time_polygons(path):
    name = os.path.basename(path).rsplit(".", 1)[0]
    polygons = read_polygons(path)
    results = time_calls(name, polygons, 5)
    expected = 0.0
    total = 0.0
    triangles = 0
    for (xy, _), indices in zip(polygons, results):
        if len(xy) > 1 and (xy[0] == xy[-1]).all():
            expected += polygon_area(xy[:-1])
        else:
            expected += polygon_area(xy)
        total += triangle_area(xy, indices)
        triangles += len(indices) // 3
    print("INFO\tearcut\t%s\tmapbox-earcut\tpolygons %d\ttriangles %d\tarea_error %.3e"
          % (name, len(polygons), triangles, abs(total - expected) / expected))
    sys.stdout.flush()


def time_rings(path):
    name = os.path.basename(path).rsplit(".", 1)[0]
    rings = read_rings(path)
    vertices = np.array([p for ring in rings for p in ring], dtype=np.float64)
    ends = np.cumsum([len(ring) for ring in rings]).astype(np.uint32)
    indices = time_calls(name, [(vertices, ends)], 9)[0]
    expected = ring_area(rings[0]) - sum(ring_area(r) for r in rings[1:])
    total = triangle_area(vertices, indices)
    print("INFO\tearcut\t%s\tmapbox-earcut\ttriangles %d\tarea_error %.3e"
          % (name, len(indices) // 3, abs(total - expected) / expected))
    sys.stdout.flush()


def main():
    for path in sys.argv[1:]:
        if path.endswith(".polygons"):
            time_polygons(path)
        else:
            time_rings(path)


if __name__ == "__main__":
    main()
