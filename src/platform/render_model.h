// The drawing model: sprites, sprite renderers, sorting layers, masks and the camera.
// These are data; a renderer (window or screenshot) draws them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/bounds.h"
#include "platform/component.h"

namespace engine {

// A picture from content/art/, described in content/art/sprites.json.
struct Sprite {
    std::string name;           // "blocks/grass"
    std::string file;           // path relative to content/art/
    int width = 0, height = 0;  // pixels
    Vec2 pivot;                 // pixels from the top-left corner
    float pixelsPerUnit = 128;
    // A picture without edges (a sky gradient): an accelerated renderer may draw it
    // enlarged from a smaller raster and nobody can tell.
    bool smooth = false;
    // Generated sprites (text banners, previews) are drawn from pixels made at run time.
    std::shared_ptr<std::vector<uint32_t>> pixels;  // RGBA8, width*height, when generated
    mutable void* backendTexture = nullptr;         // cached by the renderer
};

class SpriteRegistry {
public:
    // Reads content/art/sprites.json; sprites not listed there are found by file name
    // (name + ".svg" or ".png") with a centred pivot.
    bool Load(const std::string& artDir, std::string* error);
    const Sprite* Find(const std::string& name);
    const Sprite* Add(Sprite s);  // generated sprites
    const std::string& artDir() const { return artDir_; }
    const std::map<std::string, std::unique_ptr<Sprite>>& all() const { return sprites_; }

private:
    std::string artDir_;
    std::map<std::string, std::unique_ptr<Sprite>> sprites_;
};

// Sorting layers in drawing order, from content/sorting_layers.json (["Default", ...]).
struct SortingLayers {
    static void Set(std::vector<std::string> names);
    static const std::vector<std::string>& names();
    static int IndexOf(const std::string& name);  // drawing rank; unknown names rank as "Default"
    static int NameToID(const std::string& name) { return IndexOf(name); }
};

enum class MaskInteraction { None = 0, VisibleInsideMask = 1, VisibleOutsideMask = 2 };

// Anything with a place in the drawing order.
class Renderer : public Component {
public:
    std::string sortingLayerName = "Default";
    int sortingOrder = 0;
    bool rendererEnabled = true;  // the renderer's own switch, beside the component's
    int sortingLayerID() const { return SortingLayers::IndexOf(sortingLayerName); }
    virtual Bounds bounds() const;
    bool isVisible() const { return isActiveAndEnabled() && rendererEnabled; }

    static void reflect(Reflector<Renderer>& r) {
        r.field("sortingLayerName", &Renderer::sortingLayerName).field("sortingOrder", &Renderer::sortingOrder);
    }
};

class SpriteRenderer : public Renderer {
public:
    const Sprite* sprite = nullptr;
    Rgba color = Rgba::white();
    bool flipX = false, flipY = false;
    MaskInteraction maskInteraction = MaskInteraction::None;
    Bounds bounds() const override;

    static void reflect(Reflector<SpriteRenderer>& r) {
        r.base<Renderer>()
            .field("sprite", &SpriteRenderer::sprite)
            .field("color", &SpriteRenderer::color)
            .field("flipX", &SpriteRenderer::flipX)
            .field("flipY", &SpriteRenderer::flipY)
            .field("maskInteraction", &SpriteRenderer::maskInteraction);
    }
};

// Cuts sprites that interact with masks: inside the mask's sprite (alpha at or above the
// cut-off), for renderers whose order lies in the custom range when one is set.
class SpriteMask : public Renderer {
public:
    const Sprite* sprite = nullptr;
    float alphaCutoff = 0.2f;
    bool isCustomRangeActive = false;
    std::string frontSortingLayerName = "Default", backSortingLayerName = "Default";
    int frontSortingOrder = 0, backSortingOrder = 0;

    static void reflect(Reflector<SpriteMask>& r) {
        r.base<Renderer>()
            .field("sprite", &SpriteMask::sprite)
            .field("alphaCutoff", &SpriteMask::alphaCutoff)
            .field("isCustomRangeActive", &SpriteMask::isCustomRangeActive)
            .field("frontSortingLayerName", &SpriteMask::frontSortingLayerName)
            .field("backSortingLayerName", &SpriteMask::backSortingLayerName)
            .field("frontSortingOrder", &SpriteMask::frontSortingOrder)
            .field("backSortingOrder", &SpriteMask::backSortingOrder);
    }
};

struct Ray {
    Vec3 origin, direction;
    Vec3 GetPoint(float d) const { return origin + direction * d; }
};

// The orthographic camera. orthographicSize is half the view height in world units.
class Camera : public Component {
public:
    float orthographicSize = 7.5f;
    Rgba backgroundColor{0.75f, 0.88f, 0.96f, 1};
    float nearClip = -100, farClip = 1000;

    static Camera* main();                       // the first active camera tagged "MainCamera"
    float pixelsPerUnit() const;                 // screen pixels per world unit
    Vec3 WorldToScreenPoint(Vec3 world) const;   // pixels from the bottom-left; z = depth
    Vec3 ScreenToWorldPoint(Vec3 screen) const;  // on the plane through the camera at depth z
    Ray ScreenPointToRay(Vec2 screen) const;

    static void reflect(Reflector<Camera>& r) {
        r.field("orthographicSize", &Camera::orthographicSize).field("backgroundColor", &Camera::backgroundColor);
    }
};

// ---- the frame's draw list ------------------------------------------------------------------
//
// The world of a frame as a backend draws it: every visible sprite renderer placed on the
// screen, culled when wholly off it, in drawing order (sorting layer rank, sorting order,
// creation). A backend only consumes the list; whatever changes how a sprite is drawn this
// frame (a light's colour, a mask) changes its entry.

struct DrawEntry {
    int layerRank = 0, order = 0;
    uint64_t seq = 0;
    const SpriteRenderer* source = nullptr;
    const Sprite* sprite = nullptr;
    float x = 0, y = 0;            // where the pivot lands, SDL pixels from the top-left
    float scaleX = 1, scaleY = 1;  // screen pixels per sprite pixel; negative mirrors
    float angle = 0;               // degrees, clockwise on screen
    Rgba color = Rgba::white();    // the renderer's colour, times any tint of the frame
    bool flipX = false, flipY = false;
    MaskInteraction mask = MaskInteraction::None;
};

struct DrawList {
    std::vector<DrawEntry> world;          // in drawing order
    std::vector<const SpriteMask*> masks;  // the frame's visible masks
    int culled = 0;                        // renderers left out as wholly off screen
};

// Where a picture at `tr` goes on a screen `screenH` pixels high seen by `cam`.
bool PlaceOnScreen(const Camera& cam, const Transform& tr, const Sprite* s, int screenH, DrawEntry& d);

// The list of `e`'s frame as `cam` shows it on a screenW x screenH screen (replaces `out`).
void BuildDrawList(Engine& e, const Camera& cam, int screenW, int screenH, DrawList& out);

// The engine service that holds the loaded sprites.
struct RenderService {
    SpriteRegistry sprites;
};

}  // namespace engine
