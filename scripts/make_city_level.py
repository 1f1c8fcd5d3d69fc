#!/usr/bin/env python3
"""Writes content/levels/open_world_city.json: the open world's grid of roads and city blocks.

The grid is regular, so it is generated; edit this script and run it again
(`python3 scripts/make_city_level.py`), or edit the JSON by hand once the grid stops being a grid.
Every entry is one line, so a change shows as the lines it touches.
"""
import json
import os

HALF = 400.0      # the ground is 800 m square, centred on the origin
SPACING = 80.0    # metres between road centres and between block centres
ROAD_WIDTH = 12.0
BLOCK = 64.0      # a block's pavement, square
TOWER = 24.0      # four buildings a block, 24 m square, 15 m from the block's centre
# The fuel station's lot (x0, x1, z0, z1): no building stands there.
STATION_LOT = (48.0, 78.0, 52.0, 78.0)


def num(v):
    return int(v) if float(v).is_integer() else round(v, 4)


def overlaps_lot(cx, cz, hx, hz):
    x0, x1, z0, z1 = STATION_LOT
    return cx + hx > x0 and cx - hx < x1 and cz + hz > z0 and cz - hz < z1


def main():
    entries = [
        {"type": "object", "id": "roads", "name": "Roads"},
    ]
    c = -HALF + 40
    n = 0
    while c <= HALF - 40:
        # East-west roads 0.02 m up, north-south ones just above them where they cross.
        entries.append({"type": "road", "id": f"road_x{n}", "name": "RoadX", "parent": "roads",
                        "points": [[num(-HALF), num(c)], [num(HALF), num(c)]], "width": ROAD_WIDTH, "y": 0.02,
                        "material": "asphalt", "marking": "road line", "marking_start": 0})
        entries.append({"type": "road", "id": f"road_z{n}", "name": "RoadZ", "parent": "roads",
                        "points": [[num(c), num(-HALF)], [num(c), num(HALF)]], "width": ROAD_WIDTH, "y": 0.022,
                        "material": "asphalt", "marking": "road line", "marking_start": 0, "marking_lift": 0.009})
        c += SPACING
        n += 1
    entries.append({"type": "object", "id": "blocks", "name": "Blocks"})
    k = 0
    x = -HALF + 80
    while x < HALF - 40:
        z = -HALF + 80
        while z < HALF - 40:
            entries.append({"type": "lot", "id": f"block{k}", "name": "Pavement", "parent": "blocks",
                            "min": [num(x - BLOCK / 2), num(z - BLOCK / 2)], "max": [num(x + BLOCK / 2), num(z + BLOCK / 2)],
                            "height": 0.16, "material": "pavement"})
            for q in range(4):
                h = 8 + (k * 37 + q * 11) % 28
                bx = x + (15.0 if q % 2 else -15.0)
                bz = z + (15.0 if q // 2 else -15.0)
                if overlaps_lot(bx, bz, TOWER / 2, TOWER / 2):
                    continue
                entries.append({"type": "building", "id": f"block{k}_{q}", "name": "Building", "parent": "blocks",
                                "at": [num(bx), num(bz)], "footprint": [TOWER, TOWER], "height": h,
                                "material": f"building {(k + q) % 5 + 1}"})
            k += 1
            z += SPACING
        x += SPACING

    materials = {
        "asphalt": {"colour": [0.16, 0.17, 0.19]},
        "road line": {"colour": [0.95, 0.95, 0.9]},
        "pavement": {"colour": [0.62, 0.62, 0.6]},
        "building 1": {"colour": [0.80, 0.74, 0.62]},
        "building 2": {"colour": [0.55, 0.62, 0.72]},
        "building 3": {"colour": [0.78, 0.50, 0.42]},
        "building 4": {"colour": [0.66, 0.68, 0.70]},
        "building 5": {"colour": [0.90, 0.86, 0.78]},
    }
    out = ['{', '  "format": 1,', '  "_doc": "Written by scripts/make_city_level.py: the grid of roads and blocks.",',
           '  "materials": {']
    out.append(",\n".join(f"    {json.dumps(k)}: {json.dumps(v)}" for k, v in materials.items()))
    out.append('  },')
    out.append('  "entries": [')
    out.append(",\n".join("    " + json.dumps(e) for e in entries))
    out.append('  ]')
    out.append('}')
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "levels", "open_world_city.json")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
    print(f"{os.path.normpath(path)}: {len(entries)} entries")


if __name__ == "__main__":
    main()
