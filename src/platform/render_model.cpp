#include "platform/render_model.h"
#include "platform/reflect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {

// ---- sprite registry --------------------------------------------------------------------

namespace {
// Reads the pixel size of an SVG (width/height attributes) or a PNG (IHDR).
bool ImageSize(const std::string& path, int& w, int& h) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    if (path.size() > 4 && path.substr(path.size() - 4) == ".png") {
        unsigned char head[24];
        if (!in.read(reinterpret_cast<char*>(head), 24)) return false;
        w = (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
        h = (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
        return w > 0 && h > 0;
    }
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    size_t svg = text.find("<svg");
    if (svg == std::string::npos) return false;
    auto attr = [&](const char* name) -> float {
        std::string key = std::string(" ") + name + "=\"";
        size_t p = text.find(key, svg);
        if (p == std::string::npos) return 0;
        return std::strtof(text.c_str() + p + key.size(), nullptr);
    };
    w = static_cast<int>(attr("width") + 0.5f);
    h = static_cast<int>(attr("height") + 0.5f);
    if (w <= 0 || h <= 0) {
        size_t p = text.find("viewBox=\"", svg);
        if (p != std::string::npos) {
            float a, b, c, d;
            if (std::sscanf(text.c_str() + p + 9, "%f %f %f %f", &a, &b, &c, &d) == 4) {
                w = static_cast<int>(c + 0.5f);
                h = static_cast<int>(d + 0.5f);
            }
        }
    }
    return w > 0 && h > 0;
}
}  // namespace

bool SpriteRegistry::Load(const std::string& artDir, std::string* error) {
    artDir_ = artDir;
    json j;
    std::string err;
    std::string manifest = artDir + "/sprites.json";
    std::ifstream probe(manifest);
    if (!probe) return true;  // no manifest: sprites are found by file name
    if (!ReadJsonFile(manifest, j, err)) {
        if (error) *error = err;
        return false;
    }
    if (!j.is_object()) {
        if (error) *error = manifest + ": expected an object of sprites";
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it->is_object() || !it->contains("file")) continue;
        auto s = std::make_unique<Sprite>();
        s->name = it.key();
        s->file = (*it)["file"].get<std::string>();
        s->pixelsPerUnit = it->value("ppu", 128.0f);
        s->smooth = it->value("smooth", false);
        if (!ImageSize(artDir + "/" + s->file, s->width, s->height)) {
            if (error) *error = manifest + ": " + it.key() + ": cannot read the size of " + s->file;
            return false;
        }
        if (it->contains("pivot") && (*it)["pivot"].is_array() && (*it)["pivot"].size() == 2)
            s->pivot = {(*it)["pivot"][0].get<float>(), (*it)["pivot"][1].get<float>()};
        else
            s->pivot = {s->width * 0.5f, s->height * 0.5f};
        sprites_[s->name] = std::move(s);
    }
    return true;
}

const Sprite* SpriteRegistry::Find(const std::string& name) {
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second.get();
    if (artDir_.empty()) return nullptr;
    for (const char* ext : {".svg", ".png"}) {
        int w = 0, h = 0;
        std::string file = name + ext;
        if (ImageSize(artDir_ + "/" + file, w, h)) {
            auto s = std::make_unique<Sprite>();
            s->name = name;
            s->file = file;
            s->width = w;
            s->height = h;
            s->pivot = {w * 0.5f, h * 0.5f};
            const Sprite* raw = s.get();
            sprites_[name] = std::move(s);
            return raw;
        }
    }
    return nullptr;
}

const Sprite* SpriteRegistry::Add(Sprite s) {
    auto p = std::make_unique<Sprite>(std::move(s));
    const Sprite* raw = p.get();
    sprites_[p->name] = std::move(p);
    return raw;
}

