"""Turns a circuit drawn as corners into a track file's race path, grid and fly-over.

A circuit is a closed list of corners (x, z, radius, height). Each corner becomes an arc of its
radius tangent to the two straights that meet there (radius 0: the straights just meet, which is
how a height point on a straight is given); heights run smoothly from corner to corner. The
waypoints sit on the centre line: closer together in bends, where the riders need them, and never
further apart than a rider can miss. The checks refuse a circuit whose road would run into
itself or climb steeper than a bike can ride.
"""
import json
import math

STRAIGHT_STEP = 26.0   # world units between waypoints on a straight (under twice the arrival radius)
BEND_STEP = 11.0       # ... and round a bend
MAX_GRADE = 0.14       # rise over run


def _norm(v):
    l = math.hypot(v[0], v[1])
    return (v[0] / l, v[1] / l) if l > 1e-9 else (0.0, 1.0)


def centre_line(corners):
    """Dense points (x, z, height-key) of the closed centre line, starting at corner 0's exit."""
    n = len(corners)
    pieces = []  # per corner: (entry tangent point, exit tangent point, arc samples)
    for i in range(n):
        px, pz = corners[i - 1][0], corners[i - 1][1]
        cx, cz, r = corners[i][0], corners[i][1], corners[i][2]
        nx, nz = corners[(i + 1) % n][0], corners[(i + 1) % n][1]
        din = _norm((cx - px, cz - pz))
        dout = _norm((nx - cx, nz - cz))
        cross = din[0] * dout[1] - din[1] * dout[0]
        dot = max(-1.0, min(1.0, din[0] * dout[0] + din[1] * dout[1]))
        theta = math.acos(dot)
        legin = math.hypot(cx - px, cz - pz)
        legout = math.hypot(nx - cx, nz - cz)
        if r <= 0 or theta < 1e-3:
            pieces.append(((cx, cz), (cx, cz), []))
            continue
        t = r * math.tan(theta / 2)
        if t > 0.5 * min(legin, legout) + 1e-6:
            raise ValueError(f"corner {i}: radius {r} needs {t:.1f} of straight, legs are {legin:.1f}/{legout:.1f}")
        a = (cx - din[0] * t, cz - din[1] * t)
        b = (cx + dout[0] * t, cz + dout[1] * t)
        # The centre lies on the inside of the bend: left of travel for a left turn (cross > 0 in x/z).
        side = 1.0 if cross > 0 else -1.0
        left = (-din[1], din[0])
        c = (a[0] + left[0] * r * side, a[1] + left[1] * r * side)
        a0 = math.atan2(a[1] - c[1], a[0] - c[0])
        steps = max(2, int(math.ceil(r * theta / 1.0)))
        arc = []
        for k in range(steps + 1):
            ang = a0 + side * theta * k / steps
            arc.append((c[0] + r * math.cos(ang), c[1] + r * math.sin(ang)))
        pieces.append((a, b, arc))
    pts = []  # (x, z, corner index whose height applies at apex or None)
    for i in range(n):
        a, b, arc = pieces[i]
        if arc:
            mid = len(arc) // 2
            for k, p in enumerate(arc):
                pts.append((p[0], p[1], i if k == mid else None))
        else:
            pts.append((a[0], a[1], i))
        # straight to the next corner's entry
        na = pieces[(i + 1) % n][0]
        start = arc[-1] if arc else a
        d = math.hypot(na[0] - start[0], na[1] - start[1])
        steps = int(d // 1.0)
        for k in range(1, steps):
            f = k / steps
            pts.append((start[0] + (na[0] - start[0]) * f, start[1] + (na[1] - start[1]) * f, None))
    # drop duplicates
    out = [pts[0]]
    for p in pts[1:]:
        if math.hypot(p[0] - out[-1][0], p[1] - out[-1][1]) > 0.05:
            out.append(p)
        elif p[2] is not None:
            out[-1] = p
    return out


def with_heights(pts, corners):
    """Gives every point a height: smooth steps between corner apexes."""
    n = len(pts)
    s = [0.0]
    for i in range(1, n):
        s.append(s[-1] + math.hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]))
    total = s[-1] + math.hypot(pts[0][0] - pts[-1][0], pts[0][1] - pts[-1][1])
    keys = [(s[i], corners[p[2]][3]) for i, p in enumerate(pts) if p[2] is not None]
    out = []
    for i, p in enumerate(pts):
        si = s[i]
        # keys around si, wrapping
        prev = max((k for k in keys if k[0] <= si), default=None, key=lambda k: k[0])
        nxt = min((k for k in keys if k[0] > si), default=None, key=lambda k: k[0])
        if prev is None:
            prev = (keys[-1][0] - total, keys[-1][1])
        if nxt is None:
            nxt = (keys[0][0] + total, keys[0][1])
        f = (si - prev[0]) / max(nxt[0] - prev[0], 1e-6)
        f = f * f * (3 - 2 * f)
        out.append((p[0], p[1], prev[1] + (nxt[1] - prev[1]) * f))
    return out, s, total


def rotate_to_start(pts, start_distance):
    """The line stands `start_distance` along from the start of the list."""
    s = 0.0
    for i in range(1, len(pts)):
        s += math.hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1])
        if s >= start_distance:
            return pts[i:] + pts[:i]
    return pts


