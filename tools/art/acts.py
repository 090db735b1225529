"""The looks of the volcano and snow acts (ground cubes, backdrops), the volcano's eruption,
the final star, the ending story and the credits panel."""

import math
import random

import svgkit as K
import blocks as B
import scenes as S
from svgkit import f


# ---------------------------------------------------------------- ground cubes per act

class _GroundLook:
    """Temporarily paints the meadow's grass cube in another act's colours."""

    def __init__(self, style, soil_l, soil_r):
        self.style, self.soil = style, (soil_l, soil_r)

    def __enter__(self):
        self.saved = (B.GRASS, B.SOIL_L, B.SOIL_R)
        B.GRASS = self.style
        B.SOIL_L, B.SOIL_R = self.soil

    def __exit__(self, *a):
        B.GRASS, B.SOIL_L, B.SOIL_R = self.saved


ASH = B.Style("#d9b7a4", "#c49a8a", "#a97f73", line="#5e3b3f", top_line="#8f6257")
BASALT_L, BASALT_R = "#8d6b78", "#735564"
SNOW = B.Style("#fbfdff", "#e3eefa", "#cfdff2", line="#6f7fa8", top_line="#9fb3d6")
FROZEN_L, FROZEN_R = "#b7b3d6", "#9a95c2"


def volcano_ground(doc, out, lw=1.0, detail=1, start=False):
    with _GroundLook(ASH, BASALT_L, BASALT_R):
        B.grass_body(doc, out, lw, detail, top_color="#e3c3ae" if start else None, decor=False)
    rnd = random.Random(17)
    # cinders on the top and a thin glowing vein in the rock
    for i in range(7):
        u, w = rnd.uniform(0.15, 0.85), rnd.uniform(0.15, 0.85)
        q = B.fp("top", u, w)
        doc.ellipse(q[0], q[1], rnd.uniform(3, 6) * lw, rnd.uniform(2, 3.5) * lw, fill="#7a5560", op=0.75, into=out)
    for face, ln in (("left", [(0.2, 0.05), (0.3, 0.25), (0.24, 0.42)]), ("right", [(0.7, 0.04), (0.62, 0.2), (0.7, 0.36)])):
        p = [B.fp(face, u, w) for u, w in ln]
        doc.poly(K.stroke_poly(p, 3.2 * lw, 1.0 * lw), fill="#ff9a55", op=0.7, into=out)
    if start:
        n = 10
        for i in range(n):
            a = 2 * math.pi * i / n
            c = B.fp("top", 0.5 + 0.33 * math.cos(a), 0.5 + 0.33 * math.sin(a))
            doc.ellipse(c[0], c[1], 5 * lw, 2.8 * lw, fill="#ffe0b8", stroke="#c99a7a", sw=1.2 * lw, into=out)
    B.bevel(doc, out, K.light(ASH.top, 0.5), lw)
    doc.path(K.path_d([B.T_LEFT, B.T_BACK, B.T_RIGHT], closed=False), stroke=ASH.top_line, sw=B.LW * lw, into=out)


def snow_ground(doc, out, lw=1.0, detail=1, start=False):
    with _GroundLook(SNOW, FROZEN_L, FROZEN_R):
        B.grass_body(doc, out, lw, detail, top_color="#eef5ff" if start else None, decor=False)
    rnd = random.Random(23)
    # soft drifts and glints on the snow
    for i in range(3):
        u, w = rnd.uniform(0.25, 0.75), rnd.uniform(0.25, 0.75)
        q = B.fp("top", u, w)
        doc.ellipse(q[0], q[1], 16 * lw, 7 * lw, fill="#e4edfa", op=0.8, into=out)
        doc.ellipse(q[0] - 3, q[1] - 2, 10 * lw, 4 * lw, fill="#ffffff", into=out)
    for u, w in ((0.3, 0.7), (0.72, 0.36)):
        q = B.fp("top", u, w)
        doc.path(B.sparkle_d(q[0], q[1], 5 * lw), fill="#ffffff", into=out)
    # icicles under the snow lip
    for face in ("left", "right"):
        for u in (0.18, 0.46, 0.8):
            a, b, c = B.fp(face, u - 0.05, 0.66), B.fp(face, u + 0.05, 0.66), B.fp(face, u, 0.42)
            doc.poly([a, b, c], fill="#eaf6ff", stroke="#9fc3e0", sw=1.0 * lw, into=out)
    if start:
        n = 12
        for i in range(n):
            a = 2 * math.pi * i / n
            c = B.fp("top", 0.5 + 0.34 * math.cos(a), 0.5 + 0.34 * math.sin(a))
            doc.ellipse(c[0], c[1], 5 * lw, 2.8 * lw, fill="#ffe7b0", stroke="#d1b27a", sw=1.2 * lw, into=out)
    B.bevel(doc, out, "#ffffff", lw)
    doc.path(K.path_d([B.T_LEFT, B.T_BACK, B.T_RIGHT], closed=False), stroke=SNOW.top_line, sw=B.LW * lw, into=out)


