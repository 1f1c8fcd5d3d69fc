#!/usr/bin/env python3
"""Writes the open world's city and its activities as level data:

    content/levels/open_world_city.json        roads, districts, landmarks, the drift lot, ramps
    content/levels/open_world_activities.json  races, speed triggers and cameras, zones, coins,
                                               scenery spots, jumps, the info point, the circuit

Run it from the repository root after changing the layout below; commit both outputs. The files
are plain entries ("type" and its fields, metres and degrees; yaw 0 faces +z, 90 faces +x), so a
coin, a camera or a checkpoint can also be moved by hand in the output with no rebuild.

The map (x east, z north):
    the boulevard   z = 0 from x = -1350 to 1350: 2.7 km straight, no speed limit
    the ring road   the rectangle x = +-1350, z = -350 .. 650
    Budapest        the west district around the square at (-900, 300) with its column monument
    Wien            the east district around the palace at (900, 470) and its gardens south of it
    avenues         x = -900, 43 (the spawn's), 900 from the ring's south side to its north side
    drift lot       centred (350, -200)
    fuel station    by the spawn avenue at x 48 .. 78, z 52 .. 78 (the world builder's own)
"""
import json
import math
import os
import random

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "content", "levels")

RING_X, RING_S, RING_N = 1350, -350, 650
BOULEVARD_W, RING_W, STREET_W = 24, 16, 12

random.seed(7)


def r2(v):
    return round(v, 2)


def yaw_of(dx, dz):
    return r2(math.degrees(math.atan2(dx, dz)))


# ------------------------------------------------------------------------------------------------
# City geometry
# ------------------------------------------------------------------------------------------------
city = []
roads = []  # (x0, z0, x1, z1) rectangles, for keeping buildings off the roads


groups = set()


def box(name, group, pos, size, material, yaw=0, solid=False):
    if group not in groups:
        groups.add(group)
        city.append({"type": "object", "id": group})
    e = {"type": "box", "id": name, "parent": group, "position": [r2(p) for p in pos],
         "size": [r2(s) for s in size], "material": material}
    if yaw:
        e["yaw"] = r2(yaw)
    if solid:
        e["solid"] = True
    city.append(e)


def road(name, x0, z0, x1, z1, width, marked=True):
    """An axis-aligned road from (x0, z0) to (x1, z1)."""
    if z0 == z1:
        lo, hi = min(x0, x1) - width / 2, max(x0, x1) + width / 2
        box(name, "Roads", ((lo + hi) / 2, 0.01, z0), (hi - lo, 0.02, width), "asphalt")
        roads.append((lo, z0 - width / 2, hi, z0 + width / 2))
        if marked:
            box(name + "Line", "Roads", ((lo + hi) / 2, 0.025, z0), (hi - lo - width, 0.01, 0.3), "road line")
    else:
        lo, hi = min(z0, z1) - width / 2, max(z0, z1) + width / 2
        box(name, "Roads", (x0, 0.012, (lo + hi) / 2), (width, 0.02, hi - lo), "asphalt")
        roads.append((x0 - width / 2, lo, x0 + width / 2, hi))
        if marked:
            box(name + "Line", "Roads", (x0, 0.026, (lo + hi) / 2), (0.3, 0.01, hi - lo - width), "road line")


def on_road(cx, cz, hx, hz, margin=4):
    for (x0, z0, x1, z1) in roads + reserved:
        if cx + hx + margin > x0 and cx - hx - margin < x1 and cz + hz + margin > z0 and cz - hz - margin < z1:
            return True
    return False


# The ground is the world builder's; the city lies on it.
road("Boulevard", -RING_X, 0, RING_X, 0, BOULEVARD_W)
road("RingSouth", -RING_X, RING_S, RING_X, RING_S, RING_W)
road("RingNorth", -RING_X, RING_N, RING_X, RING_N, RING_W)
road("RingWest", -RING_X, RING_S, -RING_X, RING_N, RING_W)
road("RingEast", RING_X, RING_S, RING_X, RING_N, RING_W)
for name, x in (("AvenueBudapest", -900), ("AvenueSpawn", 40), ("AvenueWien", 900)):
    road(name, x, RING_S, x, RING_N, STREET_W)
# Budapest's streets.
for i, z in enumerate((150, 450)):
    road("BudapestStreetEW%d" % (i + 1), -RING_X, z, -450, z, STREET_W)
for i, x in enumerate((-1150, -650, -450)):
    road("BudapestStreetNS%d" % (i + 1), x, 0, x, RING_N, STREET_W)
