#include "platform/backend/svg_part.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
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
    return true;
}

std::string SvgPicture::Part(int fullW, int fullH, int px, int py, int pw, int ph) const {
    // The whole view box spans fullW x fullH pixels; the part is its matching sub-box,
    // stretched exactly onto pw x ph so that tiles meet without a gap.
    double sx = static_cast<double>(vw_) / fullW, sy = static_cast<double>(vh_) / fullH;
    std::string tag = "<svg" + attrs_ + " width=\"" + std::to_string(pw) + "\" height=\"" + std::to_string(ph) +
                      "\" viewBox=\"" + Fixed(vx_ + px * sx) + " " + Fixed(vy_ + py * sy) + " " + Fixed(pw * sx) + " " +
                      Fixed(ph * sy) + "\" preserveAspectRatio=\"none\"";
    return before_ + tag + after_;
}

SDL_Surface* SvgPicture::Rasterize(int fullW, int fullH, int px, int py, int pw, int ph) const {
    if (!ok_ || fullW <= 0 || fullH <= 0 || pw <= 0 || ph <= 0) return nullptr;
    std::string text = Part(fullW, fullH, px, py, pw, ph);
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
