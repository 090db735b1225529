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

#include <atomic>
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

#include <SDL_rect.h>

#include "platform/backend/occlusion.h"
#include "platform/backend/raster_cache.h"
#include "platform/backend/raster_ops.h"
#include "platform/backend/render_context.h"
#include "platform/backend/texture_cache.h"
#include "platform/backend/tile_streamer.h"
#include "platform/component.h"
#include "platform/particles.h"
#include "platform/render_model.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace engine {

class Graphic;
class Image;
class MaskPainter;
class Text;
class TextPainter;

// A generated sprite's pixel, as Sprite::pixels holds it: 0xRRGGBBAA.
inline uint32_t PackPixel(Rgba c) {
    auto ch = [](float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f + 0.5f); };
    return (ch(c.r) << 24) | (ch(c.g) << 16) | (ch(c.b) << 8) | ch(c.a);
}

// One picture placed on the screen, in SDL pixels (origin top-left).
struct SpriteDraw {
    const Sprite* sprite = nullptr;
    float x = 0, y = 0;            // where the pivot lands
    float scaleX = 1, scaleY = 1;  // screen pixels per sprite pixel; negative mirrors
    float angle = 0;               // degrees, clockwise on screen
    Rgba color = Rgba::white();
    bool flipX = false, flipY = false;
};

// Where a sprite renderer's picture goes on the screen this frame.
bool PlaceSprite(const Camera& cam, const Transform& tr, const Sprite* s, int screenH, SpriteDraw& d);

// Something in the world's drawing order. Sprite renderers make these; other drawables
// (particles) add theirs through Renderer2D::worldCollectors.
struct WorldItem {
    int layerRank = 0;
    int order = 0;
    uint64_t seq = 0;
    const engine::Renderer* source = nullptr;     // a SpriteRenderer, drawn as such when `draw` is empty
    const DrawEntry* entry = nullptr;             // its place in the frame's draw list
    std::function<void(class Renderer2D&)> draw;  // custom drawing (never culled)
};

// Where the part of a picture its texture keeps goes, given where the whole goes (`dst`).
void PlacePart(const SpriteTex& t, SDL_FRect& dst, SDL_FPoint* centre, bool flipX, bool flipY, bool truncated);

// Shrinks a box (x, y, w, h) to a picture's aspect, centred in it, as an image that keeps its
// picture's aspect draws it.
void FitToAspect(const Sprite& s, float& x, float& y, float& w, float& h);

class Renderer2D {
public:
    Renderer2D();
    ~Renderer2D();
    Renderer2D(const Renderer2D&) = delete;
    Renderer2D& operator=(const Renderer2D&) = delete;

    // Draws with `r` from now on (not owned). The font (content/fonts/*.ttf, else a system
    // font) is found at the first Draw; without one texts are skipped. False only without `r`.
    // `target`: the surface a software renderer draws on, when it was made over one (a
    // window's is found by itself); copies SDL's software renderer does slowly are then
    // made straight into its pixels.
    bool Init(SDL_Renderer* r, std::string* error = nullptr, SDL_Surface* target = nullptr);
    // The whole frame at the engine's screen size. The caller presents.
    void Draw(Engine& e);
    // Frees every texture; call before the SDL renderer goes, or when it changed.
    void ReleaseTextures();
    // Rasterizes a sprite at a size it will be drawn at into the working set of the scene
    // drawn last, so that the frame that first shows it does not wait for it (a host
    // without workers warms a scene's hidden pictures so). True when a raster was made;
    // large pictures are left to be drawn in tiles.
    bool Warm(const Sprite* s, float drawW, float drawH);
    void Warm(const Text& t);

    // Adds extra world items for a frame (for example a particle system's quads).
    std::vector<std::function<void(Engine&, std::vector<WorldItem>&)>> worldCollectors;

    // Drawing primitives for collectors.
    void DrawSprite(const SpriteDraw& d);
    void FillRect(float x, float y, float w, float h, Rgba c);  // SDL pixels, top-left origin

