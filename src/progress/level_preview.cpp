#include "progress/level_preview.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>

#include "app/game.h"
#include "camera/camera_controls.h"
#include "isometric/iso_map.h"
#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "platform/engine.h"
#include "platform/file_io.h"
#include "platform/render_model.h"
#include "platform/ui.h"

namespace progress {

namespace fs = std::filesystem;
using engine::Engine;
using engine::Vec3;

namespace {

// Bump when previews are drawn differently, so pictures stored by an older game are redrawn.
constexpr int kPictureVersion = 2;
// Frames before the picture: starts run, the alpaca takes its pose, as a player first sees it.
constexpr int kSettleFrames = 2;
// Room around the board, as a share of the picture.
constexpr float kMargin = 1.15f;
// Half view heights, in world units: tiny boards are not blown up past a few cubes a frame.
constexpr float kMinViewSize = 4.0f, kMaxViewSize = 60.0f;
// Rounded corners, to sit inside the rounded preview frames.
constexpr float kCornerRadius = 18.0f;
// How long a drawing child may take before it is given up (a slow, sanitized build included);
// the game waits that long only if the child hangs.
constexpr int kChildTimeoutMs = 10000;


uint64_t Fnv1a(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string PreviewKey(const std::string& boardText, int width, int height) {
    std::string salt = "|" + std::to_string(width) + "x" + std::to_string(height) + "|v" + std::to_string(kPictureVersion);
    char buf[17];
    std::snprintf(buf, sizeof(buf), "%016llx", static_cast<unsigned long long>(Fnv1a(boardText + salt)));
    return buf;
}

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
    return app::CreateGame(opt, error);
}

// ---- the drawing child ------------------------------------------------------------------

// What the child writes: three words, then the pixels (ok) or the message (failure).
struct ChildHeader {
    uint32_t ok = 0, a = 0, b = 0;  // ok: width, height; failure: message length
};

bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

[[noreturn]] void ChildMain(int fd, const std::string& contentDir, int level, int width, int height) {
    // The asking engine's objects are copied into this process too; the level's own
    // settings object must not take a copied one for the instance and remove itself.
    Zephra::Isometric::IsoMap::_instance.reset();
    std::string error;
    Picture pic;
    std::unique_ptr<Engine> game;
    bool ok = false;
    try {
        game = MakeLevelGame(contentDir, level, width, height, error);
        ok = game && DrawLevelPicture(*game, pic, error);
    } catch (const std::exception& ex) {
        error = ex.what();  // never back into the parent's code, whatever happened
        ok = false;
    }
    ChildHeader h;
    if (ok) {
        h = {1, static_cast<uint32_t>(pic.width), static_cast<uint32_t>(pic.height)};
        ok = WriteAll(fd, &h, sizeof h) && WriteAll(fd, pic.pixels.data(), pic.pixels.size() * sizeof(uint32_t));
    } else {
        h = {0, static_cast<uint32_t>(error.size()), 0};
        ok = WriteAll(fd, &h, sizeof h) && WriteAll(fd, error.data(), error.size());
    }
    // Straight out: no destructors, no exit handlers, nothing of the parent's flushed twice.
    // The game is left to the process's end.
    game.release();
    _exit(ok ? 0 : 1);
}

// Reads everything the child writes, until it closes its end or the time is up.
bool ReadChild(int fd, std::string& data, size_t limit) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildTimeoutMs);
    char buf[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        ssize_t k = read(fd, buf, sizeof buf);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return false;
        if (k == 0) return true;
        data.append(buf, static_cast<size_t>(k));
        if (data.size() > limit) return false;
    }
}

// ---- the previews already made ------------------------------------------------------------

struct Made {
    std::shared_ptr<std::vector<uint32_t>> pixels;  // null: drawing failed, not tried again
    int width = 0, height = 0;
};
// By content folder, level and board key: further engines of the process (tests, tools) share them.
std::map<std::string, Made>& MadeInProcess() {
    static std::map<std::string, Made> m;
    return m;
}

