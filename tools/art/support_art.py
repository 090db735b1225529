"""Pictures of the support menu (button, bubble, thank-you, test advert) and of the lessons
(hint cards, the approach marker, the direction arrow)."""

import math

import svgkit as K
import alpaca as A
import ui as U
from svgkit import f


def heart_d(cx, cy, s):
    """A plump heart of width about 2s, its point at the bottom."""
    return ("M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % (
        f(cx), f(cy + s * 0.95),
        f(cx - s * 0.35), f(cy + s * 0.62), f(cx - s * 1.05), f(cy + s * 0.2), f(cx - s * 1.0), f(cy - s * 0.3),
        f(cx - s * 0.95), f(cy - s * 0.85), f(cx - s * 0.25), f(cy - s * 0.95), f(cx), f(cy - s * 0.45),
        f(cx + s * 0.25), f(cy - s * 0.95), f(cx + s * 0.95), f(cy - s * 0.85), f(cx + s * 1.0), f(cy - s * 0.3),
        f(cx + s * 1.05), f(cy + s * 0.2), f(cx + s * 0.35), f(cy + s * 0.62), f(cx), f(cy + s * 0.95)))


def heart(doc, cx, cy, s, fill="#ff8fb3", rim="#c0577f"):
    doc.path(heart_d(cx, cy + s * 0.08, s), fill=K.dark(fill, 0.15))
    g = doc.lin(0, cy - s, 0, cy + s, [(0, K.light(fill, 0.35)), (1, fill)])
    doc.path(heart_d(cx, cy, s), fill=g, stroke=rim, sw=max(2.0, s * 0.07))
    doc.ellipse(cx - s * 0.48, cy - s * 0.42, s * 0.22, s * 0.13, fill="#ffffff", op=0.75)


def gen_support_button(art):
    # a heart tag hanging from two ribbons at the top of the screen
    w, h = 240, 300
    doc = K.Doc(w, h, "support_butt")
    for x in (78, 162):
        doc.poly(K.stroke_poly([(x, 0), (x, 120)], 9), fill="#c9b9e8")
        doc.poly(K.stroke_poly([(x + 2, 0), (x + 2, 118)], 3), fill="#ffffff", op=0.6)
    doc.circle(78, 124, 10, fill="#a996cf")
    doc.circle(162, 124, 10, fill="#a996cf")
    heart(doc, 120, 196, 92)
    # a small paw print in the heart
    px, py = 120, 206
    doc.ellipse(px, py + 8, 22, 17, fill="#fff4f8")
    for dx, dy in ((-22, -16), (-8, -26), (8, -26), (22, -16)):
        doc.ellipse(px + dx, py + dy, 8, 9, fill="#fff4f8")
    U.write(art, "ui/support_butt", doc)

    # the speech bubble beside it; the game writes the words
    w, h = 560, 220
    doc = K.Doc(w, h, "speech_bubble")
    doc.rect(10, 18, w - 20, h - 70, rx=70, fill="#c9b9e8")
    doc.path("M%s %s L%s %s L%s %sZ" % (f(w - 110), f(h - 58), f(w - 40), f(h - 6), f(w - 170), f(h - 58)), fill="#a996cf")
    doc.rect(10, 10, w - 20, h - 70, rx=70, fill="#fffdf7", stroke="#a996cf", sw=6)
    doc.path("M%s %s L%s %s L%s %sZ" % (f(w - 114), f(h - 66), f(w - 48), f(h - 16), f(w - 168), f(h - 66)), fill="#fffdf7")
    doc.poly(K.stroke_poly([(w - 112, h - 64), (w - 48, h - 16), (w - 168, h - 64)], 5), fill="#a996cf")
    U.write(art, "ui/speech_bubble", doc)


def gen_thanks(art):
    w, h = 700, 700
    doc = K.Doc(w, h, "thanks")
    doc.circle(350, 340, 320, fill=doc.rad(350, 340, 320, [(0, "#fff6fb", 1.0), (0.75, "#ffe4ef", 0.9), (1, "#ffe4ef", 0.0)]))
    for i in range(9):
        a = math.radians(i * 40 + 10)
        heart(doc, 350 + math.cos(a) * 250, 330 + math.sin(a) * 230, 26 + (i % 3) * 8)
    U.head_doc(doc, A.vnorm((0.7071, 0.0, -0.7071)), (350, 330), 5.0, mood="happy")
    heart(doc, 470, 470, 60)
    U.write(art, "support/thanks", doc)


