"""User interface sprites, sized for the 1080x1920 reference canvas; pivot at the centre."""

import math

import svgkit as K
import blocks as B
import alpaca as A
from svgkit import f

ICON = "#6d5a94"
ICON_HI = "#8f7cb8"
RIM = "#9a88c2"
FACE_TOP = "#ffffff"
FACE_BOT = "#efe7fb"
LIP = "#c6b6e6"


def write(art, name, doc):
    art.write(name, doc, (doc.w / 2.0, doc.h / 2.0))


# ---------------------------------------------------------------- shapes

def clip_half(points, x0, keep_left=True):
    """Sutherland-Hodgman against a vertical line (enough for half stars)."""
    inside = (lambda p: p[0] <= x0) if keep_left else (lambda p: p[0] >= x0)
    out = []
    n = len(points)
    for i in range(n):
        a, b = points[i], points[(i + 1) % n]
        ia, ib = inside(a), inside(b)
        if ia:
            out.append(a)
        if ia != ib:
            t = (x0 - a[0]) / (b[0] - a[0])
            out.append((x0, a[1] + (b[1] - a[1]) * t))
    return out


def soft_star_points(cx, cy, ro, ri, rounding=0.25, per=6):
    p = K.star_points(cx, cy, ro, ri, 5, -90)
    out = []
    m = len(p)
    for i in range(m):
        a, b, c = p[i - 1], p[i], p[(i + 1) % m]
        k = rounding if i % 2 == 0 else rounding * 0.5
        p1, p2 = K.lerp(b, a, k), K.lerp(b, c, k)
        for j in range(per + 1):
            t = j / per
            q = K.lerp(K.lerp(p1, b, t), K.lerp(b, p2, t), t)
            out.append(q)
    return out


def round_button(doc, cx, cy, r, face_top=FACE_TOP, face_bot=FACE_BOT, lip=LIP, rim=RIM):
    """A soft, slightly raised round button face."""
    doc.circle(cx, cy + 7, r, fill=lip, stroke=rim, sw=3)
    g = doc.lin(cx, cy - r, cx, cy + r, [(0, face_top), (1, face_bot)])
    doc.circle(cx, cy, r, fill=g, stroke=rim, sw=3)
    doc.ellipse(cx - r * 0.12, cy - r * 0.55, r * 0.6, r * 0.26, fill="#ffffff", op=0.7)


def pill(doc, x, y, w, h, face_top=FACE_TOP, face_bot=FACE_BOT, lip=LIP, rim=RIM, depth=8):
    r = h / 2
    doc.rect(x, y + depth, w, h, rx=r, fill=lip, stroke=rim, sw=3)
    g = doc.lin(0, y, 0, y + h, [(0, face_top), (1, face_bot)])
    doc.rect(x, y, w, h, rx=r, fill=g, stroke=rim, sw=3)
    doc.rect(x + r * 0.6, y + h * 0.1, w - r * 1.2, h * 0.28, rx=h * 0.14, fill="#ffffff", op=0.6)


def arrow_shape(cx, cy, ang_deg, length, width, head=0.5):
    """A chunky arrow pointing along ang (screen degrees, y down), centred at (cx, cy)."""
    L, Wd = length, width
    hl = L * head
    sw = Wd * 0.46
    pts = [(-L / 2, -sw / 2), (L / 2 - hl, -sw / 2), (L / 2 - hl, -Wd / 2), (L / 2, 0), (L / 2 - hl, Wd / 2), (L / 2 - hl, sw / 2), (-L / 2, sw / 2)]
    return [K.add(K.rot(p, ang_deg), (cx, cy)) for p in pts]


def rounded_poly_d(points, r=6.0):
    """Polygon with rounded corners (quadratic joins)."""
    n = len(points)
    d = ""
    for i in range(n):
        a, b, c = points[i - 1], points[i], points[(i + 1) % n]
        la = math.hypot(a[0] - b[0], a[1] - b[1])
        lc = math.hypot(c[0] - b[0], c[1] - b[1])
        ka = min(r / la, 0.45) if la else 0
        kc = min(r / lc, 0.45) if lc else 0
        p1, p2 = K.lerp(b, a, ka), K.lerp(b, c, kc)
        d += ("M" if i == 0 else "L") + f(p1[0]) + " " + f(p1[1]) + "Q" + f(b[0]) + " " + f(b[1]) + " " + f(p2[0]) + " " + f(p2[1])
    return d + "Z"


