/*
 * Turns sprites, sorting layers and the camera into a sorted list of pictures placed on the
 * screen. The registry measures picture files without decoding them and hands out plain pointers
 * to sprites it owns; component fields reach them through ReadSpriteRef. For each frame,
 * BuildDrawList walks the active objects, PlaceOnScreen maps each sprite through the camera,
 * OffScreen drops what cannot be seen, and the rest is sorted by layer rank, order and creation.
 * The layer names are one list shared by the whole program, and a renderer's rank is looked up in
 * it at every build.
 */
#include "platform/render_model.h"
#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include "platform/file_io.h"

namespace engine {

// ---- sprite registry --------------------------------------------------------------------

namespace {
// Art is drawn at most this many pixels a side at its own size; a declared size beyond it
// is a broken or hostile file, whose rasterizing would take minutes and gigabytes.
constexpr int kMaxArtSide = 8192;

enum class Size { Unreadable, Ok, TooLarge };

// Reads the pixel size of an SVG (width/height attributes) or a PNG (IHDR).
Size ImageSize(const std::string& path, int& w, int& h) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Size::Unreadable;
    auto bounded = [&] { return w > kMaxArtSide || h > kMaxArtSide ? Size::TooLarge : Size::Ok; };
    if (path.size() > 4 && path.substr(path.size() - 4) == ".png") {
        // 24 bytes reach just past the two sizes: 8 of signature, 8 of chunk length and type, then
        // width at offset 16 and height at 20.
        unsigned char head[24];
        if (!in.read(reinterpret_cast<char*>(head), 24)) return Size::Unreadable;
        // PNG stores numbers with the highest byte first: the bytes 0, 0, 1, 0 give 256.
        uint32_t uw = (uint32_t(head[16]) << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
        uint32_t uh = (uint32_t(head[20]) << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
        if (uw == 0 || uh == 0) return Size::Unreadable;
        // Compared while still unsigned. A value with the top bit set would become a negative int
        // and pass a signed check.
        if (uw > uint32_t(kMaxArtSide) || uh > uint32_t(kMaxArtSide)) return Size::TooLarge;
        w = static_cast<int>(uw);
        h = static_cast<int>(uh);
        return Size::Ok;
    }
    // Only the first 4096 bytes are searched for the root tag. A shorter file makes the read stop
    // early, so the text is cut to the count actually read.
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    size_t svg = text.find("<svg");
    if (svg == std::string::npos) return Size::Unreadable;
    // The root tag's own attributes only: a child's width says nothing of the picture.
    size_t close = text.find('>', svg);
    std::string root = text.substr(svg, close == std::string::npos ? std::string::npos : close - svg);
    auto attr = [&](const char* name) -> double {
        for (char q : {'"', '\''}) {
            // The leading space keeps "stroke-width=" from matching "width". strtod stops at the
            // first character that is not part of a number, so "64px" gives 64, and a missing
            // attribute gives 0.
            std::string key = std::string(" ") + name + "=" + q;
            size_t p = root.find(key);
            if (p != std::string::npos) return std::strtod(root.c_str() + p + key.size(), nullptr);
        }
        return 0;
    };
    // Rounds to the nearest pixel, so 23.5 becomes 24 and anything below 0.5 counts as no size.
    // From 1e7 up the result is one past the limit, which gets the picture refused without
    // overflowing the int.
    auto toPixels = [](double v) {
        return v >= 0.5 && v < 1e7 ? static_cast<int>(v + 0.5) : v >= 1e7 ? kMaxArtSide + 1 : 0;
    };
    w = toPixels(attr("width"));
    h = toPixels(attr("height"));
    // If either side is missing, both are taken from the viewBox, whose last two numbers are width
    // and height: "0 0 32 16" gives 32 by 16. The offset of 9 skips the name, the equals sign and
    // the opening quote.
    if (w <= 0 || h <= 0) {
        size_t p = root.find("viewBox=");
        if (p != std::string::npos && p + 9 <= root.size()) {
            double a, b, c, d;
            if (std::sscanf(root.c_str() + p + 9, "%lf %lf %lf %lf", &a, &b, &c, &d) == 4) {
                w = toPixels(c);
                h = toPixels(d);
            }
        }
    }
    if (w <= 0 || h <= 0) return Size::Unreadable;
    return bounded();
}

// Art refused for its size: one transparent pixel in its place, so scenes still load.
std::unique_ptr<Sprite> RefuseLarge(const std::string& name, const std::string& file) {
    if (Engine* e = Engine::current())
        e->Log(Printable("art: " + file + ": larger than " + std::to_string(kMaxArtSide) + "x" +
                         std::to_string(kMaxArtSide) + " pixels, drawn as empty"));
    auto s = std::make_unique<Sprite>();
    s->name = name;
    s->file = file;
    // Size and pixel buffer must agree: one pixel, whose zero value has zero alpha. Having pixels
    // marks the sprite as generated, so the refused file is not needed for drawing.
    s->width = s->height = 1;
    s->pivot = {0.5f, 0.5f};
    s->pixels = std::make_shared<std::vector<uint32_t>>(1, 0u);
    return s;
}
}  // namespace

// Reads the manifest entry by entry and stops at the first bad one; the entries before it stay
// registered. The directory is stored before anything can fail or return early, because Find needs
// it even when there is no manifest.
bool SpriteRegistry::Load(const std::string& artDir, std::string* error) {
    artDir_ = artDir;
    json j;
    std::string err;
    std::string manifest = artDir + "/sprites.json";
    std::error_code ec;
    if (!std::filesystem::exists(manifest, ec)) return true;  // no manifest: sprites are found by file name
    if (!ReadJsonFile(manifest, j, err)) {
        if (error) *error = err;
        return false;
    }
    if (!j.is_object()) {
        if (error) *error = manifest + ": expected an object of sprites";
        return false;
    }
    auto bad = [&](const std::string& key, const std::string& what) {
        if (error) *error = Printable(manifest + ": " + key + ": expected " + what);
        return false;
    };
    // The limit keeps later float conversions and pivot arithmetic in a sane range. The kind is
    // tested first because get<double> throws on a value that is not a number.
    auto number = [](const json& v) { return v.is_number() && std::fabs(v.get<double>()) <= 1e6; };
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it->is_object() || !it->contains("file")) continue;
        const json& e = *it;
        if (!e["file"].is_string()) return bad(it.key() + ".file", "the name of a picture file");
        // Zero must be refused here, since sizes and screen scales are divided by this value.
        if (e.contains("ppu") && !(number(e["ppu"]) && e["ppu"].get<double>() > 0))
            return bad(it.key() + ".ppu", "a number above 0");
        if (e.contains("smooth") && !e["smooth"].is_boolean()) return bad(it.key() + ".smooth", "true or false");
        if (e.contains("pivot") &&
            !(e["pivot"].is_array() && e["pivot"].size() == 2 && number(e["pivot"][0]) && number(e["pivot"][1])))
            return bad(it.key() + ".pivot", "[x, y] in pixels");
        auto s = std::make_unique<Sprite>();
        s->name = it.key();
        s->file = e["file"].get<std::string>();
        s->pixelsPerUnit = e.contains("ppu") ? e["ppu"].get<float>() : 128.0f;
        s->smooth = e.contains("smooth") && e["smooth"].get<bool>();
        Size size = ImageSize(artDir + "/" + s->file, s->width, s->height);
        if (size == Size::TooLarge) {
            auto empty = RefuseLarge(s->name, s->file);
            empty->pixelsPerUnit = s->pixelsPerUnit;
            sprites_[s->name] = std::move(empty);
            continue;
        }
        if (size != Size::Ok) {
            if (error) *error = Printable(manifest + ": " + it.key() + ": cannot read the size of " + s->file);
            return false;
        }
        // The pivot counts pixels from the top-left corner. Without one the centre is used: a 128
        // by 64 picture gets (64, 32).
        if (e.contains("pivot"))
            s->pivot = {e["pivot"][0].get<float>(), e["pivot"][1].get<float>()};
        else
            s->pivot = {s->width * 0.5f, s->height * 0.5f};
        sprites_[s->name] = std::move(s);
    }
    return true;
}