    SDL_Renderer* sdl() const { return ctx_.sdl; }
    // Counters of the last Draw, for the benchmark and tests.
    using Stats = RenderStats;
    Stats stats;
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
    static constexpr int kTileSize = kArtTile;
    // Tiles of a picture with a stand-in to show meanwhile (a zoom has just ended) are
    // rasterized on worker threads. On by default; off, at once.
    bool asyncTiles = true;
    // A new size of a picture the frame already shows (the size a zoom stops at, a drifting
    // cloud's next size) is rasterized on the workers while the size shown stands in, scaled,
    // instead of holding the frame up; and after a scene's first frame its interface pictures,
    // hidden ones too, are made there ahead.
    // For a window, where frames keep time. Off by default: at once, so that a frame is the
    // same whatever the timing.
    bool backgroundRasters = false;
    // The interface pictures made ahead are held packed (compressed, a fiftieth of their
    // size or less) until first shown, then made into textures in a few milliseconds: for an
    // accelerated renderer, where a texture costs its whole size in memory. Off by default.
    bool packMadeAhead = false;
    // Past the budget, a picture's earlier resting size (the other zoom's backdrop) goes a few
    // frames after a new one rests, not seconds; made again should that size come back.
    // For an accelerated renderer, where every texture costs its whole size. Off by default.
    bool latestSizeOnly = false;
    // Picture textures beyond this many bytes are dropped once idle: unused for a few frames
    // and for idleSeconds (0: a budget from the screen size). The scene's working set, what
    // it drew at sizes the pictures rest at, is never dropped while the scene lasts.
    size_t textureBudget = 0;
    double idleSeconds = 3;
    // Scaled copies that cross the screen's edge are cut to the pieces on screen on the
    // software surface (see ClipScaledCopy). On by default; off, SDL copies them whole.
    bool clipScaledCopies = true;
    // Scaled copies and opaque 1:1 ones are made straight into the software target's pixels
    // (see direct_blit.h) where it can be reached. On by default; off, SDL makes them all.
    bool directCopies = true;
    // A picture's texture leaves out its wholly transparent edges (a highlight in a corner of
    // a screen-sized box, the air around a pose), which the copies would only pass over. On by
    // default; the picture is the same. Takes effect for textures made after it is set.
    bool trimEdges = true;
    // Rasters are kept in <data dir>/rasters for later runs. Off, art is rasterized afresh each run.
    bool rasterCache = true;
    // Only what changed since the last frame is drawn again, and the rest of the target left
    // as it is: for a target that keeps its pixels from frame to frame (a software window's
    // surface, not a double-buffered one). Off by default; it takes effect on the software
    // renderer with cullHidden on. The picture is the same as a whole frame's.
    bool partialRedraw = false;
    // After a Draw: whether the whole target was drawn, else the rectangles that were (none
    // when nothing changed), for presenting only those.
    bool changedWhole() const { return changedWhole_; }
    const std::vector<SDL_Rect>& changedRects() const { return changed_; }
    // The next frame is drawn whole (the target lost its pixels: shown anew, resized).
    void RedrawAll();
    // Waits until the rasters being written to the raster cache are there.
    void FinishCacheWrites() { cache_.Finish(); }
    // Which font file is in use (empty when none was found).
    const std::string& fontPath() const;
    static std::string FindFontFile(const std::string& contentDir);

private:
    struct Item;
    bool PlaceTiles(const SpriteDraw& d, std::vector<Item>& items);
    bool ResolveTile(Item& it);
    bool RunRasterJobs();
    void CollectBackground(bool wait, std::chrono::steady_clock::time_point until = {});
    bool PrepareSprite(const SpriteDraw& d, Item& it);
    void NotePending(const SDL_FRect& box);
    void PrepareImage(const Image& img, Item& it);
    bool ImageBox(const Image& img, float& x, float& y, float& w, float& h) const;
    void MakeAhead(Engine& e);
    void PoseAhead(const Sprite* s, float w, float h, Rgba tint);
    bool Cull(std::vector<Item>& items);
    void DrawItem(const Item& it);
    bool Build(Engine& e, Camera* cam, bool zooming);
    void DrawItems(Camera* cam, bool culled);
    bool CopyClipped(SDL_Texture* tex, const SDL_Rect& src, const SDL_FRect& dst);
    bool CopyDirect(SDL_Texture* tex, const SDL_Rect& src, const SDL_FRect& dst, Rgba mod);
    bool FindTarget();
    bool ScaledDirectly(const Item& it) const;
    const PixelView* DirectPixels(SDL_Texture* tex, bool modulated, PixelView& out);
    void CollectParticles(Engine& e, std::vector<WorldItem>& items);
    void DrawParticles(const ParticleSystem* ps);
    SDL_Texture* Tinted(const Item& it);
    uint64_t Signature(const Item& it);
    void KeepUnchanged(std::vector<Item>& items, Camera* cam);
    bool CutsExactly(const Item& it) const;
    SDL_Texture* SolidFor(const Item& it) const;
    void DrawText(const Text& t);
    void Trim();