def arc_points(cx, cy, r, a0, a1, n=24):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)), cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


# ---------------------------------------------------------------- icons (centred at cx, cy, about 90 px)

def icon_home(doc, cx, cy, col=ICON):
    roof = [(cx - 44, cy - 2), (cx, cy - 40), (cx + 44, cy - 2)]
    doc.poly(K.stroke_poly(roof, 13), fill=col)
    doc.path(rounded_poly_d([(cx - 30, cy - 8), (cx, cy - 32), (cx + 30, cy - 8), (cx + 30, cy + 36), (cx - 30, cy + 36)], 7), fill=col)
    doc.rect(cx - 10, cy + 8, 20, 28, rx=6, fill="#ffffff", op=0.85)
    doc.rect(cx + 18, cy - 40, 11, 20, rx=3, fill=col)


def icon_restart(doc, cx, cy, col=ICON):
    r = 30
    arc = arc_points(cx, cy + 2, r, 10, 285, 30)
    doc.poly(K.stroke_poly(arc, 13), fill=col)
    th = math.radians(285)
    end = (cx + r * math.cos(th), cy + 2 + r * math.sin(th))
    tan = (-math.sin(th), math.cos(th))
    nrm = (math.cos(th), math.sin(th))
    head = [K.add(end, K.scale(tan, 20)), K.add(K.add(end, K.scale(nrm, 17)), K.scale(tan, -6)), K.add(K.add(end, K.scale(nrm, -17)), K.scale(tan, -6))]
    doc.path(rounded_poly_d(head, 4), fill=col)


def icon_magnifier(doc, cx, cy, sign, col=ICON):
    c = (cx - 8, cy - 8)
    doc.circle(c[0], c[1], 28, fill="#ffffff", op=0.6)
    doc.poly(K.stroke_poly(arc_points(c[0], c[1], 28, 0, 360, 36), 11), fill=col)
    doc.poly(K.stroke_poly([(c[0] + 22, c[1] + 22), (c[0] + 44, c[1] + 44)], 15), fill=col)
    doc.poly(K.stroke_poly([(c[0] - 13, c[1]), (c[0] + 13, c[1])], 9), fill=col)
    if sign > 0:
        doc.poly(K.stroke_poly([(c[0], c[1] - 13), (c[0], c[1] + 13)], 9), fill=col)


def icon_pan(doc, cx, cy, col=ICON):
    for a in (0, 90, 180, 270):
        doc.path(rounded_poly_d(arrow_shape(cx + 25 * math.cos(math.radians(a)), cy + 25 * math.sin(math.radians(a)), a, 40, 34, 0.6), 3), fill=col)
    doc.circle(cx, cy, 9, fill=col)


def icon_chevron(doc, cx, cy, direction, col=ICON):
    s = direction
    tri = [(cx - 16 * s, cy - 34), (cx + 26 * s, cy), (cx - 16 * s, cy + 34)]
    doc.path(rounded_poly_d(tri, 9), fill=col)


def icon_speaker(doc, cx, cy, waves, col=ICON):
    x = cx - 14
    body = [(x - 26, cy - 14), (x - 8, cy - 14), (x + 12, cy - 32), (x + 12, cy + 32), (x - 8, cy + 14), (x - 26, cy + 14)]
    doc.path(rounded_poly_d(body, 5), fill=col)
    if waves < 0:
        doc.poly(K.stroke_poly([(x + 26, cy - 14), (x + 54, cy + 14)], 10), fill=col)
        doc.poly(K.stroke_poly([(x + 26, cy + 14), (x + 54, cy - 14)], 10), fill=col)
        return
    for i in range(waves):
        r = 22 + 16 * i
        doc.poly(K.stroke_poly(arc_points(x + 10, cy, r, -45, 45, 14), 9), fill=col)