// Looks among the registered sprites first, then tries the art directory with .svg before .png,
// and registers what it finds so the file is measured once. A miss is not remembered, so an
// unknown name goes to the disk on every call. An .svg that cannot be measured does not stop the
// .png from being tried.
const Sprite* SpriteRegistry::Find(const std::string& name) {
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second.get();
    if (artDir_.empty()) return nullptr;
    for (const char* ext : {".svg", ".png"}) {
        int w = 0, h = 0;
        std::string file = name + ext;
        Size size = ImageSize(artDir_ + "/" + file, w, h);
        if (size == Size::TooLarge) {
            const Sprite* raw = (sprites_[name] = RefuseLarge(name, file)).get();
            return raw;
        }
        if (size == Size::Ok) {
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

// Takes ownership and returns a pointer that stays valid while the entry does. Adding under a name
// already in use destroys the earlier sprite, so no renderer may still point at that one.
const Sprite* SpriteRegistry::Add(Sprite s) {
    auto p = std::make_unique<Sprite>(std::move(s));
    const Sprite* raw = p.get();
    // The name can still be read here because std::move is only a cast; p is emptied inside the
    // assignment, after the slot has been found.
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
        // One record per name for the life of the program, so two fields naming the same sprite
        // get equal pointers.
        auto& s = bare[j.get<std::string>()];
        if (!s) {
            s = std::make_unique<Sprite>();
            s->name = j.get<std::string>();
        }
        out = s.get();
        return true;
    }
    // An unknown name leaves the field null as well as failing the load.
    out = rs->sprites.Find(j.get<std::string>());
    if (!out) return ctx.Fail("unknown sprite '" + j.get<std::string>() + "'");
    return true;
}
json WriteSpriteRef(const Sprite* s) { return s ? json(s->name) : json(nullptr); }
}  // namespace detail

// ---- sorting layers ----------------------------------------------------------------------

namespace {
// A function-local static is built on first use, so the list is ready even for code that runs
// during static initialization.
std::vector<std::string>& LayerNames() {
    static std::vector<std::string> n{"Default"};
    return n;
}
}  // namespace

// Keeps the rule that "Default" is always in the list, which IndexOf depends on. {"Back", "Front"}
// becomes {"Default", "Back", "Front"}; a list that already names it keeps its own order.
void SortingLayers::Set(std::vector<std::string> names) {
    if (std::find(names.begin(), names.end(), "Default") == names.end()) names.insert(names.begin(), "Default");
    LayerNames() = std::move(names);
}
const std::vector<std::string>& SortingLayers::names() { return LayerNames(); }
// The rank is the position in the list. With {"Sky", "Default", "UI"}, "UI" gives 2 and an unknown
// name gives 1, the place of "Default". Ranks change when Set is called, so they should not be
// stored.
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
    // Sizes use the absolute scale, while the centre offsets below keep its sign so that a
    // mirrored picture moves to the other side of its pivot. 256 pixels at 128 per unit and scale
    // -1 are 2 units wide.
    float w = sprite->width / sprite->pixelsPerUnit * std::fabs(s.x);
    float h = sprite->height / sprite->pixelsPerUnit * std::fabs(s.y);
    // Offset of the picture's centre from the pivot, in the camera's plane.
    float cx = (sprite->width * 0.5f - sprite->pivot.x) / sprite->pixelsPerUnit * s.x;
    // The operands are the other way round from cx because the pivot is measured downward and
    // world y points up.
    float cy = (sprite->pivot.y - sprite->height * 0.5f) / sprite->pixelsPerUnit * s.y;
    Camera* cam = Camera::main();
    Quat r = cam ? cam->transform()->rotation() : transform()->rotation();
    Vec3 right = r * Vec3::right(), up = r * Vec3::up();
    Vec3 c = p + right * cx + up * cy;
    // Half the upright box around the turned rectangle: each axis adds up what the width and the
    // height contribute to it. An unturned 2 by 1 picture gives (1, 0.5, 0).
    Vec3 ext{(std::fabs(right.x) * w + std::fabs(up.x) * h) * 0.5f,
             (std::fabs(right.y) * w + std::fabs(up.y) * h) * 0.5f,
             (std::fabs(right.z) * w + std::fabs(up.z) * h) * 0.5f};
    return Bounds(c, ext * 2.0f);
}

