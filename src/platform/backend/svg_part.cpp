#include "platform/backend/svg_part.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace engine {

namespace {

// Leading number of an attribute value ("1080px", "1080"); false when there is none.
bool Number(const std::string& s, size_t& at, float& out) {
    while (at < s.size() && (std::isspace(static_cast<unsigned char>(s[at])) || s[at] == ',')) ++at;
    const char* begin = s.c_str() + at;
    char* end = nullptr;
    out = std::strtof(begin, &end);
    if (end == begin) return false;
    at += static_cast<size_t>(end - begin);
    return true;
}

// An attribute's length in view units ("12", "12.5px"); false for other units (%, em).
bool Length(const std::string& v, float& out) {
    size_t at = 0;
    if (!Number(v, at, out)) return false;
    while (at < v.size() && std::isspace(static_cast<unsigned char>(v[at]))) ++at;
    if (v.compare(at, 2, "px") == 0) at += 2;
    while (at < v.size() && std::isspace(static_cast<unsigned char>(v[at]))) ++at;
    return at == v.size();
}

using Attrs = std::vector<std::pair<std::string, std::string>>;

const std::string* Find(const Attrs& a, const char* name) {
    for (auto& [n, v] : a)
        if (n == name) return &v;
    return nullptr;
}

// Grows the box by the points in a list of numbers read as x, y pairs.
bool Points(const std::string& v, float& x0, float& y0, float& x1, float& y1) {
    size_t at = 0;
    float x, y;
    int n = 0;
    while (Number(v, at, x)) {
        if (!Number(v, at, y)) return false;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        ++n;
    }
    while (at < v.size() && std::isspace(static_cast<unsigned char>(v[at]))) ++at;
    return n > 0 && at == v.size();
}

// The box of a path's points, its curves' control points included (a curve stays inside
// them). Only absolute moves, lines and curves: anything else is not boxed.
bool PathBox(const std::string& d, float& x0, float& y0, float& x1, float& y1) {
    char cmd = 0;
    int k = 0;  // numbers read for the command
    size_t at = 0;
    bool any = false;
    for (;;) {
        while (at < d.size() && (std::isspace(static_cast<unsigned char>(d[at])) || d[at] == ',')) ++at;
        if (at >= d.size()) break;
        char c = d[at];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            if (!std::strchr("MLCQSTHVZ", c)) return false;  // relative steps, arcs, a typo
            cmd = c, k = 0, ++at;
            continue;
        }
        float v;
        if (cmd == 0 || cmd == 'Z' || !Number(d, at, v)) return false;
        bool isX = cmd == 'H' || (cmd != 'V' && k % 2 == 0);
        if (isX) x0 = std::min(x0, v), x1 = std::max(x1, v);
        if (!isX || cmd == 'H') {
            if (cmd != 'H') y0 = std::min(y0, v), y1 = std::max(y1, v);
        }
        any = true;
        ++k;
    }
    return any;
}

std::string Fixed(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

}  // namespace

bool SvgPicture::Parse(std::string text) {
    ok_ = false;
    size_t at = 0;
    for (;;) {
        at = text.find("<svg", at);
        if (at == std::string::npos) return false;
        char next = at + 4 < text.size() ? text[at + 4] : '\0';
        if (std::isspace(static_cast<unsigned char>(next)) || next == '>') break;
        at += 4;
    }
    size_t i = at + 4;
    std::vector<std::pair<std::string, std::string>> attrs;
    for (;;) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size() || text[i] == '/') return false;  // cut off, or a root without content
        if (text[i] == '>') break;
        size_t n0 = i;
        while (i < text.size() && text[i] != '=' && text[i] != '>' &&
               !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        std::string name = text.substr(n0, i - n0);
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size() || text[i] != '=') return false;
        ++i;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return false;
        char q = text[i++];
        size_t v0 = i;
        while (i < text.size() && text[i] != q) ++i;
        if (i >= text.size()) return false;
        attrs.emplace_back(name, text.substr(v0, i - v0));
        ++i;
    }
    float w = 0, h = 0;
    bool haveBox = false;
    attrs_.clear();
    for (auto& [name, value] : attrs) {
        size_t p = 0;
        if (name == "width") {
            Number(value, p, w);
        } else if (name == "height") {
            Number(value, p, h);
        } else if (name == "viewBox") {
            haveBox = Number(value, p, vx_) && Number(value, p, vy_) && Number(value, p, vw_) && Number(value, p, vh_);
        } else if (name != "preserveAspectRatio") {
            attrs_ += " " + name + "=\"" + value + "\"";
        }
    }
    if (!haveBox) vx_ = vy_ = 0, vw_ = w, vh_ = h;
    if (!(vw_ > 0 && vh_ > 0)) return false;
    before_ = text.substr(0, at);
    after_ = text.substr(i);  // from the root tag's '>'
    ok_ = true;
    FindShapes();
    return true;
}

