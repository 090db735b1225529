"""The alpaca: a small 3D rig of balls and capsules projected with the game's camera, so the
four facings and every pose come out of one model."""

import math

import svgkit as K
import blocks as B
from svgkit import f

# Canvas shared by every alpaca sprite; the pivot is 0.27 world units above the top face of the
# cube the alpaca stands on (feet 30 px below it).
W, H = 256, 300
PIVOT = (128.0, 214.0)
FEET_U = -0.27
HEAD_C = (0.28, 0.0, 0.66)

WOOL = "#fffaf1"
WOOL_SH = "#f1e3d0"
WOOL_LINE = "#b39985"
LEG = "#f7ecdd"
LEG_FAR = "#e9d9c5"
HOOF = "#9d7b76"
MUZZLE = "#fff0e4"
EYE = "#3d2f45"
NOSE = "#7d5766"
CHEEK = "#ffaec2"
EAR_IN = "#f9c4cf"
BLANKET = ["#ff9fbe", "#ffe08a", "#8fdcc6", "#ffe08a", "#ff9fbe"]
BLANKET_LINE = "#c06f8c"
TASSEL = "#b7a5ee"

FACINGS = {
    "se": (1.0, 0.0, 0.0),
    "sw": (0.0, 0.0, -1.0),
    "ne": (0.0, 0.0, 1.0),
    "nw": (-1.0, 0.0, 0.0),
}


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def vnorm(a):
    l = math.sqrt(a[0] ** 2 + a[1] ** 2 + a[2] ** 2)
    return (a[0] / l, a[1] / l, a[2] / l)


def ellipse_of(axes2d):
    """Centred ellipse spanned by 2D vectors: returns rx, ry, angle in degrees."""
    a = sum(v[0] * v[0] for v in axes2d)
    b = sum(v[0] * v[1] for v in axes2d)
    c = sum(v[1] * v[1] for v in axes2d)
    m = (a + c) / 2
    d = math.sqrt(((a - c) / 2) ** 2 + b * b)
    l1, l2 = m + d, max(m - d, 1e-9)
    ang = 0.5 * math.atan2(2 * b, a - c)
    return math.sqrt(l1), math.sqrt(l2), math.degrees(ang)


class Rig:
    """Local frame: f forward, s toward the alpaca's right, u up (world units)."""

    def __init__(self, facing, origin=PIVOT, size=1.0):
        self.F = FACINGS[facing]
        self.Y = (0.0, 1.0, 0.0)
        self.S = cross(self.F, self.Y)
        self.o = origin
        self.k = size
        # outlines grow slower than the drawing, so big pictures keep clean lines
        self.lk = size if size <= 1.5 else 1.5 + (size - 1.5) * 0.45
        self.front = K.depth(self.F) > -0.05  # we see its face

    def world(self, p):
        fw, s, u = p
        return tuple(fw * self.F[i] + s * self.S[i] + u * self.Y[i] for i in range(3))

    def vec(self, p):
        """Local vector -> 2D screen vector (px)."""
        w = self.world(p)
        q = K.proj(*w)
        return (q[0] * self.k, q[1] * self.k)

    def pt(self, p):
        q = self.vec(p)
        return (self.o[0] + q[0], self.o[1] + q[1])

    def depth(self, p):
        return K.depth(self.world(p))

    def facing_viewer(self, n):
        return K.depth(self.world(n)) > 0


class Part:
    def __init__(self, depth, draw):
        self.depth = depth
        self.draw = draw


def blob(doc, out, rig, balls, fill, line, lw=2.4):
    """Union of balls with one outline: strokes first, fills over them."""
    bs = [rig.pt(c) + (r * 128 * rig.k,) for c, r in balls]
    doc.circles(bs, fill=line, stroke=line, sw=lw * 2 * rig.lk, into=out)
    doc.circles(bs, fill=fill, into=out)