// ---- camera ---------------------------------------------------------------------------------

Camera* Camera::main() {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    // Tagged objects without a camera, or with a disabled one, are passed over. The result can be
    // null, which callers have to handle.
    for (GameObject* g : e->FindGameObjectsWithTag("MainCamera"))
        if (auto* c = g->GetComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
    return nullptr;
}

float Camera::pixelsPerUnit() const {
    int h = Screen::height();
    // A screen 1080 pixels high with size 7.5 gives 1080 / 15 = 72 pixels per unit. The fallback
    // of 1 avoids dividing by zero when the size is not positive.
    return orthographicSize > 0 ? h / (2.0f * orthographicSize) : 1.0f;
}

// Turns the point into the camera's own axes, then scales from the middle of the screen. At 72
// pixels per unit on 1920 by 1080, a local (1, 2) lands at (1032, 684). ScreenToWorldPoint undoes
// these steps in reverse, so the two must change together.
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
    // An orthographic view has parallel rays, so only the origin depends on the screen point. With
    // the default nearClip of -100 the ray starts behind the camera.
    Vec3 o = ScreenToWorldPoint({screen.x, screen.y, nearClip});
    return {o, transform()->forward()};
}

// ---- draw list ------------------------------------------------------------------------------

bool PlaceOnScreen(const Camera& cam, const Transform& tr, const Sprite* s, int screenH, DrawEntry& d) {
    // Fills in only the sprite, position, scale and angle; colour, flips and order are left to the
    // caller. On false, d is untouched.
    if (!s || s->pixelsPerUnit <= 0) return false;
    Vec3 sp = cam.WorldToScreenPoint(tr.position());
    Vec3 ls = tr.lossyScale();
    // Screen pixels per picture pixel: 72 / 128 = 0.5625, so a 128 pixel picture covers 72 pixels
    // at scale 1.
    float k = cam.pixelsPerUnit() / s->pixelsPerUnit;
    d.sprite = s;
    d.x = sp.x;
    // Flips from bottom-up to top-down: 684 on a 1080 screen becomes 396. screenH must match
    // Screen::height(), which WorldToScreenPoint used.
    d.y = screenH - sp.y;
    d.scaleX = ls.x * k;
    d.scaleY = ls.y * k;
    float ez = tr.eulerAngles().z;
    // Brings the angle into the half turn either side of zero: 350 becomes -10, drawn as 10
    // clockwise. Tiny angles become exactly 0, which lets OffScreen use its tighter box test.
    if (ez > 180) ez -= 360;
    d.angle = std::fabs(ez) < 1e-3f ? 0 : -ez;  // counter-clockwise in the world is clockwise for SDL
    return true;
}

