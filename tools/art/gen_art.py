#!/usr/bin/env python3
"""Writes the game's art set (SVG) into content/art/, with sprites.json and map_stations.json.

Python 3 standard library only. Run from anywhere:  python3 tools/art/gen_art.py [--out DIR]
"""

import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import svgkit as K  # noqa: E402
import blocks as B  # noqa: E402


class ArtSet:
    def __init__(self, out_dir):
        self.out = out_dir
        self.sprites = {}

    def write(self, name, doc, pivot, ppu=128, smooth=False):
        """smooth: a picture without edges (a sky), which the game may draw from a smaller raster."""
        rel = name + ".svg"
        path = os.path.join(self.out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as fh:
            fh.write(doc.svg())
        self.sprites[name] = {"file": rel, "pivot": [round(pivot[0], 2), round(pivot[1], 2)], "ppu": ppu}
        if smooth:
            self.sprites[name]["smooth"] = True


def cube_doc(draw, name, w=B.CUBE_W, h=B.CUBE_H, pivot=B.CUBE_PIVOT, transform=""):
    doc = K.Doc(w, h, name)
    out = []
    draw(doc, out, 1.0, 1)
    t = "translate(%s %s)" % (K.f(pivot[0]), K.f(pivot[1]))
    if transform:
        t += " " + transform
    doc.group(out, transform=t)
    return doc


def gen_blocks(art):
    for key, draw in B.BLOCKS.items():
        if key == "wall_tree":
            art.write("blocks/" + key, cube_doc(draw, key, B.TREE_W, B.TREE_H, B.TREE_PIVOT), B.TREE_PIVOT)
        else:
            art.write("blocks/" + key, cube_doc(draw, key), B.CUBE_PIVOT)
    # glows: round soft sprites centred on the block centre
    for key, draw, r in (("magma_glow", B.draw_magma_glow, 190), ("winblock_glow", B.draw_winblock_glow, 210)):
        size = 2 * r + 4
        doc = K.Doc(size, size, key)
        out = []
        draw(doc, out, r)
        doc.group(out, transform="translate(%d %d)" % (size // 2, size // 2))
        art.write("blocks/" + key, doc, (size / 2, size / 2))
    # the "try" wiggle of the movable block: squash, lean left, stretch, lean right,
    # all anchored at the bottom corner so it rocks on the ground
    tw, th = 222, 242
    piv = (111.0, 131.0)
    foot = B.B_FRONT[1]
    frames = [
        "translate(0 %s) scale(1.07 0.9) translate(0 %s)" % (K.f(foot), K.f(-foot)),
        "translate(0 %s) rotate(-6) translate(0 %s)" % (K.f(foot), K.f(-foot)),
        "translate(0 %s) scale(0.95 1.07) translate(0 %s)" % (K.f(foot), K.f(-foot)),
        "translate(0 %s) rotate(6) translate(0 %s)" % (K.f(foot), K.f(-foot)),
    ]
    for i, tr in enumerate(frames):
        art.write("blocks/movable_try_%d" % i, cube_doc(B.draw_movable, "try", tw, th, piv, tr), piv)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--out", default=os.path.normpath(os.path.join(HERE, "..", "..", "content", "art")))
    ap.add_argument("--only", default="", help="comma list of groups: blocks,alpaca,ui,support,bg,scenes")
    args = ap.parse_args()
    art = ArtSet(args.out)
    groups = [g for g in args.only.split(",") if g] or ["blocks", "alpaca", "ui", "bg", "scenes"]
    if "blocks" in groups:
        gen_blocks(art)
    if "alpaca" in groups:
        import alpaca as A
        A.generate(art)
    if "ui" in groups:
        import ui as U
        U.generate(art)
    if "support" in groups or "ui" in groups:
        import support_art as SA
        SA.generate(art)
    if "bg" in groups or "scenes" in groups:
        import scenes as S
        S.generate(art, groups)
    index = os.path.join(args.out, "sprites.json")
    sprites = {}
    if args.only and os.path.exists(index):
        with open(index) as fh:
            sprites = json.load(fh)
    sprites.update(art.sprites)
    with open(index, "w") as fh:
        json.dump(dict(sorted(sprites.items())), fh, indent=1)
        fh.write("\n")
    print("wrote %d sprites to %s" % (len(art.sprites), args.out))


if __name__ == "__main__":
    main()
