"""Cube sprites. Every drawing is made around the cube centre at (0, 0); callers place it."""

import math
import random

import svgkit as K
from svgkit import f

# Corners of the unit cube around its centre, in SVG pixels.
T_BACK = K.proj(-0.5, 0.5, 0.5)
T_LEFT = K.proj(-0.5, 0.5, -0.5)
T_RIGHT = K.proj(0.5, 0.5, 0.5)
T_FRONT = K.proj(0.5, 0.5, -0.5)
B_LEFT = K.proj(-0.5, -0.5, -0.5)
B_FRONT = K.proj(0.5, -0.5, -0.5)
B_RIGHT = K.proj(0.5, -0.5, 0.5)

HEX = [T_BACK, T_RIGHT, B_RIGHT, B_FRONT, B_LEFT, T_LEFT]
TOP = [T_LEFT, T_BACK, T_RIGHT, T_FRONT]
LEFT = [T_LEFT, T_FRONT, B_FRONT, B_LEFT]
RIGHT = [T_FRONT, T_RIGHT, B_RIGHT, B_FRONT]

# Canvas of a plain cube sprite and the cube centre in it.
CUBE_W, CUBE_H = 182, 202
CUBE_PIVOT = (91.0, 101.0)

# Face frames: point = origin + u * eu + w * ew, u and w in [0, 1].
# top: u along +x (toward lower right), w along +z (toward upper right)
# left (the -z face): u along +x, w up;  right (the +x face): u along +z, w up.
FACES = {
    "top": (T_LEFT, K.proj(1, 0, 0), K.proj(0, 0, 1)),
    "left": (B_LEFT, K.proj(1, 0, 0), K.proj(0, 1, 0)),
    "right": (B_FRONT, K.proj(0, 0, 1), K.proj(0, 1, 0)),
}


def fp(face, u, w):
    o, eu, ew = FACES[face]
    return (o[0] + u * eu[0] + w * ew[0], o[1] + u * eu[1] + w * ew[1])


def fpoly(face, uvs):
    return [fp(face, u, w) for u, w in uvs]


def face_matrix(face):
    """Transform from face texels (0..128 along u and w) to pixels, for circles painted on a face."""
    o, eu, ew = FACES[face]
    k = 1.0 / 128.0
    return "matrix(%s %s %s %s %s %s)" % (f(eu[0] * k), f(eu[1] * k), f(ew[0] * k), f(ew[1] * k), f(o[0]), f(o[1]))


class Style:
    def __init__(self, top, left, right, line=None, top_line=None):
        self.top, self.left, self.right = top, left, right
        self.line = line or K.outline_of(right)
        self.top_line = top_line or K.outline_of(top)


LW = 2.4   # outline width of the silhouette
LW_IN = 1.8  # inner edges


def shell(doc, out, st, lw=1.0, top_grad=True):
    """Opaque base and the three shaded faces."""
    doc.poly(HEX, fill=st.right, into=out)
    # side faces: vertical shading only, so neighbouring faces continue without a seam
    gl = doc.lin(0, T_FRONT[1] - 45, 0, B_FRONT[1], [(0, K.light(st.left, 0.12)), (1, K.dark(st.left, 0.1))])
    gr = doc.lin(0, T_FRONT[1] - 45, 0, B_FRONT[1], [(0, K.light(st.right, 0.1)), (1, K.dark(st.right, 0.12))])
    doc.poly(LEFT, fill=gl, into=out)
    doc.poly(RIGHT, fill=gr, into=out)
    if top_grad:
        gt = doc.lin(T_LEFT[0] + 30, T_BACK[1], T_RIGHT[0] - 20, T_FRONT[1], [(0, K.light(st.top, 0.18)), (1, st.top)])
    else:
        gt = st.top
    doc.poly(TOP, fill=gt, into=out)


def edges(doc, out, st, lw=1.0, top=True, sides=True):
    if sides:
        doc.path(K.path_d([T_LEFT, B_LEFT, B_FRONT, B_RIGHT, T_RIGHT], closed=False), stroke=st.line, sw=LW * lw, into=out)
        doc.path(K.path_d([T_FRONT, B_FRONT], closed=False), stroke=st.line, sw=LW_IN * lw, into=out)
    if top:
        doc.poly(TOP, stroke=st.top_line, sw=LW * lw, into=out)


