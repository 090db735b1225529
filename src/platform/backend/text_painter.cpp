/*
 * Draws interface texts with SDL_ttf by cutting each into lines, rendering a line's glyphs to a
 * white texture and copying that tinted. ForEachCopy is the common path: it settles size, layout
 * and position, gets textures through TextTexture, and hands every copy to the callback that Draw,
 * Measure, Warm or SettleTints passes in. Fonts, line textures and layouts are cached under what
 * they were made from; the last two carry the frame of their latest use, by which Trim drops them.
 * ResolveFont must run before the first text, because FontFor also remembers a font it could not
 * open.
 */
#include "platform/backend/text_painter.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>

#include "platform/ui.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Above this many entries Trim starts dropping idle ones; entries in recent use stay, so it is no
// hard limit.
constexpr size_t kMaxTextTextures = 600;

// Scales of the objects between a graphic and its canvas, as RectTransform::screenRect applies them.
Vec2 UiScale(const Component& c) {
    Vec2 k{1, 1};
    for (Transform* t = c.transform(); t; t = t->parent()) {
        // The canvas's own scale is left out. A graphic at 0.5 under a parent at 2 gives 1.
        if (t->gameObject()->GetComponent<Canvas>()) break;
        Vec3 s = t->localScale();
        k = {k.x * s.x, k.y * s.y};
    }
    return k;
}

}  // namespace

TextPainter::TextTex::~TextTex() {
    tinted.clear();
    if (tex) SDL_DestroyTexture(tex);
}

TextPainter::~TextPainter() {
    Clear();
    // Fonts are closed only here, so a font pointer in a layouts_ key cannot come to mean another
    // font.
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
}

std::string TextPainter::FindFontFile(const std::string& contentDir) {
    std::error_code ec;
    if (!contentDir.empty() && fs::is_directory(contentDir + "/fonts", ec)) {
        std::vector<std::string> found;
        for (auto& de : fs::directory_iterator(contentDir + "/fonts", ec))
            if (EndsWith(de.path().string(), ".ttf") || EndsWith(de.path().string(), ".otf"))
                found.push_back(de.path().string());
        // Directory order is unspecified; sorting makes the pick repeatable.
        std::sort(found.begin(), found.end());
        if (!found.empty()) return found.front();
    }
    for (const char* p : {"/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"})
        if (fs::exists(p, ec)) return p;
    return "";
}

void TextPainter::ResolveFont(const std::string& contentDir) {
    if (fontResolved_) return;
    // Set before the search, so a failed one is neither repeated nor reported again; a later call
    // with another directory changes nothing.
    fontResolved_ = true;
    fontPath_ = FindFontFile(contentDir);
    if (fontPath_.empty()) std::cerr << "alpaca: no font found; texts are not drawn\n";
}

// Style and outline are state of the font object, so each combination gets a font of its own
// instead of switching a shared one.
_TTF_Font* TextPainter::FontFor(int px, int outline, bool bold) {
    auto key = std::make_tuple(px, outline, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = nullptr;
    if (!fontPath_.empty() && TTF_WasInit()) {
        f = TTF_OpenFont(fontPath_.c_str(), px);
        if (f) {
            TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
            if (bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
            if (outline > 0) TTF_SetFontOutline(f, outline);
        }
    }
    // A null is stored too: a font that fails to open is not tried again for each text.
    fonts_[key] = f;
    return f;
}

TextPainter::TextTex* TextPainter::TextTexture(const std::string& line, int px, bool bold, int outline) {
    auto it = texts_.find(std::tie(line, px, bold, outline));
    if (it != texts_.end()) {
        it->second->lastUsed = ctx_.frame;
        // An entry without a texture records a failed rendering, which is not repeated while the
        // entry lives.
        return it->second->tex ? it->second.get() : nullptr;
    }
    auto t = std::make_unique<TextTex>();
    t->created = t->lastUsed = ctx_.frame;
    if (TTF_Font* f = FontFor(px, outline, bold)) {
        // White glyphs, tinted at draw time, so fades and colour changes reuse the texture.
        if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{255, 255, 255, 255})) {
            t->tex = BlendedTexture(ctx_.sdl, s);
            if (t->tex && ctx_.bakeTints && s->format->format == SDL_PIXELFORMAT_ARGB8888 && s->w < 65536)
                t->pieces = PiecesOf(s, OpaqueSpans(s));
            t->w = s->w;
            t->h = s->h;
            SDL_FreeSurface(s);
        }
    }
    ++ctx_.stats->loads;
    TextTex* raw = t.get();
    texts_[std::make_tuple(line, px, bold, outline)] = std::move(t);
    return raw->tex ? raw : nullptr;
}

