"""Backgrounds, logo, title art, the intro story pictures and the level map."""

import json
import math
import os
import random

import svgkit as K
import blocks as B
import alpaca as A
from svgkit import f

SKY_TOP = "#9ccff0"
SKY_MID = "#cde8f7"
SKY_BOT = "#ffe5dc"


# ---------------------------------------------------------------- shared pieces

def place_block(doc, kind, cx, cy, s, into=None, detail=0, rotate=0.0):
    inner = []
    B.BLOCKS[kind](doc, inner, 1.0, detail)
    t = "translate(%s %s)" % (f(cx), f(cy))
    if rotate:
        t += " rotate(%s)" % f(rotate)
    t += " scale(%s)" % f(s)
    doc.group(inner, transform=t, into=into)


def iso_cluster(doc, cells, origin, s, detail=0):
    """Cubes (kind, x, y, z) drawn back to front around a screen origin."""
    for kind, x, y, z in sorted(cells, key=lambda c: (round(K.depth((c[1], c[2], c[3])), 4))):
        p = K.proj(x, y, z)
        place_block(doc, kind, origin[0] + p[0] * s, origin[1] + p[1] * s, s, detail=detail)


def cell_pivot(origin, s, x, y, z):
    """Alpaca pivot above cube (x, y, z)."""
    p = K.proj(x, y + 0.77, z)
    return (origin[0] + p[0] * s, origin[1] + p[1] * s)


def place_alpaca(doc, facing, pivot, s, **pose):
    rig = A.Rig(facing, pivot, s)
    doc.body.extend(A.build(doc, rig, A.Pose(**pose)))
    return rig


def cloud(doc, cx, cy, s=1.0, op=1.0, into=None):
    balls = [(-95, 20, 42), (-45, -10, 55), (15, -28, 66), (75, -5, 52), (118, 22, 36), (30, 28, 44), (-40, 30, 40)]
    A.puff_balls(doc, doc.body if into is None else into, [(cx + x * s, cy + y * s, r * s) for x, y, r in balls],
                 fill="#ffffff", line="#c3d5ee", op=op, lw=2.6 * s, shade_col="#e3ecfa")


def cloud_sea(doc, y, w, h, seed=3, col="#fffaf3", line="#e6d3dc", shade="#f6e6ea"):
    """A bank of clouds from y down to the bottom of the picture."""
    rnd = random.Random(seed)
    balls = []
    x = -40.0
    while x < w + 60:
        r = rnd.uniform(50, 95)
        balls.append((x, y + rnd.uniform(-20, 25), r))
        x += r * 1.2
    doc.rect(0, y, w, h - y, fill=col)
    A.puff_balls(doc, doc.body, balls, fill=col, line=line, lw=3, shade_col=shade)
    doc.rect(0, y + 40, w, h - y - 40, fill=doc.lin(0, y + 40, 0, h, [(0, col), (1, "#ffffff")]))


def sky(doc, w, h, top=SKY_TOP, mid=SKY_MID, bot=SKY_BOT):
    doc.rect(0, 0, w, h, fill=doc.lin(0, 0, 0, h, [(0, top), (0.55, mid), (1, bot)]))


def periodic_ridge(w, base, amps, seed, n=36):
    """Heights that repeat across the width, so the strip can tile."""
    rnd = random.Random(seed)
    phases = [rnd.uniform(0, 2 * math.pi) for _ in amps]
    pts = []
    for i in range(n + 1):
        x = w * i / n
        y = base
        for k, (per, amp) in enumerate(amps):
            y -= amp * math.sin(2 * math.pi * per * x / w + phases[k])
        pts.append((x, y))
    return pts


def ridge_y(ridge, x):
    for (x0, y0), (x1, y1) in zip(ridge, ridge[1:]):
        if x0 <= x <= x1:
            return y0 + (y1 - y0) * (x - x0) / max(x1 - x0, 1e-9)
    return ridge[0][1] if x < ridge[0][0] else ridge[-1][1]


def hills(doc, w, h, ridge, top_col, bot_col, line, into=None, bottom=None):
    """Hills from a ridge line down to `bottom` (default h), shaded to bot_col at h."""
    b = h if bottom is None else bottom
    d = K.smooth_open(ridge) + "L%s %sL%s %sZ" % (f(w), f(b), f(0), f(b))
    doc.path(d, fill=doc.lin(0, min(p[1] for p in ridge), 0, h, [(0, top_col), (1, bot_col)]), stroke=line, sw=3, into=into)
    # soft light along the crest
    crest = [(x, y + 7) for x, y in ridge]
    doc.path(K.smooth_open(crest), stroke="#ffffff", sw=4, op=0.35, into=into)


def round_tree(doc, x, y, s, col="#7fc98a", line="#3f7f55"):
    doc.rect(x - 4 * s, y - 16 * s, 8 * s, 18 * s, rx=3 * s, fill="#b98a6a", stroke="#7a5646", sw=1.8 * s)
    balls = [(x, y - 30 * s, 18 * s), (x - 11 * s, y - 20 * s, 12 * s), (x + 11 * s, y - 21 * s, 12 * s)]
    A.puff_balls(doc, doc.body, balls, fill=col, line=line, lw=2 * s, shade_col=K.dark(col, 0.12))


def pine(doc, x, y, s, col="#6fb98a", line="#3c7656", snow=False):
    doc.rect(x - 4 * s, y - 8 * s, 8 * s, 12 * s, rx=2 * s, fill="#a8826a", stroke="#6f5345", sw=1.6 * s)
    for i, (w, h, yy) in enumerate(((26, 26, 0), (21, 24, -16), (15, 20, -30))):
        tri = [(x - w * s, y + (yy - 6) * s), (x, y + (yy - 6 - h) * s), (x + w * s, y + (yy - 6) * s)]
        doc.path(_soft_tri(tri, 4 * s), fill=col, stroke=line, sw=2 * s)
        doc.path(_soft_tri([tri[0], tri[1], ((tri[0][0] + tri[2][0]) / 2 - 2 * s, tri[0][1])], 3 * s), fill=K.light(col, 0.2))
    if snow:
        doc.path(_soft_tri([(x - 7 * s, y - 44 * s), (x, y - 56 * s), (x + 7 * s, y - 44 * s)], 2 * s), fill="#ffffff")


def _soft_tri(p, r):
    import ui
    return ui.rounded_poly_d(p, r)


def sparkle(doc, x, y, r, col="#ffffff", op=1.0, into=None):
    doc.path(B.sparkle_d(x, y, r), fill=col, op=op, into=into)


