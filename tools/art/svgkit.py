"""Small SVG writing kit for the art generator.

Only the subset that SDL2_image's rasterizer draws well is produced: path, rect, circle,
ellipse, polygon, g with transform, plain presentation attributes and gradients in defs.
"""

import math

# Projection of one world unit at reference size (128 px per unit), camera 30 deg down and
# -45 deg about y. Screen coordinates here are SVG coordinates: x right, y DOWN.
PPU = 128.0
_C45 = math.cos(math.radians(45.0))
_S30 = math.sin(math.radians(30.0))
_C30 = math.cos(math.radians(30.0))
XR = PPU * _C45            # 90.51: world +x -> right
XD = PPU * _C45 * _S30     # 45.25: world +x -> down
ZR = PPU * _C45            # 90.51: world +z -> right
ZD = -PPU * _C45 * _S30    # -45.25: world +z -> up
YD = -PPU * _C30           # -110.85: world +y -> up
# Direction toward the viewer, in world space (visible faces: +y, +x, -z).
VIEW = (_C30 * _C45, _S30, -_C30 * _C45)


def proj(x, y, z):
    """World offset -> SVG pixel offset (y down)."""
    return (XR * x + ZR * z, XD * x + ZD * z + YD * y)


def depth(p):
    """Nearness to the viewer of a world point; larger is drawn later."""
    return p[0] * VIEW[0] + p[1] * VIEW[1] + p[2] * VIEW[2]


# ---------------------------------------------------------------- numbers and colours

PREC = [2]  # decimals written; large pictures use fewer


def f(v):
    """Compact number formatting."""
    s = "%.*f" % (PREC[0], v)
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    if s == "-0":
        s = "0"
    return s


def hex2rgb(c):
    c = c.lstrip("#")
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))


def rgb2hex(r, g, b):
    cl = lambda v: max(0, min(255, int(round(v))))
    return "#%02x%02x%02x" % (cl(r), cl(g), cl(b))


def mix(a, b, t):
    ra, ga, ba = hex2rgb(a)
    rb, gb, bb = hex2rgb(b)
    return rgb2hex(ra + (rb - ra) * t, ga + (gb - ga) * t, ba + (bb - ba) * t)


INK = "#3a2a48"  # the deep plum that every outline leans toward


def dark(c, t=0.35):
    return mix(c, INK, t)


def light(c, t=0.35):
    return mix(c, "#ffffff", t)


def outline_of(c):
    """A darker shade of a fill, used for its outline."""
    return mix(c, INK, 0.42)


# ---------------------------------------------------------------- geometry helpers

def pts(points):
    return " ".join("%s,%s" % (f(x), f(y)) for x, y in points)


def path_d(points, closed=True):
    if not points:
        return ""
    d = "M" + f(points[0][0]) + " " + f(points[0][1])
    for x, y in points[1:]:
        d += "L" + f(x) + " " + f(y)
    if closed:
        d += "Z"
    return d


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def scale(a, k):
    return (a[0] * k, a[1] * k)


def norm(a):
    l = math.hypot(a[0], a[1])
    return (a[0] / l, a[1] / l) if l > 1e-9 else (0.0, 0.0)


def rot(p, ang_deg, c=(0.0, 0.0)):
    a = math.radians(ang_deg)
    x, y = p[0] - c[0], p[1] - c[1]
    return (c[0] + x * math.cos(a) - y * math.sin(a), c[1] + x * math.sin(a) + y * math.cos(a))


def smooth_closed(points, tension=0.5):
    """Closed Catmull-Rom curve through points as a cubic Bezier path."""
    n = len(points)
    d = "M" + f(points[0][0]) + " " + f(points[0][1])
    for i in range(n):
        p0 = points[(i - 1) % n]
        p1 = points[i]
        p2 = points[(i + 1) % n]
        p3 = points[(i + 2) % n]
        k = tension / 3.0 * 2.0
        c1 = (p1[0] + (p2[0] - p0[0]) * k / 2, p1[1] + (p2[1] - p0[1]) * k / 2)
        c2 = (p2[0] - (p3[0] - p1[0]) * k / 2, p2[1] - (p3[1] - p1[1]) * k / 2)
        d += "C%s %s %s %s %s %s" % (f(c1[0]), f(c1[1]), f(c2[0]), f(c2[1]), f(p2[0]), f(p2[1]))
    return d + "Z"


def smooth_open(points, tension=0.5):
    n = len(points)
    d = "M" + f(points[0][0]) + " " + f(points[0][1])
    for i in range(n - 1):
        p0 = points[max(i - 1, 0)]
        p1 = points[i]
        p2 = points[i + 1]
        p3 = points[min(i + 2, n - 1)]
        k = tension / 3.0
        c1 = (p1[0] + (p2[0] - p0[0]) * k, p1[1] + (p2[1] - p0[1]) * k)
        c2 = (p2[0] - (p3[0] - p1[0]) * k, p2[1] - (p3[1] - p1[1]) * k)
        d += "C%s %s %s %s %s %s" % (f(c1[0]), f(c1[1]), f(c2[0]), f(c2[1]), f(p2[0]), f(p2[1]))
    return d