// The glyphs of a line in a colour, for the software surface, which modulates colour slowly:
// drawn again in that colour when it is new or has held for a few frames. Null: tint instead.
SDL_Texture* TextPainter::TextTinted(TextTex* t, const std::string& line, int px, bool bold, int outline, Rgba c) {
    Uint32 key = TintKey(c);
    if (!ctx_.bakeTints || key == 0xffffffffu) return nullptr;
    BakedTint& b = t->tinted[key];
    b.lastUsed = ctx_.frame;
    if (b.tex) return b.tex;
    // Counts frames in a row that ask for this colour: calls in frames 10, 11, 11 and 13 give 1,
    // 2, 2 and 1.
    b.count = b.frame + 1 == ctx_.frame ? b.count + 1 : (b.frame == ctx_.frame ? b.count : 1);
    b.frame = ctx_.frame;
    // A line made this frame is baked at once. An older one waits: with settleFrames at 3, a
    // colour first seen in frame 10 is baked in frame 12.
    if (b.count < ctx_.settleFrames && t->created != ctx_.frame) return nullptr;
    TTF_Font* f = FontFor(px, outline, bold);
    SDL_Surface* s = f ? TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr;
    if (!s) return nullptr;
    // The baked copy is drawn with the white texture's size and pieces, so it must match it
    // exactly.
    if (s->w == t->w && s->h == t->h)
        if (SDL_Surface* k = TintedCopy(s, key)) {
            b.tex = BlendedTexture(ctx_.sdl, k);
            SDL_FreeSurface(k);
        }
    SDL_FreeSurface(s);
    // Colours a fade has passed through go now. The one just asked for carries this frame's
    // number, so b stays valid.
    for (auto i = t->tinted.begin(); i != t->tinted.end();)
        i = i->second.lastUsed + 2 < ctx_.frame ? t->tinted.erase(i) : std::next(i);
    return b.tex;
}

// Layout(), kept while the text is shown: measuring runs the text shaper.
const std::vector<TextPainter::TextLine>& TextPainter::LinesOf(const std::string& text, _TTF_Font* f, float maxWidth) {
    const void* font = f;
    auto it = layouts_.find(std::tie(text, font, maxWidth));
    if (it == layouts_.end())
        it = layouts_.emplace(std::make_tuple(text, font, maxWidth), Laid{Layout(text, f, maxWidth), 0}).first;
    // The returned reference holds until Trim or Clear; adding other layouts does not move it, as
    // std::map nodes stay put.
    it->second.lastUsed = ctx_.frame;
    return it->second.lines;
}

// Splits at '\n' and wraps words that would pass maxWidth (font pixels).
std::vector<TextPainter::TextLine> TextPainter::Layout(const std::string& text, _TTF_Font* f, float maxWidth) {
    std::vector<TextLine> out;
    auto width = [&](const std::string& s) {
        int w = 0, h = 0;
        if (!s.empty()) TTF_SizeUTF8(f, s.c_str(), &w, &h);
        return w;
    };
    size_t start = 0;
    // With <= a closing line break still yields an empty last line: "a\n" gives "a" and "". The
    // result thus has at least one line, which ForEachCopy relies on.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        int pw = width(para);
        if (pw <= maxWidth || para.find(' ') == std::string::npos) {
            out.push_back({para, pw});
        } else {
            std::string line;
            size_t i = 0;
            while (i < para.size()) {
                size_t sp = para.find(' ', i);
                std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
                std::string trial = line.empty() ? word : line + " " + word;
                // A word too wide by itself still gets a line, unbroken. With words 40 wide,
                // spaces 10 and maxWidth 100, "aa bb cc" becomes "aa bb" (90) and "cc".
                if (!line.empty() && width(trial) > maxWidth) {
                    out.push_back({line, width(line)});
                    line = word;
                } else {
                    line = trial;
                }
                if (sp == std::string::npos) break;
                i = sp + 1;
            }
            out.push_back({line, width(line)});
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

// Calls copy(texture, outline, tint, x, y, scale, line, px) for each copy of glyphs that draws `t`:
// per line its outline, then its glyphs. Drawing and measuring share it, so what is measured
// is what is drawn. False when nothing of it is drawn.
// Best fit, measured with the font the text is drawn with.
int TextPainter::FitSize(const Text& t, int maxPx, int minPx, float width, float height) {
    auto font = [&](int size) { return FontFor(size, 0, t.bold); };
    return BestFitFontSize(
        t.text, maxPx, minPx, width, height,
        [&](int size, const std::string& line) {
            int w = 0, h = 0;
            if (TTF_Font* f = font(size)) TTF_SizeUTF8(f, line.c_str(), &w, &h);
            return static_cast<float>(w);
        },
        [&](int size) {
            // Only the step between lines takes lineSpacing, not the font height, as in
            // ForEachCopy's block height.
            TTF_Font* f = font(size);
            return f ? TTF_FontLineSkip(f) * t.lineSpacing : 0.0f;
        },
        [&](int size) {
            TTF_Font* f = font(size);
            return f ? static_cast<float>(TTF_FontHeight(f)) : 0.0f;
        });
}

void TextPainter::Warm(const Text& t) {
    std::vector<std::pair<int, int>> fonts;  // size and outline
    // The walk itself makes the line textures; the callback only gathers the fonts, each once.
    ForEachCopy(t, [&](TextTex*, int outline, Rgba, float, float, Vec2, const std::string&, int px) {
        if (std::find(fonts.begin(), fonts.end(), std::make_pair(px, outline)) == fonts.end())
            fonts.emplace_back(px, outline);
    });
    for (auto [px, outline] : fonts)
        if (TTF_Font* f = FontFor(px, outline, t.bold))
            if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, "0123456789:./", SDL_Color{255, 255, 255, 255}))
                SDL_FreeSurface(s);
}