def big_star(doc, cx, cy, r, glow=True):
    if glow:
        doc.circle(cx, cy, r * 3.2, fill=doc.rad(cx, cy, r * 3.2, [(0, "#fff7c0", 0.85), (0.35, "#ffe68a", 0.35), (1, "#ffe68a", 0.0)]))
        for a in range(0, 360, 30):
            p1 = K.add((cx, cy), K.rot((0, -r * (2.6 if a % 60 == 0 else 1.9)), a))
            p2 = K.add((cx, cy), K.rot((-r * 0.12, -r * 0.5), a))
            p3 = K.add((cx, cy), K.rot((r * 0.12, -r * 0.5), a))
            doc.poly([p1, p2, p3], fill="#fff6c8", op=0.5)
    doc.path(K.round_star_d(cx, cy + r * 0.08, r, r * 0.48, 5, -90, 0.2), fill="#e3a23a")
    doc.path(K.round_star_d(cx, cy, r, r * 0.48, 5, -90, 0.2), fill=doc.lin(cx - r, cy - r, cx + r, cy + r, [(0, "#fff6b0"), (1, "#ffc93c")]),
             stroke="#c98a2a", sw=max(2.0, r * 0.06))
    doc.path(K.round_star_d(cx - r * 0.04, cy - r * 0.06, r * 0.5, r * 0.24, 5, -90, 0.2), fill="#fffbe0", op=0.6)


def sun(doc, cx, cy, r):
    doc.circle(cx, cy, r * 2.4, fill=doc.rad(cx, cy, r * 2.4, [(0, "#fff8d8", 0.8), (0.45, "#fff1c0", 0.3), (1, "#fff1c0", 0.0)]))
    doc.circle(cx, cy, r, fill="#fff6cf", stroke="#ffe39a", sw=4)


def mountain_outline(x, base, hh, half, rnd):
    """A soft-shouldered peak from its left foot over the summit to its right foot."""
    lean = rnd.uniform(-0.08, 0.08) * half
    top = (x + lean, base - hh)
    ctrl = [(x - half, base + 40), (x - half * 0.62, base - hh * 0.32), (x - half * 0.28, base - hh * 0.72),
            (top[0] - half * 0.07, top[1] + hh * 0.03), top, (top[0] + half * 0.08, top[1] + hh * 0.04),
            (x + half * 0.3, base - hh * 0.68), (x + half * 0.65, base - hh * 0.28), (x + half, base + 40)]
    return K.sample_catmull(ctrl, 3), top


def peaks_shape(doc, w, h, base, seed, col_l, col_r, snow=True, count=7, height=(380, 620), line=None, spread=(300, 420)):
    rnd = random.Random(seed)
    line = line or K.dark(col_r, 0.22)
    xs = [w * (i + 0.5) / count + rnd.uniform(-0.2, 0.2) * w / count for i in range(count)]
    order = list(range(count))
    rnd.shuffle(order)
    for i in order:
        x = xs[i]
        hh = rnd.uniform(*height)
        half = rnd.uniform(*spread)
        outline, top = mountain_outline(x, base, hh, half, rnd)
        ti = outline.index(top) if top in outline else min(range(len(outline)), key=lambda j: outline[j][1])
        mid_foot = (top[0] + half * rnd.uniform(0.05, 0.2), base + 40)
        ridge = K.sample_catmull([top, (top[0] + half * 0.06, top[1] + hh * 0.35), (top[0] + half * 0.1, top[1] + hh * 0.7), mid_foot], 4)
        doc.poly(outline[:ti + 1] + ridge[1:], fill=col_l)
        doc.poly(outline[ti:] + list(reversed(ridge))[:-1], fill=col_r)
        if snow:
            ys = top[1] + hh * rnd.uniform(0.26, 0.34)
            lhs = [p for p in outline[:ti + 1] if p[1] <= ys]
            rhs = [p for p in outline[ti:] if p[1] <= ys]
            rdg = [p for p in ridge if p[1] <= ys]
            if lhs and rhs:
                sl, sr = lhs[0], rhs[-1]
                n = 7
                wave = []
                for k in range(1, n):
                    q = K.lerp(sl, sr, k / n)
                    wave.append((q[0], q[1] + (16 if k % 2 else -10) + rnd.uniform(-5, 5)))
                cap = lhs + rhs[1:] + [sr] + list(reversed(wave)) + [sl]
                doc.path(K.smooth_closed(cap, 0.3), fill="#ffffff")
                # the shaded half of the snow
                rm = rdg[-1]
                shade = rhs + [p for p in reversed(wave) if p[0] > rm[0]] + list(reversed(rdg))[:-1]
                doc.path(K.smooth_closed(shade, 0.3), fill="#e2e5f7")
        doc.path(K.smooth_open(outline[::2] + [outline[-1]]), stroke=line, sw=3)


# ---------------------------------------------------------------- backgrounds

def gen_backgrounds(art):
    doc = K.Doc(1080, 1920, "sky")
    sky(doc, 1080, 1920)
    doc.circle(760, 520, 520, fill=doc.rad(760, 520, 520, [(0, "#ffffff", 0.35), (1, "#ffffff", 0.0)]))
    art.write("bg/sky", doc, (540, 960), smooth=True)

    # 1100 high as placed (its pivot), with 300 more of its foot below, behind the hills
    # where their ridge dips
    w, h, below = 2400, 1100, 300
    doc = K.Doc(w, h + below, "peaks")
    peaks_shape(doc, w, h, 760, 4, "#ccd3f1", "#aeb6df", count=6, height=(480, 700), spread=(330, 460))
    # the plain at the far range's feet, so no sky shows through below it
    doc.rect(0, 760, w, 930 - 760, fill="#bcc4ec")
    peaks_shape(doc, w, h, 930, 9, "#b7c0ea", "#99a3d4", count=5, height=(380, 560), spread=(300, 420))
    doc.rect(0, 930, w, h + below - 930, fill="#959fd2")
    doc.rect(0, 760, w, h + below - 760, fill=doc.lin(0, 760, 0, h, [(0, "#dfe6fa", 0.0), (1, "#dfe6fa", 0.55)]))
    art.write("bg/peaks", doc, (w / 2, h))

    # 900 high as placed (its pivot), and 400 more of meadow below, which the camera shows
    # when it is zoomed out
    w, h, below = 2400, 900, 400
    doc = K.Doc(w, h + below, "mid_mtns")
    hills(doc, w, h, periodic_ridge(w, 330, [(2, 110), (3, 50), (5, 20)], 1), "#bfe3c4", "#9fd2b0", "#7fb798", bottom=h + below)
    hills(doc, w, h, periodic_ridge(w, 520, [(3, 80), (1, 40), (7, 14)], 2), "#a7dcaa", "#86c79a", "#629f7a", bottom=h + below)
    ridge = periodic_ridge(w, 700, [(2, 60), (5, 30), (9, 8)], 3)
    hills(doc, w, h, ridge, "#93d39a", "#74bb87", "#4f9268", bottom=h + below)
    rnd = random.Random(12)
    for i in range(14):
        x = rnd.uniform(40, w - 40)
        y = min(ridge_y(ridge, x + dx) for dx in (-30, 0, 30)) + rnd.uniform(30, 90)
        if i % 3:
            pine(doc, x, y, rnd.uniform(0.9, 1.4), col="#66ae80", line="#3f7657")
        else:
            round_tree(doc, x, y, rnd.uniform(0.9, 1.3), col="#86cc8a", line="#4a8a5d")
    art.write("bg/mid_mtns", doc, (w / 2, h))

    doc = K.Doc(400, 180, "cloud")
    cloud(doc, 208, 100, 1.0)
    art.write("bg/cloud", doc, (200, 90))

    # The cloud that drifts over a level, high above the board: a broad flat-bottomed puff,
    # its underside tinted with the sky's lilac so that, drawn see-through, it reads as
    # mist over the cubes rather than a wall in front of them.
    doc = K.Doc(560, 280, "drift_cloud")
    doc.ellipse(282, 206, 238, 42, fill=doc.rad(282, 206, 238, [(0, "#ddd6f3"), (1, "#eae6f8")]))
    balls = [(-190, 40, 48), (-130, 6, 66), (-52, -30, 84), (40, -48, 96), (128, -18, 76),
             (196, 30, 52), (88, 40, 60), (-6, 44, 66), (-96, 46, 56)]
    A.puff_balls(doc, doc.body, [(280 + x, 150 + y, r) for x, y, r in balls],
                 fill="#ffffff", line="#cdc6ea", lw=3.0, shade_col="#ebe8fa")
    doc.ellipse(250, 96, 96, 30, fill="#ffffff", op=0.7)
    art.write("bg/drift_cloud", doc, (280, 190))