def bevel(doc, out, color, lw=1.0, op=0.75, inset=0.035):
    """Light catching the front edges of the top face."""
    line = [fp("top", inset + 0.05, inset), fp("top", 1 - inset, inset), fp("top", 1 - inset, 1 - inset - 0.05)]
    doc.poly(K.stroke_poly(line, 2.6 * lw), fill=color, op=op, into=out)


def sparkle_d(cx, cy, r, thin=0.22):
    """A four-pointed twinkle."""
    t = r * thin
    p = [(cx, cy - r), (cx + t, cy - t), (cx + r, cy), (cx + t, cy + t), (cx, cy + r), (cx - t, cy + t), (cx - r, cy), (cx - t, cy - t)]
    d = "M%s %s" % (f(p[0][0]), f(p[0][1]))
    for i in range(0, 8, 2):
        c = p[(i + 1) % 8]
        e = p[(i + 2) % 8]
        d += "Q%s %s %s %s" % (f(cx + (c[0] - cx) * 0.6), f(cy + (c[1] - cy) * 0.6), f(e[0]), f(e[1]))
    return d + "Z"


# ---------------------------------------------------------------- grass and start

GRASS = Style("#b4e38a", "#93cf6f", "#79b95c", line="#8a5b48", top_line="#5f9b4a")
SOIL_L, SOIL_R = "#e0ae84", "#c6916a"


def lip_w(u, amps, base=0.70):
    n = len(amps)
    k = min(int(u * n), n - 1)
    return base - amps[k] * abs(math.sin(math.pi * n * u)) ** 0.8


def lip_poly(face, amps, base=0.70, steps=36):
    pts = [(0.0, 1.0), (1.0, 1.0)]
    for i in range(steps, -1, -1):
        u = i / steps
        pts.append((u, lip_w(u, amps, base)))
    return fpoly(face, pts)


def grass_body(doc, out, lw=1.0, detail=1, top_color=None, decor=True):
    st = GRASS
    doc.poly(HEX, fill=SOIL_R, into=out)
    gl = doc.lin(0, T_FRONT[1], 0, B_FRONT[1], [(0, K.light(SOIL_L, 0.1)), (1, K.dark(SOIL_L, 0.08))])
    gr = doc.lin(0, T_FRONT[1], 0, B_FRONT[1], [(0, K.light(SOIL_R, 0.06)), (1, K.dark(SOIL_R, 0.12))])
    doc.poly(LEFT, fill=gl, into=out)
    doc.poly(RIGHT, fill=gr, into=out)
    if detail:
        # pebbles and specks in the soil
        for face, col, items in (("left", K.dark(SOIL_L, 0.12), [(0.22, 0.28, 7, 4.5), (0.63, 0.16, 5, 3.5), (0.8, 0.42, 4, 3)]),
                                 ("right", K.dark(SOIL_R, 0.12), [(0.3, 0.2, 6, 4), (0.7, 0.36, 8, 5), (0.5, 0.1, 3.5, 2.5)])):
            for u, w, rx, ry in items:
                c = fp(face, u, w)
                doc.ellipse(c[0], c[1], rx * lw, ry * lw, fill=col, into=out)
                doc.ellipse(c[0] - 1.2 * lw, c[1] - 1.0 * lw, rx * 0.45 * lw, ry * 0.4 * lw, fill=K.light(col, 0.3), into=out)
    doc.path(K.path_d([T_LEFT, B_LEFT, B_FRONT, B_RIGHT, T_RIGHT], closed=False), stroke=st.line, sw=LW * lw, into=out)
    doc.path(K.path_d([T_FRONT, B_FRONT], closed=False), stroke=K.dark(SOIL_R, 0.3), sw=LW_IN * lw, into=out)
    # the grass lip hanging over both sides
    for face, col, amps in (("left", st.left, [0.08, 0.13, 0.07]), ("right", st.right, [0.11, 0.06, 0.12])):
        doc.poly(lip_poly(face, amps, steps=36 if detail else 12), fill=col, stroke=st.top_line, sw=LW_IN * lw, into=out)
        # a lighter band just under the top edge
        band = [(0, 1), (1, 1), (1, 0.9), (0, 0.9)]
        doc.poly(fpoly(face, band), fill=K.light(col, 0.18), into=out)
    doc.path(K.path_d([T_FRONT, fp("left", 1, lip_w(1, [1])), ], closed=False), stroke=K.dark(st.right, 0.25), sw=LW_IN * lw, into=out)
    gt = doc.lin(T_LEFT[0] + 30, T_BACK[1], T_RIGHT[0] - 20, T_FRONT[1],
                 [(0, K.light(top_color or st.top, 0.2)), (1, top_color or st.top)])
    doc.poly(TOP, fill=gt, into=out)
    if detail and decor:
        tuft_col = K.dark(st.top, 0.2)
        for u, w in ((0.2, 0.62), (0.72, 0.3), (0.78, 0.78), (0.33, 0.22)):
            grass_tuft(doc, out, fp("top", u, w), tuft_col, lw)
        for u, w, col in ((0.16, 0.36, "#ffffff"), (0.58, 0.82, "#ffc7d6")):
            flower(doc, out, fp("top", u, w), col, lw)
    bevel(doc, out, K.light(st.top, 0.55), lw)
    doc.path(K.path_d([T_LEFT, T_BACK, T_RIGHT], closed=False), stroke=st.top_line, sw=LW * lw, into=out)