# Wien's streets.
road("WienStreetEW1", 450, 150, RING_X, 150, STREET_W)
for i, x in enumerate((450, 700, 1100)):
    road("WienStreetNS%d" % (i + 1), x, 0, x, RING_N, STREET_W)
# The circuit's loop (south-west), reached from the ring's south side.
CIRCUIT = (-1050, -300, -550, -110)  # x0, z0, x1, z1 of the loop's centre line
road("CircuitSouth", CIRCUIT[0], CIRCUIT[1], CIRCUIT[2], CIRCUIT[1], 14)
road("CircuitNorth", CIRCUIT[0], CIRCUIT[3], CIRCUIT[2], CIRCUIT[3], 14)
road("CircuitWest", CIRCUIT[0], CIRCUIT[1], CIRCUIT[0], CIRCUIT[3], 14)
road("CircuitEast", CIRCUIT[2], CIRCUIT[1], CIRCUIT[2], CIRCUIT[3], 14)
road("CircuitLink", -800, RING_S, -800, CIRCUIT[1], 12)

reserved = [
    (-990, 210, -810, 390),      # Budapest's square
    (780, 200, 1020, 560),       # the palace and its gardens
    (250, -290, 450, -110),      # the drift lot
    (40, 40, 90, 90),            # the fuel station
    (-1080, -330, -520, -80),    # the circuit
    (-60, 10, 30, 100),          # the info point
]

# Budapest's square: paving, the column on its plinth with a figure on top, lamp posts.
box("SquarePaving", "Budapest", (-900, 0.03, 300), (170, 0.04, 170), "square stone")
box("MonumentPlinth", "Budapest", (-900, 2, 300), (14, 4, 14), "monument stone", solid=True)
box("MonumentColumn", "Budapest", (-900, 20, 300), (3.2, 32, 3.2), "monument stone", solid=True)
box("MonumentFigure", "Budapest", (-900, 38.5, 300), (2.2, 5, 2.2), "bronze")
box("MonumentWings", "Budapest", (-900, 39.5, 300), (7, 0.6, 1.2), "bronze")
for k in range(8):
    a = k * math.pi / 4
    box("ColonnadePillar%d" % (k + 1), "Budapest", (-900 + 55 * math.cos(a), 5, 300 + 55 * math.sin(a)),
        (2, 10, 2), "monument stone", solid=True)
    box("StatuePlinth%d" % (k + 1), "Budapest", (-900 + 30 * math.cos(a + 0.39), 1, 300 + 30 * math.sin(a + 0.39)),
        (3, 2, 3), "monument stone", solid=True)

# Wien: the palace (long, cream, green roof), its wings, the formal gardens (hedges in a grid,
# a fountain, gravel alleys) south of it toward the avenue's end.
# The palace's walls end half a window bay (1.5 m) off the facade grid and its heights are whole
# storeys plus a metre (see the buildings below), so every window sits whole on its wall.
box("Palace", "Wien", (900, 10.1, 499.5), (183, 20.2, 30), "palace cream", solid=True)
box("PalaceRoof", "Wien", (900, 21.2, 499.5), (185, 2, 32), "palace roof")
box("PalaceCentre", "Wien", (900, 14.9, 484.5), (39, 29.8, 6), "palace cream", solid=True)
for side in (-1, 1):
    box("PalaceWing%s" % ("W" if side < 0 else "E"), "Wien", (900 + side * 102, 8.5, 469.5), (21, 17, 72),
        "palace cream", solid=True)
box("GardenGravel", "Wien", (900, 0.03, 330), (230, 0.04, 250), "gravel")
n = 0
for gx in range(-3, 4):
    for gz in range(4):
        if gx == 0:
            continue
        n += 1
        box("Hedge%d" % n, "Wien", (900 + gx * 28, 0.9, 250 + gz * 50), (18, 1.8, 34), "hedge", solid=True)
box("FountainBasin", "Wien", (900, 0.5, 330), (24, 1, 24), "monument stone", solid=True)
box("FountainWater", "Wien", (900, 1.02, 330), (21, 0.05, 21), "water")
box("FountainJet", "Wien", (900, 4, 330), (1.2, 8, 1.2), "water")