namespace {

// Whether a placed picture lies wholly off the screen (turned pictures: the circle about the
// pivot through the farthest corner).
bool OffScreen(const DrawEntry& d, int screenW, int screenH) {
    const Sprite* s = d.sprite;
    float ax = std::fabs(d.scaleX), ay = std::fabs(d.scaleY);
    // A flip and a negative scale cancel each other out. When only one applies, the pivot is
    // measured from the opposite edge: 20 of 100 pixels becomes 80.
    bool fx = d.flipX != (d.scaleX < 0), fy = d.flipY != (d.scaleY < 0);
    float w = s->width * ax, h = s->height * ay;
    float pvx = (fx ? s->width - s->pivot.x : s->pivot.x) * ax;
    float pvy = (fy ? s->height - s->pivot.y : s->pivot.y) * ay;
    float x0 = d.x - pvx, y0 = d.y - pvy, x1 = x0 + w, y1 = y0 + h;
    if (d.angle != 0) {
        // The farthest corner uses the longer part on each axis. With w = 40, pvx = 10, h = 50 and
        // pvy = 10, that is hypot(30, 40) = 50, which holds at any angle.
        float r = std::hypot(std::max(pvx, w - pvx), std::max(pvy, h - pvy));
        x0 = d.x - r, y0 = d.y - r, x1 = d.x + r, y1 = d.y + r;
    }
    return x0 > screenW || y0 > screenH || x1 < 0 || y1 < 0 || w <= 0 || h <= 0;
}

}  // namespace

// Replaces the contents of out. The entries and masks hold plain pointers to components and
// sprites, so the list must be used before any of those are destroyed.
void BuildDrawList(Engine& e, const Camera& cam, int screenW, int screenH, DrawList& out) {
    out.world.clear();
    out.masks.clear();
    out.culled = 0;
    e.ForEachObject([&](GameObject* go) {
        if (!go->activeInHierarchy()) return;
        for (auto& c : go->components()) {
            if (auto* sr = dynamic_cast<SpriteRenderer*>(c.get())) {
                // Hidden or fully transparent renderers are dropped without being counted in
                // culled, which covers only pictures found to be off the screen.
                if (!sr->isVisible() || !sr->sprite || sr->color.a <= 0) continue;
                DrawEntry d;
                if (!PlaceOnScreen(cam, *sr->transform(), sr->sprite, screenH, d)) continue;
                d.layerRank = sr->sortingLayerID();
                d.order = sr->sortingOrder;
                d.seq = sr->creationSeq();
                d.source = sr;
                d.color = sr->color;
                // The flips have to be set before the OffScreen call, which uses them to place the
                // pivot.
                d.flipX = sr->flipX;
                d.flipY = sr->flipY;
                d.mask = sr->maskInteraction;
                // A masked sprite is cut by masks that may lie anywhere: never culled here.
                if (d.mask == MaskInteraction::None && OffScreen(d, screenW, screenH)) {
                    ++out.culled;
                    continue;
                }
                out.world.push_back(d);
            } else if (auto* m = dynamic_cast<SpriteMask*>(c.get())) {
                if (m->isVisible() && m->sprite) out.masks.push_back(m);
            }
        }
    });
    // Layer outranks order: rank 0 with order 5 is drawn before rank 1 with order -3. Within equal
    // layer and order, the renderer created later is drawn on top.
    std::stable_sort(out.world.begin(), out.world.end(), [](const DrawEntry& a, const DrawEntry& b) {
        if (a.layerRank != b.layerRank) return a.layerRank < b.layerRank;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });
}

}  // namespace engine