template <class F> bool TextPainter::ForEachCopy(const Text& t, F&& copy) {
    RectTransform* rt = t.rectTransform();
    Canvas* cv = rt ? rt->canvas() : nullptr;
    if (!rt || t.text.empty()) return false;
    Rgba c = t.color * t.stateTint;
    if (c.a <= 0) return false;
    float scale = cv ? cv->scaleFactor() : 1.0f;
    // Only the canvas scale enters the glyph size; object scales stretch the finished texture, so
    // an animated scale needs no new glyphs. Size 20 at factor 1.5 renders at 30 pixels, and an
    // object scale of 1.2 then enlarges the copy.
    int px = static_cast<int>(std::lround(t.fontSize * scale));
    if (px < 1) return false;
    Vec2 k = UiScale(t);
    // The rectangle is divided by k below to get font pixels: 240 wide at scale 1.2 leaves 200 for
    // the layout.
    if (k.x == 0 || k.y == 0) return false;
    k = {std::fabs(k.x), std::fabs(k.y)};
    Rect r = rt->screenRect();
    if (t.resizeTextForBestFit)
        px = FitSize(t, px, std::max(1, static_cast<int>(std::lround(t.resizeTextMinSize * scale))), r.width / k.x,
                     r.height / k.y);
    TTF_Font* f = FontFor(px, 0, t.bold);
    if (!f) return false;
    // An eighteenth of the final size, at least one pixel: 40 gives 2, 8 gives 1.
    int outline = t.outline ? std::max(1, static_cast<int>(std::lround(px / 18.0f))) : 0;
    const std::vector<TextLine>& lines = LinesOf(t.text, f, r.width / k.x);
    float lineH = TTF_FontLineSkip(f) * t.lineSpacing * k.y;
    // The last line counts its height, not a step: three lines with step 24 and height 22 make 70.
    float blockH = lineH * (lines.size() - 1) + TTF_FontHeight(f) * k.y;
    int a = static_cast<int>(t.alignment);
    // Alignment 5, for example, is column 2 of row 1: middle right.
    int col = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    // Rectangles measure y upwards from the bottom, the renderer downwards from the top: on a
    // screen 1080 high, y 100 with height 50 gives 930.
    float top = ctx_.screenH - (r.y + r.height);
    float y = row == 0 ? top : (row == 1 ? top + (r.height - blockH) * 0.5f : top + r.height - blockH);
    for (auto& ln : lines) {
        if (!ln.text.empty()) {
            float lw = ln.width * k.x;
            float x = col == 0 ? r.x : (col == 1 ? r.x + (r.width - lw) * 0.5f : r.x + r.width - lw);
            if (outline > 0) {
                if (TextTex* o = TextTexture(ln.text, px, t.bold, outline)) {
                    Rgba oc = t.outlineColor;
                    // The outline fades along with the text.
                    oc.a *= c.a;
                    // Outlined glyphs have a margin of the outline's width on each side, so they
                    // start that much earlier. They are copied first, for the glyphs to cover
                    // their inside.
                    copy(o, outline, oc, x - outline * k.x, y - outline * k.y, k, ln.text, px);
                }
            }
            if (TextTex* g = TextTexture(ln.text, px, t.bold, 0)) copy(g, 0, c, x, y, k, ln.text, px);
        }
        y += lineH;
    }
    return true;
}