def grass_tuft(doc, out, c, col, lw=1.0):
    x, y = c
    s = lw
    d = ("M%s %sQ%s %s %s %sQ%s %s %s %sQ%s %s %s %sQ%s %s %s %sQ%s %s %s %sZ" %
         (f(x - 6 * s), f(y + 1 * s),
          f(x - 6 * s), f(y - 4 * s), f(x - 8 * s), f(y - 8 * s),
          f(x - 3 * s), f(y - 5 * s), f(x - 1 * s), f(y - 1 * s),
          f(x), f(y - 6 * s), f(x + 1 * s), f(y - 11 * s),
          f(x + 3 * s), f(y - 5 * s), f(x + 7 * s), f(y - 7 * s),
          f(x + 5 * s), f(y - 3 * s), f(x + 6 * s), f(y + 1 * s)))
    doc.path(d, fill=col, into=out)


def flower(doc, out, c, col, lw=1.0):
    x, y = c
    for i in range(5):
        a = math.radians(-90 + 72 * i)
        doc.ellipse(x + 3.2 * lw * math.cos(a), y + 1.9 * lw * math.sin(a), 2.6 * lw, 1.9 * lw, fill=col, into=out)
    doc.ellipse(x, y, 1.8 * lw, 1.3 * lw, fill="#ffd66b", into=out)


def draw_grass(doc, out, lw=1.0, detail=1):
    grass_body(doc, out, lw, detail)


def draw_start(doc, out, lw=1.0, detail=1):
    grass_body(doc, out, lw, detail, top_color="#bfe896", decor=False)
    # a ring of pale stepping stones and a paw print in the middle
    n = 12
    for i in range(n):
        a = 2 * math.pi * i / n
        u, w = 0.5 + 0.34 * math.cos(a), 0.5 + 0.34 * math.sin(a)
        c = fp("top", u, w)
        doc.ellipse(c[0], c[1], 5.2 * lw, 2.9 * lw, fill="#fff6d8", stroke="#d7c58e", sw=1.2 * lw, into=out)
    # a soft lighter patch inside the ring
    inner = '<circle cx="64" cy="64" r="30" fill="#d9f3b8"/><circle cx="64" cy="64" r="16" fill="#e8f8d0"/>'
    doc.group([inner], transform=face_matrix("top"), into=out)
    bevel(doc, out, K.light(GRASS.top, 0.55), lw)
    doc.path(K.path_d([T_LEFT, T_BACK, T_RIGHT], closed=False), stroke=GRASS.top_line, sw=LW * lw, into=out)


# ---------------------------------------------------------------- magma