BASALT = B.Style("#a58a98", "#87697a", "#6c5263", line="#3f2b38", top_line="#5c4352")


def draw_basalt_wall(doc, out, lw=1.0, detail=1):
    """Volcano act walls: dark basalt columns."""
    st = BASALT
    B.shell(doc, out, st, lw)
    for face, base in (("left", st.left), ("right", st.right)):
        for k in range(1, 4):
            u = k / 4.0
            doc.path(K.path_d(B.fpoly(face, [(u, 0), (u, 1)]), closed=False), stroke=K.dark(base, 0.3), sw=1.6 * lw, into=out)
            doc.poly(B.fpoly(face, [(u + 0.02, 0.05), (u + 0.06, 0.05), (u + 0.06, 0.95), (u + 0.02, 0.95)]), fill=K.light(base, 0.2), op=0.6, into=out)
    hexes = []
    for u, w in ((0.3, 0.3), (0.7, 0.3), (0.3, 0.7), (0.7, 0.7)):
        ring = [B.fp("top", u + 0.17 * math.cos(a), w + 0.17 * math.sin(a)) for a in [i * math.pi / 3 for i in range(6)]]
        hexes.append(ring)
    for ring in hexes:
        doc.poly(ring, fill=K.light(st.top, 0.12), stroke=K.dark(st.top, 0.25), sw=1.4 * lw, into=out)
    B.bevel(doc, out, K.light(st.top, 0.5), lw, op=0.6)
    B.edges(doc, out, st, lw)


PINE_SNOW = B.Style("#f4f8ff", "#7fb79a", "#62a083", line="#2f6e57", top_line="#9fb3d6")


def draw_snowy_tree_wall(doc, out, lw=1.0, detail=1):
    """Snow act hedges: the tree block with snow on its crown."""
    B.draw_wall_tree(doc, out, lw, detail)
    cap = [B.fp("top", u, w) for u, w in ((0.02, 0.15), (0.3, 0.02), (0.7, 0.05), (0.98, 0.3), (0.95, 0.75), (0.7, 0.97), (0.3, 0.95), (0.05, 0.7))]
    doc.path(K.smooth_closed([K.add(p, (0, -8)) for p in cap]), fill="#ffffff", stroke="#b9c8e6", sw=1.8 * lw, into=out)
    for u in (0.25, 0.55, 0.85):
        for face in ("left", "right"):
            q = B.fp(face, u, 0.95)
            doc.ellipse(q[0], q[1], 9 * lw, 5 * lw, fill="#ffffff", into=out)


GROUND = {
    "volcano/grass": lambda d, o, lw=1.0, detail=1: volcano_ground(d, o, lw, detail),
    "volcano/start": lambda d, o, lw=1.0, detail=1: volcano_ground(d, o, lw, detail, start=True),
    "volcano/wall_stone": draw_basalt_wall,
    "snow/grass": lambda d, o, lw=1.0, detail=1: snow_ground(d, o, lw, detail),
    "snow/start": lambda d, o, lw=1.0, detail=1: snow_ground(d, o, lw, detail, start=True),
}


# ---------------------------------------------------------------- backdrops per act