def icon_levels(doc, cx, cy, col=ICON):
    for i in range(3):
        for j in range(3):
            doc.rect(cx - 40 + i * 28, cy - 40 + j * 28, 24, 24, rx=6, fill=col if (i + j) % 2 == 0 else ICON_HI)


def icon_play(doc, cx, cy, col="#ffffff"):
    tri = [(cx - 22, cy - 38), (cx + 38, cy), (cx - 22, cy + 38)]
    doc.path(rounded_poly_d(tri, 12), fill=col)


def icon_back(doc, cx, cy, col=ICON):
    # a U-turn arrow pointing left
    arc = arc_points(cx + 4, cy + 4, 24, -90, 90, 20)
    doc.poly(K.stroke_poly([(cx - 18, cy - 20)] + arc[1:] + [(cx - 14, cy + 28)], 12), fill=col)
    head = [(cx - 40, cy - 20), (cx - 14, cy - 42), (cx - 14, cy + 2)]
    doc.path(rounded_poly_d(head, 4), fill=col)


def icon_undo(doc, cx, cy, col=ICON):
    # an arrow back to the left whose tail hooks round on the right: a step taken back
    top, bot, r = cy - 16, cy + 32, 24
    tail = [(cx - 14, top)] + arc_points(cx + 10, top + r, r, -90, 90, 18) + [(cx - 22, bot)]
    doc.poly(K.stroke_poly(tail, 13), fill=col)
    head = [(cx - 44, top), (cx - 12, top - 24), (cx - 12, top + 24)]
    doc.path(rounded_poly_d(head, 5), fill=col)


def bulb(doc, cx, cy, k, col, glass="#fff3b0", rim="#c9962e"):
    """A small light bulb (the hint), k the scale; (cx, cy) the middle of the glass."""
    doc.circle(cx, cy, 24 * k, fill=glass, stroke=rim, sw=4 * k)
    doc.path(rounded_poly_d([(cx - 13 * k, cy + 14 * k), (cx + 13 * k, cy + 14 * k), (cx + 11 * k, cy + 32 * k),
                             (cx - 11 * k, cy + 32 * k)], 3 * k), fill=glass, stroke=rim, sw=4 * k)
    for dy in (0, 9):
        doc.rect(cx - 12 * k, cy + (31 + dy) * k, 24 * k, 7 * k, rx=3 * k, fill=col)
    doc.ellipse(cx - 8 * k, cy - 9 * k, 7 * k, 10 * k, fill="#ffffff", op=0.8, angle=-30)
    for a in (-150, -110, -70, -30):
        t = math.radians(a)
        p0 = (cx + 33 * k * math.cos(t), cy + 33 * k * math.sin(t))
        p1 = (cx + 44 * k * math.cos(t), cy + 44 * k * math.sin(t))
        doc.poly(K.stroke_poly([p0, p1], 6 * k), fill=rim)


def icon_hint(doc, cx, cy, col=ICON):
    bulb(doc, cx, cy - 12, 1.0, col)


# ---------------------------------------------------------------- generation

def button(art, name, icon, face=None, **kw):
    doc = K.Doc(200, 200, name)
    if face:
        round_button(doc, 100, 94, 86, *face)
    else:
        round_button(doc, 100, 94, 86)
    icon(doc, 100, 94, **kw)
    write(art, "ui/" + name, doc)


