"""What the end-to-end scripts read from a saved project about the plan (run, never imported by
the editor): the items of a kind, and where a window pixel of the top view lies on the ground.

The top view maps window pixels to the ground by a fixed affine map while the view stays where it
is; a room drawn by clicks at known pixels gives it (the first three corners of its first
geometry item, in the clicked order).

Usage:
  EndToEndPlan.py items FILE TYPE           one line of JSON per item of the type, in layer order
  EndToEndPlan.py ground - "X Y"...         the ground point (x, z) of each pixel, by the room
  EndToEndPlan.py pixels - METRES           the pixels that span the metres on the ground
  EndToEndPlan.py pixel FILE TYPE [X Y Z]   the window pixel of the first item's translation (or
                                            of the point of its own frame, when given)
  EndToEndPlan.py red SHOT BASE X Y RMIN RMAX  the pixel red in the screenshot and not in the
                                            base one (a gizmo handle's) farthest from (X, Y)
                                            within RMIN to RMAX pixels
  EndToEndPlan.py handle SHOT BASE X Y RMIN RMAX  the same of a red or highlighted (yellow) one
  EndToEndPlan.py white SHOT BASE X Y RMIN RMAX  the same of a white pixel (the view ring)
  EndToEndPlan.py share SHOT X Y W H RULE  the share (0-1) of the region's pixels whose colour
                                            meets the rule (Python, of r, g, b in 0-1)
  EndToEndPlan.py yellow SHOT X Y W H       "x y" of each yellow pixel (a room's outline) of the
                                            region, column after column
  EndToEndPlan.py check FILE EXPRESSION     evaluates the Python expression (with `items(type)`,
                                            `drawn(type)` of ROOM_FILE, `before(type)` of
                                            BEFORE_FILE, `ground(x, y)`, `columns(item)`,
                                            `placed(item, point)`,
                                            `turned(a, b)`, `near(a, b, tolerance)` and
                                            `math`) and fails with it when false
The room comes from the environment: ROOM_FILE, a project saved when the room was drawn, and
ROOM_PIXELS="x y;x y;x y", the pixels clicked for its first three corners.
"""

import json
import math
import os
import subprocess
import sys


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def items_of(project, kind):
    return [item for stage in project["stages"] for layer in stage["layers"]
            for item in layer.get("items", []) if item.get("type") == kind]


def affine():
    """The map (px, py) -> (x, z) of the top view, and the metres per pixel, from the room."""
    project = load(os.environ["ROOM_FILE"])
    pixels = [tuple(float(v) for v in p.split()) for p in os.environ["ROOM_PIXELS"].split(";")]
    room = items_of(project, "GeometryItem")[0]["vertices"]
    (p0, p1, p2), (w0, w1, w2) = pixels[:3], room[:3]
    # Solve [x z] = A [px py] + t from three corners.
    d1 = (p1[0] - p0[0], p1[1] - p0[1])
    d2 = (p2[0] - p0[0], p2[1] - p0[1])
    det = d1[0] * d2[1] - d1[1] * d2[0]
    e1 = (w1[0] - w0[0], w1[2] - w0[2])
    e2 = (w2[0] - w0[0], w2[2] - w0[2])
    a = ((e1[0] * d2[1] - e2[0] * d1[1]) / det, (e2[0] * d1[0] - e1[0] * d2[0]) / det)
    b = ((e1[1] * d2[1] - e2[1] * d1[1]) / det, (e2[1] * d1[0] - e1[1] * d2[0]) / det)
    origin = (w0[0] - a[0] * p0[0] - a[1] * p0[1], w0[2] - b[0] * p0[0] - b[1] * p0[1])

    def ground(px, py):
        return (origin[0] + a[0] * px + a[1] * py, origin[1] + b[0] * px + b[1] * py)

    return ground, math.hypot(a[0], b[0])


def pixel_of(x, z):
    """The window pixel where the top view shows the ground point, by the room."""
    ground, _ = affine()
    o = ground(0.0, 0.0)
    ex, ey = ground(1.0, 0.0), ground(0.0, 1.0)
    a, b = (ex[0] - o[0], ey[0] - o[0]), (ex[1] - o[1], ey[1] - o[1])
    det = a[0] * b[1] - a[1] * b[0]
    dx, dz = x - o[0], z - o[1]
    return ((dx * b[1] - dz * a[1]) / det, (dz * a[0] - dx * b[0]) / det)


def is_red(r, g, b):
    return r > 150 and g < 70 and b < 70


def is_handle(r, g, b):
    """Red, or the yellow of a highlighted gizmo handle."""
    return is_red(r, g, b) or (r > 150 and g > 150 and b < 70)


def is_white(r, g, b):
    return r > 200 and g > 200 and b > 200


def is_yellow(r, g, b):
    """The yellow of a room's outline (and of the breadcrumb's current name)."""
    return r > 200 and g > 200 and b < 100


def region(shot, left, top, width, height):
    """The pixels of a region of a screenshot, as its width and its bytes (red, green, blue, one
    byte each, row after row). ImageMagick writes the region as a binary PPM (its size in the
    header, as a region past the picture's edge is cut to it): a text listing of every pixel, or a
    rule (-fx) it evaluates for every pixel, takes seconds for a large region, on a busy machine
    longer than the step it checks."""
    data = subprocess.run(["/usr/bin/convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, left, top),
                           "+repage", "-depth", "8", "ppm:-"], capture_output=True,
                          check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), data[at + 1:]


