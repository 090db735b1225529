// The isometric settings object of a scene: the sorting switches and resolution, the
// on-ground offset and the camera angle that the depth fudge direction comes from.
#pragma once

#include "isometric/grid.h"
#include "util/singleton.h"
#include "platform/reflect.h"

namespace Zephra::Isometric {

using engine::Vec2;

class IsoMap : public Zephra::Util::Singleton<IsoMap> {
public:
    static inline float fResolution = 100;
    static inline float fOnGroundOffset_Default = 0.5f;
    static inline Vec3 vMAXResolution = Vec3{1, 1, 1} * fResolution;

    Vec3 fResolutionOfIsometric = vMAXResolution;
    bool bUseIsometricSorting = true;
    bool bUseGroundObjectOffset = false;
    float fOnGroundOffset = fOnGroundOffset_Default;
    float ReferencePPU = 128;
    engine::Ref<Grid> _grid;
    Vec2 TileAngle{30, -45};

    // The Grid on the settings object itself, looked up until found.
    Grid* gGrid();

    // 0 without a settings object, else the on-ground offset when it is switched on.
    static float fCurrentOnGroundOffset();
    Vec3 VOnGroundOffset() const { return {0, fOnGroundOffset, 0}; }
    // fFudge times the direction the isometric camera looks in (down and away from the viewer).
    static Vec3 vDepthFudge(float fFudge);
    // The unit direction itself for the given camera angles.
    static Vec3 DepthFudgeDirection(Vec2 tileAngle);

    void Awake() override;

    static void reflect(engine::Reflector<IsoMap>& r) {
        r.field("fResolutionOfIsometric", &IsoMap::fResolutionOfIsometric)
            .field("bUseIsometricSorting", &IsoMap::bUseIsometricSorting)
            .field("bUseGroundObjectOffset", &IsoMap::bUseGroundObjectOffset)
            .field("fOnGroundOffset", &IsoMap::fOnGroundOffset)
            .field("ReferencePPU", &IsoMap::ReferencePPU)
            .field("TileAngle", &IsoMap::TileAngle);
    }
};

}  // namespace Zephra::Isometric
