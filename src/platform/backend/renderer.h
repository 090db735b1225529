// Draws an engine's scenes through an SDL_Renderer: the window's, or a software renderer
// over a surface for screenshots. Both take the same path, so a screenshot shows exactly
// what a player sees.
//
// Order: clear with the main camera's background; the world as the engine's draw list has it
// (BuildDrawList: sorting layer rank, sorting order, then creation order), with what world
// collectors add; then every canvas graphic in UiSystem::DrawList order.
// Sprites that interact with masks are cut on the CPU before they are copied.
// The engine drawn must be Engine::current(): the camera and canvases read the screen there.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/backend/raster_cache.h"
#include "platform/particles.h"
#include "platform/render_model.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;
struct SDL_FRect;
struct _TTF_Font;

namespace engine {

class Graphic;
class Image;
class SvgPicture;
class Text;

// A generated sprite's pixel, as Sprite::pixels holds it: 0xRRGGBBAA.
inline uint32_t PackPixel(Rgba c) {
    auto ch = [](float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f + 0.5f); };
    return (ch(c.r) << 24) | (ch(c.g) << 16) | (ch(c.b) << 8) | ch(c.a);
}

// One picture placed on the screen, in SDL pixels (origin top-left).
struct SpriteDraw {
    const Sprite* sprite = nullptr;
    float x = 0, y = 0;          // where the pivot lands
    float scaleX = 1, scaleY = 1;  // screen pixels per sprite pixel; negative mirrors
    float angle = 0;             // degrees, clockwise on screen
    Rgba color = Rgba::white();
    bool flipX = false, flipY = false;
};

// Something in the world's drawing order. Sprite renderers make these; other drawables
// (particles) add theirs through Renderer2D::worldCollectors.
struct WorldItem {
    int layerRank = 0;
    int order = 0;
    uint64_t seq = 0;
    const engine::Renderer* source = nullptr;  // a SpriteRenderer, drawn as such when `draw` is empty
    const DrawEntry* entry = nullptr;          // its place in the frame's draw list
    std::function<void(class Renderer2D&)> draw;  // custom drawing (never culled)
};

class Renderer2D {
public:
    Renderer2D();
    ~Renderer2D();
    Renderer2D(const Renderer2D&) = delete;
    Renderer2D& operator=(const Renderer2D&) = delete;

    // Draws with `r` from now on (not owned). The font (content/fonts/*.ttf, else a system
    // font) is found at the first Draw; without one texts are skipped. False only without `r`.
    bool Init(SDL_Renderer* r, std::string* error = nullptr);
    // The whole frame at the engine's screen size. The caller presents.
    void Draw(Engine& e);
    // Frees every texture; call before the SDL renderer goes, or when it changed.
    void ReleaseTextures();

    // Adds extra world items for a frame (for example a particle system's quads).
    std::vector<std::function<void(Engine&, std::vector<WorldItem>&)>> worldCollectors;

    // Drawing primitives for collectors.
    void DrawSprite(const SpriteDraw& d);
    void FillRect(float x, float y, float w, float h, Rgba c);  // SDL pixels, top-left origin

