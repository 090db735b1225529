// Rearranging the tiles of an isometric map by pointer: press a tile to pick it, drag to
// another, release to move it there. The picked tile, a translucent ghost at the prospective
// place and the destination cycle through tints; a right-button drag scrolls the camera.
#pragma once

#include <vector>

#include "isometric/iso_tile.h"
#include "platform/animation.h"
#include "platform/render_model.h"
#include "platform/ui.h"
#include "util/singleton.h"

namespace Zephra::Util {

using Zephra::Isometric::IsoTile;

class TouchUtility {
public:
    enum class EventType : int32_t { Mouse = 0, Touch = 1 };
    // With Mouse, only in the frame the primary button went down; with Touch, every frame
    // with a touch, at the first one.
    static IsoTile* GetTile(EventType eventType, engine::Camera* cam,
                            const std::vector<engine::Ref<IsoTile>>* exceptionList);
    static IsoTile* GetTile_ScreenPos(engine::Camera* cam, engine::Vec2 p,
                                      const std::vector<engine::Ref<IsoTile>>* exceptionList);
};

// A cycling tint over every drawer of an object, given back when it ends.
class ColoredObject : public engine::Component {
public:
    std::vector<engine::Ref<engine::SpriteRenderer>> renderers;
    std::vector<engine::Rgba> materials;  // each drawer's own colour before the tint
    engine::Gradient gradient = DefaultGradient();
    float fGradientCycle = 1;
    float fTime = 0;

    static ColoredObject* Start(engine::GameObject* target, const engine::Gradient* gradient);
    static void End(engine::GameObject* target);
    void Update() override { updateRenderers(); }
    void updateRenderers();
    void ChangeGradient(const engine::Gradient& g) { gradient = g; }
    void RestoreRenderers();
    static engine::Gradient DefaultGradient();

    static void reflect(engine::Reflector<ColoredObject>& r) {
        r.field("gradient", &ColoredObject::gradient).field("fGradientCycle", &ColoredObject::fGradientCycle);
    }
};

class TouchManager : public Singleton<TouchManager> {
public:
    TouchUtility::EventType eventType = TouchUtility::EventType::Mouse;
    float fScreenDragSensitivity = 0.01f;
    engine::Ref<engine::Camera> cam;
    engine::Ref<engine::Toggle> toggle;
    bool bAutoStack = true;
    int32_t iBaseFloor = 0;
    engine::Gradient selectedGradient, ghostGradient, destinationGradient;
    std::vector<engine::Ref<IsoTile>> exceptionList;
    bool bOnScreenDrag = false;
    float fTileHeight = 1;
    engine::Ref<IsoTile> fromTile, toTile, ghostTileInstance;
    engine::Vec3 lastMousePos{0, 0, 0};

    engine::Camera* Cam();
    void Awake() override;
    void Update() override;

    IsoTile* FindTopTile(IsoTile* tile);
    void FromTile_Select(IsoTile* tile);
    void FromTile_UnSelectTile();
    void FromTile_Move();
    void GhostTile_Create();
    void GhostTile_Update();
    void GhostTile_Toggle(bool on);
    void ToTile_Set();
    void ToTile_Reset();
    void AutoStackToggle(bool on) { bAutoStack = on; }
    void UpdateCameraDrag();

    static void reflect(engine::Reflector<TouchManager>& r) {
        r.field("eventType", &TouchManager::eventType)
            .field("fScreenDragSensitivity", &TouchManager::fScreenDragSensitivity)
            .field("cam", &TouchManager::cam)
            .field("toggle", &TouchManager::toggle)
            .field("bAutoStack", &TouchManager::bAutoStack)
            .field("iBaseFloor", &TouchManager::iBaseFloor)
            .field("selectedGradient", &TouchManager::selectedGradient)
            .field("ghostGradient", &TouchManager::ghostGradient)
            .field("destinationGradient", &TouchManager::destinationGradient)
            .method("AutoStackToggle", &TouchManager::AutoStackToggle);
    }

private:
    engine::Vec3 PointerPosition() const;
    bool Released() const;
};

}  // namespace Zephra::Util