def shade(doc, rig, balls, base, light=WOOL, dark=WOOL_SH):
    xs = [rig.pt(c)[0] for c, r in balls]
    ys = [rig.pt(c)[1] for c, r in balls]
    rr = max(r for c, r in balls) * 128 * rig.k
    x0, x1, y0, y1 = min(xs) - rr, max(xs) + rr, min(ys) - rr, max(ys) + rr
    cx, cy = x0 + (x1 - x0) * 0.33, y0 + (y1 - y0) * 0.3
    R = max(x1 - x0, y1 - y0) * 0.8
    return doc.rad(cx, cy, R, [(0, light), (0.55, base), (1, dark)])


def disk(doc, out, rig, c, a1, a2, fill, stroke=None, sw=None, op=None):
    p = rig.pt(c)
    rx, ry, ang = ellipse_of([rig.vec(a1), rig.vec(a2)])
    doc.ellipse(p[0], p[1], rx, ry, fill=fill, stroke=stroke, sw=sw, op=op, angle=ang, into=out)


def ellipsoid(doc, out, rig, c, r3, fill, stroke=None, sw=None):
    p = rig.pt(c)
    rx, ry, ang = ellipse_of([rig.vec((r3[0], 0, 0)), rig.vec((0, r3[1], 0)), rig.vec((0, 0, r3[2]))])
    doc.ellipse(p[0], p[1], rx, ry, fill=fill, stroke=stroke, sw=sw and sw * rig.lk, angle=ang, into=out)


def capsule(doc, out, rig, a, b, r, fill, line, lw=2.2):
    pa, pb = rig.pt(a), rig.pt(b)
    if math.hypot(pb[0] - pa[0], pb[1] - pa[1]) < 0.5:
        pb = (pb[0], pb[1] + 0.5)
    doc.path(K.capsule_d(pa, pb, r * 128 * rig.k), fill=fill, stroke=line, sw=lw * rig.lk, into=out)


def ear_outline(line, widths):
    """Closed outline around a polyline with a width per point and a rounded tip."""
    left, right = [], []
    n = len(line)
    for i, p in enumerate(line):
        a, b = line[max(i - 1, 0)], line[min(i + 1, n - 1)]
        t = K.norm(K.sub(b, a))
        nr = (-t[1], t[0])
        w = widths[i] / 1.0
        left.append(K.add(p, K.scale(nr, w)))
        right.append(K.sub(p, K.scale(nr, w)))
    t = K.norm(K.sub(line[-1], line[-2]))
    tip = K.add(line[-1], K.scale(t, widths[-1]))
    t0 = K.norm(K.sub(line[0], line[1]))
    root = K.add(line[0], K.scale(t0, widths[0] * 0.8))
    return left + [tip] + list(reversed(right)) + [root]


def on_sphere(c, r, n):
    n = vnorm(n)
    return (c[0] + r * n[0], c[1] + r * n[1], c[2] + r * n[2]), n


def tangents(n):
    """Two tangent vectors of a sphere at normal n (local): one 'up-ish', one sideways."""
    up = (0.0, 0.0, 1.0)
    side = vnorm(cross(up, n)) if abs(n[2]) < 0.99 else (0.0, 1.0, 0.0)
    t_up = vnorm(cross(n, side))
    return side, t_up


# ---------------------------------------------------------------- the alpaca

class Pose:
    def __init__(self, **kw):
        self.t = 0.0          # walk phase 0..1, None for standing
        self.walk = False
        self.bob = 0.0
        self.carry = False
        self.fall = False
        self.mood = "happy"   # happy, wide, dead, sad
        self.wool = WOOL
        self.wool_sh = WOOL_SH
        self.wool_line = WOOL_LINE
        self.leg = LEG
        self.leg_far = LEG_FAR
        self.blanket = True
        self.muzzle = MUZZLE
        self.frizz = 0.0
        self.__dict__.update(kw)