# ---------------------------------------------------------------- logo and title

def circle_cap(cx, cy, r, wave_y, amp, periods=1.5, n=60):
    """The part of a circle below a wavy line, as points."""
    def wy(x):
        return wave_y - amp * math.sin(periods * math.pi * (x - cx + r) / r)
    # find where the wave leaves the circle on both sides
    xs = [cx - r + 2 * r * i / 400 for i in range(401)]
    inside = [x for x in xs if (wy(x) - cy) ** 2 + (x - cx) ** 2 <= r * r]
    x0, x1 = inside[0], inside[-1]
    pts = [(x0 + (x1 - x0) * i / n, wy(x0 + (x1 - x0) * i / n)) for i in range(n + 1)]
    a1 = math.atan2(pts[-1][1] - cy, pts[-1][0] - cx)
    a0 = math.atan2(pts[0][1] - cy, pts[0][0] - cx)
    if a0 < a1:
        a0 += 2 * math.pi
    for i in range(1, n):
        a = a1 + (a0 - a1) * i / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def gen_logo(art):
    import ui
    doc = K.Doc(700, 700, "splash_logo")
    cx, cy, r = 350, 350, 318
    doc.circle(cx, cy + 10, r + 12, fill="#e3a2bb")
    doc.circle(cx, cy, r + 12, fill="#ffb8cf", stroke="#c06f8c", sw=6)
    doc.circle(cx, cy, r - 10, fill=doc.lin(0, cy - r, 0, cy + r, [(0, "#a9dcf5"), (0.6, "#e6f5ff"), (1, "#fff1e6")]), stroke="#ffffff", sw=8)
    sparkle(doc, 150, 230, 22)
    sparkle(doc, 560, 170, 16)
    sparkle(doc, 575, 380, 12)
    # the alpaca looking out at us over a hill
    rig = A.Rig("se", (0, 0), 3.3)
    rig.F = A.vnorm((0.7071, 0.0, -0.7071))
    rig.S = A.cross(rig.F, rig.Y)
    rig.front = True
    v = rig.vec(A.HEAD_C)
    rig.o = (352 - v[0], 300 - v[1])
    doc.body.extend(A.build(doc, rig, A.Pose()))
    doc.path(K.smooth_closed(circle_cap(cx, cy, r - 14, 540, 22, 2.0)), fill="#b8e68e", stroke="#8cc46a", sw=4)
    doc.path(K.smooth_closed(circle_cap(cx, cy, r - 14, 590, 12, 1.2)), fill="#9fd77a")
    for x, y in ((200, 590), (480, 620), (560, 575), (300, 625)):
        B.flower(doc, doc.body, (x, y), "#ffffff" if x % 3 else "#ffc7d6", 2.4)
    art.write("logo/splash_logo", doc, (350, 350))

    for i, (sc, rotv, op) in enumerate(((0.45, 0, 0.8), (1.0, 15, 1.0), (0.75, 30, 0.9), (0.3, 45, 0.6))):
        doc = K.Doc(160, 160, "sparkle")
        doc.circle(80, 80, 70 * sc, fill=doc.rad(80, 80, 70 * sc, [(0, "#fff6c0", 0.8), (1, "#fff6c0", 0.0)]))
        inner = []
        doc.path(B.sparkle_d(0, 0, 62 * sc, 0.18), fill="#ffffff", stroke="#ffd87a", sw=2, into=inner)
        doc.path(B.sparkle_d(0, 0, 28 * sc, 0.25), fill="#fff6c0", into=inner)
        doc.group(inner, transform="translate(80 80) rotate(%s)" % rotv, op=op)
        art.write("logo/sparkle_%d" % i, doc, (80, 80))


def lower_hull(points):
    """The lower chain of the convex hull (SVG y grows downward), left to right."""
    pts = sorted(set((round(p[0], 2), round(p[1], 2)) for p in points))
    hull = []
    for p in pts:
        while len(hull) >= 2:
            (ax, ay), (bx, by) = hull[-2], hull[-1]
            # keep only turns that bulge downward
            if (bx - ax) * (p[1] - ay) - (by - ay) * (p[0] - ax) >= 0:
                hull.pop()
            else:
                break
        hull.append(p)
    return hull