def gen_backdrops(art):
    # volcano: a smoky dusk, dark ranges and ash hills with a far volcano
    doc = K.Doc(1080, 1920, "volcano_sky")
    S.sky(doc, 1080, 1920, "#f0a48f", "#f8cdb4", "#ffe6cf")
    doc.circle(540, 700, 620, fill=doc.rad(540, 700, 620, [(0, "#ffc48a", 0.4), (1, "#ffc48a", 0.0)]))
    art.write("bg/volcano_sky", doc, (540, 960), smooth=True)

    w, h, below = 2400, 1100, 300
    doc = K.Doc(w, h + below, "volcano_peaks")
    S.peaks_shape(doc, w, h, 760, 41, "#c9a5b3", "#ad8a9c", snow=False, count=6, height=(420, 620), spread=(330, 460))
    doc.rect(0, 760, w, 930 - 760, fill="#b08ea0")
    S.volcano(doc, 1200, 940, 620, 330)
    doc.rect(0, 930, w, h + below - 930, fill="#8f7083")
    art.write("bg/volcano_peaks", doc, (w / 2, h))

    w, h, below = 2400, 900, 400
    doc = K.Doc(w, h + below, "volcano_hills")
    S.hills(doc, w, h, S.periodic_ridge(w, 360, [(2, 100), (3, 50), (5, 20)], 11), "#d3b3a4", "#bd9a8c", "#8d6b63", bottom=h + below)
    S.hills(doc, w, h, S.periodic_ridge(w, 560, [(3, 70), (1, 40), (7, 14)], 12), "#c29f93", "#a9877d", "#7a5b55", bottom=h + below)
    ridge = S.periodic_ridge(w, 720, [(2, 60), (5, 30), (9, 8)], 13)
    S.hills(doc, w, h, ridge, "#b08c84", "#977370", "#6a4c4b", bottom=h + below)
    rnd = random.Random(31)
    for i in range(10):
        x = rnd.uniform(60, w - 60)
        y = S.ridge_y(ridge, x) + rnd.uniform(60, 160)
        doc.poly(K.stroke_poly([(x, y), (x + rnd.uniform(-20, 20), y + 60)], 7, 2), fill="#ff9a55", op=0.7)
    art.write("bg/volcano_hills", doc, (w / 2, h))

    # snow: a cold clear sky, white ranges and snowfields with pines
    doc = K.Doc(1080, 1920, "snow_sky")
    S.sky(doc, 1080, 1920, "#8fb6e8", "#cfe0f6", "#f3f0fb")
    doc.circle(300, 420, 480, fill=doc.rad(300, 420, 480, [(0, "#ffffff", 0.35), (1, "#ffffff", 0.0)]))
    rnd = random.Random(5)
    for i in range(40):
        x, y = rnd.uniform(0, 1080), rnd.uniform(0, 1920)
        doc.circle(x, y, rnd.uniform(3, 7), fill="#ffffff", op=rnd.uniform(0.4, 0.9))
    art.write("bg/snow_sky", doc, (540, 960), smooth=True)

    w, h, below = 2400, 1100, 300
    doc = K.Doc(w, h + below, "snow_peaks")
    S.peaks_shape(doc, w, h, 760, 51, "#e4eaf8", "#c6d0ec", count=6, height=(560, 760), spread=(320, 440))
    doc.rect(0, 760, w, 930 - 760, fill="#d4dcf2")
    S.peaks_shape(doc, w, h, 930, 52, "#d6def4", "#b7c3e6", count=5, height=(420, 600), spread=(300, 420))
    doc.rect(0, 930, w, h + below - 930, fill="#c2cdea")
    art.write("bg/snow_peaks", doc, (w / 2, h))

    w, h, below = 2400, 900, 400
    doc = K.Doc(w, h + below, "snow_hills")
    S.hills(doc, w, h, S.periodic_ridge(w, 330, [(2, 110), (3, 50), (5, 20)], 21), "#f2f6ff", "#dce6f7", "#a9b9d9", bottom=h + below)
    S.hills(doc, w, h, S.periodic_ridge(w, 520, [(3, 80), (1, 40), (7, 14)], 22), "#e8effc", "#d0dcf2", "#98aad0", bottom=h + below)
    ridge = S.periodic_ridge(w, 700, [(2, 60), (5, 30), (9, 8)], 23)
    S.hills(doc, w, h, ridge, "#ffffff", "#e2eaf8", "#8fa2cc", bottom=h + below)
    rnd = random.Random(24)
    for i in range(14):
        x = rnd.uniform(40, w - 40)
        y = min(S.ridge_y(ridge, x + dx) for dx in (-30, 0, 30)) + rnd.uniform(30, 90)
        S.pine(doc, x, y, rnd.uniform(0.9, 1.4), col="#5f9f86", line="#35674f", snow=True)
    art.write("bg/snow_hills", doc, (w / 2, h))


# ---------------------------------------------------------------- the eruption