def gen_buttons(art):
    button(art, "btn_home", icon_home)
    button(art, "btn_restart", icon_restart)
    button(art, "btn_zoom_in", lambda d, x, y: icon_magnifier(d, x, y, 1))
    button(art, "btn_zoom_out", lambda d, x, y: icon_magnifier(d, x, y, -1))
    button(art, "btn_pan_on", icon_pan, face=("#fff7d6", "#ffe08a", "#e8b955", "#c7913a"), col="#8a5a2a")
    button(art, "btn_pan_off", icon_pan, face=("#f7f5fa", "#e4e0ea", "#c9c3d3", "#a59fb2"), col="#a59fb2")
    button(art, "btn_prev", lambda d, x, y: icon_chevron(d, x - 4, y, -1))
    button(art, "btn_next", lambda d, x, y: icon_chevron(d, x + 4, y, 1))
    button(art, "btn_sound_full", lambda d, x, y: icon_speaker(d, x, y, 2))
    button(art, "btn_sound_half", lambda d, x, y: icon_speaker(d, x, y, 1))
    button(art, "btn_sound_off", lambda d, x, y: icon_speaker(d, x, y, -1))
    button(art, "btn_levels", icon_levels)
    button(art, "btn_play", lambda d, x, y: icon_play(d, x + 4, y), face=("#c9f5dc", "#8fdcb4", "#5fb98d", "#3f936c"))
    button(art, "btn_back", icon_back)
    button(art, "btn_undo", icon_undo)
    button(art, "btn_hint", icon_hint)

    # the mark of a level won with a hint: a bulb on a warm round badge
    doc = K.Doc(120, 120, "hint_mark")
    doc.circle(60, 64, 52, fill="#e8b955")
    doc.circle(60, 60, 52, fill="#fff7d6", stroke="#d29a38", sw=4)
    bulb(doc, 60, 50, 0.85, "#8a6a5a")
    write(art, "ui/hint_mark", doc)

    # pick-up button: a white face the game tints, and the icon drawn over it
    doc = K.Doc(200, 200, "pickup_bg")
    doc.circle(100, 100, 92, fill="#ffffff")
    doc.circle(100, 100, 80, stroke="#e4e4e4", sw=4)
    doc.ellipse(88, 52, 50, 20, fill="#ffffff")
    write(art, "ui/pickup_bg", doc)

    doc = K.Doc(200, 200, "pickup_icon")
    crate = []
    B.draw_movable(doc, crate, lw=2.2)
    doc.group(crate, transform="translate(100 74) scale(0.46)")
    # a paw lifting it
    px, py = 100, 156
    doc.ellipse(px, py, 30, 22, fill="#fff4e8", stroke="#8a6a5a", sw=3)
    for dx, dy in ((-26, -22), (-9, -32), (9, -32), (26, -22)):
        doc.ellipse(px + dx, py + dy, 10, 11, fill="#fff4e8", stroke="#8a6a5a", sw=3)
    doc.ellipse(px, py + 3, 15, 10, fill="#ffb4c4")
    for dx, dy in ((-26, -22), (-9, -32), (9, -32), (26, -22)):
        doc.ellipse(px + dx, py + dy + 1, 5, 5.5, fill="#ffb4c4")
    for sx in (-1, 1):
        doc.poly(K.stroke_poly([(100 + sx * 56, 70), (100 + sx * 62, 50)], 6), fill="#ffffff")
        doc.poly(K.stroke_poly([(100 + sx * 66, 96), (100 + sx * 76, 80)], 6), fill="#ffffff")
    write(art, "ui/pickup_icon", doc)

    # focus rings drawn over the button that the keys or a controller have selected
    doc = K.Doc(240, 240, "focus_ring")
    doc.circle(120, 120, 108, stroke="#ffffff", sw=14, op=0.9)
    doc.circle(120, 120, 108, stroke="#ff8fb3", sw=8)
    write(art, "ui/focus_ring", doc)
    doc = K.Doc(640, 200, "focus_ring_wide")
    doc.rect(12, 12, 616, 176, rx=88, stroke="#ffffff", sw=14, op=0.9)
    doc.rect(12, 12, 616, 176, rx=88, stroke="#ff8fb3", sw=8)
    write(art, "ui/focus_ring_wide", doc)

    # generic wide button for menus (the game writes the label)
    doc = K.Doc(600, 160, "btn_plain")
    pill(doc, 6, 6, 588, 138)
    write(art, "ui/btn_plain", doc)