def island(doc, cells, origin, s, depth_px=220, seed=1):
    """A floating island: the cubes on top of a rocky underside that tapers to a point."""
    corners = []
    for kind, x, y, z in cells:
        if y != 0:
            continue
        for c in ((-0.5, -0.5, -0.5), (0.5, -0.5, -0.5), (0.5, -0.5, 0.5), (-0.5, 0.5, -0.5), (0.5, 0.5, 0.5)):
            p = K.proj(x + c[0], y + c[1], z + c[2])
            corners.append((origin[0] + p[0] * s, origin[1] + p[1] * s))
    hull = lower_hull(corners)
    L, R = hull[0], hull[-1]
    fi = max(range(len(hull)), key=lambda i: hull[i][1])
    Fr = hull[fi]
    tip = (Fr[0] - 10 * s, Fr[1] + depth_px * s)
    rnd = random.Random(seed)
    lhs = []
    for i in range(1, 6):
        p = K.lerp(L, tip, i / 6)
        lhs.append((p[0] + rnd.uniform(-14, 14) * s - 12 * s * math.sin(math.pi * i / 6), p[1]))
    rhs = []
    for i in range(1, 6):
        p = K.lerp(R, tip, i / 6)
        rhs.append((p[0] + rnd.uniform(-14, 14) * s + 12 * s * math.sin(math.pi * i / 6), p[1]))
    lcol, rcol, line = "#d8a47e", "#b98463", "#7e5444"
    doc.poly(hull[:fi + 1] + [tip] + list(reversed(lhs)), fill=lcol, stroke=line, sw=3 * s)
    doc.poly(hull[fi:] + rhs + [tip], fill=rcol, stroke=line, sw=3 * s)
    doc.path(K.path_d([Fr, tip], closed=False), stroke=line, sw=2.4 * s)
    for i in range(3):
        p = K.lerp(K.lerp(L, Fr, rnd.uniform(0.2, 0.9)), tip, rnd.uniform(0.15, 0.7))
        doc.ellipse(p[0], p[1], 9 * s, 6 * s, fill=K.dark(lcol, 0.12))
    for i in range(3):
        p = K.lerp(K.lerp(Fr, R, rnd.uniform(0.1, 0.8)), tip, rnd.uniform(0.15, 0.7))
        doc.ellipse(p[0], p[1], 9 * s, 6 * s, fill=K.dark(rcol, 0.12))
    # roots dangling from the underside
    for k in range(3):
        p = K.lerp(L, Fr, 0.25 + 0.3 * k) if k < 2 else K.lerp(Fr, R, 0.5)
        q = (p[0] + 8 * s, p[1] + rnd.uniform(70, 120) * s)
        doc.poly(K.stroke_poly(K.sample_catmull([p, (p[0] - 10 * s, (p[1] + q[1]) / 2), q], 3), 5 * s, 1.5 * s), fill="#8fbf6a")
    iso_cluster(doc, cells, origin, s)


def gen_title(art):
    w, h = 900, 700
    doc = K.Doc(w, h, "title_art")
    doc.circle(450, 330, 330, fill=doc.rad(450, 330, 330, [(0, "#ffffff", 0.55), (1, "#ffffff", 0.0)]))
    cloud(doc, 150, 520, 0.8, op=0.9)
    cloud(doc, 760, 170, 0.65, op=0.9)
    s = 1.0
    origin = (318, 352)
    cells = [("grass", 0, 0, 0), ("grass", 1, 0, 0), ("grass", 0, 0, 1), ("grass", 1, 0, 1), ("start", -1, 0, 1), ("grass", 0, 0, 2),
             ("wall_tree", 0, 1, 2), ("winblock", 1, 0, 2), ("grass", -1, 0, 2)]
    island(doc, cells, origin, s, depth_px=175)
    place_alpaca(doc, "se", cell_pivot(origin, s, 0, 0, 0), s * 1.5)
    # a tiny island with a crate
    o2 = (790, 470)
    island(doc, [("movable", 0, 0, 0)], o2, 0.45, depth_px=200, seed=4)
    sparkle(doc, 640, 90, 18)
    sparkle(doc, 170, 200, 14)
    sparkle(doc, 720, 330, 10)
    art.write("menu/title_art", doc, (w / 2, h / 2))


# ---------------------------------------------------------------- story

def story_base(doc, top, mid, bot, peaks=True, hills_cols=None):
    w, h = doc.w, doc.h
    sky(doc, w, h, top, mid, bot)
    if peaks:
        peaks_shape(doc, w, h, 1050, 21, "#d3d6f2", "#b5bbe2", count=4, height=(360, 520))
    if hills_cols:
        hills(doc, w, h, periodic_ridge(w, 1180, [(1, 60), (2, 30)], 5), hills_cols[0], hills_cols[1], hills_cols[2])


def story_1(art):
    doc = K.Doc(1080, 1920, "intro_1")
    story_base(doc, "#9fd4f3", "#d6eefa", "#fff0dc", hills_cols=("#c4e8b4", "#a6d898", "#7fb47a"))
    sun(doc, 820, 330, 80)
    cloud(doc, 230, 300, 1.1)
    cloud(doc, 760, 560, 0.8, op=0.9)
    for x, y, s in ((120, 1230, 1.2), (960, 1200, 1.1), (1010, 1260, 0.9)):
        pine(doc, x, y, s)
    s = 1.25
    origin = (540, 1500)
    cells = [("grass", x, 0, z) for x in range(-1, 3) for z in range(-1, 2) if not (x == 2 and z == 1) and (x, z) != (-1, -1)]
    cells += [("grass", -1, 1, 1), ("wall_tree", 2, 0, 1)]
    iso_cluster(doc, cells, origin, s)
    # a meadow in front
    doc.path(K.smooth_open(periodic_ridge(1080, 1760, [(1, 25), (3, 10)], 8)) + "L1080 1920L0 1920Z", fill="#a6d898", stroke="#7fb47a", sw=3)
    for x, y in ((110, 1820), (300, 1860), (820, 1840), (990, 1800), (620, 1880)):
        B.flower(doc, doc.body, (x, y), "#ffc7d6" if x % 3 else "#ffffff", 3)
    place_alpaca(doc, "se", cell_pivot(origin, s, 0, 0, 0), 2.0)
    # butterflies
    for x, y, col in ((780, 1180, "#ffb3c9"), (300, 1090, "#b9a6f0")):
        doc.ellipse(x - 9, y, 10, 7, fill=col, stroke=K.dark(col, 0.3), sw=2, angle=-20)
        doc.ellipse(x + 9, y, 10, 7, fill=col, stroke=K.dark(col, 0.3), sw=2, angle=20)
        doc.rect(x - 2, y - 8, 4, 16, rx=2, fill=K.dark(col, 0.4))
    art.write("story/intro_1", doc, (540, 960))


