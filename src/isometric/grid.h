// The three-dimensional grid that blocks, tiles and bulks live on, and the component
// that keeps one object on it.
#pragma once

#include <string>

#include "platform/component.h"

namespace Zephra::Isometric {

using engine::Vec3;

// Holds a tile size and a step size, its own or inherited. Code should read TileSize() and
// GridInterval(), since the raw fields are ignored when an inheriting grid finds a parent.
class Grid : public engine::Component {
public:
    bool bUseLocalGrid = true;
    engine::Ref<Grid> _parentGrid;
    Vec3 _TileSize{1, 1, 1};
    // Step per axis as a fraction of the tile, so by default three steps in height make one tile.
    // It divides positions and must not be zero on an axis.
    Vec3 _GridInterval{1, 0.33333334f, 1};

    static inline float fGridTolerance = 0.01f;

    Grid* parentGrid();
    bool IsInheritGrid() const { return !bUseLocalGrid; }
    Vec3 TileSize();
    Vec3 GridInterval();
    int CoordinatesCountInTile(Vec3 _direction);
    Vec3 CoordinatesToPosition(Vec3 coordinates, bool bSnap);
    Vec3 PositionToCoordinates(Vec3 position, bool bSnap);

    static void reflect(engine::Reflector<Grid>& r) {
        r.field("bUseLocalGrid", &Grid::bUseLocalGrid)
            .field("_parentGrid", &Grid::_parentGrid)
            .field("_TileSize", &Grid::_TileSize)
            .field("_GridInterval", &Grid::_GridInterval);
    }
};

class GridCoordinates;

// What a level driver offers the blocks that register with it before the first frame.
class BlockRegistrar {
public:
    virtual ~BlockRegistrar() = default;
    virtual void AddBlock(const std::string& name, Vec3 last, Vec3 coords, GridCoordinates* obj) = 0;
};

// Ties one object to the nearest grid. The coordinates count steps in the local space of the
// parent, not in world space.
class GridCoordinates : public engine::Component {
public:
    static constexpr int kExecutionOrder = 1;

    engine::Ref<Grid> _grid;
    // When true, coordinates keep their fractions and Apply_SnapToGrid does nothing.
    bool bSnapFree = false;
    // The result of the last UpdateXYZ, not a live value; IsSame compares against it exactly.
    Vec3 _lastXYZ{0, 0, 0};

    Grid* grid();
    Vec3 _xyz() const { return _lastXYZ; }
    void GridReset();
    void UpdateXYZ();
    void Translate(Vec3 _coord, const std::string& _undoName = "");
    void Translate(int _x, int _y, int _z, const std::string& _undoName = "");
    void Move(Vec3 _coord, const std::string& _undoName = "");
    void Move(float _x, float _y, float _z, const std::string& _undoName = "");
    void Move(int _x, int _y, int _z, const std::string& _undoName = "");
    void MoveToWorldPosition(Vec3 position);
    void Apply_SnapToGrid();
    bool IsSame(Vec3 _ref_coordinates, bool X, bool Y, bool Z) const;
    void _reset();

    void OnEnable() override;
    void Start() override;

    static void reflect(engine::Reflector<GridCoordinates>& r) {
        // The grid reference is not reflected, as it is looked up again whenever the component is
        // enabled.
        r.order(kExecutionOrder).field("bSnapFree", &GridCoordinates::bSnapFree);
    }
};

}  // namespace Zephra::Isometric