// Cuts the text after the root tag into what every part keeps and the shapes that may be
// left out. A shape may be left out when nothing but plain groups hold it (no transform, no
// style, clip or mask: its box is then where it draws) and its box can be read; the rest stays
// as it is. Any reference by <use>, or text the cutting does not follow, keeps it all.
void SvgPicture::FindShapes() {
    segments_.clear();
    const std::string& t = after_;
    struct Open {
        std::string name;
        bool plain;
        float strokeWidth;
        bool stroked;
    };
    std::vector<Open> open;
    std::vector<Segment> out;
    size_t keepFrom = 0, at = 1;  // after the root tag's '>'
    auto keepUpTo = [&](size_t end) {
        if (end > keepFrom) out.push_back({keepFrom, end, false, 0, 0, 0, 0});
        keepFrom = end;
    };
    while ((at = t.find('<', at)) != std::string::npos) {
        if (t.compare(at, 4, "<!--") == 0) {
            size_t e = t.find("-->", at);
            if (e == std::string::npos) return;
            at = e + 3;
            continue;
        }
        if (t.compare(at, 2, "<?") == 0) {
            size_t e = t.find("?>", at);
            if (e == std::string::npos) return;
            at = e + 2;
            continue;
        }
        if (t.compare(at, 2, "<!") == 0) return;  // CDATA and the like
        if (t.compare(at, 2, "</") == 0) {
            size_t e = t.find('>', at);
            if (e == std::string::npos) return;
            if (!open.empty()) open.pop_back();
            at = e + 1;
            continue;
        }
        // An element: its name, attributes, and whether it closes itself.
        size_t i = at + 1, n0 = i;
        while (i < t.size() && !std::isspace(static_cast<unsigned char>(t[i])) && t[i] != '>' && t[i] != '/') ++i;
        std::string name = t.substr(n0, i - n0);
        Attrs attrs;
        bool closed = false;
        for (;;) {
            while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
            if (i >= t.size()) return;
            if (t[i] == '>') break;
            if (t[i] == '/') {
                closed = true;
                if (i + 1 >= t.size() || t[i + 1] != '>') return;
                ++i;
                break;
            }
            size_t a0 = i;
            while (i < t.size() && t[i] != '=' && !std::isspace(static_cast<unsigned char>(t[i])) && t[i] != '>') ++i;
            std::string an = t.substr(a0, i - a0);
            while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
            if (i >= t.size() || t[i] != '=') return;
            ++i;
            while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
            if (i >= t.size() || (t[i] != '"' && t[i] != '\'')) return;
            char q = t[i++];
            size_t v0 = i;
            while (i < t.size() && t[i] != q) ++i;
            if (i >= t.size()) return;
            attrs.emplace_back(an, t.substr(v0, i - v0));
            ++i;
        }
        const size_t end = i + 1;  // past the '>'
        if (name == "use" || name == "svg") return;
        bool plainHere = !Find(attrs, "transform") && !Find(attrs, "style") && !Find(attrs, "clip-path") &&
                         !Find(attrs, "mask") && !Find(attrs, "filter");
        bool plainAbove = std::all_of(open.begin(), open.end(), [](const Open& o) { return o.plain; });
        float sw = open.empty() ? 1.0f : open.back().strokeWidth;
        bool stroked = !open.empty() && open.back().stroked;
        if (const std::string* v = Find(attrs, "stroke-width")) {
            float w;
            if (!Length(*v, w)) plainHere = false;
            sw = std::max(w, 0.0f);
        }
        if (const std::string* v = Find(attrs, "stroke")) stroked = *v != "none";
        if (Find(attrs, "stroke-miterlimit")) plainHere = false;
        if (!closed) {
            open.push_back({name, plainHere && plainAbove && name == "g", sw, stroked});
            at = end;
            continue;
        }
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        bool boxed = false;
        auto len = [&](const char* a, float fallback, float& v) {
            const std::string* s = Find(attrs, a);
            if (!s) {
                v = fallback;
                return fallback >= 0;
            }
            return Length(*s, v);
        };
        if (plainHere && plainAbove) {
            float x, y, w, h, r, rx, ry, xb, yb;
            if (name == "path") {
                const std::string* d = Find(attrs, "d");
                boxed = d && PathBox(*d, x0, y0, x1, y1);
            } else if (name == "polygon" || name == "polyline") {
                const std::string* pts = Find(attrs, "points");
                boxed = pts && Points(*pts, x0, y0, x1, y1);
            } else if (name == "rect") {
                boxed = len("x", 0, x) && len("y", 0, y) && len("width", -1, w) && len("height", -1, h);
                if (boxed) x0 = x, y0 = y, x1 = x + w, y1 = y + h;
            } else if (name == "circle") {
                boxed = len("cx", 0, x) && len("cy", 0, y) && len("r", -1, r);
                if (boxed) x0 = x - r, y0 = y - r, x1 = x + r, y1 = y + r;
            } else if (name == "ellipse") {
                boxed = len("cx", 0, x) && len("cy", 0, y) && len("rx", -1, rx) && len("ry", -1, ry);
                if (boxed) x0 = x - rx, y0 = y - ry, x1 = x + rx, y1 = y + ry;
            } else if (name == "line") {
                boxed = len("x1", 0, x) && len("y1", 0, y) && len("x2", 0, xb) && len("y2", 0, yb);
                if (boxed) x0 = std::min(x, xb), y0 = std::min(y, yb), x1 = std::max(x, xb), y1 = std::max(y, yb);
            }
        }
        if (boxed && x0 <= x1 && y0 <= y1) {
            // A stroke reaches past the outline: by half its width, and at a sharp corner by as
            // much as the miter limit (4 by default) lets it.
            float m = stroked ? 2.0f * sw + 1.0f : 1.0f;
            keepUpTo(at);
            out.push_back({at, end, true, x0 - m, y0 - m, x1 + m, y1 + m});
            keepFrom = end;
        }
        at = end;
    }
    keepUpTo(t.size());
    if (std::any_of(out.begin(), out.end(), [](const Segment& s) { return s.shape; })) segments_ = std::move(out);
}