def legs_layout(pose):
    """Hip and hoof positions of the four legs: (name, hip, hoof)."""
    out = []
    for name, fw, s, phase in (("fl", 0.15, -0.085, 0.0), ("fr", 0.15, 0.085, 0.5), ("bl", -0.17, -0.085, 0.5), ("br", -0.17, 0.085, 0.0)):
        hip = (fw, s * 0.9, 0.04 + pose.bob)
        df, du, ds = 0.0, 0.0, 0.0
        if pose.walk:
            a = 2 * math.pi * (pose.t + phase)
            df = 0.075 * math.cos(a)
            du = 0.055 * max(0.0, math.sin(a))
        if pose.fall:
            df = 0.09 * (1 if fw > 0 else -1)
            ds = 0.07 * (1 if s > 0 else -1)
            du = 0.07
        hoof = (fw + df, s + ds, FEET_U + 0.035 + du)
        out.append((name, hip, hoof))
    return out


def build(doc, rig, pose):
    """Collects the alpaca's parts, sorted back to front, into a list of markup."""
    parts = []
    front = rig.front
    bob = pose.bob

    headless = getattr(pose, "head_only", False)
    # legs, always behind the body's wool; near legs over far legs
    for _, hip, hoof in ([] if headless else legs_layout(pose)):
        d = rig.depth(hoof)

        def draw_leg(out, hip=hip, hoof=hoof):
            far = rig.depth((0, hip[1], 0)) < 0
            col = pose.leg_far if far else pose.leg
            capsule(doc, out, rig, hip, hoof, 0.042, col, pose.wool_line)
            ellipsoid(doc, out, rig, (hoof[0] + 0.012, hoof[1], hoof[2] - 0.012), (0.042, 0.04, 0.026), HOOF, K.dark(HOOF, 0.35), 1.6)
        parts.append(Part(-10 + d, draw_leg))

    # body
    body = []
    for fw, r in ((-0.2, 0.145), (-0.07, 0.165), (0.06, 0.165), (0.16, 0.145)):
        body.append(((fw, 0.0, 0.14 + bob), r))
    for fw, s, u, r in ((-0.27, 0, 0.18, 0.09), (-0.14, 0.05, 0.25, 0.105), (0.0, -0.04, 0.27, 0.105), (0.13, 0.04, 0.24, 0.1),
                        (-0.05, 0.0, 0.03, 0.115), (0.1, 0.0, 0.04, 0.105), (-0.17, 0.0, 0.04, 0.105),
                        (-0.07, 0.1, 0.11, 0.105), (-0.07, -0.1, 0.11, 0.105), (0.08, 0.1, 0.11, 0.105), (0.08, -0.1, 0.11, 0.105),
                        (-0.21, 0.08, 0.1, 0.09), (-0.21, -0.08, 0.1, 0.09), (0.19, 0.07, 0.12, 0.09), (0.19, -0.07, 0.12, 0.09)):
        body.append(((fw, s, u + bob), r + pose.frizz * 0.3))
    body_c = (-0.02, 0.0, 0.13 + bob)

    def draw_body(out):
        g = shade(doc, rig, body, pose.wool, K.light(pose.wool, 0.5), pose.wool_sh)
        blob(doc, out, rig, body, g, pose.wool_line)
        if pose.blanket:
            blanket(doc, out, rig, pose)
    if not headless:
        parts.append(Part(rig.depth(body_c), draw_body))

    # tail
    tail = [((-0.31, 0.0, 0.2 + bob), 0.065), ((-0.34, 0.0, 0.25 + bob), 0.05), ((-0.3, 0.0, 0.28 + bob), 0.045)]

    def draw_tail(out):
        blob(doc, out, rig, tail, shade(doc, rig, tail, pose.wool, K.light(pose.wool, 0.5), pose.wool_sh), pose.wool_line)
    if not headless:
        parts.append(Part(rig.depth((-0.31, 0, 0.2)) - 0.05, draw_tail))

    # neck and head
    hb = bob * 0.6 + (0.01 * math.sin(2 * math.pi * pose.t * 2) if pose.walk else 0.0)
    neck = []
    for i in range(5):
        t = i / 4.0
        neck.append(((0.17 + 0.1 * t, 0.0, 0.24 + 0.32 * t + hb * t), 0.112 - 0.02 * t))
    for t, s in ((0.25, 0.065), (0.5, -0.065), (0.75, 0.055)):
        neck.append(((0.19 + 0.1 * t, s, 0.27 + 0.3 * t + hb * t), 0.07))

    def draw_neck(out):
        blob(doc, out, rig, neck, shade(doc, rig, neck, pose.wool, K.light(pose.wool, 0.5), pose.wool_sh), pose.wool_line)
    # in back views the rump hides the neck's root, in front views the neck covers the body
    if not headless:
        parts.append(Part(rig.depth(body_c) + (0.02 if front else -0.02), draw_neck))

    hc = (HEAD_C[0], HEAD_C[1], HEAD_C[2] + hb)
    hr = 0.145

    def draw_head(out):
        balls = [(hc, hr), ((hc[0] - 0.02, 0, hc[2] - 0.04), hr * 0.95)]
        blob(doc, out, rig, balls, shade(doc, rig, balls, pose.wool, K.light(pose.wool, 0.6), pose.wool_sh), pose.wool_line)
    head_d = max(rig.depth(hc), rig.depth(body_c) + 0.05)

    # ears: behind the head when we see the face, in front of it from behind
    ears = []
    for side in (-1, 1):
        base = (hc[0] - 0.035, side * 0.085, hc[2] + 0.08)
        lift = 0.04 if pose.fall else 0.0
        tip = (hc[0] - 0.03 + (0.03 if pose.mood == "sad" else 0), side * (0.125 + lift + (0.06 if pose.mood == "sad" else 0)), hc[2] + (0.2 if pose.mood != "sad" else 0.1) + lift)
        ears.append((base, tip, side))

    def draw_ears(out):
        for base, tip, side in ears:
            # a leaf-shaped ear, bent a little toward the middle
            mid = tuple(base[i] + (tip[i] - base[i]) * 0.5 for i in range(3))
            mid = (mid[0] + 0.01, mid[1] + side * 0.018, mid[2])
            line = [rig.pt(p) for p in (base, mid, tip)]
            line = K.sample_catmull(line, 4)
            r0 = 0.042 * 128 * rig.k
            widths = [r0 * (1.0 - 0.55 * (i / (len(line) - 1)) ** 1.6) for i in range(len(line))]
            doc.poly(ear_outline(line, widths), fill=pose.wool, stroke=pose.wool_line, sw=2.2 * rig.lk, into=out)
            if front:
                inner = line[1:-1]
                doc.poly(ear_outline(inner, [w * 0.45 for w in widths[1:-1]]), fill=EAR_IN, into=out)
    parts.append(Part(head_d + (-0.01 if front else 0.01), draw_ears))
    parts.append(Part(head_d, draw_head))

    # face
    mc = (hc[0] + 0.105, 0.0, hc[2] - 0.045)
    mr = (0.075, 0.085, 0.065)

    def draw_muzzle(out):
        ellipsoid(doc, out, rig, mc, mr, pose.muzzle, pose.wool_line, 2.0)
        if not front:
            return
        # nose and mouth
        nose_c = (mc[0] + mr[0] * 0.85, 0.0, mc[2] + mr[2] * 0.45)
        disk(doc, out, rig, nose_c, (0, 0.022, 0), (0, 0, 0.012), NOSE)
        if pose.mood in ("happy", "sad"):
            pts = []
            for i in range(7):
                s = -0.04 + 0.08 * i / 6
                curve = -0.012 * (1 - (s / 0.04) ** 2) * (1 if pose.mood == "happy" else -1)
                pts.append(rig.pt((mc[0] + mr[0] * 0.8, s, mc[2] - 0.012 + curve)))
            doc.poly(K.stroke_poly(pts, 2.0 * rig.lk), fill=NOSE, into=out)
        elif pose.mood == "wide":
            disk(doc, out, rig, (mc[0] + mr[0] * 0.9, 0.0, mc[2] - 0.02), (0, 0.02, 0), (0, 0, 0.024), NOSE)

    def draw_eyes(out):
        for side in (-1, 1):
            p, n = on_sphere(hc, hr, (0.85, side * 0.36, 0.14))
            if K.depth(rig.world(n)) < 0.12:
                continue
            t_side, t_up = tangents(n)
            q = rig.pt(p)
            if pose.mood == "dead":
                for sgn in (-1, 1):
                    a = rig.pt(tuple(p[i] + 0.03 * (t_side[i] + sgn * t_up[i]) for i in range(3)))
                    b = rig.pt(tuple(p[i] - 0.03 * (t_side[i] + sgn * t_up[i]) for i in range(3)))
                    doc.poly(K.stroke_poly([a, b], 2.6 * rig.lk), fill=EYE, into=out)
                continue
            if pose.mood == "wide":
                disk(doc, out, rig, p, tuple(0.05 * v for v in t_side), tuple(0.058 * v for v in t_up), "#ffffff", EYE, 1.6 * rig.lk)
                disk(doc, out, rig, p, tuple(0.02 * v for v in t_side), tuple(0.024 * v for v in t_up), EYE)
                continue
            if pose.mood == "sad":
                # closed, drooping eyes
                pts = [rig.pt(tuple(p[i] + s * 0.032 * t_side[i] - 0.014 * (1 - s * s) * t_up[i] for i in range(3))) for s in (-1, -0.5, 0, 0.5, 1)]
                doc.poly(K.stroke_poly(pts, 2.2 * rig.lk), fill=EYE, into=out)
                # worried brows: the inner ends raised
                hcx = rig.pt(hc)[0]
                out_dir = 1.0 if q[0] > hcx else -1.0
                k = rig.k
                brow = [(q[0] + out_dir * 6 * k, q[1] - 7 * k), (q[0] - out_dir * 3 * k, q[1] - 10.5 * k)]
                doc.poly(K.stroke_poly(brow, 1.8 * k), fill=EYE, op=0.8, into=out)
                continue
            disk(doc, out, rig, p, tuple(0.034 * v for v in t_side), tuple(0.046 * v for v in t_up), EYE)
            doc.circle(q[0] - 1.6 * rig.k, q[1] - 2.2 * rig.k, 1.9 * rig.k, fill="#ffffff", into=out)
            doc.circle(q[0] + 1.3 * rig.k, q[1] + 1.8 * rig.k, 0.9 * rig.k, fill="#ffffff", op=0.8, into=out)
        for side in (-1, 1):
            p, n = on_sphere(hc, hr, (0.42, side * 0.8, -0.28))
            if K.depth(rig.world(n)) < 0.1:
                continue
            t_side, t_up = tangents(n)
            disk(doc, out, rig, p, tuple(0.04 * v for v in t_side), tuple(0.026 * v for v in t_up), CHEEK, op=0.65)

    muzzle_d = head_d + (0.005 if front else -0.005)
    parts.append(Part(muzzle_d, draw_muzzle))
    if front:
        parts.append(Part(head_d + 0.006, draw_eyes))

    # fluffy topknot
    tk = [((hc[0] + 0.02, 0.0, hc[2] + 0.12), 0.06), ((hc[0] + 0.06, 0.045, hc[2] + 0.1), 0.045), ((hc[0] + 0.06, -0.045, hc[2] + 0.1), 0.045),
          ((hc[0] - 0.03, 0.0, hc[2] + 0.13), 0.05), ((hc[0] + 0.08, 0.0, hc[2] + 0.1), 0.045)]
    if pose.frizz:
        tk += [((hc[0] + 0.0, 0.05, hc[2] + 0.17), 0.04), ((hc[0] + 0.02, -0.05, hc[2] + 0.17), 0.04), ((hc[0] - 0.02, 0.0, hc[2] + 0.2), 0.04)]

    def draw_topknot(out):
        blob(doc, out, rig, tk, shade(doc, rig, tk, pose.wool, K.light(pose.wool, 0.6), pose.wool_sh), pose.wool_line, 2.0)
    parts.append(Part(head_d + 0.008, draw_topknot))

    if pose.carry:
        cc = (-0.15, 0.0, 0.56 + bob)

        def draw_crate(out):
            p = rig.pt(cc)
            inner = []
            B.draw_movable(doc, inner, lw=1.5)
            doc.group(inner, transform="translate(%s %s) scale(%s)" % (f(p[0]), f(p[1]), f(0.5 * rig.k)), into=out)
        parts.append(Part(rig.depth(cc), draw_crate))

    parts.sort(key=lambda p: p.depth)
    out = []
    for p in parts:
        p.draw(out)
    return out