def matching(columns, pixels, left, top, wanted):
    """The pixels of a region (as `region` gives them, its left and top in the screenshot) whose
    colour (0-255 each) is wanted, as (x, y) of the screenshot, row after row. Each colour is
    judged once."""
    colour = {}
    found = []
    for i, rgb in enumerate(zip(pixels[0::3], pixels[1::3], pixels[2::3])):
        hit = colour.get(rgb)
        if hit is None:
            hit = colour[rgb] = wanted(*rgb)
        if hit:
            found.append((left + i % columns, top + i // columns))
    return found


def wanted_pixels(shot, left, top, width, height, wanted):
    """The pixels of a region of a screenshot whose colour is wanted, as (x, y) of the screenshot."""
    return matching(*region(shot, left, top, width, height), left, top, wanted)


def share(shot, left, top, width, height, rule):
    """The share (0-1) of the pixels of a region whose colour meets the rule, a Python expression
    of r, g and b (0-1 each)."""
    columns, pixels = region(shot, left, top, width, height)
    total = len(pixels) // 3
    if total == 0:
        return 0.0
    check = compile(rule, "rule", "eval")
    found = matching(columns, pixels, left, top,
                     lambda r, g, b: eval(check, {"r": r / 255, "g": g / 255, "b": b / 255}))
    return len(found) / total


def red_pixels(shot, left, top, side, wanted=is_red):
    """The strongly red (or other wanted) pixels of a square of a screenshot."""
    return set(wanted_pixels(shot, left, top, side, side, wanted))


def farthest_red(shot, base, cx, cy, rmin, rmax, wanted=is_red):
    """The red pixel of the screenshot that is not red in the base one (the handles that came
    with the gizmo, not the grid's red axis) farthest from (cx, cy) within the band."""
    side = 2 * int(rmax) + 1
    left, top = int(cx - rmax), int(cy - rmax)
    shown = red_pixels(shot, left, top, side, wanted) - red_pixels(base, left, top, side, wanted)
    best = None
    for px, py in shown:
        d = math.hypot(px - cx, py - cy)
        if rmin <= d <= rmax and (best is None or d > best[0]):
            best = (d, px, py)
    return best


def columns(item):
    """The four columns of an item's saved transform (16 numbers, column after column)."""
    t = item["transform"]
    flat = [v for column in t for v in column] if isinstance(t[0], list) else t
    return [flat[i:i + 4] for i in range(0, 16, 4)]


def placed(item, point):
    """Where the item's saved transform puts a point of its own frame (x, y, z)."""
    c = columns(item)
    return [sum(c[j][i] * (list(point) + [1.0])[j] for j in range(4)) for i in range(3)]


def turned(a, b):
    """The largest angle in degrees between the axes of two transforms."""
    def angle(u, v):
        nu, nv = math.hypot(*u[:3]), math.hypot(*v[:3])
        c = sum(x * y for x, y in zip(u[:3], v[:3])) / (nu * nv)
        return math.degrees(math.acos(max(-1.0, min(1.0, c))))
    return max(angle(a[i], b[i]) for i in range(3))


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def main():
    command, path = sys.argv[1], sys.argv[2]
    project = load(path) if path != "-" and command not in ("red", "handle", "white", "yellow", "share") else None
    if command == "items":
        for item in items_of(project, sys.argv[3]):
            print(json.dumps(item))
    elif command == "ground":
        ground, _ = affine()
        for pixel in sys.argv[3:]:
            print("%.4f %.4f" % ground(*(float(v) for v in pixel.split())))
    elif command == "pixels":
        _, metres_per_pixel = affine()
        print(int(round(float(sys.argv[3]) / metres_per_pixel)))
    elif command == "pixel":
        item = items_of(project, sys.argv[3])[0]
        point = [float(v) for v in sys.argv[4:7]] if len(sys.argv) >= 7 else [0.0, 0.0, 0.0]
        t = placed(item, point)
        print("%d %d" % tuple(round(v) for v in pixel_of(t[0], t[2])))
    elif command in ("red", "handle", "white"):
        wanted = {"red": is_red, "handle": is_handle, "white": is_white}[command]
        found = farthest_red(path, sys.argv[3], *(float(v) for v in sys.argv[4:8]), wanted=wanted)
        if found is None:
            sys.exit("no red pixel there")
        print("%d %d" % found[1:])
    elif command == "yellow":
        left, top, width, height = (int(v) for v in sys.argv[3:7])
        for x, y in sorted(wanted_pixels(path, left, top, width, height, is_yellow)):
            print(x, y)
    elif command == "share":
        print("%.6g" % share(path, *(int(v) for v in sys.argv[3:7]), sys.argv[7]))
    elif command == "check":
        ground, _ = affine() if "ROOM_FILE" in os.environ else (None, None)
        names = {"items": lambda kind: items_of(project, kind), "ground": ground, "near": near,
                 "math": math}
        names.update(columns=columns, turned=turned, placed=placed)
        if "ROOM_FILE" in os.environ:
            drawn = load(os.environ["ROOM_FILE"])
            names["drawn"] = lambda kind: items_of(drawn, kind)
        if "BEFORE_FILE" in os.environ:
            before = load(os.environ["BEFORE_FILE"])
            names["before"] = lambda kind: items_of(before, kind)
        if not eval(sys.argv[3], names):
            print("not so: " + sys.argv[3], file=sys.stderr)
            sys.exit(1)
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