    SDL_Renderer* sdl() const { return sdl_; }
    // Counters of the last Draw, for the benchmark and tests.
    struct Stats {
        int sprites = 0, graphics = 0, texts = 0, textures = 0, textTextures = 0;
        int hidden = 0;  // pictures skipped because opaque ones in front cover them
        int loads = 0;   // textures made (art rasterized, text rendered)
        int tiles = 0;   // tiles of large pictures held
        int standIns = 0;  // large pictures drawn from a stand-in while their tiles are made
        int cutCopies = 0;
        int cacheHits = 0;  // rasters read back from the raster cache  // scaled copies across the screen's edge drawn from their pieces on screen
        size_t textureBytes = 0;  // picture textures held (not texts)
    } stats;
    // Pictures wholly behind opaque ones are skipped and partly hidden ones are clipped
    // (the software surface pays for every pixel). On by default; the picture is the same
    // up to the rounding of blending. On the software renderer 1:1 copies are also cut into
    // pieces: opaque ones copied unblended, transparent ones left out, and the background
    // filled only where nothing opaque covers it. Steady tints are baked there either way.
    bool cullHidden = true;
    // Frames a drawn size must hold before SVG art is rasterized at exactly that size
    // (1 for a single picture such as a screenshot).
    int settleFrames = 3;
    // Pictures drawn larger than half the screen are rasterized in tiles, and only the
    // tiles seen. On by default; off, they are rasterized whole.
    bool tileLargePictures = true;
    static constexpr int kTileSize = 256;
    // Tiles of a picture with a stand-in to show meanwhile (a zoom has just ended) are
    // rasterized on worker threads. On by default; off, at once.
    bool asyncTiles = true;
    // Picture textures beyond this many bytes are dropped once idle: unused for a few frames
    // and for idleSeconds (0: a budget from the screen size). The scene's working set, what
    // it drew at sizes the pictures rest at, is never dropped while the scene lasts.
    size_t textureBudget = 0;
    double idleSeconds = 3;
    // Scaled copies that cross the screen's edge are cut to the pieces on screen on the
    // software surface (see ClipScaledCopy). On by default; off, SDL copies them whole.
    bool clipScaledCopies = true;
    // Rasters are kept in <data dir>/rasters for later runs. Off, art is rasterized afresh each run.
    bool rasterCache = true;
    // Waits until the rasters being written to the raster cache are there.
    void FinishCacheWrites() { cache_.Finish(); }
    // Which font file is in use (empty when none was found).
    const std::string& fontPath() const { return fontPath_; }
    static std::string FindFontFile(const std::string& contentDir);

private:
    struct SpriteTex;
    struct TextTex;
    struct Item;
    struct TextLine {
        std::string text;
        int width = 0;
    };
    SpriteTex* TextureFor(const Sprite* s, float drawW, float drawH, Rgba tint = Rgba::white());
    bool Settled(const std::string& path, int iw, int ih, bool have, bool large);
    double LargeArea() const;
    void MakeTexture(SpriteTex& t, SDL_Surface* raster, Rgba tint);
    const SvgPicture* SvgFor(const std::string& path);
    bool TileLarge(const SpriteDraw& d, std::vector<Item>& items);
    template <class F> void ForVisibleTiles(const SpriteDraw& d, int iw, int ih, F&& f) const;
    void EmitTiles(const SpriteDraw& d, const std::string& path, int iw, int ih, bool existing, std::vector<Item>& items);
    void StandInSize(const Sprite* s, float drawW, float drawH, int& tw, int& th) const;
    using TileKey = std::tuple<std::string, int, int, int, int>;  // file, whole size, column, row
    SpriteTex* Tile(const std::string& path, int iw, int ih, int c, int r);
    SpriteTex* AdoptTile(const TileKey& key, SDL_Surface* raster);
    void CollectTileJobs(bool wait);
    bool ResolveTile(Item& it);
    bool PrepareSprite(const SpriteDraw& d, Item& it);
    void PrepareImage(const Image& img, Item& it);
    bool Cull(std::vector<Item>& items);
    void Uncovered(int tx0, int ty0, int tx1, int ty1, std::vector<SDL_Rect>& out);
    void DrawItem(const Item& it);
    bool Build(Engine& e, Camera* cam, bool zooming);
    void DrawItems(Camera* cam, bool culled);
    struct RasterJob {
        bool tile = false;
        std::string path, name, cacheFile;
        int w = 0, h = 0, nativeW = 0, nativeH = 0, col = 0, row = 0;
        const SvgPicture* pic = nullptr;
        Rgba tint = Rgba::white();
        bool standIn = false, fromCache = false;
        SDL_Surface* out = nullptr;
    };
    void QueueRaster(RasterJob job);
    void RunRasterJobs();
    bool CopyClipped(SDL_Texture* tex, const SDL_Rect& src, const SDL_FRect& dst);
    void DrawMasked(const SpriteRenderer& sr, const SpriteDraw& d);
    void CollectParticles(Engine& e, std::vector<WorldItem>& items);
    void DrawParticles(const ParticleSystem* ps);
    SDL_Surface* SurfaceOf(const Sprite* s, SpriteTex* t);
    SDL_Texture* Tinted(const Item& it);
    SDL_Texture* SolidFor(const Item& it) const;
    void DrawText(const Text& t);
    _TTF_Font* FontFor(int px, int outline, bool bold);
    TextTex* TextTexture(const std::string& line, int px, bool bold, int outline);
    SDL_Texture* TextTinted(TextTex* t, const std::string& line, int px, bool bold, int outline, Rgba c);
    std::vector<TextLine> Layout(const std::string& text, _TTF_Font* f, float maxWidth);
    const std::vector<TextLine>& LinesOf(const std::string& text, _TTF_Font* f, float maxWidth);
    const std::string& ArtPath(const Sprite* s);
    void Trim();