def gen_eruption(art):
    """Frames of the volcano opening: calm, rumbling, the blast, falling embers, settling smoke."""
    w, h = 1400, 1300
    for i in range(8):
        doc = K.Doc(w, h, "erupt_%d" % i)
        cx, base = 700, 1160
        rnd = random.Random(100 + i)
        glow = [0.1, 0.25, 0.45, 0.85, 0.75, 0.6, 0.45, 0.3][i]
        doc.circle(cx, 560, 640, fill=doc.rad(cx, 560, 640, [(0, "#ffb56a", glow), (1, "#ffb56a", 0.0)]))
        S.volcano(doc, cx, base, 1100, 620)
        top = base - 620
        if i >= 2:
            # the blast: a fountain of lava and flying rocks
            n = 5 + 3 * min(i, 4)
            for k in range(n):
                a = math.radians(rnd.uniform(-70, 70) - 90)
                r = rnd.uniform(120, 260 + 60 * min(i, 5))
                x, y = cx + math.cos(a) * r, top + math.sin(a) * r * 0.9
                doc.circle(x, y, rnd.uniform(8, 18), fill="#ff8a4c", stroke="#c2413a", sw=3)
                doc.circle(x - 3, y - 3, 5, fill="#ffe49a")
            if i in (3, 4):
                doc.path("M%s %s Q%s %s %s %s Q%s %s %s %sZ" % (f(cx - 70), f(top), f(cx - 40), f(top - 300), f(cx), f(top - 420),
                                                             f(cx + 40), f(top - 300), f(cx + 70), f(top)), fill="#ffb25e", stroke="#d8573c", sw=4)
        if i >= 1:
            puffs = [(cx - 60 + rnd.uniform(-30, 30), top - 90 - 60 * k, 60 + 18 * k) for k in range(min(i, 5))]
            S.A.puff_balls(doc, doc.body, puffs, fill="#d8cdd8", line="#9b90a8", lw=3)
        # The game scales the picture to twice the screen's height (like the backdrops), so the
        # volcano is drawn small in the middle of a roomy canvas.
        doc.body[:] = ['<g transform="translate(700 560) scale(0.34) translate(-700 -760)">'] + doc.body + ["</g>"]
        art.write("volcano/erupt_%d" % i, doc, (w / 2, h / 2))


# ---------------------------------------------------------------- the ending

def gen_ending(art):
    # the star rising into the night, the alpaca waving from the summit
    doc = K.Doc(1080, 1920, "end_1")
    S.sky(doc, 1080, 1920, "#2f3f7a", "#6a6fb0", "#e8b8c8")
    for i in range(70):
        rnd = random.Random(200 + i)
        S.sparkle(doc, rnd.uniform(10, 1070), rnd.uniform(10, 1200), rnd.uniform(2, 7), op=rnd.uniform(0.4, 1))
    S.big_star(doc, 540, 420, 110)
    S.peaks_shape(doc, 1080, 1920, 1500, 61, "#e4eaf8", "#c6d0ec", count=3, height=(520, 700))
    S.cloud_sea(doc, 1560, 1080, 1920, seed=12, col="#e9e3f3", line="#c2b6d8", shade="#dcd2ea")
    s = 1.2
    origin = (540, 1520)
    S.island(doc, [("grass", 0, 0, 0), ("grass", -1, 0, 0), ("grass", 0, 0, -1)], origin, s, depth_px=260, seed=13)
    S.place_alpaca(doc, "ne", S.cell_pivot(origin, s, 0, 0, 0), 2.0)
    art.write("story/end_1", doc, (540, 960))

    # home again: the islands drift back together around the meadow
    doc = K.Doc(1080, 1920, "end_2")
    S.story_base(doc, "#9fd4f3", "#d6eefa", "#fff0dc", hills_cols=("#c4e8b4", "#a6d898", "#7fb47a"))
    S.sun(doc, 800, 360, 90)
    S.cloud(doc, 220, 320, 1.0)
    S.big_star(doc, 540, 700, 60)
    s = 1.1
    origin = (540, 1450)
    cells = [("grass", x, 0, z) for x in range(-2, 3) for z in range(-2, 2)]
    cells += [("wall_tree", -2, 1, 1), ("wall_ice", 2, 1, -2), ("magma", 2, 0, 1), ("winblock", 0, 1, 1)]
    S.island(doc, [c for c in cells if c[2] == 0], origin, s, depth_px=300, seed=14)
    S.iso_cluster(doc, [c for c in cells if c[2] > 0], origin, s)
    S.place_alpaca(doc, "se", S.cell_pivot(origin, s, 0, 0, -1), 1.9)
    art.write("story/end_2", doc, (540, 960))

    # the last picture: a quiet evening, the alpaca asleep under the star
    doc = K.Doc(1080, 1920, "end_3")
    S.sky(doc, 1080, 1920, "#f7c1b5", "#ffe2c8", "#fff6e6")
    S.sun(doc, 760, 980, 130)
    S.peaks_shape(doc, 1080, 1920, 1080, 71, "#e2cde6", "#c7b1d6", count=3, height=(420, 560))
    S.big_star(doc, 300, 480, 70)
    S.cloud_sea(doc, 1100, 1080, 1920)
    s = 1.3
    origin = (540, 1560)
    S.island(doc, [("grass", 0, 0, 0), ("grass", 1, 0, 0), ("grass", 0, 0, 1), ("start", -1, 0, 0)], origin, s, depth_px=280, seed=15)
    S.place_alpaca(doc, "sw", S.cell_pivot(origin, s, 0, 0, 0), 2.1)
    art.write("story/end_3", doc, (540, 960))

    # the credits scroll: a tall soft panel the game writes the lines on
    w, h = 960, 3000
    doc = K.Doc(w, h, "credits_scroll")
    doc.rect(10, 10, w - 20, h - 20, rx=60, fill="#fff8ee", stroke="#d9b9a6", sw=8)
    doc.rect(40, 40, w - 80, h - 80, rx=44, fill="none", stroke="#f0d9c8", sw=4)
    for y in (330,):
        S.big_star(doc, w / 2, y - 200, 36, glow=False)
    art.write("ui/credits_scroll", doc, (w / 2, h / 2))