def gen_arrows(art):
    size = 700
    c = size / 2
    dirs = [(-0.894, -0.447), (0.894, -0.447), (0.894, 0.447), (-0.894, 0.447)]

    def draw_arrow(doc, k, lit):
        dx, dy = dirs[k]
        ang = math.degrees(math.atan2(dy, dx))
        ax, ay = c + dx * 240, c + dy * 240
        shape = arrow_shape(ax, ay, ang, 190, 128, 0.5)
        d = rounded_poly_d(shape, 10)
        if lit:
            g = doc.rad(ax, ay, 120, [(0, "#fff3b0", 0.8), (1, "#fff3b0", 0.0)])
            doc.circle(ax, ay, 120, fill=g)
            doc.path(d, fill="#fff6d0", stroke="#e0a84a", sw=6)
            inner = arrow_shape(ax, ay, ang, 140, 86, 0.5)
            doc.path(rounded_poly_d(inner, 8), fill="#ffffff", op=0.7)
        else:
            doc.path(d, fill="#ffffff", stroke="#8f7fb3", sw=5)

    doc = K.Doc(size, size, "arrows_all")
    inner = []
    saved = doc.body
    doc.body = inner
    for k in range(4):
        draw_arrow(doc, k, False)
    doc.body = saved
    doc.group(inner, op=0.55)
    write(art, "ui/arrows_all", doc)
    for k in range(4):
        doc = K.Doc(size, size, "arrow_%d" % k)
        draw_arrow(doc, k, True)
        write(art, "ui/arrow_%d" % k, doc)

    doc = K.Doc(540, 960, "quadrant_highlight")
    doc.rect(14, 14, 512, 932, rx=64, fill="#ffffff", op=0.15)
    doc.rect(14, 14, 512, 932, rx=64, stroke="#ffffff", sw=6, op=0.45)
    write(art, "ui/quadrant_highlight", doc)


def stitched(doc, x, y, w, h, r, col, step=26, dot=3.2, op=1.0):
    """A row of little stitches around a rounded rectangle."""
    pts = K.rrect_points(x, y, w, h, r, 12)
    # walk the outline and drop dots every `step` px
    acc = 0.0
    for i in range(len(pts)):
        a, b = pts[i], pts[(i + 1) % len(pts)]
        L = math.hypot(b[0] - a[0], b[1] - a[1])
        t = 0.0
        while acc + (L - t) >= step:
            t += step - acc
            acc = 0.0
            q = K.lerp(a, b, t / L)
            doc.circle(q[0], q[1], dot, fill=col, op=op)
        acc += L - t


def panel(art, name, w, h):
    doc = K.Doc(w, h, name)
    doc.rect(8, 16, w - 16, h - 24, rx=70, fill="#c9b9e8")
    g = doc.lin(0, 8, 0, h - 16, [(0, "#fffdf7"), (1, "#fdf1e6")])
    doc.rect(8, 8, w - 16, h - 24, rx=70, fill=g, stroke="#a996cf", sw=6)
    doc.rect(30, 30, w - 60, h - 68, rx=52, stroke="#f2d6e4", sw=5)
    stitched(doc, 44, 44, w - 88, h - 96, 42, "#e8bcd0")
    # soft corner dots of colour
    for x, y, col in ((70, 70, "#ffd4e0"), (w - 70, 70, "#d4f1e6"), (70, h - 90, "#fff0c0"), (w - 70, h - 90, "#e4dcff")):
        doc.circle(x, y, 14, fill=col)
    write(art, "ui/" + name, doc)


