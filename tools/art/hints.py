"""Hint labels shown under the in-level buttons and the sound button's three faces.

Pictures elsewhere carry no text; these are the exception, as the hint's whole job is to
name a button. The letters are drawn as strokes (an SVG has no dependable text), in a
small rounded hand of lower-case letters, x-height 6 units, ascender 10.
"""

import math

import svgkit as K
import ui as U


def _arc(cx, cy, rx, ry, a0, a1, n=14):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def _arch(x0, x1):
    """An n-shaped arch from the stem at x0 over to x1, down to the baseline."""
    return [(x0, 6.4)] + _arc((x0 + x1) / 2, 6.2, (x1 - x0) / 2, 2.2, 180, 360, 10)[1:] + [(x1, 10)]


# Each letter: (advance, strokes), strokes are polylines in letter units (y down).
GLYPHS = {
    "a": (5.6, [_arc(2.3, 7.2, 2.3, 2.8, 0, 360, 20), [(4.7, 4.2), (4.7, 10)]]),
    "b": (5.6, [[(0, 0), (0, 10)], _arc(2.4, 7.0, 2.4, 3.0, 0, 360, 20)]),
    "c": (5.0, [_arc(2.5, 7.0, 2.5, 3.0, -45, -315, 18)]),
    "e": (5.4, [[(0.1, 7.0), (4.9, 7.0)] + _arc(2.5, 7.0, 2.45, 3.0, 0, -310, 18)[1:]]),
    "h": (5.6, [[(0, 0), (0, 10)], _arch(0, 4.6)]),
    "l": (2.2, [[(0.6, 0), (0.6, 8.8), (1.2, 9.9), (2.2, 9.9)]]),
    "k": (5.0, [[(0, 0), (0, 10)], [(4.4, 4.0), (0.1, 7.6)], [(1.7, 6.3), (4.6, 10)]]),
    "m": (8.0, [[(0, 4), (0, 10)], _arch(0, 3.5), _arch(3.5, 7.0)]),
    "n": (5.6, [[(0, 4), (0, 10)], _arch(0, 4.6)]),
    "o": (5.6, [_arc(2.5, 7.0, 2.5, 3.0, 0, 360, 20)]),
    "r": (3.9, [[(0, 4), (0, 10)], [(0, 7.0), (0.6, 5.2), (1.8, 4.2), (3.4, 4.2)]]),
    "s": (4.9, [K.sample_catmull([(4.3, 4.9), (2.6, 4.0), (0.6, 4.6), (1.0, 6.5), (3.6, 7.3),
                                  (4.3, 9.0), (2.4, 10.0), (0.0, 9.2)], 5)]),
    "t": (3.9, [[(1.3, 1.6), (1.3, 8.8), (2.0, 9.9), (3.6, 9.9)], [(0, 4.3), (3.4, 4.3)]]),
    "u": (5.6, [[(0, 4), (0, 7.6)] + _arc(2.3, 7.6, 2.3, 2.4, 180, 0, 10)[1:], [(4.6, 4), (4.6, 10)]]),
    "v": (5.2, [[(0, 4.2), (2.6, 10), (5.2, 4.2)]]),
    "z": (5.2, [[(0.2, 4.2), (4.6, 4.2), (0.2, 9.8), (4.8, 9.8)]]),
    " ": (3.0, []),
}

UNIT = 5.5  # pixels per letter unit
STROKE = 1.3  # letter units


def word_width(word):
    return sum(GLYPHS[c][0] + 1.2 for c in word) - 1.2


def draw_word(doc, word, x, y, col):
    """Draws `word` with its top-left (ascender line) at (x, y)."""
    for c in word:
        adv, strokes = GLYPHS[c]
        for s in strokes:
            if len(s) >= 2:
                doc.poly(K.stroke_poly([(x + px * UNIT, y + py * UNIT) for px, py in s], STROKE * UNIT), fill=col)
        x += (adv + 1.2) * UNIT


def hint(art, name, word):
    w = int(word_width(word) * UNIT + 64)
    h = 96
    doc = K.Doc(w, h, name)
    U.pill(doc, 4, 4, w - 8, h - 20, depth=6)
    draw_word(doc, word, 32, 4 + (h - 20 - 10 * UNIT) / 2 - 3, U.ICON)
    U.write(art, "ui/" + name, doc)


def generate(art):
    for name, word in (("hint_reset", "restart"), ("hint_zoom", "zoom"), ("hint_mute", "mute"),
                       ("hint_unmute", "unmute"), ("hint_home", "home"), ("hint_back", "back"),
                       ("hint_levels", "levels")):
        hint(art, name, word)
    # The sound button's faces under the names the hover hints look for.
    U.button(art, "music_on", lambda d, x, y: U.icon_speaker(d, x, y, 2))
    U.button(art, "music_half", lambda d, x, y: U.icon_speaker(d, x, y, 1))
    U.button(art, "music_off", lambda d, x, y: U.icon_speaker(d, x, y, -1))