# The drift lot: a wide asphalt square with a kerb of cones.
box("DriftLotSurface", "DriftLot", (350, 0.015, -200), (200, 0.03, 180), "lot asphalt")
for i in range(24):
    t = i / 24.0 * 4
    side, f = int(t), t - int(t)
    x = [250 + 200 * f, 450, 450 - 200 * f, 250][side]
    z = [-290, -290 + 180 * f, -110, -110 - 180 * f][side]
    box("Cone%d" % (i + 1), "DriftLot", (x, 0.45, z), (0.6, 0.9, 0.6), "cone")

# Buildings: each district's blocks in its own palette and height, kept off roads and lots.
palettes = {
    "Budapest": (["ochre", "brick", "sand", "terracotta"], (14, 26)),
    "Wien": (["cream", "stone grey", "pale yellow", "white plaster"], (16, 24)),
    "Outskirts": (["concrete", "glass blue", "steel grey"], (10, 60)),
}


def district_of(x, z):
    if x < -450:
        return "Budapest"
    if x > 450:
        return "Wien"
    return "Outskirts"


def building(name, group, x, z, size, h, material):
    if group not in groups:
        groups.add(group)
        city.append({"type": "object", "id": group})
    city.append({"type": "building", "id": name, "parent": group, "at": [r2(x), r2(z)],
                 "footprint": [r2(size), r2(size)], "height": r2(h), "material": material})


# The blocks wear the facade look: a window every 3 m of world x or z and every 3.2-m storey. So
# that the windows sit whole on the walls, each block's centre is on a multiple of 3 m, its walls
# 33 m long (ending half a bay off the grid), its height whole storeys plus a metre.
STOREY, BAY, BLOCK = 3.2, 3, 33
count = 0
for x in range(-1300, 1301, 50):
    for z in range(-320, 640, 50):
        hx, hz = 17, 17
        if on_road(x, z, hx, hz):
            continue
        d = district_of(x, z)
        colours, (hmin, hmax) = palettes[d]
        if random.random() < 0.25:
            continue
        h = random.randint(hmin, hmax)
        h = max(3, int(round((h - 1) / STOREY))) * STOREY + 1
        count += 1
        bx, bz = BAY * round(x / BAY), BAY * round(z / BAY)
        building("Building%d" % count, "Blocks" + d, bx, bz, BLOCK, h, random.choice(colours))
        if d == "Wien":
            box("Roof%d" % count, "Blocks" + d, (bx, h + 0.6, bz), (BLOCK + 1, 1.2, BLOCK + 1), "palace roof")
        elif d == "Budapest":
            box("Roof%d" % count, "Blocks" + d, (bx, h + 0.5, bz), (BLOCK + 1, 1, BLOCK + 1), "roof red")

# ------------------------------------------------------------------------------------------------
# Activities
# ------------------------------------------------------------------------------------------------
acts = []


def path_points(waypoints, spacing):
    """Points every `spacing` metres along a polyline, each with the heading at that point."""
    out = []
    carry = spacing
    for (x0, z0), (x1, z1) in zip(waypoints, waypoints[1:]):
        seg = math.hypot(x1 - x0, z1 - z0)
        d = carry
        while d <= seg:
            f = d / seg
            out.append([r2(x0 + (x1 - x0) * f), r2(z0 + (z1 - z0) * f), yaw_of(x1 - x0, z1 - z0)])
            d += spacing
        carry = d - seg
    return out


def cams_around(x, z, yaw):
    """Three fly-by cameras on a start point, each framing the car on its start line (3.5 m ahead
    of it): low ahead and to the right looking back at the car's nose, a three-quarter view from the
    left, and from high behind along the route with the car in the lower third."""
    fx, fz = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
    rx, rz = fz, -fx
    return cams([
        [r2(x + fx * 13 + rx * 3.5), 1.7, r2(z + fz * 13 + rz * 3.5), r2(x + fx * 2), 0.9, r2(z + fz * 2)],
        [r2(x + fx * 5 - rx * 8), 1.4, r2(z + fz * 5 - rz * 8), r2(x + fx * 0.5), 0.8, r2(z + fz * 0.5)],
        [r2(x - fx * 11), 5.5, r2(z - fz * 11), r2(x + fx * 22), 0.5, r2(z + fz * 22)],
    ])


def start_line(x, z, yaw):
    """The chequered line 3.5 m ahead of a start, across the whole road it stands on."""
    fx, fz = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
    lx, lz = x + fx * 3.5, z + fz * 3.5
    along_z = abs(fz) > abs(fx)
    for (x0, z0, x1, z1) in roads:
        if x0 <= lx <= x1 and z0 <= lz <= z1 and ((x1 - x0) < (z1 - z0)) == along_z:
            if along_z:
                return {"start_line": [r2((x0 + x1) / 2), r2(lz)], "start_line_width": r2(x1 - x0)}
            return {"start_line": [r2(lx), r2((z0 + z1) / 2)], "start_line_width": r2(z1 - z0)}
    return {"start_line": [r2(lx), r2(lz)], "start_line_width": 12}