void StorePreview(int level, const std::string& file, const Picture& pic, Engine& e) {
    std::error_code ec;
    fs::path dir = fs::path(file).parent_path();
    fs::create_directories(dir, ec);
    // Earlier pictures of this level were of other boards.
    std::string prefix = "B" + std::to_string(level) + "-";
    for (auto& entry : fs::directory_iterator(dir, ec)) {
        std::string n = entry.path().filename().string();
        if (n.rfind(prefix, 0) == 0 && entry.path().extension() == ".png" && entry.path() != fs::path(file))
            fs::remove(entry.path(), ec);
    }
    // Written aside and renamed, so a reader never finds half a file.
    std::string tmp = file + ".tmp";
    std::string err;
    if (!SavePicturePng(pic, tmp, err)) {
        e.Log("level preview B" + std::to_string(level) + ": " + err);
        return;
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        e.Log("level preview B" + std::to_string(level) + ": " + file + ": " + ec.message());
        fs::remove(tmp, ec);
    }
}

}  // namespace

// ---- drawing ---------------------------------------------------------------------------------

bool DrawLevelPicture(Engine& e, Picture& out, std::string& error) {
    if (Engine::current() != &e) {
        error = "the level to draw is not the current engine";
        return false;
    }
    for (int i = 0; i < kSettleFrames; ++i) e.Step();
    HideCanvases(e);
    FitCamera(e);
    engine::OffscreenSurface target;
    if (!target.Create(e.screenWidth, e.screenHeight, &error)) return false;
    engine::Renderer2D r;
    if (!r.Init(target.renderer(), &error)) return false;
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
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot draw the preview: ") + std::strerror(errno);
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot draw the preview: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        ChildMain(fds[1], contentDir, level, width, height);
    }
    close(fds[1]);
    std::string data;
    size_t limit = sizeof(ChildHeader) + static_cast<size_t>(width) * height * sizeof(uint32_t) + 4096;
    bool finished = ReadChild(fds[0], data, limit);
    close(fds[0]);
    if (!finished) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string what = "level " + std::to_string(level) + " preview: ";
    if (!finished) {
        error = what + "the drawing process did not finish";
        return false;
    }
    ChildHeader h;
    if (data.size() < sizeof h) {
        error = what + "the drawing process ended without a picture";
        return false;
    }
    std::memcpy(&h, data.data(), sizeof h);
    if (!h.ok) {
        error = what + data.substr(sizeof h, h.a);
        return false;
    }
    size_t n = static_cast<size_t>(h.a) * h.b;
    if (h.a != static_cast<uint32_t>(width) || h.b != static_cast<uint32_t>(height) ||
        data.size() != sizeof h + n * sizeof(uint32_t)) {
        error = what + "the drawing process sent a picture of the wrong size";
        return false;
    }
    out.width = width;
    out.height = height;
    out.pixels.resize(n);
    std::memcpy(out.pixels.data(), data.data() + sizeof h, n * sizeof(uint32_t));
    return true;
}

// ---- files ----------------------------------------------------------------------------------

std::string LevelBoardFile(const std::string& contentDir, int level) {
    // One read per content folder: the list of levels does not change while the game runs.
    static std::map<std::string, std::map<int, std::string>> boards;
    auto it = boards.find(contentDir);
    if (it == boards.end()) {
        std::map<int, std::string> found;
        engine::json j;
        std::string err;
        if (engine::ReadJsonFile(contentDir + "/levels.json", j, err) && j.is_object() && j.contains("levels") &&
            j["levels"].is_array())
            for (auto& l : j["levels"])
                if (l.is_object() && l.contains("level") && l["level"].is_number_integer() && l.contains("board") &&
                    l["board"].is_string())
                    found[l["level"].get<int>()] = contentDir + "/" + l["board"].get<std::string>();
        it = boards.emplace(contentDir, std::move(found)).first;
    }
    auto b = it->second.find(level);
    return b == it->second.end() ? std::string() : b->second;
}

