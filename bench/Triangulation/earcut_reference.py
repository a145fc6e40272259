#!/usr/bin/env python3
"""Reference timing of Debian's python3-mapbox-earcut on ring files (TESSARY-RINGS 1) and on
polygon sets (TESSARY-POLYGONS 1: one polygon per line, "N x0 y0 x1 y1 ...").

    earcut_reference.py FILE...

Prints one RESULT line and one INFO line per file, in the format of the shared benchmark README,
with the impl "mapbox-earcut". The timed call is the C++ triangulation behind the binding; the
conversion of the rings into arrays happens before the clock starts. A polygon set is timed as
one loop over its polygons, one call each (the binding's call costs are part of the figure).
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


def time_polygons(path):
    runs = 5
    name = os.path.basename(path).rsplit(".", 1)[0]
    polygons = read_polygons(path)
    triangulate = mapbox_earcut.triangulate_float64
    results = [triangulate(xy, ends) for xy, ends in polygons]  # warm-up
    seconds = []
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    for _ in range(runs):
        t0 = time.perf_counter()
        results = [triangulate(xy, ends) for xy, ends in polygons]
        seconds.append(time.perf_counter() - t0)
    faults = (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults) / runs
    seconds.sort()
    median, lo, hi = seconds[len(seconds) // 2], seconds[0], seconds[-1]
    mv = sum(len(xy) for xy, _ in polygons) / 1e6
    print("RESULT\tearcut\t%s\tmapbox-earcut\t%d\t%.6f\t%.6f\t%.6f\tMvertex/s\t%.3f\t%.3f\t%.3f\t%.1f\t%.0f"
          % (name, runs, median, lo, hi, mv / median, mv / hi, mv / lo,
             100.0 * (hi - lo) / median, faults))
    expected = 0.0
    total = 0.0
    triangles = 0
    for (xy, _), indices in zip(polygons, results):
        if len(xy) > 1 and (xy[0] == xy[-1]).all():
            expected += polygon_area(xy[:-1])
        else:
            expected += polygon_area(xy)
        tri = (xy - xy[0])[indices.astype(np.int64)].reshape(-1, 3, 2)
        ab = tri[:, 1] - tri[:, 0]
        ac = tri[:, 2] - tri[:, 0]
        total += np.abs(ab[:, 0] * ac[:, 1] - ab[:, 1] * ac[:, 0]).sum() / 2.0
        triangles += len(indices) // 3
    print("INFO\tearcut\t%s\tmapbox-earcut\tpolygons %d\ttriangles %d\tarea_error %.3e"
          % (name, len(polygons), triangles, abs(total - expected) / expected))
    sys.stdout.flush()


def main():
    runs = 9
    for path in sys.argv[1:]:
        if path.endswith(".polygons"):
            time_polygons(path)
            continue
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