size_t SvgPicture::cullableShapes() const {
    return static_cast<size_t>(
        std::count_if(segments_.begin(), segments_.end(), [](const Segment& s) { return s.shape; }));
}

std::string SvgPicture::Part(int fullW, int fullH, int px, int py, int pw, int ph, bool onlyWhatShows) const {
    // The whole view box spans fullW x fullH pixels; the part is its matching sub-box,
    // stretched exactly onto pw x ph so that tiles meet without a gap.
    double sx = static_cast<double>(vw_) / fullW, sy = static_cast<double>(vh_) / fullH;
    std::string tag = "<svg" + attrs_ + " width=\"" + std::to_string(pw) + "\" height=\"" + std::to_string(ph) +
                      "\" viewBox=\"" + Fixed(vx_ + px * sx) + " " + Fixed(vy_ + py * sy) + " " + Fixed(pw * sx) + " " +
                      Fixed(ph * sy) + "\" preserveAspectRatio=\"none\"";
    if (!onlyWhatShows || segments_.empty()) return before_ + tag + after_;
    // The part's box in view units, two pixels wider on every side for antialiasing.
    const double x0 = vx_ + (px - 2) * sx, x1 = vx_ + (px + pw + 2) * sx;
    const double y0 = vy_ + (py - 2) * sy, y1 = vy_ + (py + ph + 2) * sy;
    std::string out = before_ + tag;
    out.reserve(out.size() + after_.size());
    out.append(after_, 0, segments_.front().begin);
    for (const Segment& g : segments_)
        if (!g.shape || (g.x1 >= x0 && g.x0 <= x1 && g.y1 >= y0 && g.y0 <= y1))
            out.append(after_, g.begin, g.end - g.begin);
    return out;
}

SDL_Surface* SvgPicture::Rasterize(int fullW, int fullH, int px, int py, int pw, int ph, bool onlyWhatShows) const {
    if (!ok_ || fullW <= 0 || fullH <= 0 || pw <= 0 || ph <= 0) return nullptr;
    std::string text = Part(fullW, fullH, px, py, pw, ph, onlyWhatShows);
    SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    if (!rw) return nullptr;
    SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, pw, ph);
    SDL_RWclose(rw);
    s = FitRaster(s, pw, ph);
    if (s && (s->w != pw || s->h != ph)) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}

SDL_Surface* FitRaster(SDL_Surface* s, int w, int h) {
    // The rasterizer rounds its size up, and a float error can make that a pixel more than
    // asked for; the spare row or column would make every copy a scaled one.
    if (!s || s->w < w || s->h < h || s->w > w + 1 || s->h > h + 1 || (s->w == w && s->h == h)) return s;
    SDL_Surface* cut = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (cut) {
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
        SDL_Rect area{0, 0, w, h};
        SDL_BlitSurface(s, &area, cut, nullptr);
    }
    SDL_FreeSurface(s);
    return cut;
}

}  // namespace engine