def volcano(doc, cx, base, w, h):
    top_w = w * 0.18
    lcol, rcol, line = "#b88a9a", "#98707f", "#6a4a58"
    pts_l = [(cx - w / 2, base), (cx - top_w / 2, base - h), (cx, base - h + 10), (cx + 10, base)]
    pts_r = [(cx + 10, base), (cx, base - h + 10), (cx + top_w / 2, base - h), (cx + w / 2, base)]
    doc.poly(pts_l, fill=lcol)
    doc.poly(pts_r, fill=rcol)
    doc.path(K.path_d([(cx - w / 2, base), (cx - top_w / 2, base - h), (cx + top_w / 2, base - h), (cx + w / 2, base)], closed=False), stroke=line, sw=4)
    # lava in the crater and running down
    doc.ellipse(cx, base - h, top_w / 2, 16, fill="#ff8a4c", stroke="#c2413a", sw=3)
    for dx, ln in ((-30, 160), (10, 230), (45, 120)):
        x0 = cx + dx
        d = "M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (f(x0 - 14), f(base - h + 4), f(x0 - 24), f(base - h + ln * 0.6), f(x0 + dx * 0.3), f(base - h + ln),
                                               f(x0 + 24 + dx * 0.2), f(base - h + ln * 0.5), f(x0 + 14), f(base - h + 4))
        doc.path(d, fill="#ff9a55", stroke="#d8573c", sw=2.5)
    doc.ellipse(cx, base - h - 4, top_w / 2 - 10, 9, fill="#ffd27a")
    # smoke
    A.puff_balls(doc, doc.body, [(cx - 40, base - h - 70, 50), (cx + 30, base - h - 130, 64), (cx - 20, base - h - 220, 76), (cx + 60, base - h - 300, 60)],
                 fill="#cfc6d6", line="#9b90a8", lw=3)


def story_2(art):
    doc = K.Doc(1080, 1920, "intro_2")
    story_base(doc, "#f3b6a0", "#fbd7c2", "#ffeedd", peaks=False)
    doc.circle(540, 700, 600, fill=doc.rad(540, 700, 600, [(0, "#ffd08a", 0.45), (1, "#ffd08a", 0.0)]))
    volcano(doc, 540, 1120, 900, 520)
    hills(doc, 1080, 1920, periodic_ridge(1080, 1150, [(1, 40), (3, 14)], 6), "#c9b7a8", "#b19e92", "#80695f")
    # blocks tossed into the air
    # (the top band is the caption's: the highest block flies just under it)
    for kind, x, y, s, rot in (("grass", 190, 500, 0.7, -18), ("wall_stone", 880, 520, 0.6, 22), ("movable", 330, 760, 0.55, 30),
                               ("grass", 780, 860, 0.75, -12), ("wall_ice", 140, 980, 0.5, 14), ("grass", 940, 1100, 0.55, -25)):
        place_block(doc, kind, x, y, s, rotate=rot)
        for k in range(3):
            doc.poly(K.stroke_poly([(x - 60 * s + k * 40 * s, y + 120 * s), (x - 75 * s + k * 40 * s, y + 190 * s)], 6 * s, 1 * s), fill="#ffffff", op=0.7)
    # the ground cracks under the alpaca
    s = 1.2
    origin = (540, 1520)
    cells = [("grass", 0, 0, 0), ("grass", 1, 0, 0), ("grass", 0, 0, 1), ("grass", -1, 0, 0), ("grass", 0, 0, -1)]
    iso_cluster(doc, cells, origin, s)
    place_block(doc, "grass", origin[0] + 140, origin[1] + 40, 1.2, rotate=8)
    place_alpaca(doc, "sw", cell_pivot(origin, s, 0, 0, 0), 2.0, fall=True, mood="wide")
    for x, y, a in ((260, 1420, 20), (820, 1380, -20), (300, 1700, -10), (800, 1720, 12)):
        for k in (-1, 0, 1):
            doc.poly(K.stroke_poly([K.add((x, y), K.rot((k * 16, 0), a)), K.add((x, y), K.rot((k * 22, -38), a))], 6, 2), fill="#ffffff", op=0.85)
    doc.path(K.smooth_open(periodic_ridge(1080, 1800, [(1, 20), (4, 8)], 9)) + "L1080 1920L0 1920Z", fill="#b39a8c", stroke="#80695f", sw=3)
    for x0 in (160, 470, 860):
        crack = [(x0, 1840), (x0 + 30, 1870), (x0 + 10, 1895), (x0 + 45, 1920)]
        doc.poly(K.stroke_poly(crack, 7, 3), fill="#ff9a55")
    art.write("story/intro_2", doc, (540, 960))


def story_3(art):
    doc = K.Doc(1080, 1920, "intro_3")
    sky(doc, 1080, 1920, "#8e8fd6", "#d9b5de", "#ffd9c8")
    for i in range(12):
        rnd = random.Random(i)
        sparkle(doc, rnd.uniform(20, 1060), rnd.uniform(20, 700), rnd.uniform(3, 8), op=rnd.uniform(0.5, 1))
    big_star(doc, 780, 420, 70)
    # broken islands receding toward the star
    island(doc, [("grass", 0, 0, 0), ("winblock", 0, 1, 0)], (790, 640), 0.35, depth_px=160, seed=2)
    island(doc, [("grass", 0, 0, 0), ("grass", 1, 0, 0)], (560, 800), 0.45, depth_px=170, seed=3)
    island(doc, [("wall_ice", 0, 0, 0)], (880, 930), 0.5, depth_px=180, seed=5)
    island(doc, [("grass", 0, 0, 0), ("grass", 0, 0, 1), ("wall_tree", 1, 0, 1)], (330, 1040), 0.6, depth_px=190, seed=6)
    cloud(doc, 180, 760, 0.8, op=0.8)
    cloud_sea(doc, 1560, 1080, 1920, seed=5, col="#fbe4e4", line="#e0bccd", shade="#f2d2da")
    s = 1.3
    origin = (380, 1500)
    island(doc, [("grass", 0, 0, 0), ("grass", -1, 0, 0), ("grass", 0, 0, -1), ("grass", -1, 0, -1), ("grass", 1, 0, -1), ("grass", -1, 0, 1)], origin, s, depth_px=300, seed=7)
    place_alpaca(doc, "ne", cell_pivot(origin, s, 0, 0, 0), 2.1)
    art.write("story/intro_3", doc, (540, 960))