def cams(six):
    """Cameras as the level reads them, from [x, y, z, target x, y, z] each."""
    return [{"position": c[:3], "look_at": c[3:]} for c in six]


def spot(p):
    """A point on the ground with its heading, from [x, z, yaw]."""
    return {"position": p[:2], "yaw": p[2]}


# (number, waypoints, links, resets, title, description). The start is the first waypoint, the
# finish the last; the links are spread between.
races = [
    (1, [(43, 120), (43, RING_N), (-440, RING_N)], 8, "11", "NORTH SPRINT",
     "Up the avenue and west along the ring. Traffic is cleared for this one."),
    (2, [(-440, 0), (-1150, 0), (-1150, 450), (-650, 450), (-650, 150), (-900, 150), (-900, 220)], 10, "11",
     "BUDAPEST LOOP", "Round the old district's streets to the monument square."),
    (3, [(460, 0), (1100, 0), (1100, 150), (700, 150), (700, 600)], 10, "11", "WIEN DASH",
     "Through the east district, finishing by the palace."),
    (4, [(-1200, RING_S), (RING_X, RING_S), (RING_X, RING_N), (-RING_X, RING_N), (-RING_X, RING_S),
         (-1250, RING_S)], 109, "110", "GRAND TOUR",
     "The whole ring road, 109 checkpoints and the finish. The tank is topped up on the way."),
    (5, [(-1250, 0), (1250, 0)], 10, "both", "BOULEVARD RUN",
     "Flat out down the 2.5 km boulevard."),
]

for number, wps, links, resets, title, desc in races:
    sx, sz = wps[0]
    start_yaw = yaw_of(wps[1][0] - sx, wps[1][1] - sz)
    total = sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(wps, wps[1:]))
    pts = path_points(wps, total / (links + 1))[:links]
    fx, fz = wps[-1]
    icon_back = 22
    acts.append({
        "type": "race", "id": "race%d" % number, "number": number, "title": title, "description": desc,
        "position": [r2(sx - math.sin(math.radians(start_yaw)) * icon_back),
                     r2(sz - math.cos(math.radians(start_yaw)) * icon_back)],
        "start": [sx, sz], "start_yaw": start_yaw,
        "cameras": cams_around(sx, sz, start_yaw), **start_line(sx, sz, start_yaw),
        "links": [spot(p) for p in pts],
        "finish": [fx, fz], "finish_yaw": yaw_of(fx - wps[-2][0], fz - wps[-2][1]),
        "resets": resets,
        "width": 24 if number in (4,) else 30,
    })

acts.append({"type": "ai_cars", "id": "ai_cars", "name": "AICars", "tag": "AICars", "position": [0, 0, 0]})

# Speed triggers read by the car (tag, letter per placement) and camera components (flags).
speed_triggers = [
    ("Speed80", "A", (-900, 100), 0, 16), ("Speed80", "B", (900, 80), 0, 16),
    ("Speed120", "A", (43, 300), 0, 16), ("Speed120", "B", (0, RING_S), 90, 20),
    ("Speed140", "A", (RING_X, 150), 0, 20), ("Speed200", "A", (300, 0), 90, 28),
    ("Speed200", "B", (-700, 0), 90, 28),
]
for tag, letter, (x, z), yaw, w in speed_triggers:
    acts.append({"type": "speed_trigger", "id": tag + letter, "tag": tag, "position": [x, z], "yaw": yaw, "width": w})