def draw_magma(doc, out, lw=1.0, detail=1):
    rockL, rockR = "#8a5d70", "#6c4659"
    line = "#4c2f40"
    doc.poly(HEX, fill=rockR, into=out)
    gl = doc.lin(0, T_FRONT[1], 0, B_FRONT[1], [(0, "#a0697a"), (1, K.dark(rockL, 0.12))])
    gr = doc.lin(0, T_FRONT[1], 0, B_FRONT[1], [(0, "#82536a"), (1, K.dark(rockR, 0.14))])
    doc.poly(LEFT, fill=gl, into=out)
    doc.poly(RIGHT, fill=gr, into=out)
    # glowing cracks in the rock
    cracks = {
        "left": [[(0.18, 0.0), (0.24, 0.18), (0.17, 0.33), (0.27, 0.5)], [(0.62, 0.0), (0.57, 0.14), (0.66, 0.3)], [(0.83, 0.66), (0.9, 0.45), (0.84, 0.3)]],
        "right": [[(0.36, 0.0), (0.3, 0.16), (0.4, 0.3), (0.34, 0.46)], [(0.76, 0.0), (0.82, 0.2), (0.74, 0.36)], [(0.12, 0.62), (0.2, 0.42)]],
    }
    for face, lines in cracks.items():
        for ln in lines:
            p = [fp(face, u, w) for u, w in ln]
            doc.poly(K.stroke_poly(p, 5.5 * lw, 2.0 * lw), fill="#ff8a4c", op=0.55, into=out)
            doc.poly(K.stroke_poly(p, 2.6 * lw, 0.8 * lw), fill="#ffd27a", into=out)
    doc.path(K.path_d([T_LEFT, B_LEFT, B_FRONT, B_RIGHT, T_RIGHT], closed=False), stroke=line, sw=LW * lw, into=out)
    doc.path(K.path_d([T_FRONT, B_FRONT], closed=False), stroke=line, sw=LW_IN * lw, into=out)
    # molten lip running over the edges
    for face, amps in (("left", [0.1, 0.2, 0.08, 0.15]), ("right", [0.16, 0.07, 0.22, 0.1])):
        lp = lip_poly(face, amps, base=0.86, steps=48)
        doc.poly(lp, fill="#ff7a47", stroke="#c2413a", sw=LW_IN * lw, into=out)
        band = [(0, 1), (1, 1)] + [(u / 16.0, 0.93) for u in range(16, -1, -1)]
        doc.poly(fpoly(face, band), fill="#ffb25e", into=out)
    # the molten top, hottest in the middle
    c = fp("top", 0.5, 0.5)
    gt = doc.rad(c[0], c[1], 95, [(0, "#fff0a0"), (0.35, "#ffc15a"), (0.75, "#ff8a47"), (1, "#ff6f45")])
    doc.poly(TOP, fill=gt, into=out)
    # cooling crust plates with hot seams between them
    rnd = random.Random(7)
    plates = [(0.2, 0.22, 0.17), (0.78, 0.2, 0.16), (0.2, 0.8, 0.16), (0.8, 0.78, 0.17), (0.5, 0.5, 0.1),
              (0.5, 0.1, 0.08), (0.1, 0.5, 0.08), (0.9, 0.5, 0.09), (0.5, 0.9, 0.08)]
    for pu, pw, r in plates:
        ring = []
        for i in range(8 if detail else 6):
            a = 2 * math.pi * i / (8 if detail else 6) + rnd.uniform(-0.25, 0.25)
            rr = r * rnd.uniform(0.8, 1.1)
            ring.append(fp("top", min(max(pu + rr * math.cos(a), 0.04), 0.96), min(max(pw + rr * math.sin(a), 0.04), 0.96)))
        doc.path(K.smooth_closed(ring, 0.35), fill="#8c4b58", stroke="#ffb04d", sw=2.2 * lw, into=out)
        hi = [K.lerp(q, fp("top", pu, pw), 0.45) for q in ring]
        doc.path(K.smooth_closed([K.add(q, (-1.5, -1)) for q in hi], 0.35), fill="#a75e63", into=out)
    for pu, pw, r in ((0.33, 0.45, 3.5), (0.64, 0.62, 3), (0.62, 0.34, 2.5)):
        q = fp("top", pu, pw)
        doc.ellipse(q[0], q[1], r * lw, r * 0.7 * lw, fill="#fff6c8", stroke="#ffb347", sw=1.2 * lw, into=out)
    bevel(doc, out, "#ffe49a", lw, op=0.8)
    doc.path(K.path_d([T_LEFT, T_BACK, T_RIGHT], closed=False), stroke="#c2413a", sw=LW * lw, into=out)


def draw_magma_glow(doc, out, r=190):
    g = doc.rad(0, 0, r, [(0, "#ffb45a", 0.55), (0.45, "#ff8a4c", 0.25), (1, "#ff6f45", 0.0)])
    doc.circle(0, 0, r, fill=g, into=out)


# ---------------------------------------------------------------- movable crate

WOOD = Style("#f3d3a0", "#e0b07a", "#c8935e", line="#8a5a3a", top_line="#9c6a43")