void TextPainter::Draw(const Text& t) {
    // One copy of a line's glyphs, tinted; by its pieces when 1:1 on the software surface.
    bool drawn = ForEachCopy(
        t, [&](TextTex* tt, int ol, Rgba tint, float dx, float dy, Vec2 k, const std::string& line, int px) {
            SDL_Texture* tex = TextTinted(tt, line, px, t.bold, ol, tint);
            // Texts with the same line share a texture, and its colour modulation persists, so it
            // is set before each copy.
            if (!tex) Tint(tex = tt->tex, tint);
            SDL_FRect d{dx, dy, tt->w * k.x, tt->h * k.y};
            // Pieces are in texels of the unscaled texture, hence only for 1:1 copies.
            if (ctx_.cullHidden && !tt->pieces.empty() && k.x == 1 && k.y == 1)
                CopyPieces(ctx_.sdl, {0, 0, ctx_.screenW, ctx_.screenH}, tex, nullptr, Byte(tint.a), tt->pieces, d.x,
                           d.y, tt->w, nullptr, 0);
            else
                SDL_RenderCopyF(ctx_.sdl, tex, nullptr, &d);
        });
    if (drawn) ++ctx_.stats->texts;
}

bool TextPainter::Measure(const Text& t, TextBox& out) {
    out = TextBox{};
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    uint64_t sig = 1469598103934665603ull;
    auto mix = [&](uint64_t v) { sig = (sig ^ v) * 1099511628211ull; };
    // ForEachCopy returns true even for a text of line breaks alone, which makes no copy, so the
    // copies themselves are noted.
    bool any = false;
    ForEachCopy(t, [&](TextTex* tt, int ol, Rgba tint, float dx, float dy, Vec2 k, const std::string& line, int px) {
        any = true;
        x0 = std::min(x0, dx), y0 = std::min(y0, dy);
        x1 = std::max(x1, dx + tt->w * k.x), y1 = std::max(y1, dy + tt->h * k.y);
        out.oneToOne = out.oneToOne && k.x == 1 && k.y == 1;
        mix(std::hash<std::string>()(line));
        // The address makes a line whose texture was made anew count as changed. Whether a tint is
        // baked is not mixed in; SettleTints tells that.
        mix(reinterpret_cast<uintptr_t>(tt));
        mix(TintKey(tint));
        uint32_t bits[4];
        float v[4] = {dx, dy, k.x, k.y};
        // The exact bits are hashed, so a move by a fraction of a pixel shows.
        std::memcpy(bits, v, sizeof bits);
        for (uint32_t b : bits) mix(b);
        mix(static_cast<uint64_t>(px) << 8 | static_cast<uint64_t>(ol));
    });
    if (!any) return false;
    out.box = {x0, y0, x1 - x0, y1 - y0};
    out.signature = sig;
    return true;
}

uint64_t TextPainter::SettleTints(const Text& t) {
    uint64_t baked = 1469598103934665603ull;
    ForEachCopy(t, [&](TextTex* tt, int ol, Rgba tint, float, float, Vec2, const std::string& line, int px) {
        // TextTinted is called for its counting as much as its answer; asking again in the same
        // frame does not advance the count.
        baked = (baked ^ (TextTinted(tt, line, px, t.bold, ol, tint) ? 2u : 1u)) * 1099511628211ull;
    });
    return baked;
}

// Must not run while a texture or layout from the caches is in use. In frame 20 an entry last used
// in 17 goes and one from 18 stays.
void TextPainter::Trim() {
    if (texts_.size() > kMaxTextTextures)
        for (auto it = texts_.begin(); it != texts_.end();)
            it = (it->second->lastUsed + 2 < ctx_.frame) ? texts_.erase(it) : std::next(it);
    if (layouts_.size() > kMaxTextTextures)
        for (auto it = layouts_.begin(); it != layouts_.end();)
            it = it->second.lastUsed + 2 < ctx_.frame ? layouts_.erase(it) : std::next(it);
}

// Fonts stay open, so later texts only need their lines laid out and rendered again.
void TextPainter::Clear() {
    texts_.clear();
    layouts_.clear();
}

}  // namespace engine