cameras = [
    ("A", (-1150, 300), 0, ["speed80"]),
    ("B", (700, 300), 0, ["speed80", "speed120"]),
    ("C", (-RING_X, 150), 0, ["speed140"]),
    ("D", (800, 0), 90, ["speed200"]),
    ("E", (RING_X // 2, RING_N), 90, ["speed120"]),
]
for letter, (x, z), yaw, flags in cameras:
    cam = {"type": "speed_camera", "id": "SpeedCamera" + letter, "position": [x, z], "yaw": yaw,
           "width": 28 if "speed200" in flags else 18}
    cam.update({f: True for f in flags})
    acts.append(cam)

zones = [
    ("SpeedLimit50", "A", (-460, 150), 90, 16), ("SpeedLimit50", "B", (-460, 450), 90, 16),
    ("SpeedLimit70", "A", (43, -200), 0, 16), ("SpeedLimit70", "B", (-RING_X, 0), 0, 20),
    ("SpeedLimit80", "A", (460, 150), 90, 16), ("SpeedLimit80", "B", (700, 20), 0, 16),
    ("NoSpeedLimit", "A", (-400, 0), 90, 28), ("NoSpeedLimit", "B", (400, 0), 90, 28),
    ("NoSpeedLimit", "C", (43, 20), 0, 16),
]
for tag, letter, (x, z), yaw, w in zones:
    acts.append({"type": "speed_limit_zone", "id": tag + letter, "tag": tag, "position": [x, z], "yaw": yaw, "width": w})

# Thirty coins: along the roads, a few hidden (behind the palace, in the gardens, at the far end
# of the drift lot, past the jumps), every one reachable by car.
coin_spots = [
    (43, 200), (43, 420), (-200, 0), (-600, 0), (600, 0), (1000, 0), (-1000, 150), (-1150, 560),
    (-650, 300), (-450, 560), (450, 300), (700, 450), (1100, 300), (1100, 560), (RING_X, -100),
    (RING_X, 400), (-RING_X, 300), (-RING_X, -200), (-300, RING_N), (300, RING_N), (900, RING_N),
    (-900, RING_N), (0, RING_S), (-1030, -200), (-570, -200),
    # hidden
    (900, 545), (872, 300), (440, -280), (620, RING_S + 30), (-900, 240),
]
acts.append({"type": "object", "id": "coins", "name": "Coins"})
for i, (x, z) in enumerate(coin_spots):
    acts.append({"type": "coin", "id": "coin%d" % (i + 1), "parent": "coins", "number": i + 1, "position": [x, 1.2, z]})

# Four jumps: ramps on the ring's south side and by the drift lot; the trigger over each ramp's lip.
acts.append({"type": "object", "id": "jumps", "name": "Jumps"})
for i, (x, z, yaw) in enumerate([(-300, RING_S, 90), (200, RING_S, 90), (600, RING_S, 270), (350, -100, 0)]):
    acts.append({"type": "jump", "id": "jump%d" % (i + 1), "parent": "jumps", "number": i + 1, "position": [x, z], "yaw": yaw})

# The scenery fly-bys. Budapest: the column from the square's south-west between the colonnade's
# pillars, looking up at it from low down, then the whole square from high in the north-east.
# Wien: the palace's front from the garden's central alley, the gardens and the fountain from
# their south-east corner, then palace, wings and gardens from high over the east. The viewpoints stand clear
# of their offer triggers (14 m square), or the offer panel would show again during the fly-by.
acts.append({
    "type": "scenery_spot", "id": "budapest_scenery", "spot": "Budapest", "caption": "HEROES' SQUARE",
    "offer": [-900, 215], "viewpoint": [-900, 226], "viewpoint_yaw": 0, "camera": "camera",
    "cameras": cams([[-870, 9, 235, -900, 22, 300], [-924, 2.2, 266, -900, 24, 300],
                     [-820, 34, 385, -900, 10, 300]]),
})
acts.append({
    "type": "scenery_spot", "id": "wien_scenery", "spot": "Wien", "caption": "SCHONBRUNN PALACE",
    "offer": [900, 195], "viewpoint": [900, 214], "viewpoint_yaw": 0, "camera": "camera",
    "cameras": cams([[893, 3.5, 370, 900, 14, 486], [985, 11, 255, 895, 2, 360],
                     [1080, 55, 300, 900, 5, 440]]),
})

acts.append({
    "type": "info_point", "id": "info", "name": "InfoPoint", "position": [-15, 50],
    "panels": [{"title": t, "text": x} for t, x in [
        ["DRIVING", "W / Up: throttle. S / Down: brake and reverse. A D / Left Right: steer. Space: handbrake. "
                    "Shift: boost. The DRIFT / GRIP switch under your cash changes the handling."],
        ["RACES", "Drive into a race icon and press START. Five races pay 2,000 to 7,000 $; finish before the "
                  "clock runs out. Watch a video on the finish panel to double the reward."],
        ["SPEED CAMERAS", "Pass a camera gantry fast: the faster, the more it pays, up to 9,000 $. Too slow pays "
                          "nothing. The boulevard is the place for the top bands."],
        ["DRIFT, COINS, JUMPS", "Accept the drift quest at the lot south of the boulevard: two minutes of paid "
                                "sliding. 30 coins pay 300 $ each, once. Every jump pays 100 $."],
        ["FUEL AND SIGHTS", "The fuel station is just north of here on the left of the avenue, and fills you up "
                            "free. The monument square (west) and the palace (east) pay 1,000 $ for your first "
                            "look."],
    ]],
})

acts.append({"type": "drift_icon", "id": "drift_icon", "name": "DriftIcon", "tag": "DriftIcon", "position": [300, -120]})
acts.append({"type": "drift_marker", "id": "drift_marker", "name": "DriftQuestMarker", "position": [420, -120],
             "limit_s": 120})

cx0, cz0, cx1, cz1 = CIRCUIT
loop = [(-800, cz0), (cx1, cz0), (cx1, cz1), (cx0, cz1), (cx0, cz0), (-820, cz0)]
gates = path_points(loop, 95)
acts.append({
    "type": "circuit", "id": "circuit1", "limit_s": 60,
    "offer": [-800, -325], "start": [-800, cz0], "start_yaw": 90, "camera": "camera",
    "cameras": cams_around(-800, cz0, 90), **start_line(-800, cz0, 90),
    "gates": [dict(spot(g), opens=True) if k in (2, 8) else spot(g) for k, g in enumerate(gates)],
    # Barriers close the loop's exit onto the link road until the first and the last stretch are
    # driven; the gates marked true above take them away.
    "barriers": [{"position": [-800, -318], "yaw": 90, "width": 12},
                 {"position": [-800, cz1 + 8], "yaw": 90, "width": 14}],
})

os.makedirs(OUT, exist_ok=True)
MATERIALS = {
    "asphalt": [0.16, 0.17, 0.19, 1], "road line": [0.95, 0.95, 0.9, 1], "lot asphalt": [0.22, 0.22, 0.24, 1],
    "square stone": [0.72, 0.68, 0.6, 1], "monument stone": [0.86, 0.84, 0.78, 1], "bronze": [0.45, 0.34, 0.16, 1],
    "palace cream": [0.95, 0.86, 0.55, 1], "palace roof": [0.30, 0.48, 0.40, 1], "gravel": [0.80, 0.76, 0.66, 1],
    "hedge": [0.16, 0.38, 0.16, 1], "water": [0.30, 0.55, 0.80, 1], "cone": [1.0, 0.45, 0.05, 1],
    "ochre": [0.80, 0.62, 0.36, 1], "brick": [0.66, 0.32, 0.24, 1], "sand": [0.86, 0.78, 0.60, 1],
    "terracotta": [0.78, 0.45, 0.30, 1], "roof red": [0.55, 0.20, 0.15, 1],
    "cream": [0.93, 0.90, 0.80, 1], "stone grey": [0.70, 0.70, 0.68, 1], "pale yellow": [0.95, 0.90, 0.62, 1],
    "white plaster": [0.96, 0.95, 0.92, 1], "concrete": [0.62, 0.62, 0.6, 1], "glass blue": [0.45, 0.60, 0.75, 1],
    "steel grey": [0.50, 0.54, 0.58, 1],
}
def write_lines(path, head, entries):
    """One entry a line, so that a change shows as the lines it touches."""
    with open(path, "w") as f:
        f.write("{\n")
        for k, v in head.items():
            f.write("  %s: %s,\n" % (json.dumps(k), json.dumps(v)))
        f.write('  "entries": [\n')
        f.write(",\n".join("    " + json.dumps(e) for e in entries))
        f.write("\n  ]\n}\n")


# The walls of the blocks and the palace: windows drawn on them by the renderer.
FACADES = {"palace cream", "ochre", "brick", "sand", "terracotta", "cream", "stone grey", "pale yellow",
           "white plaster", "concrete", "glass blue", "steel grey"}


def material(name, rgba):
    m = {"colour": rgba[:3]}
    if name in FACADES:
        m["look"] = "facade"
    return m


write_lines(os.path.join(OUT, "open_world_city.json"),
            {"format": 1, "_doc": "The open world's city: written by scripts/gen_city.py (see its header for the map).",
             "materials": {k: material(k, v) for k, v in MATERIALS.items()}}, city)
write_lines(os.path.join(OUT, "open_world_activities.json"),
            {"format": 1, "_doc": "The open world's activities: written by scripts/gen_city.py; the entry types "
                                  "are the activities' (activities/level_types.h)."}, acts)
print("city entries: %d, buildings: %d, activity entries: %d" % (len(city), count, len(acts)))