def story_4(art):
    doc = K.Doc(1080, 1920, "intro_4")
    story_base(doc, "#a6d8f3", "#dff2fb", "#fff3e0", hills_cols=None)
    cloud_sea(doc, 1040, 1080, 1920, seed=8, col="#f6fbff", line="#c9dbee", shade="#e6eff9")
    cloud(doc, 240, 380, 1.0)
    cloud(doc, 800, 700, 0.75, op=0.9)
    big_star(doc, 930, 530, 40)  # under the caption's band at the top
    s = 1.1
    origin = (300, 1200)
    # a path of cubes across a gap, the last one being set down
    cells = [("grass", 0, 0, 0), ("grass", -1, 0, 0), ("grass", 0, 0, 1), ("grass", -1, 0, 1), ("movable", 1, 0, 1), ("movable", 2, 0, 1)]
    island(doc, [c for c in cells if c[1] <= 0], origin, s, depth_px=260, seed=8)
    iso_cluster(doc, [c for c in cells if c[1] > 0], origin, s)
    o2 = (origin[0] + K.proj(4, 0, 1)[0] * s, origin[1] + K.proj(4, 0, 1)[1] * s)
    island(doc, [("grass", 0, 0, 0), ("grass", 0, 0, 1), ("grass", 1, 0, 0)], o2, s, depth_px=260, seed=9)
    piv = cell_pivot(origin, s, 2, 0, 1)
    place_alpaca(doc, "se", piv, 1.9, carry=True)
    # sparkles where the next block will go
    p = (origin[0] + K.proj(3, 0, 1)[0] * s, origin[1] + K.proj(3, 0, 1)[1] * s)
    doc.ellipse(p[0], p[1] - 40, 90, 45, fill="#ffffff", op=0.35)
    for dx, dy, r in ((-60, -60, 16), (50, -80, 12), (10, -10, 20), (70, 10, 10)):
        sparkle(doc, p[0] + dx, p[1] + dy, r)
    art.write("story/intro_4", doc, (540, 960))


def story_5(art):
    doc = K.Doc(1080, 1920, "intro_5")
    sky(doc, 1080, 1920, "#f7c1b5", "#ffe2c8", "#fff6e6")
    sun(doc, 300, 900, 120)
    peaks_shape(doc, 1080, 1920, 1000, 31, "#e2cde6", "#c7b1d6", count=3, height=(420, 560))
    big_star(doc, 700, 520, 55)
    cloud(doc, 860, 860, 0.8, op=0.85)
    cloud(doc, 160, 620, 0.7, op=0.85)
    cloud_sea(doc, 1020, 1080, 1920)
    # the path leading away toward the star
    s = 0.95
    origin = (330, 1600)
    cells = [("grass", 0, 0, z) for z in range(0, 5)] + [("start", 0, 0, -1)]
    island(doc, cells, origin, s, depth_px=260, seed=10)
    place_alpaca(doc, "ne", cell_pivot(origin, s, 0, 0, 1), 1.7, walk=True, t=0.25, bob=0.018)
    # stepping stones floating on ahead
    for z in (5.4, 6.6):
        p = (origin[0] + K.proj(0.3, 0, z)[0] * s, origin[1] + K.proj(0.3, 0, z)[1] * s)
        place_block(doc, "grass", p[0], p[1], s * 0.8)
    art.write("story/intro_5", doc, (540, 960))


# ---------------------------------------------------------------- level map

# Where the map level select's cursor stands for levels 1 to 26, in map pixels (origin top-left).
# They follow from the game's rules, so the trail is drawn through them, not the other way round.
MAP_STATIONS = [(604, 960), (514, 1096), (468, 1232), (394, 1316), (292, 1360), (144, 1372), (104, 1434), (246, 1416),
                (378, 1430), (516, 1410), (610, 1258), (736, 1178), (832, 1228), (936, 1340), (768, 1336), (570, 1494),
                (474, 1548), (372, 1550), (248, 1550), (114, 1522), (208, 1604), (524, 1604), (690, 1548), (828, 1492),
                (976, 1532), (864, 1624)]
MAP_HOME = (760, 880)  # the alpaca's cottage, where the trail sets out
TRAIL_W = 38           # parts of the trail pass within 52 px of each other


def stroke_line(doc, d, col, width, op=None):
    """A round-capped stroke: the trail and the brook, whose tight turns a filled outline would fold."""
    o = ' opacity="%s"' % f(op) if op is not None and op < 0.999 else ""
    doc.body.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linejoin="round" stroke-linecap="round"%s/>'
                    % (d, col, f(width), o))