def sample_waypoints(pts, bend_step=BEND_STEP):
    """Waypoints along the dense line: `bend_step` apart where it turns, STRAIGHT_STEP where not."""
    n = len(pts)

    def turn_at(i):
        a, b, c = pts[i - 1], pts[i], pts[(i + 1) % n]
        h1 = math.atan2(b[0] - a[0], b[1] - a[1])
        h2 = math.atan2(c[0] - b[0], c[1] - b[1])
        d = (h2 - h1 + math.pi) % (2 * math.pi) - math.pi
        return abs(d)

    # curvature per unit length, looked at a few units ahead and behind
    curv = [turn_at(i) for i in range(n)]
    wps = [pts[0]]
    acc = 0.0
    for i in range(1, n):
        acc += math.hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1])
        window = sum(curv[(i + k) % n] for k in range(-12, 13))
        step = bend_step if window > math.radians(4) else STRAIGHT_STEP
        if acc >= step:
            wps.append(pts[i])
            acc = 0.0
    # the closing leg must not be a stub
    last = wps[-1]
    if math.hypot(last[0] - wps[0][0], last[1] - wps[0][1]) < 5:
        wps.pop()
    return wps


def point_back(pts, distance):
    """The point `distance` behind pts[0] along the loop, and the heading of travel there."""
    s = 0.0
    i = 0
    n = len(pts)
    while s < distance:
        j = (i - 1) % n
        s += math.hypot(pts[i][0] - pts[j][0], pts[i][1] - pts[j][1])
        i = j
    a, b = pts[i], pts[(i + 1) % n]
    return pts[i], math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))


def point_ahead(pts, distance):
    s = 0.0
    n = len(pts)
    i = 0
    while s < distance:
        j = (i + 1) % n
        s += math.hypot(pts[j][0] - pts[i][0], pts[j][1] - pts[i][1])
        i = j
    a, b = pts[i], pts[(i + 1) % n]
    return pts[i], math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))


def offset(p, heading_deg, right):
    h = math.radians(heading_deg)
    return (p[0] + math.cos(h) * right, p[2], p[1] - math.sin(h) * right)


def check(pts, clear, total):
    """Refuses a road that comes back within reach of itself or climbs too steeply."""
    n = len(pts)
    s = [0.0]
    for i in range(1, n):
        s.append(s[-1] + math.hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]))
    problems = []
    step = 3
    for i in range(0, n, step):
        for j in range(i + step, n, step):
            along = min(s[j] - s[i], total - (s[j] - s[i]))
            if along < 3.2 * clear:
                continue
            d = math.hypot(pts[i][0] - pts[j][0], pts[i][1] - pts[j][1])
            if d < 2 * clear + 4:
                problems.append(f"road comes within {d:.1f} of itself near ({pts[i][0]:.0f}, {pts[i][1]:.0f}) and ({pts[j][0]:.0f}, {pts[j][1]:.0f})")
                if len(problems) > 6:
                    return problems
    for i in range(0, n, 8):
        j = (i + 8) % n
        run = math.hypot(pts[j][0] - pts[i][0], pts[j][1] - pts[i][1])
        if run > 1 and abs(pts[j][2] - pts[i][2]) / run > MAX_GRADE:
            problems.append(f"grade {abs(pts[j][2] - pts[i][2]) / run:.2f} near ({pts[i][0]:.0f}, {pts[i][1]:.0f})")
            break
    return problems


def build(plan):
    corners = plan["corners"]
    width = plan["road"]["width"]
    kerb = plan["road"].get("kerbWidth", 1.4)
    setback = plan["city"].get("setback", 6)
    clear = width / 2 + kerb + setback
    dense = centre_line(corners)
    dense, _, total = with_heights(dense, corners)
    dense = rotate_to_start(dense, plan.get("startAt", 60))
    problems = check(dense, clear, total)
    wps = sample_waypoints(dense, plan.get("bendStep", BEND_STEP))
    grid = []
    lateral = width / 4
    for k in range(12):
        p, h = point_back(dense, 12 + 6 * k)
        side = -lateral if k % 2 == 0 else lateral
        grid.append({"position": [round(v, 2) for v in offset(p, h, side)], "heading": round(h, 1)})
    player_back = 12 + 6 * 11
    intro = []
    iside = plan.get("introSide", -1)
    ih = plan.get("introHeight", 1.0)
    for along, up, side in ((100, 40, 0), (55, 24, 6), (15, 12, -4), (-30, 8, 3), (-60, 4.5, 2), (-(player_back + 7), 2.6, 1.5)):
        p, h = point_ahead(dense, along) if along >= 0 else point_back(dense, -along)
        q = offset(p, h, side * iside)
        intro.append([round(q[0], 1), round(q[1] + up * (ih if along > -50 else 1.0), 1), round(q[2], 1)])
    line = dense[0]
    h0 = math.degrees(math.atan2(dense[1][0] - line[0], dense[1][1] - line[1]))
    return {
        "waypoints": [[round(p[0], 1), round(p[2], 2), round(p[1], 1)] for p in wps],
        "startLine": {"position": [round(line[0], 2), round(line[2], 2), round(line[1], 2)], "heading": round(h0, 1)},
        "grid": {"playerSlot": 11, "slots": grid},
        "intro": {"travelDuration": plan.get("introDuration", 3.5), "lookHeight": 1.5, "handoffDuration": 0.4, "path": intro},
        "length": total,
        "problems": problems,
        "dense": dense,
    }


def dump(track, path):
    """Writes a track file with one point per line, so a diff shows which points moved."""
    def fmt(v, indent):
        pad = " " * indent
        if isinstance(v, dict):
            if not v:
                return "{}"
            items = [f'{pad}  {json.dumps(k)}: {fmt(x, indent + 2)}' for k, x in v.items()]
            return "{\n" + ",\n".join(items) + "\n" + pad + "}"
        if isinstance(v, list):
            if all(not isinstance(x, (dict, list)) for x in v):
                return json.dumps(v)
            items = [pad + "  " + fmt(x, indent + 2) for x in v]
            return "[\n" + ",\n".join(items) + "\n" + pad + "]"
        return json.dumps(v)
    with open(path, "w") as f:
        f.write(fmt(track, 0) + "\n")