def gen_panels(art):
    panel(art, "panel", 900, 1100)
    panel(art, "panel_small", 700, 500)
    # ribbon banner for the level number and name
    w, h = 800, 200
    doc = K.Doc(w, h, "banner")
    pink, pink_d, line = "#ffa9c4", "#e884a6", "#b9607f"
    for sx in (-1, 1):
        cx = w / 2 + sx * 300
        tail = [(cx - sx * 20, 70), (cx + sx * 92, 70), (cx + sx * 62, 118), (cx + sx * 92, 166), (cx - sx * 20, 166)]
        doc.path(rounded_poly_d(tail, 6), fill=pink_d, stroke=line, sw=4)
        doc.poly([(w / 2 + sx * 280, 148), (w / 2 + sx * 310, 166), (w / 2 + sx * 280, 166)], fill=K.dark(pink_d, 0.3))
    body = "M%s %s Q%s %s %s %s L%s %s Q%s %s %s %s Z" % (f(110), f(40), f(400), f(14), f(690), f(40), f(690), f(150), f(400), f(124), f(110), f(150))
    g = doc.lin(0, 20, 0, 150, [(0, "#ffc4d6"), (1, pink)])
    doc.path(body, fill=g, stroke=line, sw=5)
    doc.path("M%s %s Q%s %s %s %s" % (f(140), f(56), f(400), f(32), f(660), f(56)), stroke="#ffffff", sw=3, op=0.8)
    doc.path("M%s %s Q%s %s %s %s" % (f(140), f(134), f(400), f(110), f(660), f(134)), stroke="#ffffff", sw=3, op=0.5)
    for x in (150, 650):
        doc.path(K.round_star_d(x, 95 - (8 if x else 0), 14, 6), fill="#fff3b0", stroke="#d9a040", sw=2)
    write(art, "ui/banner", doc)


def gen_stars(art):
    def star_doc(name, size, ro, mode):
        doc = K.Doc(size, size, name)
        cx, cy = size / 2, size / 2 + ro * 0.06
        pts = soft_star_points(cx, cy, ro, ro * 0.5)
        d = K.path_d(pts)
        if mode in ("full", "special"):
            if mode == "special":
                g = doc.rad(cx, cy, size / 2, [(0, "#fff6b8", 0.9), (0.5, "#ffe07a", 0.35), (1, "#ffe07a", 0.0)])
                doc.circle(cx, cy, size / 2, fill=g)
            doc.path(K.path_d([K.add(p, (0, 6)) for p in pts]), fill="#d8902c")
            g = doc.lin(cx - ro * 0.5, cy - ro, cx + ro * 0.5, cy + ro, [(0, "#fff3a0"), (0.5, "#ffd24a"), (1, "#f5b53a")])
            doc.path(d, fill=g, stroke="#c47f22", sw=4)
            doc.path(K.path_d(soft_star_points(cx - ro * 0.05, cy - ro * 0.08, ro * 0.55, ro * 0.28)), fill="#fff8d0", op=0.55)
            doc.ellipse(cx - ro * 0.2, cy - ro * 0.38, ro * 0.14, ro * 0.09, fill="#ffffff", op=0.9, angle=-30)
            if mode == "special":
                for x, y, r in ((0.14, 0.2, 16), (0.86, 0.18, 12), (0.88, 0.78, 15), (0.12, 0.8, 10), (0.5, 0.06, 9)):
                    doc.path(B.sparkle_d(size * x, size * y, r), fill="#ffffff", stroke="#f0c050", sw=1.5)
                doc.circle(cx + ro * 0.25, cy - ro * 0.05, ro * 0.06, fill="#ffffff", op=0.9)
        else:
            doc.path(K.path_d([K.add(p, (0, 6)) for p in pts]), fill="#b9b0cc")
            doc.path(d, fill="#ece7f4", stroke="#a79cc0", sw=4)
            doc.path(K.path_d(soft_star_points(cx, cy + 2, ro * 0.55, ro * 0.28)), fill="#ddd6ea")
            if mode == "half":
                half = clip_half(pts, cx)
                doc.path(K.path_d([K.add(p, (0, 6)) for p in half]), fill="#d8902c")
                g = doc.lin(cx - ro, cy - ro, cx, cy + ro, [(0, "#fff3a0"), (1, "#ffc93c")])
                doc.path(K.path_d(half), fill=g)
                doc.path(d, stroke="#a79cc0", sw=4)
                doc.path(K.path_d(half), stroke="#c47f22", sw=4)
                doc.ellipse(cx - ro * 0.25, cy - ro * 0.36, ro * 0.12, ro * 0.08, fill="#ffffff", op=0.9, angle=-30)
        write(art, "stars/" + name, doc)

    star_doc("star_empty", 160, 70, "empty")
    star_doc("star_half", 160, 70, "half")
    star_doc("star_full", 160, 70, "full")
    star_doc("star_perfect", 240, 92, "special")