def blanket(doc, out, rig, pose):
    c = (-0.03, 0.0, 0.15 + pose.bob)
    af, as_, au = 0.32, 0.2, 0.19
    f0, f1 = -0.16, 0.1

    def sp(fw, th):
        k = math.sqrt(max(0.0, 1 - ((fw - c[0]) / af) ** 2))
        return (fw, as_ * k * math.sin(th), c[2] + au * k * math.cos(th))

    def visible(fw, th):
        k = math.sqrt(max(1e-6, 1 - ((fw - c[0]) / af) ** 2))
        n = ((fw - c[0]) / af ** 2, as_ * k * math.sin(th) / as_ ** 2, au * k * math.cos(th) / au ** 2)
        return K.depth(rig.world(n)) > 0.0

    bands = [(-1.45, -0.9), (-0.9, -0.6), (-0.6, 0.6), (0.6, 0.9), (0.9, 1.45)]
    nf = 10

    def band_poly(t0, t1):
        lo, hi = [], []
        for i in range(nf + 1):
            fw = f0 + (f1 - f0) * i / nf
            ths = [t0 + (t1 - t0) * j / 24 for j in range(25)]
            vis = [th for th in ths if visible(fw, th)]
            if not vis:
                return None
            lo.append((fw, vis[0]))
            hi.append((fw, vis[-1]))
        pts = [sp(fw, th) for fw, th in hi] + [sp(fw, th) for fw, th in reversed(lo)]
        return [rig.pt(p) for p in pts]

    whole = band_poly(bands[0][0], bands[-1][1])
    if not whole:
        return
    doc.poly(whole, fill=BLANKET[0], stroke=BLANKET_LINE, sw=3.4 * rig.lk, into=out)
    for (t0, t1), col in zip(bands, BLANKET):
        pp = band_poly(t0, t1)
        if pp:
            doc.poly(pp, fill=col, into=out)
    # a zigzag trim along the middle stripe
    for sgn in (-1, 1):
        th = sgn * 0.6
        zz = []
        for i in range(9):
            fw = f0 + 0.015 + (f1 - f0 - 0.03) * i / 8
            zz.append(sp(fw, th + (0.12 if i % 2 else 0.0) * -sgn))
        if all(visible(p[0], th) for p in zz):
            doc.poly(K.stroke_poly([rig.pt(p) for p in zz], 1.8 * rig.k), fill="#ffffff", op=0.85, into=out)
    doc.poly(whole, stroke=BLANKET_LINE, sw=1.8 * rig.lk, into=out)
    # tassels along the lower hem
    for sgn in (-1, 1):
        for i in range(5):
            fw = f0 + 0.02 + (f1 - f0 - 0.04) * i / 4
            th = sgn * 1.45
            if visible(fw, th):
                p = sp(fw, th)
                q = rig.pt((p[0], p[1] * 1.05, p[2] - 0.02))
                doc.circle(q[0], q[1], 3.2 * rig.k, fill=TASSEL, stroke=K.dark(TASSEL, 0.35), sw=1.2 * rig.lk, into=out)


