"""The circuits of tracks 2 to 20, as corners: (x, z, bend radius, height). Run this file to
write assets/tracks/track02.json ... track20.json (track 1 keeps its hand-placed path; only its
grid is written from here). Everything a file holds besides the path is given here as it stands
in the file; districts are given as fractions of the lap and become waypoint ranges.
"""
import json
import math
import os
import sys

import layout

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "assets", "tracks")

TRACKS = {
    2: dict(
        cars=2, carSpeed=10,
        name="Harbour Front", laps=5, sky=["ClearDay", "Sunset"], rain=0.05,
        road=dict(width=16, kerbWidth=1.4),
        city=dict(seed=21, spacing=26, setback=3.5, minHeight=8, maxHeight=16, style="warehouse"),
        districts=[(0.05, 0.30, "shophouse"), (0.30, 0.55, "none")],
        scenery=dict(trees="palm", barrier="railing", ground="paved", billboards=4,
                     landmarks=[dict(kind="lighthouse", position=[330, 300], scale=1.0)],
                     water=[dict(points=[[-400, 310], [700, 310]], width=150, level=-1.5)],
                     hills=[dict(position=[-500, -500], radius=300, height=60)]),
        corners=[(0, 0, 0, 0), (0, 170, 50, 0), (230, 200, 45, 0), (280, 20, 70, 0), (200, -110, 40, 0), (0, -120, 45, 0)],
        startAt=40),
    3: dict(
        cars=3, carSpeed=10,
        name="Pasar Baru Market", laps=5, sky=["Overcast", "ClearDay"], rain=0.2,
        road=dict(width=15, kerbWidth=1.3),
        city=dict(seed=33, spacing=12, setback=3.5, minHeight=7, maxHeight=12, style="shophouse"),
        districts=[(0.55, 0.75, "house")],
        scenery=dict(trees="tree", barrier="railing", ground="paved", billboards=6,
                     landmarks=[dict(kind="gate", position=[0, 95], scale=1.0)]),
        corners=[(0, 0, 0, 0), (0, 150, 35, 0), (140, 150, 30, 0), (140, 60, 30, 0), (280, 60, 35, 0), (280, -120, 40, 0), (0, -120, 40, 0)],
        startAt=30),
    4: dict(
        cars=2, carSpeed=11,
        name="Kali Besar Bridges", laps=5, sky=["ClearDay"], rain=0.1,
        road=dict(width=15, kerbWidth=1.3),
        city=dict(seed=44, spacing=16, setback=3.5, minHeight=8, maxHeight=20, style="shophouse"),
        districts=[(0.35, 0.6, "house")],
        scenery=dict(trees="tree", barrier="railing", ground="grass", billboards=3,
                     water=[dict(points=[[-500, 100], [900, 100]], width=34, level=-1.5)],
                     landmarks=[dict(kind="monument", position=[165, 180], scale=0.8)]),
        corners=[(0, -20, 0, 0), (0, 100, 0, 5.5), (0, 230, 40, 0), (200, 260, 45, 0), (330, 180, 40, 0), (330, 100, 0, 5.5),
                 (330, -60, 45, 0), (170, -110, 40, 0), (0, -140, 40, 0)],
        startAt=5),
    5: dict(
        cars=4, carSpeed=11,
        name="Toll Road Sprint", laps=3, sky=["Sunset", "ClearDay"], rain=0.1,
        road=dict(width=18, kerbWidth=1.5, banking=6),
        city=dict(seed=55, spacing=34, setback=3.5, minHeight=30, maxHeight=90, style="tower"),
        districts=[(0.55, 0.8, "warehouse")],
        scenery=dict(trees="tree", barrier="concrete", ground="grass", billboards=10, bridgeAbove=3.5,
                     landmarks=[dict(kind="tower", position=[160, 300], scale=1.2)],
                     hills=[dict(position=[900, 300], radius=400, height=90)]),
        corners=[(0, 0, 0, 0), (0, 300, 0, 9), (0, 560, 60, 0), (260, 600, 70, 0), (300, 300, 0, 8), (340, 0, 60, 0),
                 (180, -120, 60, 0), (0, -150, 55, 0)],
        startAt=40),
    6: dict(
        cars=2, carSpeed=11,
        name="Rice Field Edge", laps=4, sky=["ClearDay", "Overcast"], rain=0.3,
        road=dict(width=14, kerbWidth=1.2),
        city=dict(seed=66, spacing=30, setback=3.5, minHeight=4, maxHeight=6, style="house"),
        districts=[(0.2, 0.45, "none"), (0.6, 0.8, "none")],
        scenery=dict(trees="palm", barrier="armco", ground="rice", billboards=2,
                     landmarks=[dict(kind="mosque", position=[230, 30], scale=0.6)],
                     hills=[dict(position=[300, 700], radius=450, height=140), dict(position=[-400, 300], radius=260, height=60)]),
        corners=[(0, 0, 0, 0), (0, 160, 50, 2.5), (150, 230, 45, 3), (260, 150, 40, 1), (400, 170, 50, 0), (420, -60, 60, 2),
                 (200, -120, 50, 3), (0, -140, 45, 0.5)],
        startAt=40),
    7: dict(
        cars=3, carSpeed=11,
        name="Railway District",
        railways=[dict(points=[[-400, 120], [-100, 120], [300, 120], [700, 120], [700, 600], [-400, 600]], loop=True,
                       trains=[dict(carriages=5, speed=14, maxSpeed=20, acceleration=4, startDistance=250)])], laps=5, sky=["Overcast", "Dusk"], rain=0.25,
        road=dict(width=14, kerbWidth=1.3),
        city=dict(seed=77, spacing=20, setback=3.5, minHeight=8, maxHeight=18, style="warehouse"),
        districts=[(0.3, 0.6, "shophouse")],
        scenery=dict(trees="tree", barrier="concrete", ground="paved", billboards=5, bridgeAbove=3.5,
                     landmarks=[dict(kind="station", position=[110, 40], scale=1.0)]),
        corners=[(0, -30, 0, 0), (0, 120, 0, 7), (0, 270, 45, 0), (200, 270, 40, 0), (200, 120, 0, 7), (200, -110, 40, 0),
                 (0, -150, 40, 0)],
        startAt=20),
    8: dict(
        cars=4, carSpeed=12,
        name="Night City", laps=5, sky=["Night"], rain=0.15,
        road=dict(width=13, kerbWidth=1.3),
        city=dict(seed=88, spacing=26, setback=3.5, minHeight=35, maxHeight=110, style="tower"),
        districts=[(0.45, 0.6, "shophouse")],
        scenery=dict(trees="palm", barrier="concrete", ground="paved", billboards=14,
                     landmarks=[dict(kind="monument", position=[200, 120], scale=1.3)]),
        corners=[(0, 0, 0, 0), (0, 200, 35, 0), (100, 200, 20, 0), (100, 245, 20, 0), (300, 245, 40, 0), (300, 40, 35, 0),
                 (200, 40, 25, 0), (200, -120, 40, 0), (0, -120, 40, 0)],
        startAt=40),
    9: dict(
        cars=3, carSpeed=12,
        name="Monsoon Avenue", laps=4, sky=["Overcast"], rain=0.9,
        road=dict(width=13, kerbWidth=1.2),
        city=dict(seed=99, spacing=18, setback=3.5, minHeight=9, maxHeight=26, style="shophouse"),
        districts=[(0.25, 0.5, "tower")],
        scenery=dict(trees="tree", barrier="concrete", ground="grass", billboards=5,
                     water=[dict(points=[[160, -500], [160, 600]], width=26, level=-1.8)],
                     landmarks=[dict(kind="mosque", position=[250, 100], scale=0.8)]),
        corners=[(0, 0, 0, 0), (0, 230, 40, 0), (160, 230, 0, 4.5), (330, 230, 45, 0), (300, -40, 50, 0), (160, -90, 0, 4.5),
                 (0, -147, 45, 0)],
        startAt=40),
    10: dict(
        cars=3, carSpeed=12,
        name="Old Town Square", laps=5, sky=["ClearDay", "Sunset"], rain=0.15,
        road=dict(width=12, kerbWidth=1.2),
        city=dict(seed=1010, spacing=14, setback=3.5, minHeight=8, maxHeight=15, style="shophouse"),
        districts=[(0.4, 0.55, "house")],
        scenery=dict(trees="tree", barrier="railing", ground="paved", billboards=4,
                     landmarks=[dict(kind="monument", position=[190, 60], scale=1.0)]),
        corners=[(0, 60, 0, 0), (0, 200, 30, 0), (90, 200, 20, 0), (90, 280, 30, 0), (260, 280, 30, 0), (260, 140, 25, 0),
                 (360, 140, 30, 0), (360, -80, 35, 0), (180, -80, 20, 0), (180, -20, 20, 0), (0, -20, 25, 0)],
        startAt=45),
    11: dict(
        cars=2, carSpeed=12,
        name="Puncak Hairpins", laps=4, sky=["ClearDay", "Overcast"], rain=0.35,
        road=dict(width=11, kerbWidth=1.2),
        city=dict(seed=1111, spacing=34, setback=3.5, minHeight=4, maxHeight=7, style="house"),
        districts=[(0.1, 0.55, "none")],
        scenery=dict(trees="tree", barrier="armco", ground="tea", billboards=2,
                     landmarks=[dict(kind="tower", position=[200, 120], scale=0.6)],
                     hills=[dict(position=[150, 500], radius=420, height=150), dict(position=[-350, 150], radius=260, height=90),
                            dict(position=[600, -200], radius=300, height=80)]),
        corners=[(0, 0, 0, 0), (0, 150, 16, 8), (34, 150, 16, 10), (34, 40, 16, 14), (68, 40, 16, 16), (68, 260, 30, 26),
                 (340, 260, 40, 22), (360, 20, 35, 12), (220, -60, 30, 6), (120, -20, 25, 3), (0, -110, 24, 0)],
        startAt=40),
    12: dict(
        cars=4, carSpeed=13,
        name="Grand Mosque Boulevard", laps=4, sky=["ClearDay", "Sunset"], rain=0.2,
        road=dict(width=12, kerbWidth=1.2),
        city=dict(seed=1212, spacing=20, setback=3.5, minHeight=10, maxHeight=30, style="shophouse"),
        districts=[(0.3, 0.5, "tower"), (0.75, 0.9, "house")],
        scenery=dict(trees="palm", barrier="railing", ground="grass", billboards=5,
                     landmarks=[dict(kind="mosque", position=[200, 190], scale=1.6)]),
        corners=[(0, 0, 0, 0), (0, 260, 50, 0), (200, 320, 40, 0), (400, 300, 40, 0), (400, 120, 30, 0), (280, 120, 30, 0),
                 (280, -60, 40, 0), (120, -100, 35, 0), (0, -120, 40, 0)],
        startAt=40),
    13: dict(
        cars=3, carSpeed=13,
        name="Batik Quarter", laps=5, sky=["Dusk", "Sunset"], rain=0.2,
        road=dict(width=11, kerbWidth=1.1),
        city=dict(seed=1313, spacing=11, setback=3.5, minHeight=7, maxHeight=12, style="shophouse"),
        scenery=dict(trees="none", barrier="wall", ground="paved", billboards=6,
                     landmarks=[dict(kind="gate", position=[70, 170], scale=0.8)]),
        corners=[(0, 0, 0, 0), (0, 140, 18, 0), (70, 140, 15, 0), (70, 200, 15, 0), (200, 200, 20, 0), (200, 100, 15, 0),
                 (140, 100, 15, 0), (140, -40, 20, 0), (260, -40, 20, 0), (260, -120, 20, 0), (0, -120, 25, 0)],
        startAt=40),
    14: dict(
        cars=2, carSpeed=13,
        name="Volcano View", laps=4, sky=["Sunset", "ClearDay"], rain=0.3,
        road=dict(width=11, kerbWidth=1.2),
        city=dict(seed=1414, spacing=40, setback=3.5, minHeight=4, maxHeight=6, style="house"),
        districts=[(0.0, 0.5, "none"), (0.75, 0.95, "none")],
        scenery=dict(trees="palm", barrier="armco", ground="rice", billboards=2,
                     landmarks=[dict(kind="volcano", position=[300, 1100], scale=1.0)],
                     hills=[dict(position=[-300, 500], radius=300, height=90), dict(position=[800, 0], radius=350, height=110)]),
        corners=[(0, 0, 0, 0), (0, 200, 0, 10), (0, 340, 60, 4), (200, 420, 50, 8), (420, 380, 45, 14), (480, 200, 0, 6),
                 (540, 20, 60, 2), (380, -120, 45, 8), (200, -100, 40, 12), (80, -200, 40, 4), (0, -160, 40, 0)],
        startAt=40),
    15: dict(
        cars=3, carSpeed=13,
        name="Canal Town", laps=5, sky=["ClearDay", "Overcast"], rain=0.3,
        road=dict(width=11, kerbWidth=1.1),
        city=dict(seed=1515, spacing=14, setback=3.5, minHeight=7, maxHeight=16, style="shophouse"),
        districts=[(0.45, 0.7, "house")],
        scenery=dict(trees="tree", barrier="railing", ground="paved", billboards=4,
                     water=[dict(points=[[120, -500], [120, 700]], width=22, level=-1.6),
                            dict(points=[[280, -500], [280, 700]], width=22, level=-1.6)]),
        corners=[(0, 30, 0, 0), (0, 220, 25, 0), (120, 220, 0, 4.5), (200, 220, 20, 0), (200, 280, 20, 0), (280, 280, 0, 4.5),
                 (380, 280, 30, 0), (380, -60, 30, 0), (280, -60, 0, 4.5), (200, -60, 0, 0), (120, -60, 0, 4.5), (0, -60, 30, 0)],
        startAt=40),
    16: dict(
        heightScale=0.75,
        cars=4, carSpeed=14,
        name="Flyover Knot", laps=4, sky=["Dusk", "Night"], rain=0.2,
        road=dict(width=11, kerbWidth=1.2),
        city=dict(seed=1616, spacing=30, setback=3.5, minHeight=40, maxHeight=120, style="tower"),
        districts=[(0.75, 0.95, "shophouse")],
        scenery=dict(trees="palm", barrier="concrete", ground="paved", billboards=12, bridgeAbove=3.5,
                     landmarks=[dict(kind="tower", position=[110, 200], scale=1.5)]),
        corners=[(0, 40, 0, 0), (0, 200, 0, 6), (0, 320, 40, 11), (200, 320, 40, 12), (200, 140, 30, 9), (380, 140, 40, 4),
                 (380, -100, 40, 0), (180, -100, 25, 0), (180, -40, 20, 0), (0, -40, 25, 0)],
        startAt=40),
    17: dict(
        cars=2, carSpeed=14,
        name="Fishing Village", laps=5, sky=["Overcast"], rain=0.75,
        road=dict(width=11, kerbWidth=1.1),
        city=dict(seed=1717, spacing=22, setback=3.5, minHeight=4, maxHeight=7, style="house"),
        districts=[(0.5, 0.85, "warehouse")],
        scenery=dict(trees="palm", barrier="railing", ground="sand", billboards=2,
                     landmarks=[dict(kind="lighthouse", position=[420, -250], scale=0.9)],
                     water=[dict(points=[[-400, -240], [800, -240]], width=170, level=-1.5)]),
        corners=[(0, 0, 0, 0), (0, 150, 26, 2), (100, 170, 24, 3), (180, 120, 24, 2), (300, 160, 28, 1), (360, 20, 28, 0),
                 (300, -80, 24, 0), (150, -110, 30, 0), (0, -100, 28, 0)],
        startAt=40),
    18: dict(
        cars=2, carSpeed=14,
        name="Highland Pass", laps=3, sky=["Overcast", "ClearDay"], rain=0.4,
        road=dict(width=10, kerbWidth=1.1),
        city=dict(seed=1818, spacing=40, setback=3.5, minHeight=4, maxHeight=6, style="house"),
        districts=[(0.0, 0.7, "none")],
        scenery=dict(trees="tree", barrier="armco", ground="tea", billboards=2,
                     landmarks=[dict(kind="temple", position=[260, 180], scale=0.8)],
                     hills=[dict(position=[250, 650], radius=450, height=170), dict(position=[-350, 0], radius=300, height=110),
                            dict(position=[800, 150], radius=300, height=120)]),
        corners=[(0, 0, 0, 0), (0, 200, 15, 12), (32, 200, 15, 14), (32, 60, 15, 20), (64, 60, 15, 22), (64, 260, 30, 32),
                 (260, 300, 0, 30), (456, 340, 40, 20), (480, 140, 0, 24), (504, -60, 35, 10), (300, -120, 30, 4),
                 (150, -60, 25, 2), (0, -120, 30, 0)],
        startAt=40),
    19: dict(
        cars=4, carSpeed=14,
        # Right-angled bends one after another on a narrow road: waypoints closer round them
        # than elsewhere, so that every stretch of each bend carries its own corner marker.
        bendStep=8,
        name="Chinatown Night", laps=5, sky=["Night", "Dusk"], rain=0.3,
        road=dict(width=10, kerbWidth=1.0),
        city=dict(seed=1919, spacing=10, setback=3.5, minHeight=8, maxHeight=14, style="shophouse"),
        districts=[(0.5, 0.6, "tower")],
        scenery=dict(trees="none", barrier="wall", ground="paved", billboards=10,
                     landmarks=[dict(kind="temple", position=[120, 110], scale=1.0)]),
        corners=[(0, 40, 0, 0), (0, 180, 15, 0), (60, 180, 14, 0), (60, 240, 15, 0), (180, 240, 15, 0), (180, 190, 14, 0),
                 (300, 190, 20, 0), (300, 40, 15, 0), (240, 40, 14, 0), (240, -80, 20, 0), (120, -80, 15, 0),
                 (120, -30, 14, 0), (0, -30, 15, 0)],
        startAt=40),
    20: dict(
        cars=4, carSpeed=15,
        name="Capital Grand Prix",
        railways=[dict(points=[[-500, 130], [0, 130], [560, 130], [900, 130], [900, 700], [-500, 700]], loop=True,
                       trains=[dict(carriages=4, speed=16, maxSpeed=22, acceleration=4, startDistance=0),
                               dict(carriages=3, speed=12, maxSpeed=18, acceleration=3, startDistance=1800)])], laps=3, sky=["Sunset", "Night", "ClearDay"], rain=0.3,
        road=dict(width=10, kerbWidth=1.0),
        city=dict(seed=2020, spacing=24, setback=3.5, minHeight=20, maxHeight=100, style="tower"),
        districts=[(0.2, 0.35, "shophouse"), (0.55, 0.75, "none"), (0.85, 0.95, "house")],
        scenery=dict(trees="palm", barrier="concrete", ground="grass", billboards=12, bridgeAbove=5.5,
                     water=[dict(points=[[200, -600], [200, 800]], width=30, level=-1.8)],
                     landmarks=[dict(kind="monument", position=[100, 250], scale=1.5), dict(kind="mosque", position=[320, 100], scale=1.0)],
                     hills=[dict(position=[700, -500], radius=350, height=100)]),
        corners=[(0, 0, 0, 0), (0, 130, 0, 7), (0, 360, 40, 0), (200, 360, 0, 6), (400, 360, 30, 0), (400, 200, 25, 4),
                 (560, 200, 35, 9), (560, 110, 0, 12), (560, -40, 30, 12), (440, -40, 16, 10), (440, -150, 16, 7),
                 (408, -150, 16, 6), (408, -80, 16, 5), (200, -80, 0, 6), (0, -80, 35, 0)],
        startAt=40),
}