def generate(art):
    K.PREC[0] = 1
    for key, draw in GROUND.items():
        doc = K.Doc(B.CUBE_W, B.CUBE_H, key.replace("/", "_"))
        out = []
        draw(doc, out, 1.0, 1)
        doc.group(out, transform="translate(%s %s)" % (f(B.CUBE_PIVOT[0]), f(B.CUBE_PIVOT[1])))
        art.write("blocks/" + key, doc, B.CUBE_PIVOT)
    doc = K.Doc(B.TREE_W, B.TREE_H, "snow_wall_tree")
    out = []
    draw_snowy_tree_wall(doc, out, 1.0, 1)
    doc.group(out, transform="translate(%s %s)" % (f(B.TREE_PIVOT[0]), f(B.TREE_PIVOT[1])))
    art.write("blocks/snow/wall_tree", doc, B.TREE_PIVOT)
    gen_backdrops(art)
    gen_eruption(art)
    gen_ending(art)
    gen_final_star(art)


def gen_final_star(art):
    """The last level's star: it twinkles while it waits and blazes once it has risen."""
    w, h = 420, 440
    piv = (210.0, 230.0)
    looks = [(0.35, 6, 0), (0.6, 9, 1), (0.95, 12, 2), (0.8, 11, 3)]
    for i, (glow, rays, seed) in enumerate(looks):
        doc = K.Doc(w, h, "winblock_final_%d" % i)
        out = []
        r = 200
        g = doc.rad(0, 0, r, [(0, "#fff6b0", 0.75 * glow), (0.45, "#ffe07a", 0.35 * glow), (1, "#ffd060", 0.0)])
        doc.circle(0, -20, r, fill=g, into=out)
        for k in range(rays):
            a = 360.0 * k / rays + 11 * i
            p1 = K.rot((0, -r * (0.7 + 0.25 * glow)), a)
            p2 = K.rot((-10, -r * 0.25), a)
            p3 = K.rot((10, -r * 0.25), a)
            doc.poly([K.add(p, (0, -20)) for p in (p1, p2, p3)], fill="#fff6c0", op=0.25 + 0.3 * glow, into=out)
        B.draw_winblock(doc, out, 1.0, 1)
        rnd = random.Random(300 + seed)
        for k in range(3 + i):
            x, y = rnd.uniform(-150, 150), rnd.uniform(-200, 60)
            doc.path(B.sparkle_d(x, y, rnd.uniform(8, 16)), fill="#ffffff", op=0.9, into=out)
        doc.group(out, transform="translate(%s %s)" % (f(piv[0]), f(piv[1])))
        art.write("blocks/winblock_final_%d" % i, doc, piv)
