// Tiles and tile bulks: a tile is one cube of the board, a bulk the parent of a group of
// tiles that answers which of them lie at given grid coordinates.
#pragma once

#include <vector>

#include "isometric/attachment.h"
#include "isometric/grid.h"
#include "isometric/iso_2d.h"
#include "platform/bounds.h"
#include "platform/reflect.h"

namespace Zephra::Isometric {

class IsoTileBulk;

// Tile selection modes of the editor tools.
enum class SelectionType : int32_t { LastTile = 0, NewTile = 1, AllTile = 2 };

class IsoTile : public engine::Component {
public:
    engine::Ref<GridCoordinates> _coordinates;
    engine::Ref<IsoTileBulk> _bulk;

    GridCoordinates* coordinates();
    // The bulk of the direct parent object, if it is one.
    IsoTileBulk* Bulk();
    // The toolkit sprites of the tile and all its descendants, built anew on every read.
    AttachedIso2Ds AttachedList();
    Iso2DObject* GetSideObject(Iso2DObject::Type _type);
    // An empty list means every type but Through.
    std::vector<Iso2DObject*> GetSideObjects(const std::vector<Iso2DObject::Type>& _types = {});
    // A copy of the tile object under the same parent; the original's world pose becomes
    // the copy's pose relative to that parent.
    IsoTile* Duplicate();
    bool IsLastTile(Vec3 _direction);
    IsoTile* NextTile(Vec3 _direction);

    // Box of all colliders of the tile and its active descendants, grown by the grid tolerance.
    engine::Bounds GetBounds();
    // Box of the tile's position and the collider boxes behind its sprites of these types.
    engine::Bounds GetBounds(const std::vector<Iso2DObject::Type>& _types);
    engine::Bounds GetBounds_SideOnly();

    void Awake() override;

    static void reflect(engine::Reflector<IsoTile>&) {}
};

class IsoTileBulk : public engine::Component {
public:
    engine::Ref<GridCoordinates> _coordinates;

    GridCoordinates* coordinates();
    // The tiles among the direct children whose stored coordinates lie at atCoordinates.
    std::vector<IsoTile*> GetTileList_At(Vec3 atCoordinates);
    // The tiles met when stepping from startingCoordinates along _direction: one grid step,
    // or one tile-length of steps with bApplyRefTileSize; with bContinuously, pass after pass
    // while a pass finds new tiles.
    std::vector<IsoTile*> GetTileList_At(Vec3 startingCoordinates, Vec3 _direction, bool bContinuously,
                                         bool bApplyRefTileSize);

    void Awake() override;

    static void reflect(engine::Reflector<IsoTileBulk>&) {}
};

}  // namespace Zephra::Isometric