def _near_polyline(p, pts, half):
    for a, b in zip(pts, pts[1:]):
        ax, az, bx, bz = a[0], a[1], b[0], b[1]
        dx, dz = bx - ax, bz - az
        L2 = dx * dx + dz * dz
        t = max(0.0, min(1.0, ((p[0] - ax) * dx + (p[2] - az) * dz) / L2)) if L2 > 0 else 0.0
        if math.hypot(p[0] - (ax + dx * t), p[2] - (az + dz * t)) <= half:
            return True
    return False


def spans(flags):
    """Index ranges [from, to] of consecutive true flags."""
    out, start = [], None
    for i, f in enumerate(flags + [False]):
        if f and start is None:
            start = i
        if not f and start is not None:
            out.append([start, i - 1])
            start = None
    return out


def bridges(plan, waypoints):
    sc = plan["scenery"]
    flags = [False] * len(waypoints)
    for w in sc.get("water", []) + plan.get("railways", []):
        half = w.get("width", 8) / 2 + 10
        for i, p in enumerate(waypoints):
            if _near_polyline(p, w["points"], half):
                flags[i] = True
    above = sc.get("bridgeAbove")
    if above is not None:
        for i, p in enumerate(waypoints):
            if p[1] >= above:
                flags[i] = True
    return spans(flags)


