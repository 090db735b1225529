// The isometric settings object of a scene.
#pragma once

#include "isometric/grid.h"
#include "util/singleton.h"

namespace Zephra::Isometric {

class IsoMap : public Zephra::Util::Singleton<IsoMap> {
public:
    engine::Ref<Grid> _grid;

    // The Grid on the settings object itself, looked up until found.
    Grid* gGrid();

    void Awake() override;

    static void reflect(engine::Reflector<IsoMap>& r) { (void)r; }
};

}  // namespace Zephra::Isometric