def sample_catmull(points, per=8, closed=False):
    """Points along a Catmull-Rom curve (for stroke outlines built as fills)."""
    out = []
    n = len(points)
    segs = n if closed else n - 1
    for i in range(segs):
        p0 = points[(i - 1) % n] if closed else points[max(i - 1, 0)]
        p1 = points[i % n]
        p2 = points[(i + 1) % n]
        p3 = points[(i + 2) % n] if closed else points[min(i + 2, n - 1)]
        for s in range(per):
            t = s / per
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * ((2 * p1[k]) + (-p0[k] + p2[k]) * t +
                                    (2 * p0[k] - 5 * p1[k] + 4 * p2[k] - p3[k]) * t2 +
                                    (-p0[k] + 3 * p1[k] - 3 * p2[k] + p3[k]) * t3) for k in (0, 1)))
    if not closed:
        out.append(points[-1])
    return out


def stroke_poly(points, width, width_end=None):
    """A polyline turned into a filled outline with round ends (no line caps needed)."""
    w0 = width / 2.0
    w1 = (width_end if width_end is not None else width) / 2.0
    n = len(points)
    left, right = [], []
    for i, p in enumerate(points):
        a = points[max(i - 1, 0)]
        b = points[min(i + 1, n - 1)]
        t = norm(sub(b, a))
        nrm = (-t[1], t[0])
        w = w0 + (w1 - w0) * (i / max(n - 1, 1))
        left.append(add(p, scale(nrm, w)))
        right.append(sub(p, scale(nrm, w)))
    out = list(left)
    # end cap
    t = norm(sub(points[-1], points[-2]))
    base = math.atan2(t[1], t[0])
    for k in range(1, 6):
        a = base + math.pi / 2 - math.pi * k / 6
        out.append((points[-1][0] + w1 * math.cos(a), points[-1][1] + w1 * math.sin(a)))
    out += list(reversed(right))
    t = norm(sub(points[1], points[0]))
    base = math.atan2(t[1], t[0])
    for k in range(1, 6):
        a = base - math.pi / 2 - math.pi * k / 6
        out.append((points[0][0] + w0 * math.cos(a), points[0][1] + w0 * math.sin(a)))
    return out


def capsule_d(a, b, r):
    """A stadium from a to b with radius r, drawn with two arcs."""
    t = norm(sub(b, a))
    n = (-t[1] * r, t[0] * r)
    p1, p2, p3, p4 = add(a, n), add(b, n), sub(b, n), sub(a, n)
    return "M%s %sL%s %sA%s %s 0 0 0 %s %sL%s %sA%s %s 0 0 0 %s %sZ" % (
        f(p1[0]), f(p1[1]), f(p2[0]), f(p2[1]), f(r), f(r), f(p3[0]), f(p3[1]), f(p4[0]), f(p4[1]), f(r), f(r), f(p1[0]), f(p1[1]))


def star_points(cx, cy, r_out, r_in, n=5, rot_deg=-90.0):
    out = []
    for i in range(n * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot_deg + 180.0 * i / n)
        out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


def round_star_d(cx, cy, r_out, r_in, n=5, rot_deg=-90.0, rounding=0.22, xform=None):
    """A star with softly rounded points, as a path."""
    p = star_points(cx, cy, r_out, r_in, n, rot_deg)
    if xform:
        p = [xform(q) for q in p]
    m = len(p)
    d = ""
    for i in range(m):
        a, b, c = p[i - 1], p[i], p[(i + 1) % m]
        k = rounding if i % 2 == 0 else rounding * 0.6
        p1 = lerp(b, a, k)
        p2 = lerp(b, c, k)
        d += ("M" if i == 0 else "L") + f(p1[0]) + " " + f(p1[1])
        d += "Q" + f(b[0]) + " " + f(b[1]) + " " + f(p2[0]) + " " + f(p2[1])
    return d + "Z"


def rrect_points(x, y, w, h, r, seg=4):
    """Rounded rectangle outline as points (for mapping onto faces)."""
    r = min(r, w / 2, h / 2)
    out = []
    corners = [(x + w - r, y + r, -90), (x + w - r, y + h - r, 0), (x + r, y + h - r, 90), (x + r, y + r, 180)]
    for cx, cy, a0 in corners:
        for k in range(seg + 1):
            a = math.radians(a0 + 90.0 * k / seg)
            out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


def ellipse_points(cx, cy, rx, ry, n=24):
    return [(cx + rx * math.cos(2 * math.pi * i / n), cy + ry * math.sin(2 * math.pi * i / n)) for i in range(n)]


# ---------------------------------------------------------------- the document

def _attrs(fill=None, stroke=None, sw=None, op=None, fop=None, join=True, extra=""):
    s = ""
    if fill is not None:
        s += ' fill="%s"' % fill
    if stroke is not None:
        s += ' stroke="%s"' % stroke
        if sw is not None:
            s += ' stroke-width="%s"' % f(sw)
        if join:
            s += ' stroke-linejoin="round"'
    if op is not None and op < 0.999:
        s += ' opacity="%s"' % f(op)
    if fop is not None and fop < 0.999:
        s += ' fill-opacity="%s"' % f(fop)
    return s + extra