def traffic(plan, wps):
    """Cars on the race path, keeping to the left-hand lane (as Indonesia drives): more of them,
    and quicker, on the harder tracks."""
    n = len(wps)
    lane = plan["road"]["width"] / 4
    route = []
    for i, p in enumerate(wps):
        a, b = wps[(i - 1) % n], wps[(i + 1) % n]
        h = math.atan2(b[0] - a[0], b[2] - a[2])
        route.append([round(p[0] - math.cos(h) * lane, 1), round(p[2] + math.sin(h) * lane, 1)])
    return [{"route": route, "cars": plan.get("cars", 3), "moveSpeed": plan.get("carSpeed", 12),
             "models": ["Hatchback", "Saloon", "Van", "Minibus"]}]


# The sideways pull (units/s²) each track's computer riders take its bends with ("riders"
# "cornerGrip"): set by the field benchmark's races against the autopilot, so that the best rider
# is within 2 % of it and the field stays on the road. Open, fast bends take more than tight ones.
CORNER_GRIP = {2: 12, 3: 11.5, 4: 12.5, 5: 12.5, 6: 12.5, 7: 15, 8: 11, 9: 12.5, 10: 12, 11: 14, 12: 12.5, 13: 13, 14: 13.5, 15: 12.5, 16: 12.5, 17: 12, 18: 14, 19: 16.5, 20: 13}

