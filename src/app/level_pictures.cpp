#include "app/level_pictures.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>

#include "app/game.h"
#include "camera/camera_controls.h"
#include "levels/level_catalogue.h"
#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "platform/engine.h"
#include "platform/file_io.h"
#include "platform/render_model.h"
#include "platform/ui.h"

namespace app {

namespace fs = std::filesystem;
using engine::Engine;
using engine::Vec3;
using progress::Picture;

namespace {

// Frames before the picture: starts run, the alpaca takes its pose, as a player first sees it.
constexpr int kSettleFrames = 2;
// Room around the board, as a share of the picture.
constexpr float kMargin = 1.15f;
// Half view heights, in world units: tiny boards are not blown up past a few cubes a frame.
constexpr float kMinViewSize = 4.0f, kMaxViewSize = 60.0f;
// Rounded corners, to sit inside the rounded preview frames.
constexpr float kCornerRadius = 18.0f;

// Every canvas goes: the preview is the level, not its buttons.
void HideCanvases(Engine& e) {
    std::vector<engine::GameObject*> canvases;
    e.ForEachObject([&](engine::GameObject* go) {
        if (go->activeSelf() && go->GetComponent<engine::Canvas>()) canvases.push_back(go);
    });
    for (engine::GameObject* go : canvases) go->SetActive(false);
}

struct PlaneBox {
    float loX = std::numeric_limits<float>::max(), loY = std::numeric_limits<float>::max();
    float hiX = -std::numeric_limits<float>::max(), hiY = -std::numeric_limits<float>::max();
    bool empty() const { return loX > hiX; }
};

// Grows `box` by the picture of `sr` as drawn: flat in the camera's plane around its pivot.
void AddSprite(PlaneBox& box, const engine::SpriteRenderer& sr, const engine::Transform& cam) {
    const engine::Sprite* s = sr.sprite;
    if (!sr.isVisible() || !s || s->pixelsPerUnit <= 0 || s->width <= 0 || s->height <= 0) return;
    Vec3 at = cam.rotation().inverse() * (sr.transform()->position() - cam.position());
    Vec3 scale = sr.transform()->lossyScale();
    float k = 1.0f / s->pixelsPerUnit;
    float x0 = -s->pivot.x * k * scale.x, x1 = (s->width - s->pivot.x) * k * scale.x;
    float y0 = s->pivot.y * k * scale.y, y1 = -(s->height - s->pivot.y) * k * scale.y;  // picture y runs down
    box.loX = std::min({box.loX, at.x + x0, at.x + x1});
    box.hiX = std::max({box.hiX, at.x + x0, at.x + x1});
    box.loY = std::min({box.loY, at.y + y0, at.y + y1});
    box.hiY = std::max({box.hiY, at.y + y0, at.y + y1});
}

// Centres the main camera on the board (and the alpaca) and sizes its view to hold them.
void FitCamera(Engine& e) {
    engine::Camera* cam = engine::Camera::main();
    engine::Scene* scene = e.activeScene();
    if (!cam || !scene) return;
    // The picture is taken now, but a following camera must not pull away should a frame pass.
    if (auto* follow = cam->GetComponent<FollowAlpaca>()) follow->SetEnabled(false);
    engine::Transform* ct = cam->transform();
    PlaneBox box;
    for (const char* root : {"Board", "Alpaca"})
        if (engine::GameObject* go = scene->FindRoot(root))
            for (engine::SpriteRenderer* sr : go->GetComponentsInChildren<engine::SpriteRenderer>())
                AddSprite(box, *sr, *ct);
    if (box.empty() || cam->orthographicSize <= 0) return;
    float aspect = static_cast<float>(e.screenWidth) / static_cast<float>(std::max(e.screenHeight, 1));
    float halfW = (box.hiX - box.loX) * 0.5f, halfH = (box.hiY - box.loY) * 0.5f;
    float size = std::clamp(std::max(halfH, halfW / aspect) * kMargin, kMinViewSize, kMaxViewSize);
    float k = size / cam->orthographicSize;
    ct->SetPosition(ct->position() + ct->rotation() * Vec3{(box.loX + box.hiX) * 0.5f, (box.loY + box.hiY) * 0.5f, 0});
    cam->orthographicSize = size;
    // The sky, peaks and hills hang from the camera: scaled with the view they look as in play.
    for (engine::Transform* ch : ct->children()) {
        if (!ch->gameObject()->GetComponentInChildren<engine::SpriteRenderer>(true)) continue;
        Vec3 p = ch->localPosition(), s = ch->localScale();
        ch->SetLocalPosition({p.x * k, p.y * k, p.z});
        ch->SetLocalScale({s.x * k, s.y * k, s.z});
        // The sky is a whole screen's picture that play stretches far past a wide view; just
        // covering the picture shows much the same colours at a fraction of the drawing.
        auto* sr = ch->gameObject()->GetComponent<engine::SpriteRenderer>();
        if (ch->gameObject()->GetComponent<ScaleBackground>() && sr && sr->sprite && sr->sprite->pixelsPerUnit > 0) {
            float w = sr->sprite->width / sr->sprite->pixelsPerUnit, h = sr->sprite->height / sr->sprite->pixelsPerUnit;
            float cover = std::max(2 * size * aspect / w, 2 * size / h) * 1.02f;
            ch->SetLocalScale({cover, cover, s.z});
        }
    }
}

void RoundCorners(Picture& p, float r) {
    r = std::min({r, p.width * 0.5f, p.height * 0.5f});
    int n = static_cast<int>(std::ceil(r));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Coverage of the pixel by the quarter circle, from its centre's distance.
            float dx = r - (x + 0.5f), dy = r - (y + 0.5f);
            float cover = std::clamp(r + 0.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            if (cover >= 1) continue;
            int rx = p.width - 1 - x, by = p.height - 1 - y;
            for (auto [px, py] : {std::pair{x, y}, {rx, y}, {x, by}, {rx, by}}) {
                uint32_t& v = p.pixels[static_cast<size_t>(py) * p.width + px];
                uint32_t a = static_cast<uint32_t>(std::lround((v & 0xFF) * cover));
                v = (v & 0xFFFFFF00u) | a;
            }
        }
}

// A game that holds only level n, on a screen of the picture's size, settings in memory.
std::unique_ptr<Engine> MakeLevelGame(const std::string& contentDir, int level, int width, int height,
                                      std::string& error) {
    app::GameOptions opt;
    opt.contentDir = contentDir;
    opt.dataDir = "";
    opt.scene = "B" + std::to_string(level);
    opt.screenWidth = width;
    opt.screenHeight = height;
    opt.levelExtras = false;  // a picture of the level, not of its lesson
    opt.lights = false;       // the board as built, without glows and passing clouds
    return app::CreateGame(opt, error);
}

// Draws in this process and hands the pictures back, for the level selects of a game.
class PictureMaker : public progress::LevelPictureMaker {
public:
    bool Draw(const std::string& contentDir, int level, int width, int height, Picture& out,
              std::string& error) override {
        return RenderLevelPreview(contentDir, level, width, height, out, error);
    }
    bool Save(const Picture& p, const std::string& path, std::string& error) override {
        return SavePicturePng(p, path, error);
    }
    bool Load(const std::string& path, Picture& out, std::string& error) override {
        return LoadPicturePng(path, out, error);
    }
};

}  // namespace

// ---- drawing ---------------------------------------------------------------------------------

bool DrawLevelPicture(Engine& e, Picture& out, std::string& error) {
    Engine::Scope scope(e);
    for (int i = 0; i < kSettleFrames; ++i) e.Step();
    HideCanvases(e);
    FitCamera(e);
    engine::OffscreenSurface target;
    if (!target.Create(e.screenWidth, e.screenHeight, &error)) return false;
    engine::Renderer2D r;
    if (!r.Init(target.renderer(), &error, target.surface())) return false;
    r.settleFrames = 1;
    r.Draw(e);
    target.Flush();
    SDL_Surface* sf = target.surface();
    out.width = sf->w;
    out.height = sf->h;
    out.pixels.resize(static_cast<size_t>(sf->w) * sf->h);
    if (SDL_MUSTLOCK(sf)) SDL_LockSurface(sf);
    for (int y = 0; y < sf->h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(sf->pixels) + y * sf->pitch);
        for (int x = 0; x < sf->w; ++x) {
            Uint8 cr, cg, cb;
            SDL_GetRGB(row[x], sf->format, &cr, &cg, &cb);
            out.pixels[static_cast<size_t>(y) * sf->w + x] =
                (uint32_t(cr) << 24) | (uint32_t(cg) << 16) | (uint32_t(cb) << 8) | 0xFFu;
        }
    }
    if (SDL_MUSTLOCK(sf)) SDL_UnlockSurface(sf);
    r.ReleaseTextures();  // before the renderer they belong to goes
    RoundCorners(out, kCornerRadius);
    return true;
}