def draw_movable(doc, out, lw=1.0, detail=1, st=WOOD):
    shell(doc, out, st, lw)
    plank_line = K.dark(st.left, 0.22)
    for face, base in (("left", st.left), ("right", st.right)):
        fr = K.dark(base, 0.12)
        frame_line = K.dark(base, 0.35)
        m = 0.13
        # planks behind the frame
        for k in (1, 2, 3):
            w = m + (1 - 2 * m) * k / 4.0
            doc.path(K.path_d(fpoly(face, [(m, w), (1 - m, w)]), closed=False), stroke=plank_line, sw=1.3 * lw, into=out)
        # frame bars
        outer = [(0, 0), (1, 0), (1, 1), (0, 1)]
        inner = [(m, m), (m, 1 - m), (1 - m, 1 - m), (1 - m, m)]
        doc.path(K.path_d(fpoly(face, outer)) + K.path_d(fpoly(face, inner)), fill=fr, into=out)
        doc.poly(fpoly(face, inner), stroke=frame_line, sw=1.4 * lw, into=out)
        # diagonal brace
        brace = [(m, m + 0.02), (m + 0.08, m), (1 - m, 1 - m - 0.02), (1 - m - 0.08, 1 - m)]
        doc.poly(fpoly(face, brace), fill=fr, stroke=frame_line, sw=1.4 * lw, into=out)
        # a hand hole so it reads as something to lift
        hole = K.rrect_points(0.36, 0.74, 0.28, 0.08, 0.04)
        doc.poly(fpoly(face, hole), fill=K.dark(base, 0.5), into=out)
        # nails at the frame corners
        for u, w in ((0.065, 0.065), (0.935, 0.065), (0.065, 0.935), (0.935, 0.935)):
            q = fp(face, u, w)
            doc.circle(q[0], q[1], 2.4 * lw, fill="#b8aeca", stroke="#6f6486", sw=1 * lw, into=out)
    # lid: planks inside a frame
    m = 0.11
    inner = [(m, m), (m, 1 - m), (1 - m, 1 - m), (1 - m, m)]
    doc.poly(fpoly("top", inner), fill=K.dark(st.top, 0.05), stroke=K.dark(st.top, 0.3), sw=1.4 * lw, into=out)
    for k in (1, 2):
        u = m + (1 - 2 * m) * k / 3.0
        doc.path(K.path_d(fpoly("top", [(u, m), (u, 1 - m)]), closed=False), stroke=K.dark(st.top, 0.25), sw=1.3 * lw, into=out)
    for u, w in ((0.055, 0.055), (0.945, 0.055), (0.055, 0.945), (0.945, 0.945)):
        q = fp("top", u, w)
        doc.ellipse(q[0], q[1], 2.6 * lw, 1.7 * lw, fill="#c9c0da", stroke="#6f6486", sw=1 * lw, into=out)
    bevel(doc, out, K.light(st.top, 0.6), lw)
    edges(doc, out, st, lw)


# ---------------------------------------------------------------- win block

GOLD = Style("#fff0b3", "#f7d777", "#e5b957", line="#a77a2e", top_line="#c49a3e")


def top_star_d(r_out=0.4, r_in=0.18, lift=0.0):
    def xf(p):
        q = fp("top", p[0], p[1])
        return (q[0], q[1] - lift)
    return K.round_star_d(0.5, 0.5, r_out, r_in, 5, rot_deg=135.0, rounding=0.16, xform=xf)


def draw_winblock(doc, out, lw=1.0, detail=1):
    st = GOLD
    shell(doc, out, st, lw)
    # soft shine stripes on the sides
    for face, col in (("left", "#fff4c4"), ("right", "#fbe39a")):
        doc.poly(fpoly(face, [(0.12, 0.0), (0.3, 0.0), (0.55, 1.0), (0.37, 1.0)]), fill=col, op=0.45, into=out)
        doc.poly(fpoly(face, [(0.42, 0.0), (0.48, 0.0), (0.73, 1.0), (0.67, 1.0)]), fill=col, op=0.35, into=out)
    for face, u, w, r in (("left", 0.75, 0.35, 7), ("right", 0.3, 0.62, 6), ("right", 0.7, 0.25, 4)):
        q = fp(face, u, w)
        doc.path(sparkle_d(q[0], q[1], r * lw), fill="#ffffff", op=0.85, into=out)
    # raised star: a darker base, then the face
    for k in range(8, 0, -2):
        doc.path(top_star_d(0.47, 0.21, k * lw), fill="#e09a34", stroke="#c07a26", sw=1.6 * lw, into=out)
    doc.path(top_star_d(0.47, 0.21, 9 * lw), fill=doc.lin(-40, -100, 40, -30, [(0, "#fff6b8"), (1, "#ffc93c")]), stroke="#c9822a", sw=1.8 * lw, into=out)
    doc.path(top_star_d(0.24, 0.11, 10.5 * lw), fill="#fffbe0", op=0.65, into=out)
    bevel(doc, out, "#fffbe6", lw)
    edges(doc, out, st, lw)