# ---------------------------------------------------------------- extras drawn around it

def speed_lines(doc, out, cx, cy, k=1.0):
    for dx, h, op in ((-28, 34, 0.7), (-8, 46, 0.85), (14, 38, 0.75), (32, 28, 0.6)):
        x = cx + dx * k
        doc.poly(K.stroke_poly([(x, cy - h * k), (x, cy)], 4 * k, 1.5 * k), fill="#ffffff", op=op, into=out)


def puff_balls(doc, out, balls, fill="#ffffff", line="#c9c2dc", op=1.0, lw=2.4, shade_col=None):
    """A soft cloud: one outline around all balls, shaded toward the lower right."""
    shade_col = shade_col or K.mix(fill, line, 0.35)
    inner = []
    doc.circles(balls, fill=line, stroke=line, sw=lw * 2, into=inner)
    doc.circles(balls, fill=shade_col, into=inner)
    doc.circles([(x - r * 0.16, y - r * 0.2, r * 0.8) for x, y, r in balls], fill=fill, into=inner)
    doc.group(inner, op=op, into=out)


def flame_d(cx, by, w, h, lean=0.0):
    """A teardrop flame standing on (cx, by)."""
    tip = (cx + lean, by - h)
    return ("M%s %sC%s %s %s %s %s %sC%s %s %s %s %s %sZ" %
            (f(cx), f(by),
             f(cx - w * 1.1), f(by), f(cx - w * 0.5), f(by - h * 0.55), f(tip[0]), f(tip[1]),
             f(cx + w * 0.5), f(by - h * 0.55), f(cx + w * 1.1), f(by), f(cx), f(by)))


