#!/usr/bin/env python3
"""Writes the traffic level file of the open world (lanes, junctions, street lamps) from the road
entries of a level file.

    scripts/make_lanes.py                                   # the roads of content/levels/open_world_city.json
    scripts/make_lanes.py --roads content/levels/FILE.json  # another level file's "road" entries
    scripts/make_lanes.py --out FILE                        # default content/levels/open_world_traffic.json

Every road carries one lane each way, right-hand traffic, a quarter of the road's width right of its
centre line. Roads that cross make a junction; a lane stops `gap` metres before a junction and the
next starts as far after it, so a car crosses the junction on the chord between the two. At a
junction every incoming lane leads to every outgoing lane but the one straight back; stretches that end
in a dead end carry no traffic. Street lamps stand every `lamp_spacing_m` along each
road, on alternating sides, just off the kerb and clear of the junctions.

Run it again whenever the roads change: the lane file is generated, never edited by hand.
"""
import argparse
import json
import math
import sys


def seg_intersection(a, b, c, d):
    """Point where segment ab meets cd, as (t along ab, point), or None."""
    r = (b[0] - a[0], b[1] - a[1])
    s = (d[0] - c[0], d[1] - c[1])
    den = r[0] * s[1] - r[1] * s[0]
    if abs(den) < 1e-9:
        return None
    qp = (c[0] - a[0], c[1] - a[1])
    t = (qp[0] * s[1] - qp[1] * s[0]) / den
    u = (qp[0] * r[1] - qp[1] * r[0]) / den
    if -1e-9 <= t <= 1 + 1e-9 and -1e-9 <= u <= 1 + 1e-9:
        return t, (a[0] + t * r[0], a[1] + t * r[1])
    return None


def polyline_length(pts):
    return sum(math.dist(pts[i], pts[i + 1]) for i in range(len(pts) - 1))


def cut(pts, s0, s1):
    """The part of a polyline between distances s0 and s1 from its start."""
    out, acc = [], 0.0
    for i in range(len(pts) - 1):
        a, b = pts[i], pts[i + 1]
        L = math.dist(a, b)
        lo, hi = max(s0, acc), min(s1, acc + L)
        if hi >= lo and L > 0:
            p = (a[0] + (b[0] - a[0]) * (lo - acc) / L, a[1] + (b[1] - a[1]) * (lo - acc) / L)
            q = (a[0] + (b[0] - a[0]) * (hi - acc) / L, a[1] + (b[1] - a[1]) * (hi - acc) / L)
            if not out or math.dist(out[-1], p) > 1e-6:
                out.append(p)
            if math.dist(out[-1], q) > 1e-6:
                out.append(q)
        acc += L
    return out


def offset(pts, d):
    """The polyline moved d metres to the right of its direction (right of +Z is +X)."""
    out = []
    for i, p in enumerate(pts):
        a = pts[max(i - 1, 0)]
        b = pts[min(i + 1, len(pts) - 1)]
        dx, dz = b[0] - a[0], b[1] - a[1]
        L = math.hypot(dx, dz) or 1.0
        out.append((p[0] + dz / L * d, p[1] - dx / L * d))
    return out


def build(roads, gap, speed_kmh, lamp_spacing):
    # Junctions: every crossing of two roads, merged within 2 m.
    junctions = []
    cuts = [[] for _ in roads]  # per road: (distance along it, junction index)

    def junction_at(p):
        for i, j in enumerate(junctions):
            if math.dist(j, p) < 2.0:
                return i
        junctions.append(p)
        return len(junctions) - 1

    for i, ri in enumerate(roads):
        for k in range(i + 1, len(roads)):
            rk = roads[k]
            for a in range(len(ri["points"]) - 1):
                for b in range(len(rk["points"]) - 1):
                    hit = seg_intersection(ri["points"][a], ri["points"][a + 1], rk["points"][b], rk["points"][b + 1])
                    if not hit:
                        continue
                    p = hit[1]
                    j = junction_at(p)
                    for road, seg in ((i, a), (k, b)):
                        pts = roads[road]["points"]
                        s = polyline_length(pts[: seg + 1]) + math.dist(pts[seg], p)
                        if all(abs(s - s2) > 1.0 for s2, _ in cuts[road]):
                            cuts[road].append((s, j))

    lanes = []
    ends = {}  # lane id -> ("junction", j) or ("dead", partner lane id)
    starts = {}
    for r, road in enumerate(roads):
        pts = [tuple(p) for p in road["points"]]
        L = polyline_length(pts)
        marks = sorted(cuts[r])
        stops = [(0.0, None)] + marks + [(L, None)]
        lane_off = road.get("width_m", 12.0) / 4.0
        for (s0, j0), (s1, j1) in zip(stops, stops[1:]):
            a = s0 + (gap if j0 is not None else 0.0)
            b = s1 - (gap if j1 is not None else 0.0)
            # Only the stretches between two junctions carry traffic: a dead end leaves no room to
            # turn round in a lane's width.
            if j0 is None or j1 is None or b - a < 4.0:
                continue
            centre = cut(pts, a, b)
            fwd = offset(centre, lane_off)
            back = offset(list(reversed(centre)), lane_off)
            idf, idb = len(lanes), len(lanes) + 1
            lanes.append({"id": idf, "points": [[round(x, 2), round(z, 2)] for x, z in fwd], "speed_kmh": road.get("speed_kmh", speed_kmh), "next": []})
            lanes.append({"id": idb, "points": [[round(x, 2), round(z, 2)] for x, z in back], "speed_kmh": road.get("speed_kmh", speed_kmh), "next": []})
            ends[idf] = j1
            ends[idb] = j0
            starts[idf] = j0
            starts[idb] = j1
            lanes[idf]["partner"] = idb
            lanes[idb]["partner"] = idf
    for lane in lanes:
        v = ends[lane["id"]]
        lane["junction"] = v
        outs = [o["id"] for o in lanes if starts.get(o["id"]) == v and o["id"] != lane["partner"]]
        lane["next"] = outs or [lane["partner"]]

    lamps = []
    for road in roads:
        pts = [tuple(p) for p in road["points"]]
        L = polyline_length(pts)
        half_w = road.get("width_m", 12.0) / 2.0
        s, side = lamp_spacing / 2.0, 1
        while s < L:
            seg = cut(pts, max(0.0, s - 0.5), min(L, s + 0.5))
            if len(seg) >= 2:
                p = seg[0]
                near = any(math.dist(p, j) < half_w + 8.0 for j in junctions)
                if not near:
                    (x, z), = offset([seg[0], seg[-1]], side * (half_w + 0.8))[:1]
                    dx, dz = seg[-1][0] - seg[0][0], seg[-1][1] - seg[0][1]
                    # The arm reaches over the road: the lamp faces the centre line.
                    yaw = math.degrees(math.atan2(-side * dz, side * dx))
                    lamps.append({"at": [round(x, 2), round(z, 2)], "yaw": round(yaw, 1)})
            s += lamp_spacing
            side = -side
    return {
        "_doc": "Generated by scripts/make_lanes.py from the road entries of open_world_city.json; do not edit "
                "by hand. lane: a polyline [x, z] in metres in driving order, speed_kmh its limit, next the "
                "lanes a car may take at its end, junction the junction it ends at. junction: centre [x, z] "
                "and radius (m). street_lamp: the post [x, z] and yaw (degrees, the arm's direction).",
        "junctions": [{"at": [round(x, 2), round(z, 2)], "radius_m": gap} for x, z in junctions],
        "lanes": lanes,
        "street_lamps": lamps,
    }