def near_any(p, pts, r):
    return any((p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 < r * r for q in pts)


def cottage(doc, x, y, s=1.0):
    """The alpaca's home: a small round-roofed barn with its door at (x, y)."""
    wall, wall_sh, roof, line = "#fff1e0", "#f1d9c4", "#ff9fbe", "#b0707f"
    w, h = 120 * s, 74 * s
    doc.rect(x - w / 2, y - h, w, h, rx=6 * s, fill=wall, stroke=line, sw=3 * s)
    doc.rect(x + w / 2 - 34 * s, y - h + 6 * s, 28 * s, h - 10 * s, rx=4 * s, fill=wall_sh)
    roof_pts = [(x - w / 2 - 14 * s, y - h + 6 * s), (x, y - h - 62 * s), (x + w / 2 + 14 * s, y - h + 6 * s)]
    doc.path(_soft_tri(roof_pts, 10 * s), fill=roof, stroke=line, sw=3 * s)
    doc.path(_soft_tri([roof_pts[0], roof_pts[1], (x, y - h + 6 * s)], 6 * s), fill=K.light(roof, 0.25))
    doc.circle(x, y - h - 22 * s, 11 * s, fill="#fff7ee", stroke=line, sw=2.5 * s)
    doc.rect(x - 17 * s, y - 46 * s, 34 * s, 46 * s, rx=14 * s, fill="#d8a47e", stroke="#7e5444", sw=2.5 * s)
    doc.circle(x + 9 * s, y - 22 * s, 2.6 * s, fill="#7e5444")
    for wx in (-40, 40):
        doc.rect(x + wx * s - 11 * s, y - 56 * s, 22 * s, 20 * s, rx=4 * s, fill="#a8dcf2", stroke=line, sw=2 * s)
    # a flower box and a fence post or two
    for dx in (-52, 52):
        doc.rect(x + dx * s - 3 * s, y - 22 * s, 6 * s, 26 * s, rx=2 * s, fill="#e0b07a", stroke="#8a5a3a", sw=1.6 * s)
    B.flower(doc, doc.body, (x - 40 * s, y - 62 * s), "#ffc7d6", 1.6 * s)
    B.flower(doc, doc.body, (x + 40 * s, y - 62 * s), "#ffffff", 1.6 * s)


def ellipses(doc, items, fill, stroke=None, sw=None, op=None):
    """Many ellipses (cx, cy, rx, ry) sharing one paint, inherited from a group."""
    inner = "".join('<ellipse cx="%s" cy="%s" rx="%s" ry="%s"/>' % (f(x), f(y), f(rx), f(ry)) for x, y, rx, ry in items)
    doc.body.append("<g%s>%s</g>" % (K._attrs(fill, stroke, sw, op, join=False), inner))


def stations(doc, points):
    """Flat stepping stones where the cursor's pin comes down; the last one is gold."""
    ellipses(doc, [(x, y + 6, 27, 13) for x, y in points], "#8c7a66", op=0.3)
    ellipses(doc, [(x, y, 26, 13) for x, y in points[:-1]], "#f7ead3", stroke="#c2a582", sw=3)
    x, y = points[-1]
    doc.ellipse(x, y, 26, 13, fill="#ffe58a", stroke="#d29a38", sw=3)
    ellipses(doc, [(x - 5, y - 3, 13, 5) for x, y in points], "#ffffff", op=0.55)
    doc.path(K.round_star_d(x, y - 2, 11, 5, 5, -90, 0.2, xform=lambda q: (q[0], y - 2 + (q[1] - y + 2) * 0.6)),
             fill="#fff3b0", stroke="#c47f22", sw=2)


# The acts along the trail: the meadow (levels 1 to 9), the volcano (10 to 18) and the snow
# peaks (19 to 26), each with its own ground and its own stretch of trail.
ACTS = ((10, 18, "volcano"), (19, 26, "snow"))


def act_grounds(doc):
    for first, last, act in ACTS:
        pts = MAP_STATIONS[first - 1:last]
        if act == "volcano":
            ellipses(doc, [(x, y + 10, 78, 44) for x, y in pts], "#d8c0b0")
            # the volcano inside the trail's loop, still smoking
            cx, base = 790, 1300
            doc.poly([(cx - 70, base), (cx - 14, base - 62), (cx + 14, base - 62), (cx + 70, base)], fill="#b88a9a", stroke="#6a4a58", sw=3)
            doc.ellipse(cx, base - 62, 14, 5, fill="#ff8a4c", stroke="#c2413a", sw=2)
            doc.path("M%s %s Q%s %s %s %s" % (f(cx - 6), f(base - 60), f(cx - 16), f(base - 30), f(cx - 4), f(base - 6)), stroke="#ff9a55", sw=5)
            A.puff_balls(doc, doc.body, [(cx - 4, base - 76, 8), (cx + 6, base - 88, 10)],
                         fill="#d8cdd8", line="#9b90a8", lw=2)
        else:
            ellipses(doc, [(x, y + 10, 80, 44) for x, y in pts], "#f4f8ff", stroke="#c9d6ee", sw=3)


def act_trail(doc, trail, samples, per=24):
    """Colours the volcano's and the snow's stretches of the trail over the meadow's earth."""
    looks = {"volcano": ("#a98375", "#d9bfb0", "#ff9a55"), "snow": ("#a9bddf", "#f6f9ff", "#c9d8f0")}
    for first, last, act in ACTS:
        edge, middle, dot = looks[act]
        # from halfway between the act's first station and the one before, to its last station
        seg = samples[max(0, first * per - per // 2): last * per + 1]
        d = K.path_d([(round(x), round(y)) for x, y in seg[::4] + [seg[-1]]], closed=False)
        stroke_line(doc, d, edge, TRAIL_W)
        stroke_line(doc, d, middle, TRAIL_W - 10)
        doc.circles([(x, y, 3) for i, (x, y) in enumerate(seg) if i % 10 == 5 and not near_any((x, y), MAP_STATIONS, 30)], fill=dot)


# The wide map for landscape windows: the same trail at the same place, with more meadow on
# each side (more on the left, where the level's picture and buttons stand over it).
MAP_WIDE_LEFT, MAP_WIDE_RIGHT = 1200, 480


def gen_map(art, out_dir):
    map_picture(art, "map/level_map", 0, 0)
    map_picture(art, "map/level_map_wide", MAP_WIDE_LEFT, MAP_WIDE_RIGHT)
    with open(os.path.join(out_dir, "map_stations.json"), "w") as fh:
        json.dump([list(p) for p in MAP_STATIONS], fh)
        fh.write("\n")


def side_meadow(doc, spans, brook, seed):
    """Trees and flowers on the extra ground of the wide map, clear of the brook."""
    rnd = random.Random(seed)
    plants, flowers = [], []
    for x0, x1 in spans:
        count = 0
        for i in range(400):
            x, y = rnd.uniform(x0, x1), rnd.uniform(800, 1780)
            if near_any((x, y), brook, 70) or near_any((x, y), [(px, py) for px, py, _ in plants], 110):
                continue
            plants.append((x, y, rnd.random()))
            count += 1
            if count >= int((x1 - x0) / 90):
                break
        count = 0
        for i in range(300):
            x, y = rnd.uniform(x0, x1), rnd.uniform(880, 1900)
            if near_any((x, y), brook, 46) or near_any((x, y), [(px, py) for px, py, _ in plants], 30):
                continue
            flowers.append((x, y))
            count += 1
            if count >= int((x1 - x0) / 80):
                break
    for x, y, r in sorted(plants, key=lambda t: t[1]):
        if r < 0.45:
            pine(doc, x, y, 0.85 + 0.35 * r)
        else:
            round_tree(doc, x, y, 0.8 + 0.3 * r)
    for k, col in enumerate(("#ffc7d6", "#ffffff", "#d9c8f5")):
        petals = [(x + 4.8 * math.cos(math.radians(-90 + 72 * i)), y + 2.9 * math.sin(math.radians(-90 + 72 * i)), 3.2)
                  for x, y in flowers[k::3] for i in range(5)]
        doc.circles(petals, fill=col)
    doc.circles([(x, y, 2.4) for x, y in flowers], fill="#ffd66b")


def map_picture(art, name, left, right):
    """The level map, 1080 wide, with `left` and `right` more pixels of meadow and sky."""
    w0, h = 1080, 1920
    w = w0 + left + right
    doc = K.Doc(w, h, name.split("/")[-1])

    def shift_from(start):
        # what was drawn since `start`, moved right by `left` (the narrow map's own picture)
        if left:
            inner = doc.body[start:]
            del doc.body[start:]
            doc.group(inner, transform="translate(%d 0)" % left)

    sky(doc, w, h, "#a4d6f4", "#dcf0fb", "#eaf6e8")
    start = len(doc.body)
    doc.circle(820, 300, 420, fill=doc.rad(820, 300, 420, [(0, "#ffffff", 0.35), (1, "#ffffff", 0.0)]))
    cloud(doc, 170, 240, 0.9)
    cloud(doc, 930, 150, 0.7)
    cloud(doc, 980, 560, 0.55, op=0.85)
    shift_from(start)
    if left:
        cloud(doc, left * 0.35, 470, 0.8)
        cloud(doc, w - right * 0.5, 420, 0.6, op=0.9)
    # far mountains, the summit with the star rising behind the preview frame
    peaks_shape(doc, w, h, 780, 5, "#d9d2ee", "#bdb4dc", count=round(4 * w / w0), height=(420, 560), spread=(280, 400))
    start = len(doc.body)
    big_star(doc, 560, 150, 44)
    shift_from(start)
    # the meadow in three rolling bands
    hills(doc, w, h, periodic_ridge(w, 760, [(1, 30), (2, 18)], 21) if not left else
          periodic_ridge(w, 760, [(round(w / w0), 30), (round(2 * w / w0), 18)], 21), "#d3eccb", "#b9e0b1", "#94c197")
    hills(doc, w, h, periodic_ridge(w, 840, [(1, 24), (3, 10)], 22) if not left else
          periodic_ridge(w, 840, [(round(w / w0), 24), (round(3 * w / w0), 10)], 22), "#c4e8b4", "#a6d898", "#7fb47a")
    doc.rect(0, 1000, w, 920, fill=doc.lin(0, 1000, 0, 1920, [(0, "#a6d898", 0.0), (1, "#93cc88", 0.55)]))

    start = len(doc.body)
    trail = [MAP_HOME] + MAP_STATIONS
    samples = K.sample_catmull(trail, 24)
    # the brook from the hills into the lake, and the lake on the open slope
    brook = [(-20, 900), (60, 930), (150, 985), (200, 1050), (215, 1100)]
    if left:
        brook = [(-left - 40, 850), (-left * 0.72, 896), (-left * 0.45, 868), (-left * 0.2, 904)] + brook
    stroke_line(doc, K.smooth_open(brook), "#6fa8cf", 30)
    stroke_line(doc, K.smooth_open(brook), "#a8dcf2", 22)
    doc.ellipse(236, 1160, 150, 58, fill="#a8dcf2", stroke="#6fa8cf", sw=4)
    doc.ellipse(236, 1168, 128, 40, fill="#bfe6f6")
    doc.ellipse(196, 1146, 52, 10, fill="#ffffff", op=0.6)
    doc.ellipse(300, 1176, 30, 6, fill="#ffffff", op=0.5)
    # a pond in the trail's loop on the right
    doc.ellipse(890, 1418, 58, 24, fill="#a8dcf2", stroke="#6fa8cf", sw=3)
    doc.ellipse(876, 1412, 22, 5, fill="#ffffff", op=0.6)

    hx, hy = MAP_HOME[0], MAP_HOME[1] + 8
    doc.ellipse(hx, hy + 4, 86, 14, fill="#7fb47a", op=0.35)  # the cottage's shadow, under the trail
    # the trail: an edge, the packed earth, and a dotted middle
    act_grounds(doc)
    d = K.smooth_open(trail)
    stroke_line(doc, d, "#d3b58f", TRAIL_W)
    stroke_line(doc, d, "#fbeed6", TRAIL_W - 10)
    L = [0.0]
    for i in range(1, len(samples)):
        L.append(L[-1] + math.hypot(samples[i][0] - samples[i - 1][0], samples[i][1] - samples[i - 1][1]))
    j, dist = 0, 40.0
    dots = []
    while dist < L[-1]:
        while L[j + 1] < dist:
            j += 1
        p = K.lerp(samples[j], samples[j + 1], (dist - L[j]) / max(L[j + 1] - L[j], 1e-9))
        if not near_any(p, MAP_STATIONS, 30):
            dots.append((p[0], p[1], 3))
        dist += 30
    doc.circles(dots, fill="#e6cfae")
    act_trail(doc, trail, samples)
    cottage(doc, hx, hy, 0.9)  # over the trail's end, which leads to its door

    # trees, bushes and flowers on the open ground, clear of the trail, its stations and the water
    rnd = random.Random(26)
    water = [(236 + dx, 1160) for dx in range(-150, 151, 25)] + [(890 + dx, 1418) for dx in (-50, 0, 50)] + brook
    keep_out = [(x, y) for x, y in samples] + [MAP_HOME, (MAP_HOME[0] - 70, MAP_HOME[1]), (MAP_HOME[0] + 70, MAP_HOME[1])]
    plants = []
    for i in range(400):
        x, y = rnd.uniform(20, 1060), rnd.uniform(800, 1780)
        if near_any((x, y), keep_out, 58) or near_any((x, y - 40), keep_out, 50) or near_any((x, y), water, 60):
            continue
        if near_any((x, y), [(px, py) for px, py, _ in plants], 80):
            continue
        plants.append((x, y, rnd.random()))
        if len(plants) >= 22:
            break
    for x, y, r in sorted(plants, key=lambda t: t[1]):
        if r < 0.4:
            pine(doc, x, y, 0.85 + 0.35 * r)
        elif r < 0.8:
            round_tree(doc, x, y, 0.8 + 0.3 * r)
        else:
            balls = [(x - 12, y - 8, 12), (x + 4, y - 12, 14), (x + 16, y - 6, 10)]
            A.puff_balls(doc, doc.body, balls, fill="#9fd494", line="#5f9a63", lw=2, shade_col="#86c47e")
    flowers = []
    for i in range(300):
        x, y = rnd.uniform(20, 1060), rnd.uniform(880, 1900)
        if near_any((x, y), keep_out, 34) or near_any((x, y), water, 46) or near_any((x, y), [(px, py) for px, py, _ in plants], 30):
            continue
        flowers.append((x, y))
        if len(flowers) >= 18:
            break
    # petals of one colour share a group: the meadow has many, the file little room
    for k, col in enumerate(("#ffc7d6", "#ffffff", "#d9c8f5")):
        petals = [(x + 4.8 * math.cos(math.radians(-90 + 72 * i)), y + 2.9 * math.sin(math.radians(-90 + 72 * i)), 3.2)
                  for x, y in flowers[k::3] for i in range(5)]
        doc.circles(petals, fill=col)
    doc.circles([(x, y, 2.4) for x, y in flowers], fill="#ffd66b")

    # the stations, level 1 to 26
    stations(doc, MAP_STATIONS)
    lx, ly = MAP_STATIONS[-1]
    for dx, dy, r in ((-34, -30, 9), (38, -22, 7), (30, 22, 6)):
        sparkle(doc, lx + dx, ly + dy, r, col="#fff6c0")
    shift_from(start)
    if left:
        side_meadow(doc, [(20, left - 30), (left + w0 + 30, w - 20)], [(x + left, y) for x, y in brook], 27)
    # the pivot is the narrow map's centre, so the trail stands at the same place in both
    art.write(name, doc, (left + w0 / 2, h / 2))


def generate(art, groups):
    K.PREC[0] = 1
    if "bg" in groups:
        gen_backgrounds(art)
    if "scenes" in groups:
        gen_logo(art)
        gen_title(art)
        story_1(art)
        story_2(art)
        story_3(art)
        story_4(art)
        story_5(art)
        gen_map(art, art.out)