# ---------------------------------------------------------------- sprites

def sprite(facing, pose, extra=None, pre=None):
    doc = K.Doc(W, H, "alpaca")
    rig = Rig(facing)
    if pre:
        pre(doc)
    body = build(doc, rig, pose)
    doc.body.extend(body)
    if extra:
        extra(doc, rig)
    return doc


def generate(art):
    for facing in ("ne", "nw", "se", "sw"):
        for carry in (False, True):
            pre = facing + ("_carry" if carry else "")
            art.write("alpaca/%s_idle" % pre, sprite(facing, Pose(carry=carry)), PIVOT)
            for i in range(4):
                t = i / 4.0
                bob = 0.018 * (1 - math.cos(4 * math.pi * t)) / 2
                art.write("alpaca/%s_walk_%d" % (pre, i), sprite(facing, Pose(carry=carry, walk=True, t=t, bob=bob)), PIVOT)
        def lines(doc, rig):
            p = rig.pt((0.0, 0.0, 0.95))
            speed_lines(doc, doc.body, p[0] - 10, p[1] - 4)
        art.write("alpaca/%s_fall" % facing, sprite(facing, Pose(fall=True, mood="wide", bob=0.03), extra=lines), PIVOT)
    gen_poof(art)
    gen_fire(art)
    gen_splat(art)