def draw_winblock_glow(doc, out, r=210):
    g = doc.rad(0, 0, r, [(0, "#fff6b0", 0.7), (0.4, "#ffe07a", 0.3), (1, "#ffd060", 0.0)])
    doc.circle(0, 0, r, fill=g, into=out)
    for a in range(0, 360, 45):
        p1 = K.rot((0, -r * 0.95), a)
        p2 = K.rot((-9, -r * 0.3), a)
        p3 = K.rot((9, -r * 0.3), a)
        doc.poly([p1, p2, p3], fill="#fff6c0", op=0.22, into=out)


# ---------------------------------------------------------------- walls

STONE = Style("#dcd8ea", "#bdb8d0", "#a29cba", line="#6b6486", top_line="#8a84a6")


def stone_rows(rnd, rows, min_w=0.22, max_w=0.5):
    out = []
    for r in range(rows):
        u = 0.0
        if r % 2:
            u -= rnd.uniform(0.1, 0.2)
        while u < 1.0:
            w = rnd.uniform(min_w, max_w)
            out.append((r, max(u, 0.0), min(u + w, 1.0)))
            u += w
    return out


def draw_wall_stone(doc, out, lw=1.0, detail=1):
    st = STONE
    shell(doc, out, st, lw)
    rnd = random.Random(11)
    gap = 0.022
    for face, base in (("left", st.left), ("right", st.right)):
        mortar = K.dark(base, 0.2)
        doc.poly(fpoly(face, [(0, 0), (1, 0), (1, 1), (0, 1)]), fill=mortar, into=out)
        rows = 3 if detail else 2
        for r, u0, u1 in stone_rows(rnd, rows, 0.28, 0.55) if detail else stone_rows(rnd, rows, 0.45, 0.6):
            w0, w1 = r / rows, (r + 1) / rows
            col = K.mix(base, "#ffffff" if rnd.random() < 0.5 else "#e8d8f0", rnd.uniform(0.0, 0.2))
            rr = K.rrect_points(u0 + gap, w0 + gap, (u1 - u0) - 2 * gap, (w1 - w0) - 2 * gap, 0.07, 3)
            doc.poly(fpoly(face, rr), fill=col, into=out)
            if not detail:
                continue
            # light upper lip on each stone
            hi = K.rrect_points(u0 + gap + 0.03, w1 - gap - 0.07, (u1 - u0) - 2 * gap - 0.06, 0.04, 0.02, 2)
            doc.poly(fpoly(face, hi), fill=K.light(col, 0.35), op=0.7, into=out)
    # flagstones on top
    mortar = K.dark(st.top, 0.16)
    doc.poly(TOP, fill=mortar, into=out)
    slabs = [(0, 0, 0.55, 0.45), (0.55, 0, 1, 0.5), (0, 0.45, 0.4, 1), (0.4, 0.45, 0.55, 1), (0.55, 0.5, 1, 1)]
    slabs = [(0, 0, 0.5, 0.42), (0.5, 0, 1, 0.58), (0, 0.42, 0.5, 1), (0.5, 0.58, 1, 1)]
    for u0, w0, u1, w1 in slabs:
        col = K.mix(st.top, "#ffffff", rnd.uniform(0.05, 0.3))
        rr = K.rrect_points(u0 + gap, w0 + gap, (u1 - u0) - 2 * gap, (w1 - w0) - 2 * gap, 0.08, 3)
        doc.poly(fpoly("top", rr), fill=col, into=out)
    bevel(doc, out, "#ffffff", lw, op=0.6)
    edges(doc, out, st, lw)


BRICK = Style("#f6c0a8", "#e8a08a", "#cf8571", line="#8c4f48", top_line="#b06e60")