bool RenderLevelPreviewHere(const std::string& contentDir, int level, int width, int height, Picture& out,
                            std::string& error) {
    if (Engine::current()) {
        error = "a game is running here: draw previews in a child process";
        return false;
    }
    std::unique_ptr<Engine> game = MakeLevelGame(contentDir, level, width, height, error);
    return game && DrawLevelPicture(*game, out, error);
}

bool RenderLevelPreview(const std::string& contentDir, int level, int width, int height, Picture& out,
                        std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "a preview needs a size";
        return false;
    }
    // The level gets an engine of its own beside the asking one: its objects, handles and
    // class-wide values are its own, and the asking engine is current again afterwards.
    Engine* asking = Engine::current();
    bool ok = false;
    {
        std::unique_ptr<Engine> game = MakeLevelGame(contentDir, level, width, height, error);
        ok = game && DrawLevelPicture(*game, out, error);
    }
    if (Engine::current() != asking) {
        error = "level " + std::to_string(level) + " preview: the asking game was not put back";
        return false;
    }
    if (!ok) error = "level " + std::to_string(level) + " preview: " + error;
    return ok;
}

void InstallLevelPictures(Engine& e) { e.AddService<progress::LevelPictureMaker>(std::make_unique<PictureMaker>()); }

// ---- files ----------------------------------------------------------------------------------