def gen_poof(art):
    cx, cy = PIVOT[0], PIVOT[1] - 20
    frames = [
        (0.35, 1.0, 0.0),
        (0.7, 1.0, 0.0),
        (1.0, 0.95, 0.2),
        (1.2, 0.7, 0.5),
        (1.35, 0.4, 0.8),
    ]
    for i, (spread, op, shrink) in enumerate(frames):
        doc = K.Doc(W, H, "poof")
        balls = []
        for j in range(9):
            a = 2 * math.pi * j / 9 + 0.3
            rr = 62 * spread
            r = (22 + 8 * ((j * 5) % 3)) * (1 - 0.55 * shrink) * (0.7 + 0.3 * min(spread, 1))
            balls.append((cx + rr * math.cos(a), cy + rr * 0.62 * math.sin(a), r))
        if i <= 1:
            balls.append((cx, cy, 30 * spread + 6))
        puff_balls(doc, doc.body, balls, op=op, lw=2.2)
        if 1 <= i <= 3:
            for j in range(4):
                a = 2 * math.pi * j / 4 + 0.8
                rr = 95 * spread
                doc.path(B.sparkle_d(cx + rr * math.cos(a), cy + rr * 0.6 * math.sin(a), 9 * (1.2 - shrink)), fill="#fff4b0", op=op, into=doc.body)
        art.write("alpaca/poof_%d" % i, doc, PIVOT)


