/*
 * Lets the player pick a tile with the pointer, drag a ghost copy of it over other tiles and set
 * it down there, and pan the camera with the right button. TouchUtility turns a screen point into
 * a tile, ColoredObject cycles a tint over an object's sprites, and TouchManager runs the drag.
 * During a drag `fromTile` is the picked tile, `toTile` the one under the pointer and
 * `ghostTileInstance` the preview whose coordinates the picked tile takes on release, when all
 * three are cleared.
 */
#include "util/touch_tiles.h"

#include <algorithm>

#include "isometric/collider_helper.h"
#include "platform/engine.h"
#include "platform/physics_components.h"

namespace Zephra::Util {

using engine::Vec2;
using engine::Vec3;

namespace {
bool InList(const std::vector<engine::Ref<IsoTile>>* list, IsoTile* t) {
    if (!list) return false;
    return std::any_of(list->begin(), list->end(), [t](const engine::Ref<IsoTile>& r) { return r.get() == t; });
}
}  // namespace

// ---- picking ----

IsoTile* TouchUtility::GetTile(EventType eventType, engine::Camera* cam,
                               const std::vector<engine::Ref<IsoTile>>* exceptionList) {
    // The mouse gives a tile just in the frame of the press, a touch in each frame a finger is
    // down.
    if (eventType == EventType::Mouse) {
        if (!engine::Input::GetMouseButtonDown(0)) return nullptr;
        return GetTile_ScreenPos(cam, engine::Input::mousePosition(), exceptionList);
    }
    if (engine::Input::touchCount() <= 0) return nullptr;
    return GetTile_ScreenPos(cam, engine::Input::GetTouch(0).position, exceptionList);
}

IsoTile* TouchUtility::GetTile_ScreenPos(engine::Camera*, Vec2 p,
                                         const std::vector<engine::Ref<IsoTile>>* exceptionList) {
    // The ray always comes from the main camera; an orthographic ray starts on its near plane.
    engine::Camera* main = engine::Camera::main();
    if (!main) return nullptr;
    engine::Ray ray = main->ScreenPointToRay(p);
    auto hits = engine::Physics::RaycastAll(ray.origin, ray.direction, 1000, engine::Physics::AllLayers,
                                            engine::QueryTriggerInteraction::Ignore);
    std::vector<IsoTile*> tiles;
    for (auto& h : hits) {
        if (!h.collider) continue;
        IsoTile* t = h.collider->GetComponentInParent<IsoTile>();
        if (!t || InList(exceptionList, t)) continue;
        if (std::find(tiles.begin(), tiles.end(), t) == tiles.end()) tiles.push_back(t);
    }
    // Order goes by each tile's position, not by where the ray met it; equal distances keep the
    // order of the hits.
    std::stable_sort(tiles.begin(), tiles.end(), [&](IsoTile* a, IsoTile* b) {
        return (a->transform()->position() - ray.origin).magnitude() <
               (b->transform()->position() - ray.origin).magnitude();
    });
    return tiles.empty() ? nullptr : tiles.front();
}

// ---- tint ----

engine::Gradient ColoredObject::DefaultGradient() {
    engine::Gradient g;
    g.colorKeys = {{{1, 0, 0, 1}, 0}, {{1, 1, 0, 1}, 0.5f}, {{0, 1, 1, 1}, 1}};
    g.alphaKeys = {{0.6f, 0}, {0.7f, 1}};
    return g;
}

ColoredObject* ColoredObject::Start(engine::GameObject* target, const engine::Gradient* g) {
    if (!target) return nullptr;
    // An object already tinted keeps its component and takes just the new gradient; a second one
    // would save the tinted colours as the originals.
    auto* c = target->GetComponent<ColoredObject>();
    if (!c) c = target->AddComponent<ColoredObject>();
    if (g) c->gradient = *g;
    return c;
}

void ColoredObject::End(engine::GameObject* target) {
    if (!target) return;
    if (auto* c = target->GetComponent<ColoredObject>()) {
        // The saved colours live in the component, so they go back before it is destroyed.
        c->RestoreRenderers();
        engine::Engine::current()->DestroyComponent(c, true);
    }
}

void ColoredObject::updateRenderers() {
    // Renderers are gathered, and their present colours saved, when none of the listed ones is
    // alive; from then on the tint overwrites those colours.
    bool any = std::any_of(renderers.begin(), renderers.end(), [](auto& r) { return static_cast<bool>(r); });
    if (!any) {
        renderers.clear();
        materials.clear();
        for (engine::SpriteRenderer* r : GetComponentsInChildren<engine::SpriteRenderer>(true)) {
            renderers.push_back(r);
            materials.push_back(r->color);
        }
    }
    fTime += engine::Time::deltaTime();
    // With a cycle of 2, a time of 2.1 wraps to 0.1 and reads the gradient at 0.05; a cycle of 0
    // reads it at 0.
    if (fTime > fGradientCycle) fTime -= fGradientCycle;
    engine::Rgba c = gradient.Evaluate(fGradientCycle > 0 ? fTime / fGradientCycle : 0);
    for (auto& r : renderers)
        if (engine::SpriteRenderer* rr = r.get()) rr->color = c;
}

void ColoredObject::RestoreRenderers() {
    for (size_t i = 0; i < renderers.size() && i < materials.size(); ++i)
        if (engine::SpriteRenderer* r = renderers[i].get()) r->color = materials[i];
    renderers.clear();
    materials.clear();
}

// ---- the manager ----

engine::Camera* TouchManager::Cam() {
    if (!cam) {
        if (engine::GameObject* g = engine::Objects::FindWithTag("MainCamera")) cam = g->GetComponent<engine::Camera>();
    }
    return cam.get();
}

void TouchManager::Awake() {
    if (RemoveIfDuplicate()) return;
    if (engine::Toggle* t = toggle.get()) t->isOn = bAutoStack;
}

Vec3 TouchManager::PointerPosition() const {
    // With no finger down, touch mode falls back to the mouse position.
    if (eventType == TouchUtility::EventType::Touch && engine::Input::touchCount() > 0) {
        Vec2 p = engine::Input::GetTouch(0).position;
        return {p.x, p.y, 0};
    }
    Vec2 p = engine::Input::mousePosition();
    return {p.x, p.y, 0};
}

bool TouchManager::Released() const {
    // In touch mode this holds in every frame without a finger, so FromTile_UnSelectTile runs over
    // and over with empty references and has to stand that.
    if (eventType == TouchUtility::EventType::Touch) return engine::Input::touchCount() == 0;
    return engine::Input::GetMouseButtonUp(0);
}

void TouchManager::Update() {
    // FromTile_Select compares the pointer with `lastMousePos`, which UpdateCameraDrag overwrites,
    // so the camera step comes last.
    FromTile_Select(FindTopTile(TouchUtility::GetTile(eventType, Cam(), &exceptionList)));
    FromTile_UnSelectTile();
    UpdateCameraDrag();
}

IsoTile* TouchManager::FindTopTile(IsoTile* tile) {
    if (!tile || !bAutoStack) return tile;
    Isometric::IsoTileBulk* bulk = tile->Bulk();
    Isometric::GridCoordinates* gc = tile->coordinates();
    if (!bulk || !gc) return tile;
    auto list = bulk->GetTileList_At(gc->_xyz(), Vec3{0, 1, 0}, true, true);
    // The ghost can stand in the same column and must not be taken for its top.
    list.erase(std::remove(list.begin(), list.end(), ghostTileInstance.get()), list.end());
    return list.empty() ? tile : list.back();
}

void TouchManager::FromTile_Select(IsoTile* tile) {
    // Tiles at or below `iBaseFloor` cannot be picked up: with 0, a tile at y 1 can and one at y 0
    // cannot.
    if (tile && tile->coordinates() && tile->coordinates()->_xyz().y > iBaseFloor && tile != fromTile.get()) {
        fromTile = tile;
        toTile = tile;
        exceptionList.push_back(tile);
        // The ghost is duplicated before the original gets its tint below, so that tint is not
        // copied along.
        GhostTile_Create();
        ColoredObject::Start(tile->gameObject(), &selectedGradient);
        fTileHeight = tile->GetBounds_SideOnly().size().y;
    }
    Vec3 p = PointerPosition();
    if (fromTile && (p.x != lastMousePos.x || p.y != lastMousePos.y)) ToTile_Set();
}

void TouchManager::GhostTile_Create() {
    IsoTile* from = fromTile.get();
    if (!from) return;
    IsoTile* ghost = from->Duplicate();
    ghostTileInstance = ghost;
    if (!ghost) return;
    // Our objects carry no static flag, so the copy is movable as it is.
    ColoredObject::Start(ghost->gameObject(), &ghostGradient);
    // Without colliders the ghost cannot be hit by the rays that look for a target.
    for (engine::Collider* c : ghost->GetComponentsInChildren<engine::Collider>(true)) c->SetEnabled(false);
    GhostTile_Update();
}

void TouchManager::ToTile_Set() {
    // No exceptions here: the pointer may come back over `fromTile`, which then becomes the target
    // and hides the ghost.
    IsoTile* t =
        FindTopTile(TouchUtility::GetTile_ScreenPos(Cam(), {PointerPosition().x, PointerPosition().y}, nullptr));
    if (!t) return;
    if (t != toTile.get()) {
        ToTile_Reset();
        toTile = t;
        if (t != fromTile.get()) ColoredObject::Start(t->gameObject(), &destinationGradient);
    }
    GhostTile_Update();
}

void TouchManager::GhostTile_Toggle(bool on) {
    if (IsoTile* g = ghostTileInstance.get()) g->gameObject()->SetActive(on);
}

void TouchManager::GhostTile_Update() {
    IsoTile* ghost = ghostTileInstance.get();
    IsoTile* to = toTile.get();
    IsoTile* from = fromTile.get();
    if (!ghost) return;
    GhostTile_Toggle(to != from);
    if (!to || !from) return;
    Vec3 target = to->transform()->position();
    if (bAutoStack) {
        // Stacked, the ghost stands one tile height above the target: at y 2 with a height of 1 it
        // goes to 3.
        target.y = to->transform()->position().y + fTileHeight;
    } else {
        // Otherwise it keeps the height of the picked tile and moves only to a place where no side
        // of a tile is found.
        target.y = from->transform()->position().y;
        for (engine::Collider* c : engine::Physics::OverlapSphere(target, 0.1f, engine::Physics::AllLayers,
                                                                  engine::QueryTriggerInteraction::Ignore)) {
            for (auto* o : c->GetComponentsInChildren<Isometric::Iso2DObject>(true))
                if (o->IsSideOfTile()) return;  // the place is taken: the ghost stays where it is
        }
    }
    if (auto* gc = ghost->coordinates()) gc->MoveToWorldPosition(target);
}

void TouchManager::ToTile_Reset() {
    IsoTile* t = toTile.get();
    if (t && t != fromTile.get()) {
        ColoredObject::End(t->gameObject());
        toTile.reset();
    }
}

void TouchManager::FromTile_UnSelectTile() {
    if (!Released()) return;
    if (IsoTile* f = fromTile.get()) ColoredObject::End(f->gameObject());
    // The move reads the ghost's coordinates, so it comes before the ghost is destroyed;
    // ToTile_Reset compares with `fromTile`, so the references are cleared after it.
    if (toTile && toTile.get() != fromTile.get()) FromTile_Move();
    if (IsoTile* g = ghostTileInstance.get()) engine::Objects::Destroy(g->gameObject());
    ghostTileInstance.reset();
    ToTile_Reset();
    exceptionList.clear();
    fromTile.reset();
    toTile.reset();
}

void TouchManager::FromTile_Move() {
    IsoTile* from = fromTile.get();
    IsoTile* ghost = ghostTileInstance.get();
    if (!from || from == toTile.get() || !ghost) return;
    if (!bAutoStack) {
        // Height is settled on the ghost, so the picked tile moves just once, to where the ghost
        // came to rest.
        Isometric::ColliderHelper::DropToFloor(ghost, 10, false, engine::QueryTriggerInteraction::Ignore);
        // The toolkit's drop only snaps to the grid; a tile set down beside a lower column
        // would float. Let it come to rest on the nearest top below it.
        engine::Bounds b = ghost->GetBounds_SideOnly();
        float dist = 0;
        Vec3 probe = ghost->transform()->position();
        if (engine::Collider* floor = Isometric::ColliderHelper::fAboveGround(
                from->gameObject(), probe, dist, 10, engine::QueryTriggerInteraction::Ignore)) {
            // Negative when the ghost floats: a floor top at 1 and a ghost bottom at 2.5 give
            // -1.5.
            float lift = floor->bounds().max().y - b.min().y;
            if (auto* gc = ghost->coordinates()) gc->MoveToWorldPosition(probe + Vec3{0, lift, 0});
        }
    }
    if (auto* gc = from->coordinates())
        if (auto* ggc = ghost->coordinates()) gc->Move(ggc->_xyz(), "Coordinates:Move");
}

void TouchManager::UpdateCameraDrag() {
    Vec3 p = PointerPosition();
    if (bOnScreenDrag) {
        if (engine::Input::GetMouseButtonUp(1)) bOnScreenDrag = false;
        if (engine::Camera* c = Cam()) {
            // Last minus present, so the camera goes against the pointer and the view seems to
            // follow it: from x 100 to 110 at a sensitivity of 0.01 it moves 0.1 to its left.
            Vec3 d = (lastMousePos - p) * fScreenDragSensitivity;
            engine::Transform* t = c->transform();
            t->SetPosition(t->position() + t->right() * d.x + t->up() * d.y);
        }
        lastMousePos = p;
    } else {
        bOnScreenDrag = engine::Input::GetMouseButtonDown(1);
        // Kept up to date without a drag too, so that the next one starts without a jump.
        lastMousePos = p;
    }
}

}  // namespace Zephra::Util