std::string PreviewCacheFile(const std::string& dataDir, int level, const std::string& boardText, int width,
                             int height) {
    return dataDir + "/previews/B" + std::to_string(level) + "-" + PreviewKey(boardText, width, height) + ".png";
}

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
        std::memcpy(out.pixels.data() + static_cast<size_t>(y) * s->w, static_cast<const Uint8*>(s->pixels) + y * s->pitch,
                    static_cast<size_t>(s->w) * 4);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return true;
}

// ---- the level selects' previews ------------------------------------------------------------

const engine::Sprite* EnsureLevelPreview(int level) {
    Engine* e = Engine::current();
    auto* rs = e ? e->service<engine::RenderService>() : nullptr;
    if (!rs) return nullptr;
    std::string name = "previews/B" + std::to_string(level);
    if (const engine::Sprite* s = rs->sprites.Find(name)) return s;
    const std::string& contentDir = e->config().contentDir;
    std::string board = LevelBoardFile(contentDir, level);
    std::string text;
    if (board.empty() || !engine::ReadTextFile(board, text)) return nullptr;
    const int w = kPreviewWidth, h = kPreviewHeight;

    Made made;
    std::string err;
    std::string file = e->config().dataDir.empty() ? "" : PreviewCacheFile(e->config().dataDir, level, text, w, h);
    Picture pic;
    if (!file.empty() && fs::exists(file)) {
        if (LoadPicturePng(file, pic, err) && pic.width == w && pic.height == h)
            made = {std::make_shared<std::vector<uint32_t>>(std::move(pic.pixels)), w, h};
        else
            e->Log("level preview B" + std::to_string(level) + ": " + (err.empty() ? file + ": not a preview" : err));
    }
    std::string key = contentDir + "\n" + std::to_string(level) + "\n" + PreviewKey(text, w, h);
    auto& known = MadeInProcess();
    if (!made.pixels) {
        auto it = known.find(key);
        if (it != known.end()) {
            if (!it->second.pixels) return nullptr;  // failed before; the log said why
            made = it->second;
        } else if (RenderLevelPreview(contentDir, level, w, h, pic, err)) {
            made = {std::make_shared<std::vector<uint32_t>>(pic.pixels), w, h};
            if (!file.empty()) StorePreview(level, file, pic, *e);
        } else {
            e->Log(err);
            known[key] = Made{};
            return nullptr;
        }
    }
    known[key] = made;
    engine::Sprite s;
    s.name = name;
    s.width = made.width;
    s.height = made.height;
    s.pivot = {made.width * 0.5f, made.height * 0.5f};
    s.pixelsPerUnit = 128;
    s.pixels = made.pixels;
    return rs->sprites.Add(std::move(s));
}

// ---- alpaca previews ----------------------------------------------------------------------------

int RunPreviewsCommand(const std::vector<std::string>& args, const std::string& contentDir, std::ostream& out,
                       std::ostream& err) {
    std::string outDir;
    std::vector<int> levels;
    int w = kPreviewWidth, h = kPreviewHeight;
    auto bad = [&](const std::string& m) {
        err << "alpaca previews: " << m << "\n";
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
            if (!LevelBoardFile(contentDir, n).empty()) levels.push_back(n);
    std::error_code ec;
    fs::create_directories(outDir, ec);
    int failed = 0;
    for (int n : levels) {
        auto t0 = std::chrono::steady_clock::now();
        Picture pic;
        std::string e;
        std::string file = outDir + "/B" + std::to_string(n) + ".png";
        bool ok = !LevelBoardFile(contentDir, n).empty();
        if (!ok) e = "no board for this level";
        ok = ok && RenderLevelPreviewHere(contentDir, n, w, h, pic, e);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ok = ok && SavePicturePng(pic, file, e);
        if (!ok) {
            err << "B" << n << ": " << e << "\n";
            ++failed;
            continue;
        }
        out << "B" << n << "  " << w << "x" << h << "  " << static_cast<int>(std::lround(ms)) << " ms  " << file << "\n";
    }
    return failed ? 1 : 0;
}

}  // namespace progress