def draw_wall_brick(doc, out, lw=1.0, detail=1):
    st = BRICK
    shell(doc, out, st, lw)
    gap = 0.02
    rnd = random.Random(5)
    for face, base in (("left", st.left), ("right", st.right)):
        mortar = K.mix(base, "#fff3e6", 0.55)
        doc.poly(fpoly(face, [(0, 0), (1, 0), (1, 1), (0, 1)]), fill=mortar, into=out)
        rows = 5
        for r in range(rows):
            w0, w1 = r / rows, (r + 1) / rows
            off = 0.0 if r % 2 == 0 else -0.25
            u = off
            while u < 1.0:
                u0, u1 = max(u, 0.0), min(u + 0.5, 1.0)
                col = K.mix(base, "#ffffff" if rnd.random() < 0.6 else "#c06060", rnd.uniform(0.0, 0.14))
                a0 = u0 + (gap if u0 > 0 else 0)
                a1 = u1 - (gap if u1 < 1 else 0)
                rr = K.rrect_points(a0, w0 + gap, a1 - a0, (w1 - w0) - 2 * gap, 0.035, 2)
                doc.poly(fpoly(face, rr), fill=col, into=out)
                doc.poly(fpoly(face, [(a0 + 0.02, w1 - gap - 0.045), (a1 - 0.02, w1 - gap - 0.045), (a1 - 0.02, w1 - gap - 0.02), (a0 + 0.02, w1 - gap - 0.02)]),
                         fill=K.light(col, 0.3), op=0.6, into=out)
                u += 0.5
    mortar = K.mix(st.top, "#fff3e6", 0.5)
    doc.poly(TOP, fill=mortar, into=out)
    for r in range(4):
        w0, w1 = r / 4.0, (r + 1) / 4.0
        off = 0.0 if r % 2 == 0 else -0.25
        u = off
        while u < 1.0:
            u0, u1 = max(u, 0.0), min(u + 0.5, 1.0)
            a0 = u0 + (gap if u0 > 0 else 0)
            a1 = u1 - (gap if u1 < 1 else 0)
            col = K.mix(st.top, "#ffffff", rnd.uniform(0.0, 0.2))
            rr = K.rrect_points(a0, w0 + (gap if r > 0 else 0), a1 - a0, (w1 - w0) - (gap if r > 0 else 0) - (gap if r < 3 else 0), 0.03, 2)
            doc.poly(fpoly("top", rr), fill=col, into=out)
            u += 0.5
    bevel(doc, out, "#fff1e8", lw, op=0.7)
    edges(doc, out, st, lw)


ICE = Style("#eefbff", "#c4ebf8", "#9fd5ec", line="#5f9fc2", top_line="#7db8d6")


def draw_wall_ice(doc, out, lw=1.0, detail=1):
    st = ICE
    shell(doc, out, st, lw)
    # crystal facets
    for face, base, facets in (("left", st.left, [[(0, 0), (0.35, 0), (0, 0.45)], [(1, 1), (0.55, 1), (1, 0.4)], [(0.35, 0), (0.7, 0), (0.45, 0.35)]]),
                               ("right", st.right, [[(0, 1), (0.5, 1), (0, 0.5)], [(1, 0), (0.6, 0), (1, 0.55)], [(0.5, 1), (0.85, 1), (0.62, 0.7)]])):
        for i, fc in enumerate(facets):
            doc.poly(fpoly(face, fc), fill=K.light(base, 0.35) if i % 2 == 0 else K.dark(base, 0.06), op=0.8, into=out)
        # sheen streaks
        doc.poly(fpoly(face, [(0.18, 1), (0.32, 1), (0.62, 0), (0.48, 0)]), fill="#ffffff", op=0.45, into=out)
        doc.poly(fpoly(face, [(0.38, 1), (0.43, 1), (0.73, 0), (0.68, 0)]), fill="#ffffff", op=0.35, into=out)
        # a fine crack
        cr = [fp(face, u, w) for u, w in ((0.78, 0.85), (0.7, 0.68), (0.76, 0.55), (0.68, 0.4))]
        doc.poly(K.stroke_poly(cr, 1.6 * lw, 0.5 * lw), fill=K.dark(base, 0.3), op=0.7, into=out)
    # snow on top
    snow = [fp("top", u, w) for u, w in ((0.05, 0.1), (0.35, 0.05), (0.62, 0.14), (0.55, 0.4), (0.8, 0.5), (0.92, 0.85), (0.6, 0.95), (0.3, 0.72), (0.12, 0.5))]
    doc.path(K.smooth_closed(snow), fill="#ffffff", op=0.85, into=out)
    for u, w, r in ((0.28, 0.3, 6), (0.7, 0.7, 5)):
        q = fp("top", u, w)
        doc.path(sparkle_d(q[0], q[1], r * lw), fill="#ffffff", into=out)
    q = fp("left", 0.3, 0.6)
    doc.path(sparkle_d(q[0], q[1], 7 * lw), fill="#ffffff", into=out)
    bevel(doc, out, "#ffffff", lw, op=0.9)
    edges(doc, out, st, lw)