class Doc:
    def __init__(self, w, h, name="art"):
        self.w, self.h = w, h
        self.name = name
        self.defs = []
        self.body = []
        self._n = 0
        self._grad_cache = {}

    # -- ids and gradients
    def uid(self, p="g"):
        self._n += 1
        return "%s%d" % (p, self._n)

    @staticmethod
    def _stops(stops):
        s = ""
        for st in stops:
            off, col = st[0], st[1]
            op = st[2] if len(st) > 2 else 1.0
            s += '<stop offset="%s" stop-color="%s"%s/>' % (f(off), col, ' stop-opacity="%s"' % f(op) if op < 0.999 else "")
        return s

    def lin(self, x1, y1, x2, y2, stops):
        key = ("l", f(x1), f(y1), f(x2), f(y2), tuple(tuple(s) for s in stops))
        if key in self._grad_cache:
            return self._grad_cache[key]
        gid = self.uid("l")
        self.defs.append('<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>'
                         % (gid, f(x1), f(y1), f(x2), f(y2), self._stops(stops)))
        ref = "url(#%s)" % gid
        self._grad_cache[key] = ref
        return ref

    def rad(self, cx, cy, r, stops, fx=None, fy=None):
        key = ("r", f(cx), f(cy), f(r), fx, fy, tuple(tuple(s) for s in stops))
        if key in self._grad_cache:
            return self._grad_cache[key]
        gid = self.uid("r")
        foc = ""
        if fx is not None:
            foc = ' fx="%s" fy="%s"' % (f(fx), f(fy))
        self.defs.append('<radialGradient id="%s" gradientUnits="userSpaceOnUse" cx="%s" cy="%s" r="%s"%s>%s</radialGradient>'
                         % (gid, f(cx), f(cy), f(r), foc, self._stops(stops)))
        ref = "url(#%s)" % gid
        self._grad_cache[key] = ref
        return ref

    # -- elements (each returns the markup and appends it unless into= a list is given)
    def _put(self, s, into):
        (self.body if into is None else into).append(s)
        return s

    def poly(self, points, fill="none", stroke=None, sw=None, op=None, fop=None, into=None):
        return self._put('<polygon points="%s"%s/>' % (pts(points), _attrs(fill, stroke, sw, op, fop)), into)

    def path(self, d, fill="none", stroke=None, sw=None, op=None, fop=None, into=None):
        return self._put('<path d="%s"%s/>' % (d, _attrs(fill, stroke, sw, op, fop)), into)

    def circle(self, cx, cy, r, fill="none", stroke=None, sw=None, op=None, fop=None, into=None):
        return self._put('<circle cx="%s" cy="%s" r="%s"%s/>' % (f(cx), f(cy), f(r), _attrs(fill, stroke, sw, op, fop, join=False)), into)

    def circles(self, balls, fill, stroke=None, sw=None, op=None, into=None):
        """Many circles sharing one paint, inherited from a group."""
        inner = "".join('<circle cx="%s" cy="%s" r="%s"/>' % (f(x), f(y), f(r)) for x, y, r in balls)
        return self._put("<g%s>%s</g>" % (_attrs(fill, stroke, sw, op, join=False), inner), into)

    def ellipse(self, cx, cy, rx, ry, fill="none", stroke=None, sw=None, op=None, fop=None, angle=0.0, into=None):
        if abs(angle) < 0.5:
            return self._put('<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s/>' % (f(cx), f(cy), f(rx), f(ry), _attrs(fill, stroke, sw, op, fop, join=False)), into)
        return self._put('<g transform="translate(%s %s) rotate(%s)"><ellipse rx="%s" ry="%s"%s/></g>'
                         % (f(cx), f(cy), f(angle), f(rx), f(ry), _attrs(fill, stroke, sw, op, fop, join=False)), into)

    def rect(self, x, y, w, h, rx=0, fill="none", stroke=None, sw=None, op=None, fop=None, into=None):
        r = ' rx="%s" ry="%s"' % (f(rx), f(rx)) if rx else ""
        return self._put('<rect x="%s" y="%s" width="%s" height="%s"%s%s/>' % (f(x), f(y), f(w), f(h), r, _attrs(fill, stroke, sw, op, fop)), into)

    def group(self, inner, transform=None, op=None, into=None):
        t = ' transform="%s"' % transform if transform else ""
        o = ' opacity="%s"' % f(op) if op is not None and op < 0.999 else ""
        return self._put("<g%s%s>%s</g>" % (t, o, "".join(inner)), into)

    def svg(self):
        head = ('<svg xmlns="http://www.w3.org/2000/svg" width="%dpx" height="%dpx" viewBox="0 0 %d %d">'
                % (self.w, self.h, self.w, self.h))
        defs = "<defs>" + "".join(self.defs) + "</defs>" if self.defs else ""
        return head + defs + "".join(self.body) + "</svg>\n"