def level_roads(path):
    """The roads of a level file: its "road" entries (points [x, z] or [x, y, z], width), and its
    axis-aligned "asphalt" boxes under the "Roads" group, each a straight road along its long side
    (the way scripts/gen_city.py lays the city's roads)."""
    doc = json.load(open(path))
    roads = []
    for e in doc.get("entries", []):
        if e.get("type") == "road":
            pts = [[p[0], p[-1]] for p in e["points"]]
            roads.append({"points": pts, "width_m": e.get("width", 12.0)})
        elif (e.get("type") == "box" and e.get("material") == "asphalt" and e.get("parent") == "Roads"
              and not e.get("yaw") and not e.get("id", "").startswith("Circuit")):
            # The circuit and its link road are closed to traffic: its gates open for anything
            # that drives through them.
            (x, _, z), (sx, _, sz) = e["position"], e["size"]
            if sx >= sz:
                roads.append({"points": [[x - sx / 2, z], [x + sx / 2, z]], "width_m": sz})
            else:
                roads.append({"points": [[x, z - sz / 2], [x, z + sz / 2]], "width_m": sx})
    return roads


def level_file(doc):
    """The lanes, junctions and lamps as entries of a level file (docs/levels.md)."""
    entries = []
    for i, j in enumerate(doc["junctions"]):
        entries.append({"type": "junction", "id": f"j{i}", "at": j["at"], "radius": j["radius_m"]})
    for l in doc["lanes"]:
        e = {"type": "lane", "id": f"lane{l['id']}", "points": l["points"], "speed_kmh": l["speed_kmh"],
             "next": [f"lane{n}" for n in l["next"]]}
        if "junction" in l:
            e["junction"] = f"j{l['junction']}"
        entries.append(e)
    for lamp in doc["street_lamps"]:
        entries.append({"type": "street_lamp", "name": "StreetLamp", "at": lamp["at"], "yaw": lamp["yaw"] + 0.0})
    return {"format": 1, "name": "Open world traffic", "_doc": doc["_doc"], "entries": entries}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--roads", default="content/levels/open_world_city.json", help="a level file with road entries")
    ap.add_argument("--out", default="content/levels/open_world_traffic.json")
    ap.add_argument("--gap", type=float, default=9.0, help="metres a lane stops short of a junction centre")
    ap.add_argument("--speed", type=float, default=50.0, help="km/h where a road names none")
    ap.add_argument("--lamp-spacing", type=float, default=40.0)
    a = ap.parse_args()
    roads = level_roads(a.roads)
    doc = build(roads, a.gap, a.speed, a.lamp_spacing)
    out = level_file(doc)
    with open(a.out, "w") as f:
        f.write("{\n")
        f.write(f'  "format": 1,\n  "name": {json.dumps(out["name"])},\n  "_doc": {json.dumps(out["_doc"])},\n')
        f.write('  "entries": [\n')
        f.write(",\n".join("    " + json.dumps(e, separators=(", ", ": ")) for e in out["entries"]))
        f.write("\n  ]\n}\n")
    print(f"{a.out}: {len(doc['lanes'])} lanes, {len(doc['junctions'])} junctions, {len(doc['street_lamps'])} lamps",
          file=sys.stderr)


if __name__ == "__main__":
    main()