def gen_test_advert(art):
    # a poster for a made-up game: the advert the local service shows
    w, h = 1080, 1920
    doc = K.Doc(w, h, "test_advert")
    g = doc.lin(0, 0, 0, h, [(0, "#7fd0ff"), (0.55, "#c3ecff"), (1, "#fff3d6")])
    doc.rect(0, 0, w, h, fill=g)
    for i in range(14):
        a = math.radians(i * (360 / 14))
        p0 = (540, 860)
        p1 = (540 + math.cos(a) * 1400, 860 + math.sin(a) * 1400)
        p2 = (540 + math.cos(a + 0.12) * 1400, 860 + math.sin(a + 0.12) * 1400)
        doc.poly([p0, p1, p2], fill="#ffffff", op=0.18)
    heart(doc, 540, 860, 260, fill="#ffd36b", rim="#c48a1e")
    U.head_doc(doc, A.vnorm((0.7071, 0.0, -0.7071)), (540, 840), 6.0, mood="happy")
    for x, y, s in ((200, 420, 40), (880, 520, 52), (170, 1250, 34), (900, 1320, 44)):
        doc.path(K.round_star_d(x, y, s, s * 0.45), fill="#fff3b0", stroke="#d9a040", sw=4)
    U.write(art, "support/test_advert", doc)


def gen_lessons(art):
    # hint card backing: a soft rounded card the game writes on
    w, h = 860, 300
    doc = K.Doc(w, h, "hint_card")
    doc.rect(8, 18, w - 16, h - 26, rx=60, fill="#c9b9e8")
    g = doc.lin(0, 8, 0, h - 18, [(0, "#fffdf7"), (1, "#fdf1e6")])
    doc.rect(8, 8, w - 16, h - 26, rx=60, fill=g, stroke="#a996cf", sw=6)
    U.stitched(doc, 36, 36, w - 72, h - 82, 36, "#e8bcd0")
    U.write(art, "ui/hint_card", doc)

    # a finger tapping: the first lesson's picture
    w, h = 420, 420
    doc = K.Doc(w, h, "hint_tap")
    for r, op in ((150, 0.25), (110, 0.4), (70, 0.6)):
        doc.circle(150, 150, r, stroke="#ff8fb3", sw=10, op=op)
    hand = [(150, 150), (190, 140), (330, 280), (330, 360), (250, 400), (190, 360), (170, 300), (120, 250), (150, 225), (190, 250)]
    doc.path(K.smooth_closed(hand, 0.35), fill="#fff4e8", stroke="#8a6a5a", sw=7)
    doc.ellipse(162, 156, 16, 12, fill="#ffd9e4")
    U.write(art, "ui/hint_tap", doc)

    # the approach marker: a ring of flowers on the cell where the alpaca should stand
    w, h = 256, 148
    doc = K.Doc(w, h, "approach_marker")
    cx, cy = 128, 74
    doc.ellipse(cx, cy, 104, 60, fill="#ffffff", op=0.35)
    doc.ellipse(cx, cy, 104, 60, stroke="#ff8fb3", sw=8, op=0.9)
    for i in range(8):
        a = math.radians(i * 45)
        x, y = cx + math.cos(a) * 104, cy + math.sin(a) * 60
        for j in range(5):
            b = math.radians(j * 72)
            doc.circle(x + math.cos(b) * 9, y + math.sin(b) * 9, 7, fill="#ffffff", stroke="#e8a0b8", sw=2)
        doc.circle(x, y, 6, fill="#ffd36b")
    art.write("ui/approach_marker", doc, (cx, cy))

    # a bouncing arrow pointing down at a cell
    w, h = 160, 220
    doc = K.Doc(w, h, "lesson_arrow")
    pts = U.arrow_shape(80, 110, 90, 200, 150, head=0.5)
    doc.path(U.rounded_poly_d([(x, y + 8) for x, y in pts], 10), fill="#c0577f")
    doc.path(U.rounded_poly_d(pts, 10), fill="#ff8fb3", stroke="#c0577f", sw=6)
    art.write("ui/lesson_arrow", doc, (80, 210))

    # a small arrow pointing right, at a button beside a hint
    w, h = 120, 140
    doc = K.Doc(w, h, "hint_pointer")
    pts = U.arrow_shape(60, 70, 0, 110, 120, head=0.5)
    doc.path(U.rounded_poly_d([(x, y + 6) for x, y in pts], 8), fill="#c0577f")
    doc.path(U.rounded_poly_d(pts, 8), fill="#ff8fb3", stroke="#c0577f", sw=5)
    U.write(art, "ui/hint_pointer", doc)


def generate(art):
    gen_support_button(art)
    gen_thanks(art)
    gen_test_advert(art)
    gen_lessons(art)