def head_doc(doc, facing_vec, centre, k, mood="happy"):
    """Draws only the alpaca's head, its centre at `centre`."""
    rig = A.Rig("se", (0, 0), k)
    rig.F = facing_vec
    rig.S = A.cross(rig.F, rig.Y)
    rig.front = K.depth(rig.F) > -0.05
    v = rig.vec(A.HEAD_C)
    rig.o = (centre[0] - v[0], centre[1] - v[1])
    pose = A.Pose(mood=mood, head_only=True)
    doc.body.extend(A.build(doc, rig, pose))
    return rig


def gen_misc(art):
    # death picture: a dark translucent band with a sad alpaca face; the game writes the words below it
    w, h = 1080, 720
    doc = K.Doc(w, h, "death")
    g = doc.lin(0, 0, 0, h, [(0, "#2c2040", 0.0), (0.18, "#2c2040", 0.72), (0.82, "#2c2040", 0.72), (1, "#2c2040", 0.0)])
    doc.rect(0, 0, w, h, fill=g)
    doc.circle(540, 260, 230, fill=doc.rad(540, 260, 230, [(0, "#ffffff", 0.2), (1, "#ffffff", 0.0)]))
    rig = head_doc(doc, A.vnorm((0.7071, 0.0, -0.7071)), (540, 250), 4.2, mood="sad")
    # a tear under the left eye
    p, n = A.on_sphere(A.HEAD_C, 0.145, (0.62, -0.55, 0.0))
    p = rig.pt(p)
    p = (p[0], p[1] + 16)
    doc.path("M%s %s Q%s %s %s %s Q%s %s %s %sZ" % (f(p[0]), f(p[1]), f(p[0] + 14), f(p[1] + 26), f(p[0]), f(p[1] + 33), f(p[0] - 14), f(p[1] + 26), f(p[0]), f(p[1])),
             fill="#bfe6ff", stroke="#6fa8cf", sw=3)
    doc.ellipse(p[0] - 4, p[1] + 22, 3.5, 5, fill="#ffffff", op=0.8)
    write(art, "ui/death", doc)

    # map cursor: a round badge with the alpaca head looking right
    doc = K.Doc(140, 150, "cursor")
    doc.path("M56 112 L70 136 L84 112 Z", fill="#ff9fbe", stroke="#c06f8c", sw=4)
    doc.circle(70, 66, 56, fill="#ff9fbe", stroke="#c06f8c", sw=4)
    doc.circle(70, 66, 46, fill="#fff7ee")
    head_doc(doc, (1.0, 0.0, 0.0), (62, 76), 1.3)
    art.write("ui/cursor", doc, (70.0, 137.0))

    # level dots
    for name, face, rim, deco in (("level_dot_locked", "#e3dfeb", "#a8a0bb", "lock"), ("level_dot_open", "#ffffff", "#ff8fb3", "glow"),
                                  ("level_dot_done", "#ffe58a", "#d29a38", "star")):
        doc = K.Doc(120, 120, name)
        if deco == "glow":
            doc.circle(60, 60, 58, fill=doc.rad(60, 60, 58, [(0, "#ffffff", 0.9), (0.6, "#ffd6e4", 0.5), (1, "#ffd6e4", 0.0)]))
        doc.circle(60, 66, 40, fill=K.dark(rim, 0.1))
        doc.circle(60, 60, 40, fill=face, stroke=rim, sw=5)
        doc.ellipse(52, 42, 20, 9, fill="#ffffff", op=0.7)
        if deco == "lock":
            doc.poly(K.stroke_poly(arc_points(60, 56, 13, 180, 360, 12), 7), fill="#8d84a3")
            doc.rect(42, 54, 36, 26, rx=7, fill="#8d84a3")
            doc.circle(60, 66, 4.5, fill="#e3dfeb")
        if deco == "star":
            doc.path(K.round_star_d(92, 26, 20, 9), fill="#fff3b0", stroke="#c47f22", sw=3)
        write(art, "ui/" + name, doc)


def generate(art):
    gen_buttons(art)
    gen_arrows(art)
    gen_panels(art)
    gen_stars(art)
    gen_misc(art)