HEDGE = Style("#8fd486", "#6cbd72", "#55a463", line="#2f6e47", top_line="#3d8150")

# The tree block's leaves bulge a little over the cube outline.
TREE_W, TREE_H = 192, 218
TREE_PIVOT = (96.0, 114.0)


def draw_wall_tree(doc, out, lw=1.0, detail=1):
    st = HEDGE
    rnd = random.Random(3)
    shell(doc, out, st, lw, top_grad=False)
    # leaf clumps painted on each face, lighter toward the light
    for face, base in (("left", st.left), ("right", st.right)):
        inner = []
        for i in range(13 if detail else 6):
            u, w = rnd.uniform(0.08, 0.92), rnd.uniform(0.08, 0.86)
            r = rnd.uniform(12, 20)
            inner.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(u * 128), f(w * 128), f(r), K.light(base, 0.12 + 0.1 * w)))
            inner.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(u * 128 - r * 0.3), f(w * 128 + r * 0.3), f(r * 0.45), K.light(base, 0.3 + 0.1 * w)))
        doc.group(inner, transform=face_matrix(face), into=out)
    doc.path(K.path_d([T_LEFT, B_LEFT, B_FRONT, B_RIGHT, T_RIGHT], closed=False), stroke=st.line, sw=LW * lw, into=out)
    doc.path(K.path_d([T_FRONT, B_FRONT], closed=False), stroke=K.dark(st.right, 0.3), sw=LW_IN * lw, into=out)
    # bumpy crown: circles along the top edges, first their outline, then their fill
    bumps = []
    for a, b in ((T_LEFT, T_BACK), (T_BACK, T_RIGHT), (T_RIGHT, T_FRONT), (T_FRONT, T_LEFT)):
        for i in range(4):
            t = (i + 0.5) / 4
            p = K.lerp(a, b, t)
            bumps.append((p[0], p[1], 13.5))
    for p in (T_LEFT, T_BACK, T_RIGHT, T_FRONT):
        bumps.append((p[0] * 0.93, p[1] * 0.93 + (-55.43 * 0.07), 12))
    top_fill = doc.lin(T_LEFT[0], T_BACK[1], T_RIGHT[0], T_FRONT[1], [(0, K.light(st.top, 0.25)), (1, st.top)])
    doc.circles([(x, y, r * lw) for x, y, r in bumps], fill=st.top_line, stroke=st.top_line, sw=LW * 2 * lw, into=out)
    doc.circles([(x, y, r * lw) for x, y, r in bumps], fill=top_fill, into=out)
    doc.poly(TOP, fill=top_fill, into=out)
    inner = []
    for i in range(10 if detail else 5):
        u, w = rnd.uniform(0.12, 0.88), rnd.uniform(0.12, 0.88)
        r = rnd.uniform(11, 17)
        inner.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(u * 128), f(w * 128), f(r), K.light(st.top, 0.18)))
        inner.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(u * 128 - 3), f(w * 128 + 3), f(r * 0.5), K.light(st.top, 0.38)))
    doc.group(inner, transform=face_matrix("top"), into=out)
    # blossoms
    blossoms = (("top", 0.3, 0.3), ("top", 0.72, 0.62), ("left", 0.3, 0.55), ("left", 0.75, 0.25), ("right", 0.55, 0.6), ("right", 0.2, 0.2), ("top", 0.25, 0.75))
    for face, u, w in blossoms if detail else blossoms[:3]:
        q = fp(face, u, w)
        flower(doc, out, q, "#ffd0de" if (u + w) % 0.2 < 0.1 else "#ffffff", lw * 1.1)


# ---------------------------------------------------------------- sticky crate
# The crate in moss green: a sticky block goes down one level at most, wherever it is dropped.

MOSS = Style("#d8f0a8", "#a9d46e", "#8cbd55", line="#4f7a2e", top_line="#5f8c38")


def draw_sticky(doc, out, lw=1.0, detail=1):
    draw_movable(doc, out, lw, detail, st=MOSS)


BLOCKS = {
    "grass": draw_grass,
    "start": draw_start,
    "magma": draw_magma,
    "movable": draw_movable,
    "sticky": draw_sticky,
    "winblock": draw_winblock,
    "wall_stone": draw_wall_stone,
    "wall_tree": draw_wall_tree,
    "wall_ice": draw_wall_ice,
    "wall_brick": draw_wall_brick,
}