    // The parts: what they share of the frame, the pictures' textures and the rasters the
    // frame lacks, large pictures' tiles, texts, masked sprites, and what hides what.
    RenderContext ctx_;
    // The software target's pixels, when this frame draws into them directly; the clip in force.
    SDL_Surface* givenTarget_ = nullptr;
    PixelView target_{};
    bool direct_ = false;
    SDL_Rect clip_{};
    RasterCache cache_;
    RasterBatch batch_;
    // Rasters being made on the workers (backgroundRasters), by picture and size.
    struct MadeRaster {
        PreparedRaster raster;
        bool fromCache = false;       // whether the raster cache had it
        std::vector<uint8_t> packed;  // or the raster packed, for a picture held so (see packMadeAhead)
    };
    struct BackgroundRaster {
        RasterJob job;  // what it is for; its raster comes from the future
        std::future<MadeRaster> made;
        // Queued, begun by a worker, or taken back by a frame that wanted it before a worker began it.
        enum { kQueued, kMaking, kLetGo };
        std::shared_ptr<std::atomic<int>> state;
    };
    using BackgroundMap = std::map<std::tuple<std::string, int, int>, BackgroundRaster>;
    BackgroundMap background_;
    BackgroundMap::iterator TakeBackground(BackgroundMap::iterator it, bool adopt);
    std::unique_ptr<TextureCache> textures_;
    std::unique_ptr<TileStreamer> tiles_;
    std::unique_ptr<TextPainter> text_;
    std::unique_ptr<MaskPainter> maskPainter_;
    Occlusion occlusion_;
    // The masks of the frame being drawn, found once per frame.
    std::vector<const SpriteMask*> masks_;
    std::vector<Particle> particles_;  // the live particles of the system being drawn
    // Kept from frame to frame so that a frame allocates little.
    std::vector<Item> items_;
    std::vector<WorldItem> world_;
    std::vector<TilePlace> places_;
    DrawList drawList_;
    std::vector<SDL_Rect> clipRects_;  // the items' clips, then the background's rectangles
    // Pictures being made this round, with the index of the item they would come before; tiles
    // they may hide wait for the next round (deferTiles_), and some did (deferred_). The last
    // round makes all that is left.
    static constexpr int kMaxRounds = 6;
    std::vector<std::pair<size_t, SDL_FRect>> pendingArt_;
    bool deferTiles_ = false, deferred_ = false;
    // Redrawing what changed: the items of the frame being drawn and of the one shown, by
    // signature and box; the target's size and background then.
    struct Shown {
        uint64_t signature = 0;
        SDL_FRect box{};
    };
    bool partial_ = false, redrawAll_ = true, changedWhole_ = true;
    std::vector<Shown> current_, shown_;
    std::vector<SDL_Rect> changed_;
    int shownW_ = 0, shownH_ = 0;
    uint32_t shownBackground_ = 0;
    // Pictures were made or dropped: the frame at which the memory they leave free goes
    // back to the system (0: none pending).
    uint64_t giveBackAt_ = 0;
    float lastOrthoSize_ = 0;
    // How long the last frame took to build and draw its items (see the take-in budget in Draw).
    std::chrono::microseconds lastDrawTime_{0};
    // The working set's scene, and when frames were drawn.
    const void* lastScene_ = nullptr;
    int sceneFrames_ = 0;  // frames drawn of it
    std::string lastSceneName_;
    std::deque<std::pair<uint64_t, double>> clock_;
    // The scene's texts still to be made ahead, the last first.
    std::vector<Ref<Text>> textsAhead_;
    uint64_t idleFrame_ = 0;
    // The same for large pictures' stand-ins: unused for this long and this many frames.
    static constexpr double kStandInIdleSeconds = 0.5;
    static constexpr uint64_t kStandInIdleFrames = 30;
    uint64_t standInIdleFrame_ = 0;
};

}  // namespace engine