BURNT = dict(wool="#7c727e", wool_sh="#5d5462", wool_line="#3e3542", leg="#6e6571", leg_far="#5b5360", blanket=False, mood="dead",
             muzzle="#8e8590")


def gen_fire(art):
    for i in range(4):
        doc = K.Doc(W, H, "fire")
        rig = Rig("se")
        pose = Pose(frizz=0.02 * (i + 1), **BURNT)
        if i == 0:
            pose.wool, pose.wool_sh = "#a69a9e", "#7c7078"
        parts = build(doc, rig, pose)
        doc.body.extend(parts)
        base = rig.pt((0, 0, FEET_U))
        # soot specks
        for dx, dy, r in ((-20, -40, 4), (8, -52, 3), (22, -30, 3.5), (-4, -22, 2.5)):
            doc.circle(base[0] + dx, base[1] + dy, r, fill="#4a4050", op=0.6, into=doc.body)
        if i <= 1:
            k = 1.0 if i == 0 else 0.6
            for dx, h, w, lean in ((-34, 46, 12, -4), (-12, 62, 14, 3), (12, 54, 13, -3), (34, 40, 11, 4)):
                doc.path(flame_d(base[0] + dx, base[1] + 2, w * k, h * k, lean), fill="#ff8a4c", stroke="#e0573a", sw=1.8, op=0.9, into=doc.body)
                doc.path(flame_d(base[0] + dx, base[1] + 2, w * 0.55 * k, h * 0.6 * k, lean * 0.5), fill="#ffd86b", into=doc.body)
        # smoke rising
        head = rig.pt((0.27, 0, 0.9))
        rise = 8 * i
        smoke = []
        for j, (dx, dy, r) in enumerate(((-6, -10, 14), (10, -30, 17), (-8, -52, 20), (8, -76, 16))):
            if j > i + 1:
                continue
            smoke.append((head[0] + dx + 4 * math.sin(i + j), head[1] + dy - rise, r * (0.8 + 0.1 * i)))
        puff_balls(doc, doc.body, smoke, fill="#c9c3d0", line="#8a8394", op=0.85 - 0.12 * i, lw=2.0)
        art.write("alpaca/death_fire_%d" % i, doc, PIVOT)


def gen_splat(art):
    squash = [(1.12, 0.78), (1.32, 0.5), (1.5, 0.3), (1.5, 0.28)]
    for i, (sx, sy) in enumerate(squash):
        doc = K.Doc(W, H, "splat")
        rig = Rig("se")
        pose = Pose(mood="dead" if i >= 2 else "wide")
        parts = build(doc, rig, pose)
        foot = rig.pt((0, 0, FEET_U))
        doc.group(parts, transform="translate(%s %s) scale(%s %s) translate(%s %s)" % (f(foot[0]), f(foot[1]), f(sx), f(sy), f(-foot[0]), f(-foot[1])))
        if i <= 1:
            puff_balls(doc, doc.body, [(foot[0] - 70, foot[1] - 8, 10 + 4 * i), (foot[0] - 56, foot[1] - 20, 7 + 3 * i),
                                       (foot[0] + 70, foot[1] - 8, 10 + 4 * i), (foot[0] + 58, foot[1] - 22, 7 + 3 * i)], op=0.9)
        if i >= 2:
            top = foot[1] - 90 * sy - 30
            for j in range(3):
                a = 2 * math.pi * j / 3 + (i - 2) * 0.9
                x = foot[0] + 38 * math.cos(a)
                y = top + 10 * math.sin(a)
                doc.path(K.round_star_d(x, y, 9, 4, 5), fill="#ffe07a", stroke="#d09a2e", sw=1.5, into=doc.body)
        art.write("alpaca/death_splat_%d" % i, doc, PIVOT)
