/*
 * Converts between positions and whole grid steps, and keeps an object's local position on those
 * steps. A Grid answers with its own tile size and interval or hands the question to its parent
 * grid, ending at the grid of the map object. GridCoordinates finds the grid that applies to it,
 * keeps it, and derives _lastXYZ from the local position, so code that changes the transform must
 * call UpdateXYZ before reading the coordinates. The end holds the part of IsoMap that supplies
 * the last fallback grid.
 */
#include "isometric/grid.h"

#include <cmath>

#include "isometric/iso_map.h"

namespace Zephra::Isometric {

using engine::RoundHalfEven;

// ---- Grid -----------------------------------------------------------------------------

Grid* Grid::parentGrid() {
    // Only the direct parent is searched here, while GridReset climbs through all ancestors.
    // Either result is kept for later calls.
    if (!_parentGrid) {
        engine::Transform* p = transform()->parent();
        if (p) _parentGrid = p->gameObject()->GetComponent<Grid>();
    }
    if (!_parentGrid)
        if (IsoMap* m = IsoMap::instance()) _parentGrid = m->gGrid();
    return _parentGrid.get();
}

Vec3 Grid::TileSize() {
    if (bUseLocalGrid) return _TileSize;
    Grid* p = parentGrid();
    // The map's grid can get itself back from parentGrid(); the p != this test stops it from
    // calling itself without end.
    return p && p != this ? p->TileSize() : _TileSize;
}

Vec3 Grid::GridInterval() {
    // The stored interval is a fraction of the tile: a tile 2 high with 0.33333334 gives steps of
    // about 0.667.
    if (bUseLocalGrid) return engine::Scale(TileSize(), _GridInterval);
    Grid* p = parentGrid();
    return p && p != this ? p->GridInterval() : engine::Scale(_TileSize, _GridInterval);
}

int Grid::CoordinatesCountInTile(Vec3 d) {
    Vec3 t = TileSize(), g = GridInterval();
    float s = (d.x * t.x) / g.x + (d.y * t.y) / g.y;
    s = s + (d.z * t.z) / g.z;
    // Rounding comes before the cast because a quotient such as 2.9999998 would otherwise be cut
    // to 2. With the default sizes, direction (0,1,0) gives 3 and (1,0,0) gives 1.
    return std::abs(static_cast<int>(RoundHalfEven(s)));
}

Vec3 Grid::CoordinatesToPosition(Vec3 c, bool bSnap) {
    Vec3 g = GridInterval();
    Vec3 p{c.x * g.x, c.y * g.y, c.z * g.z};
    if (bSnap) p = {RoundHalfEven(p.x), RoundHalfEven(p.y), RoundHalfEven(p.z)};
    return p;
}

Vec3 Grid::PositionToCoordinates(Vec3 p, bool bSnap) {
    Vec3 g = GridInterval();
    Vec3 c{p.x / g.x, p.y / g.y, p.z / g.z};
    // Halves go to the even neighbour: with an interval of 1, 2.5 becomes 2 and 3.5 becomes 4.
    if (bSnap) c = {RoundHalfEven(c.x), RoundHalfEven(c.y), RoundHalfEven(c.z)};
    return c;
}

// ---- GridCoordinates --------------------------------------------------------------------

Grid* GridCoordinates::grid() {
    if (!_grid) GridReset();
    return _grid.get();
}

void GridCoordinates::GridReset() {
    _grid.reset();
    // A bulk's own grid lays out its children; the bulk itself sits in the grid above.
    if (!gameObject()->GetComponentByName("IsoTileBulk")) _grid = GetComponent<Grid>();
    // The nearest ancestor with a grid wins; the map's grid is asked only when none has one.
    for (engine::Transform* p = transform()->parent(); !_grid && p; p = p->parent())
        _grid = p->gameObject()->GetComponent<Grid>();
    if (!_grid)
        if (IsoMap* m = IsoMap::instance()) _grid = m->gGrid();
}

void GridCoordinates::UpdateXYZ() {
    Grid* g = grid();
    Vec3 local = transform()->localPosition();
    // Without any grid the default one applies, so blocks still find their cells.
    if (!g) {
        Vec3 c{local.x, local.y / 0.33333334f, local.z};
        _lastXYZ = bSnapFree ? c : Vec3{RoundHalfEven(c.x), RoundHalfEven(c.y), RoundHalfEven(c.z)};
        return;
    }
    _lastXYZ = g->PositionToCoordinates(local, !bSnapFree);
}

static Vec3 IntervalOf(GridCoordinates* gc) {
    Grid* g = gc->grid();
    return g ? g->GridInterval() : Vec3{1, 0.33333334f, 1};
}

void GridCoordinates::Translate(int x, int y, int z, const std::string&) {
    Vec3 g = IntervalOf(this);
    // Adds whole steps to the present place without snapping, so an offset from the grid is
    // carried along.
    transform()->SetLocalPosition(transform()->localPosition() + Vec3{g.x * x, g.y * y, g.z * z});
    UpdateXYZ();
}

void GridCoordinates::Translate(Vec3 c, const std::string& u) {
    Translate(engine::RoundToInt(c.x), engine::RoundToInt(c.y), engine::RoundToInt(c.z), u);
}

void GridCoordinates::Move(int x, int y, int z, const std::string&) {
    Vec3 g = IntervalOf(this);
    // Sets the place outright: with the default grid, (2, 3, 0) puts the object at local (2, 1,
    // 0).
    transform()->SetLocalPosition({g.x * x, g.y * y, g.z * z});
    UpdateXYZ();
}

void GridCoordinates::Move(Vec3 c, const std::string& u) {
    Move(engine::RoundToInt(c.x), engine::RoundToInt(c.y), engine::RoundToInt(c.z), u);
}

void GridCoordinates::Move(float x, float y, float z, const std::string& u) {
    Move(engine::RoundToInt(x), engine::RoundToInt(y), engine::RoundToInt(z), u);
}

void GridCoordinates::MoveToWorldPosition(Vec3 position) {
    transform()->SetPosition(position);
    Apply_SnapToGrid();
}

void GridCoordinates::Apply_SnapToGrid() {
    if (bSnapFree) return;
    UpdateXYZ();
    Vec3 g = IntervalOf(this);
    Vec3 local = transform()->localPosition();
    // The offset is what rounding took away: local x 2.2 gives coordinate 2 and offset 0.2, so x
    // returns to 2. Offsets shorter than about 1e-5 are left alone, which spares a transform write
    // for float noise.
    Vec3 offset = local - engine::Scale(_lastXYZ, g);
    if (offset.sqrMagnitude() >= 1e-10f) transform()->SetLocalPosition(local - offset);
}

bool GridCoordinates::IsSame(Vec3 r, bool X, bool Y, bool Z) const {
    if (X && r.x != _lastXYZ.x) return false;
    if (Y && r.y != _lastXYZ.y) return false;
    if (Z && r.z != _lastXYZ.z) return false;
    return true;
}

void GridCoordinates::_reset() {
    // Dropping the kept grid makes the next lookup follow the present ancestors.
    _grid.reset();
    UpdateXYZ();
}

void GridCoordinates::OnEnable() {
    _grid.reset();
    UpdateXYZ();
}

void GridCoordinates::Start() {
    engine::GameObject* world = engine::Objects::FindWithTag("WORLD");
    if (!world) return;
    if (auto* reg = dynamic_cast<BlockRegistrar*>(world->GetComponentByName("WorldScript")))
        reg->AddBlock(gameObject()->name(), Vec3{0, 0, 0}, transform()->position(), this);
}

// ---- IsoMap (the part the grid needs) -----------------------------------------------------

Grid* IsoMap::gGrid() {
    if (!_grid) _grid = GetComponent<Grid>();
    return _grid.get();
}

void IsoMap::Awake() {
    // A duplicate leaves before it is given a grid.
    if (RemoveIfDuplicate()) return;
    // The settings object always carries its grid.
    if (!GetComponent<Grid>()) gameObject()->AddComponent<Grid>();
}

}  // namespace Zephra::Isometric