# Degrees off the aim point that give the riders full steering ("riders" "steerSensitivity"), where
# a track wants gentler hands than the default: on a narrow road's long sweepers, or out of one
# right angle into the next, quick hands swing a rider across the road as a bend ends. Track 1
# keeps its own in its file (20).
STEER_SENSITIVITY = {16: 20}


def arrive_radius(plan):
    """Close enough that a rider's next waypoint stays the one just ahead of it even where the
    waypoints crowd into a bend, wide enough that a rider anywhere between the barriers reaches
    it, and more than half the longest leg, so none can be ridden past."""
    clear = plan["road"]["width"] / 2 + plan["road"].get("kerbWidth", 1.4) + plan["city"].get("setback", 6)
    return round(max(16.0, clear + 3.0, layout.STRAIGHT_STEP * 0.5 + 3.0), 1)


def make(number, plan):
    plan = dict(plan)
    k = plan.get("heightScale", 1.0)
    plan["corners"] = [(x, z, r, y * k) for x, z, r, y in plan["corners"]]
    b = layout.build(plan)
    if b["problems"]:
        print(f"track {number}:", *b["problems"], sep="\n  ")
    wps = b["waypoints"]
    n = len(wps)
    city = dict(plan["city"])
    city["districts"] = [{"from": int(f * n), "to": min(n - 1, int(t * n)), "style": s} for f, t, s in plan.get("districts", [])]
    scenery = {k: v for k, v in plan["scenery"].items() if k not in ("bridgeAbove", "rails")}
    scenery["bridges"] = [{"from": a, "to": c} for a, c in bridges(plan, [[p[0], p[1], p[2]] for p in wps])]
    laps = plan["laps"]
    if laps * n > 1000:
        laps = 1000 // n
    track = {
        "format": 1, "number": number, "name": plan["name"], "laps": laps, "countdownFrom": 5,
        "road": plan["road"], "arriveRadius": arrive_radius(plan),
        "startLine": b["startLine"], "grid": b["grid"], "intro": b["intro"],
        "city": city, "scenery": scenery,
        "sky": plan["sky"][0], "skies": plan["sky"], "rainChance": plan["rain"],
        "traffic": traffic(plan, wps), "railways": plan.get("railways", []),
    }
    if number in CORNER_GRIP:
        track["riders"] = {"cornerGrip": CORNER_GRIP[number]}
    if number in STEER_SENSITIVITY:
        track.setdefault("riders", {})["steerSensitivity"] = STEER_SENSITIVITY[number]
    track["waypoints"] = wps
    layout.dump(track, os.path.join(OUT, f"track{number:02d}.json"))
    ys = [p[1] for p in wps]
    print(f"track {number:2d} {plan['name']:<24} {b['length']:6.0f} m  {n:3d} waypoints  laps {laps}  height {min(ys):.0f}..{max(ys):.0f}"
          f"  bridges {scenery['bridges']}")
    return b