    SDL_Renderer* sdl_ = nullptr;
    int screenW_ = 0, screenH_ = 0;
    uint64_t frame_ = 0;
    bool fontResolved_ = false;
    bool bakeTints_ = false;  // the software renderer: colour modulation is slow there
    std::string fontPath_;
    // Sprite textures by the sprite's source (file or generated pixels) and pixel size.
    std::map<std::tuple<std::string, const void*, int, int>, std::unique_ptr<SpriteTex>, std::less<>> sprites_;
    struct ArtFile {
        std::string file, dir, path;
        bool inDir = false;
    };
    std::unordered_map<const Sprite*, ArtFile> paths_;
    // Tiles of large pictures by file, whole size, column and row; the files' texts.
    std::map<TileKey, std::unique_ptr<SpriteTex>, std::less<>> tiles_;
    struct TileRaster {
        SDL_Surface* surface = nullptr;
        bool fromCache = false;
        std::string file;  // in the raster cache
    };
    std::map<TileKey, std::future<TileRaster>> tileJobs_;  // tiles being rasterized on worker threads
    std::map<std::tuple<std::string, int, int>, std::future<SDL_Surface*>> standInJobs_;  // and stand-ins
    std::map<std::string, std::unique_ptr<SvgPicture>, std::less<>> svgs_;
    // How many frames in a row a sprite was wanted at a size it has no texture of.
    struct Settle {
        uint64_t frame = 0;
        int count = 0;
    };
    std::map<std::tuple<std::string, const void*, int, int>, Settle> settle_;
    // Per SVG file, the last frame it was wanted at a size it had no texture of, and
    // whether such frames come one after another (an animated size).
    struct Wanted {
        uint64_t lastMiss = 0;
        bool changing = false;
        uint64_t lastSeen = 0, seenBefore = 0;  // frames it was asked for: this or the last, and before
        int tiledW = 0, tiledH = 0;  // the size it was last cut into tiles at, seen or not
    };
    std::map<std::string, Wanted, std::less<>> wanted_;
    std::map<std::tuple<int, int, bool>, _TTF_Font*> fonts_;  // pixel size, outline, bold
    std::map<std::tuple<std::string, int, bool, int>, std::unique_ptr<TextTex>, std::less<>> texts_;
    struct Laid {
        std::vector<TextLine> lines;
        uint64_t lastUsed = 0;
    };
    std::map<std::tuple<std::string, const void*, float>, Laid, std::less<>> layouts_;  // text, font, width
    // The masks of the frame being drawn, found once per frame.
    std::vector<const SpriteMask*> masks_;
    std::vector<Particle> particles_;  // the live particles of the system being drawn
    SDL_Texture* scratch_ = nullptr;  // streaming texture for masked sprites
    int scratchW_ = 0, scratchH_ = 0;
    std::vector<uint8_t> covered_;  // occlusion tiles of the frame
    // Kept from frame to frame so that a frame allocates little.
    struct Run {
        int tx0, tx1, ty0;  // tiles [tx0, tx1) open since row ty0
    };
    struct Band {
        int ty0, ty1, tx0, tx1;  // tiles, inclusive
    };
    std::vector<Item> items_;
    std::vector<WorldItem> world_;
    DrawList drawList_;
    std::vector<SDL_Rect> clipRects_;  // the items' clips, then the background's rectangles
    std::vector<Run> open_, next_;
    std::vector<Band> bands_;
    // Pictures were made or dropped: the frame at which the memory they leave free goes
    // back to the system (0: none pending).
    uint64_t giveBackAt_ = 0;
    bool standInOnly_ = false;  // the sprite being prepared waits for its tiles
    bool zooming_ = false;      // the world's pictures are being prepared while the camera zooms
    float lastOrthoSize_ = 0;
    bool collect_ = false;  // the first pass of a frame: rasters it lacks are only noted
    std::vector<RasterJob> jobs_;
    RasterCache cache_;
    // The working set's scene (counted up at each change), and when frames were drawn.
    uint64_t scene_ = 0;
    const void* lastScene_ = nullptr;
    std::string lastSceneName_;
    std::deque<std::pair<uint64_t, double>> clock_;
    uint64_t idleFrame_ = 0;
};

}  // namespace engine
