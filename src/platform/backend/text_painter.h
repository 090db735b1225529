// Texts of the interface: a TrueType font at each pixel size, lines laid out and wrapped to
// their rectangle, each line's glyphs rendered once in white and tinted as drawn (on the
// software surface a steady colour is baked into its own copy).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <SDL_rect.h>

#include "platform/backend/raster_ops.h"
#include "platform/backend/render_context.h"

struct _TTF_Font;

namespace engine {

class Text;

class TextPainter {
public:
    explicit TextPainter(RenderContext& ctx) : ctx_(ctx) {}
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // The font file in content/fonts (the first .ttf or .otf by name), else a system font.
    static std::string FindFontFile(const std::string& contentDir);
    // Finds the font once; without one texts are skipped (and said so once).
    void ResolveFont(const std::string& contentDir);
    const std::string& fontPath() const { return fontPath_; }

    void Draw(const Text& t);
    // Where `t` draws and what it draws there, for telling frames apart. False when it draws
    // nothing.
    struct TextBox {
        SDL_FRect box{};         // every copy of its glyphs lies inside
        bool oneToOne = true;    // all copied 1:1, so that a clip rectangle cuts them exactly
        uint64_t signature = 0;  // of its lines, textures, colours and places
    };
    bool Measure(const Text& t, TextBox& out);
    // Renders a text once, and its fonts' digits, so that the frame that first shows it, or a
    // count in it that changes (a timer, the moves), finds them made and in the fonts' caches.
    void Warm(const Text& t);
    // Counts this frame towards baking the text's tints, drawn or not; a hash of which
    // copies are baked now (they blend apart from tinted ones at the glyphs' edges).
    uint64_t SettleTints(const Text& t);
    // Drops lines and layouts unused for a while once there are many.
    void Trim();
    void Clear();
    size_t size() const { return texts_.size(); }

private:
    struct TextTex {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        uint64_t created = 0, lastUsed = 0;
        std::vector<Piece> pieces;
        std::map<uint32_t, BakedTint> tinted;  // glyphs drawn again in a steady colour
        ~TextTex();
    };
    struct TextLine {
        std::string text;
        int width = 0;
    };
    template <class F> bool ForEachCopy(const Text& t, F&& f);
    _TTF_Font* FontFor(int px, int outline, bool bold);
    // The largest size from maxPx down to minPx at which the text fits width x height.
    int FitSize(const Text& t, int maxPx, int minPx, float width, float height);
    TextTex* TextTexture(const std::string& line, int px, bool bold, int outline);
    SDL_Texture* TextTinted(TextTex* t, const std::string& line, int px, bool bold, int outline, Rgba c);
    std::vector<TextLine> Layout(const std::string& text, _TTF_Font* f, float maxWidth);
    const std::vector<TextLine>& LinesOf(const std::string& text, _TTF_Font* f, float maxWidth);

    RenderContext& ctx_;
    bool fontResolved_ = false;
    std::string fontPath_;
    std::map<std::tuple<int, int, bool>, _TTF_Font*> fonts_;  // pixel size, outline, bold
    std::map<std::tuple<std::string, int, bool, int>, std::unique_ptr<TextTex>, std::less<>> texts_;
    struct Laid {
        std::vector<TextLine> lines;
        uint64_t lastUsed = 0;
    };
    std::map<std::tuple<std::string, const void*, float>, Laid, std::less<>> layouts_;  // text, font, width
};

}  // namespace engine