def track_one():
    """Track 1 keeps its hand-placed path; its grid, fly-over and scenery are written here."""
    path = os.path.join(OUT, "track01.json")
    with open(path) as f:
        track = json.load(f)
    wps = track["waypoints"]
    dense = []
    for i, a in enumerate(wps):
        b = wps[(i + 1) % len(wps)]
        ay = a[1] if len(a) == 3 else 0.0
        az = a[2] if len(a) == 3 else a[1]
        bz = b[2] if len(b) == 3 else b[1]
        d = math.hypot(b[0] - a[0], bz - az)
        for k in range(int(d)):
            f = k / max(int(d), 1)
            dense.append((a[0] + (b[0] - a[0]) * f, az + (bz - az) * f, ay))
    plan = {"road": track["road"], "city": dict(track["city"], setback=3.5), "corners": None}
    width = plan["road"]["width"]
    grid = []
    for k in range(12):
        p, h = layout.point_back(dense, 12 + 6 * k)
        side = -width / 4 if k % 2 == 0 else width / 4
        grid.append({"position": [round(v, 2) for v in layout.offset(p, h, side)], "heading": round(h, 1)})
    track["grid"] = {"playerSlot": 11, "slots": grid}
    intro = []
    for along, up, side in ((95, 38, 0), (52, 22, -5), (14, 11, 4), (-30, 7, 2), (-60, 4.5, 2), (-85, 2.6, 1.5)):
        p, h = layout.point_ahead(dense, along) if along >= 0 else layout.point_back(dense, -along)
        q = layout.offset(p, h, side)
        intro.append([round(q[0], 1), round(q[1] + up, 1), round(q[2], 1)])
    track["intro"]["path"] = intro
    track["city"] = dict(track["city"], setback=3.5, style="shophouse",
                         districts=[{"from": 20, "to": 30, "style": "mixed"}])
    track["scenery"] = dict(trees="mixed", barrier="railing", ground="grass", billboards=4,
                            landmarks=[dict(kind="monument", position=[105, 40], scale=0.9)])
    order = ["format", "number", "name", "laps", "countdownFrom", "road", "arriveRadius", "startLine", "grid", "intro",
             "city", "scenery", "sky", "waypoints"]
    ordered = {k: track[k] for k in order if k in track}
    ordered.update({k: v for k, v in track.items() if k not in ordered and k != "waypoints"})
    ordered["waypoints"] = track["waypoints"]
    layout.dump(ordered, path)
    print("track  1 grid, fly-over and scenery written")


if __name__ == "__main__":
    only = [int(a) for a in sys.argv[1:]]
    if not only or 1 in only:
        track_one()
    for number, plan in TRACKS.items():
        if not only or number in only:
            make(number, plan)