bool SavePicturePng(const Picture& p, const std::string& path, std::string& error) {
    if (p.width <= 0 || p.height <= 0 || p.pixels.size() != static_cast<size_t>(p.width) * p.height) {
        error = path + ": the picture is empty";
        return false;
    }
    // 0xRRGGBBAA words are SDL's RGBA8888.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(p.pixels.data()), p.width, p.height, 32,
                                                        p.width * 4, SDL_PIXELFORMAT_RGBA8888);
    std::string why;
    bool ok = s && engine::SavePngFile(s, path, &why);
    if (!ok) error = s ? why : path + ": cannot write the picture: " + SDL_GetError();
    if (s) SDL_FreeSurface(s);
    return ok;
}

bool LoadPicturePng(const std::string& path, Picture& out, std::string& error) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA8888, 0) : nullptr;
    if (raw) SDL_FreeSurface(raw);
    if (!s) {
        error = path + ": cannot read the picture: " + IMG_GetError();
        return false;
    }
    out.width = s->w;
    out.height = s->h;
    out.pixels.resize(static_cast<size_t>(s->w) * s->h);
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.pixels.data() + static_cast<size_t>(y) * s->w,
                    static_cast<const Uint8*>(s->pixels) + y * s->pitch, static_cast<size_t>(s->w) * 4);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return true;
}

// ---- alpaca previews ----------------------------------------------------------------------------

int RunPreviewsCommand(const std::vector<std::string>& args, const std::string& contentDir, std::ostream& out,
                       std::ostream& err) {
    std::string outDir;
    std::vector<int> levels;
    int w = progress::kPreviewWidth, h = progress::kPreviewHeight;
    auto bad = [&](const std::string& m) {
        err << "alpaca previews: " << engine::Printable(m, 1000) << "\n";
        return 2;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            out << "usage: alpaca previews --out DIR [--level N]... [--size WxH]\n"
                   "Draws the level select previews of the levels (every level with a board by default)\n"
                   "as DIR/B<n>.png, and says how long each took.\n";
            return 0;
        } else if (a == "--out" && hasValue) {
            outDir = args[++i];
        } else if (a == "--level" && hasValue) {
            char* end = nullptr;
            long n = std::strtol(args[++i].c_str(), &end, 10);
            if (!end || *end || n < 1 || n > 1000) return bad("--level needs a level number");
            levels.push_back(static_cast<int>(n));
        } else if (a == "--size" && hasValue) {
            if (std::sscanf(args[++i].c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 4096 || h > 4096)
                return bad("--size needs WxH");
        } else {
            return bad("unknown or incomplete option '" + a + "'");
        }
    }
    if (outDir.empty()) return bad("--out DIR is needed");
    if (levels.empty())
        for (int n = 1; n <= 1000; ++n)
            if (!levels::LevelBoardFile(contentDir, n).empty()) levels.push_back(n);
    std::error_code ec;
    fs::create_directories(outDir, ec);
    int failed = 0;
    bool unwritten = false;  // a picture that could not be written: exit 2, as for any output file
    for (int n : levels) {
        auto t0 = std::chrono::steady_clock::now();
        Picture pic;
        std::string e;
        std::string file = outDir + "/B" + std::to_string(n) + ".png";
        bool ok = !levels::LevelBoardFile(contentDir, n).empty();
        if (!ok) e = "no board for this level";
        ok = ok && RenderLevelPreview(contentDir, n, w, h, pic, e);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (ok && !SavePicturePng(pic, file, e)) ok = false, unwritten = true;
        if (!ok) {
            err << "B" << n << ": " << engine::Printable(e, 1000) << "\n";
            ++failed;
            continue;
        }
        out << "B" << n << "  " << w << "x" << h << "  " << static_cast<int>(std::lround(ms)) << " ms  " << file
            << "\n";
    }
    return unwritten ? 2 : failed ? 1 : 0;
}

}  // namespace app