namespace detail {
bool ReadSpriteRef(const json& j, const Sprite*& out, LoadContext& ctx) {
    if (j.is_null()) {
        out = nullptr;
        return true;
    }
    if (!j.is_string()) return ctx.Fail("expected a sprite name");
    Engine* e = Engine::current();
    RenderService* rs = e ? e->service<RenderService>() : nullptr;
    if (!rs) {
        // No drawing service (bare tests): a named sprite stands as a bare record.
        static std::map<std::string, std::unique_ptr<Sprite>> bare;
        auto& s = bare[j.get<std::string>()];
        if (!s) {
            s = std::make_unique<Sprite>();
            s->name = j.get<std::string>();
        }
        out = s.get();
        return true;
    }
    out = rs->sprites.Find(j.get<std::string>());
    if (!out) return ctx.Fail("unknown sprite '" + j.get<std::string>() + "'");
    return true;
}
json WriteSpriteRef(const Sprite* s) { return s ? json(s->name) : json(nullptr); }
}  // namespace detail

// ---- sorting layers ----------------------------------------------------------------------

namespace {
std::vector<std::string>& LayerNames() {
    static std::vector<std::string> n{"Default"};
    return n;
}
}  // namespace

void SortingLayers::Set(std::vector<std::string> names) {
    if (std::find(names.begin(), names.end(), "Default") == names.end()) names.insert(names.begin(), "Default");
    LayerNames() = std::move(names);
}
const std::vector<std::string>& SortingLayers::names() { return LayerNames(); }
int SortingLayers::IndexOf(const std::string& name) {
    auto& n = LayerNames();
    auto it = std::find(n.begin(), n.end(), name);
    if (it == n.end()) it = std::find(n.begin(), n.end(), "Default");
    return static_cast<int>(it - n.begin());
}

// ---- bounds ----------------------------------------------------------------------------------


Bounds Renderer::bounds() const { return Bounds(transform()->position(), {0, 0, 0}); }

// A sprite is a flat picture facing the camera; its bounds are the box around that picture
// in world space, which is what the toolkit needs to compare sprites.
Bounds SpriteRenderer::bounds() const {
    Vec3 p = transform()->position();
    if (!sprite || sprite->pixelsPerUnit <= 0) return Bounds(p, {0, 0, 0});
    Vec3 s = transform()->lossyScale();
    float w = sprite->width / sprite->pixelsPerUnit * std::fabs(s.x);
    float h = sprite->height / sprite->pixelsPerUnit * std::fabs(s.y);
    // Offset of the picture's centre from the pivot, in the camera's plane.
    float cx = (sprite->width * 0.5f - sprite->pivot.x) / sprite->pixelsPerUnit * s.x;
    float cy = (sprite->pivot.y - sprite->height * 0.5f) / sprite->pixelsPerUnit * s.y;
    Camera* cam = Camera::main();
    Quat r = cam ? cam->transform()->rotation() : transform()->rotation();
    Vec3 right = r * Vec3::right(), up = r * Vec3::up();
    Vec3 c = p + right * cx + up * cy;
    Vec3 ext{(std::fabs(right.x) * w + std::fabs(up.x) * h) * 0.5f, (std::fabs(right.y) * w + std::fabs(up.y) * h) * 0.5f,
             (std::fabs(right.z) * w + std::fabs(up.z) * h) * 0.5f};
    return Bounds(c, ext * 2.0f);
}

// ---- camera ---------------------------------------------------------------------------------

Camera* Camera::main() {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    for (GameObject* g : e->FindGameObjectsWithTag("MainCamera"))
        if (auto* c = g->GetComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
    return nullptr;
}

float Camera::pixelsPerUnit() const {
    int h = Screen::height();
    return orthographicSize > 0 ? h / (2.0f * orthographicSize) : 1.0f;
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    Quat inv = transform()->rotation().inverse();
    Vec3 local = inv * (world - transform()->position());
    float ppu = pixelsPerUnit();
    return {Screen::width() * 0.5f + local.x * ppu, Screen::height() * 0.5f + local.y * ppu, local.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    float ppu = pixelsPerUnit();
    Vec3 local{(screen.x - Screen::width() * 0.5f) / ppu, (screen.y - Screen::height() * 0.5f) / ppu, screen.z};
    return transform()->position() + transform()->rotation() * local;
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
    Vec3 o = ScreenToWorldPoint({screen.x, screen.y, nearClip});
    return {o, transform()->forward()};
}

}  // namespace engine
