// The navigation mesh built with Recast and queried with Detour (the desktop's; the browser
// build has its own over the same tops and links, see platform/web/grid_navigation.cpp).
#include "platform/navigation.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace engine {

// The Detour handles behind a NavMeshWorld. There is no destructor here, so they are released only
// through NavMeshWorld::Clear. The query points into the mesh, and a null query is what the other
// methods take to mean that there is no mesh.
struct NavMeshWorld::Mesh {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
};

namespace {

// Size of the stack buffers for corridors and corners. A corridor of more than 512 polygons comes
// back cut off, and FindPath then reports no way.
constexpr int kMaxPolys = 512;
// Detour's default filter passes only polygons with at least one flag set, so a polygon or link
// left at 0 would be invisible to every query.
constexpr unsigned short kWalkFlag = 1;

// Owns the intermediate results of one Build, so that each early return frees them. Nothing
// outlives the build, because dtCreateNavMeshData packs what it needs into a buffer of its own.
struct RecastParts {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~RecastParts() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

void Copy(float* out, Vec3 v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

}  // namespace

NavMeshWorld::NavMeshWorld() : m_(std::make_unique<Mesh>()) {}
NavMeshWorld::~NavMeshWorld() { Clear(); }

bool NavMeshWorld::built() const { return m_->query != nullptr; }

// Frees the query before the mesh it refers to. The pointers are nulled because Clear runs
// repeatedly: at the start of Build, on its failure and in the destructor.
void NavMeshWorld::Clear() {
    dtFreeNavMeshQuery(m_->query);
    dtFreeNavMesh(m_->mesh);
    m_->query = nullptr;
    m_->mesh = nullptr;
}

// Turns the tops, each the centre of a level 1 by 1 square, into a Detour mesh of a single tile.
// The old mesh goes first, so a failed build leaves no mesh at all rather than the previous one.
bool NavMeshWorld::Build(const NavMeshBuildInput& in, std::string* error) {
    Clear();
    // Clears whatever was already made, so built() is false after any failure. The caller may pass
    // a null error.
    auto fail = [&](const char* what) {
        if (error) *error = std::string("navigation mesh: ") + what;
        Clear();
        return false;
    };
    if (in.tops.empty()) return fail("no walkable tops");
    // Two triangles per top, wound so that their normal points up.
    std::vector<float> verts;
    std::vector<int> tris;
    // Starts inside out, so the first corner sets both ends.
    Vec3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (Vec3 c : in.tops) {
        int base = static_cast<int>(verts.size() / 3);
        const float h = 0.5f;
        // A top at (3, 1, 5) gives corners from (2.5, 1, 4.5) to (3.5, 1, 5.5). Their order
        // matters: wound the other way, the normals would point down and Recast would mark nothing
        // walkable.
        Vec3 q[4] = {
            {c.x - h, c.y, c.z - h}, {c.x - h, c.y, c.z + h}, {c.x + h, c.y, c.z + h}, {c.x + h, c.y, c.z - h}};
        for (Vec3 p : q) {
            verts.insert(verts.end(), {p.x, p.y, p.z});
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        // Neighbouring tops share no vertices; they become one surface only when rasterized into
        // the common grid.
        tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    rcConfig cfg{};
    cfg.cs = 0.1f;
    cfg.ch = 0.05f;
    cfg.walkableSlopeAngle = 45;
    // Recast wants these limits in cells. Height and radius round up and climb rounds down, so
    // rounding never lets the agent through where it does not fit: a height of 1.73 gives 34.6, so
    // 35 cells, and the climb is 4 cells.
    cfg.walkableHeight = static_cast<int>(std::ceil(in.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(0.2f / cfg.ch));  // steps of a whole block need a link
    cfg.walkableRadius = static_cast<int>(std::ceil(in.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12 / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Zero keeps small isolated patches, such as what erosion leaves of a narrow platform.
    cfg.minRegionArea = 0;
    cfg.mergeRegionArea = 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 6 * cfg.cs;
    cfg.detailSampleMaxError = cfg.ch;
    // The margin also gives the grid a height when all tops lie on one level, where lo.y equals
    // hi.y. It must be added before the grid size is computed.
    lo = lo - Vec3{1, 1, 1};
    hi = hi + Vec3{1, 1 + in.agentHeight, 1};
    Copy(cfg.bmin, lo);
    Copy(cfg.bmax, hi);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    rcContext ctx(false);
    RecastParts p;
    p.solid = rcAllocHeightfield();
    if (!p.solid || !rcCreateHeightfield(&ctx, *p.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return fail("cannot make the height field");
    std::vector<unsigned char> areas(tris.size() / 3, 0);
    int nv = static_cast<int>(verts.size() / 3), nt = static_cast<int>(tris.size() / 3);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *p.solid, cfg.walkableClimb))
        return fail("cannot rasterize the tops");
    // These filters only unmark or re-mark spans, so they must run before the compact field is
    // built from them. A top with another one unit above it has about 20 cells of headroom and is
    // dropped if the agent needs 35.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *p.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *p.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *p.solid);
    p.chf = rcAllocCompactHeightfield();
    // Neighbouring spans connect only within the climb. A step of one unit is 20 cells against 4,
    // so the two levels stay apart unless a link joins them.
    if (!p.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *p.solid, *p.chf))
        return fail("cannot compact the height field");
    // Pulls the walkable area back from its edges by the agent's radius, so that paths can treat
    // the agent as a point.
    if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *p.chf)) return fail("cannot erode");
    // rcBuildRegions grows its regions from this field, so it has to come first.
    if (!rcBuildDistanceField(&ctx, *p.chf)) return fail("cannot build the distance field");
    if (!rcBuildRegions(&ctx, *p.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("cannot build regions");
    p.cset = rcAllocContourSet();
    if (!p.cset || !rcBuildContours(&ctx, *p.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *p.cset))
        return fail("cannot build contours");
    p.pmesh = rcAllocPolyMesh();
    if (!p.pmesh || !rcBuildPolyMesh(&ctx, *p.cset, cfg.maxVertsPerPoly, *p.pmesh))
        return fail("cannot build polygons");
    p.dmesh = rcAllocPolyMeshDetail();
    if (!p.dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *p.pmesh, *p.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *p.dmesh))
        return fail("cannot build the detail mesh");
    // The stages above can all succeed and still leave nothing, for instance when erosion eats
    // every top.
    if (p.pmesh->npolys == 0) return fail("no walkable polygons");
    for (int i = 0; i < p.pmesh->npolys; ++i) {
        // Ground gets area 0, the same as the links below, so the filter's default costs weigh
        // both alike.
        if (p.pmesh->areas[i] == RC_WALKABLE_AREA) p.pmesh->areas[i] = 0;
        p.pmesh->flags[i] = kWalkFlag;
    }

    std::vector<float> linkVerts, linkRad;
    std::vector<unsigned char> linkDir, linkAreas;
    std::vector<unsigned short> linkFlags;
    std::vector<unsigned int> linkIds;
    // Parallel arrays: entry i of each describes link i, with six floats in linkVerts. Links work
    // both ways, and an end attaches only where the mesh lies within the 0.3 radius. The ids run
    // 1000, 1001 and so on.
    for (auto& [a, b] : in.links) {
        linkVerts.insert(linkVerts.end(), {a.x, a.y, a.z, b.x, b.y, b.z});
        linkRad.push_back(0.3f);
        linkDir.push_back(DT_OFFMESH_CON_BIDIR);
        linkAreas.push_back(0);
        linkFlags.push_back(kWalkFlag);
        linkIds.push_back(static_cast<unsigned int>(linkIds.size() + 1000));
    }

    dtNavMeshCreateParams params{};
    params.verts = p.pmesh->verts;
    params.vertCount = p.pmesh->nverts;
    params.polys = p.pmesh->polys;
    params.polyAreas = p.pmesh->areas;
    params.polyFlags = p.pmesh->flags;
    params.polyCount = p.pmesh->npolys;
    params.nvp = p.pmesh->nvp;
    params.detailMeshes = p.dmesh->meshes;
    params.detailVerts = p.dmesh->verts;
    params.detailVertsCount = p.dmesh->nverts;
    params.detailTris = p.dmesh->tris;
    params.detailTriCount = p.dmesh->ntris;
    params.offMeshConVerts = linkVerts.empty() ? nullptr : linkVerts.data();
    params.offMeshConRad = linkRad.empty() ? nullptr : linkRad.data();
    params.offMeshConDir = linkDir.empty() ? nullptr : linkDir.data();
    params.offMeshConAreas = linkAreas.empty() ? nullptr : linkAreas.data();
    params.offMeshConFlags = linkFlags.empty() ? nullptr : linkFlags.data();
    params.offMeshConUserID = linkIds.empty() ? nullptr : linkIds.data();
    params.offMeshConCount = static_cast<int>(linkRad.size());
    // Detour takes these in world units, not cells, so the climb is converted back: 4 cells of
    // 0.05 are 0.2.
    params.walkableHeight = in.agentHeight;
    params.walkableRadius = in.agentRadius;
    params.walkableClimb = cfg.walkableClimb * cfg.ch;
    rcVcopy(params.bmin, p.pmesh->bmin);
    rcVcopy(params.bmax, p.pmesh->bmax);
    // Must equal the sizes used for the grid, because the polygon vertices are stored as cell
    // counts from bmin.
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;

    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) return fail("cannot make the mesh data");
    m_->mesh = dtAllocNavMesh();
    // With DT_TILE_FREE_DATA the mesh owns the buffer once init succeeds; until then it belongs to
    // this function and is freed here.
    if (!m_->mesh || dtStatusFailed(m_->mesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
        dtFree(data);
        return fail("cannot start the mesh");
    }
    m_->query = dtAllocNavMeshQuery();
    // 2048 is the limit of search nodes. A search that runs out returns a partial corridor, which
    // FindPath rejects.
    if (!m_->query || dtStatusFailed(m_->query->init(m_->mesh, 2048))) return fail("cannot start the mesh query");
    return true;
}

// Finds the nearest point of the mesh within maxDistance. Without a mesh or a polygon in reach,
// hit and distance stay untouched.
bool NavMeshWorld::SamplePosition(Vec3 p, float maxDistance, Vec3& hit, float& distance) const {
    if (!m_->query) return false;
    dtQueryFilter filter;
    float c[3], ext[3] = {maxDistance, maxDistance, maxDistance}, nearest[3];
    Copy(c, p);
    dtPolyRef ref = 0;
    // Finding nothing is still a success in Detour, with a zero reference, so both are tested.
    if (dtStatusFailed(m_->query->findNearestPoly(c, ext, &filter, &ref, nearest)) || !ref) return false;
    hit = {nearest[0], nearest[1], nearest[2]};
    distance = (hit - p).magnitude();
    // The search box reaches further than the radius: with a limit of 1, a point offset by (1, 1,
    // 1) is in the box but 1.73 away. In that case the result is false although hit and distance
    // are set.
    return distance <= maxDistance;
}

// True means blocked. No mesh, or a start too far from it, counts as blocked too. The ray follows
// the surface and does not take links, so a gap bridged only by a link blocks it.
bool NavMeshWorld::Raycast(Vec3 from, Vec3 to) const {
    if (!m_->query) return true;
    dtQueryFilter filter;
    float s[3], e[3], ext[3] = {0.3f, 0.6f, 0.3f}, nearest[3];
    Copy(s, from);
    Copy(e, to);
    dtPolyRef start = 0;
    if (dtStatusFailed(m_->query->findNearestPoly(s, ext, &filter, &start, nearest)) || !start) return true;
    float t = 0, normal[3];
    dtPolyRef path[kMaxPolys];
    int n = 0;
    // Starts from the snapped point, since the ray must begin on the start polygon. A t of 0.4
    // means that an edge stopped it 40% of the way.
    if (dtStatusFailed(m_->query->raycast(start, nearest, e, &filter, &t, normal, path, &n, kMaxPolys))) return true;
    return t < 1;  // FLT_MAX when the ray reaches its end
}

// Finds a corridor of polygons, then pulls it straight into corners. Both ends are first snapped
// to the mesh, so the first and last corners may differ from the given points. On false, corners
// is empty.
bool NavMeshWorld::FindPath(Vec3 from, Vec3 to, std::vector<NavCorner>& corners) const {
    corners.clear();
    if (!m_->query) return false;
    dtQueryFilter filter;
    float s[3], e[3], ext[3] = {0.5f, 1.0f, 0.5f}, sn[3], en[3];
    Copy(s, from);
    Copy(e, to);
    dtPolyRef startRef = 0, endRef = 0;
    if (dtStatusFailed(m_->query->findNearestPoly(s, ext, &filter, &startRef, sn)) || !startRef) return false;
    if (dtStatusFailed(m_->query->findNearestPoly(e, ext, &filter, &endRef, en)) || !endRef) return false;
    dtPolyRef polys[kMaxPolys];
    int npolys = 0;
    // An unreachable target still succeeds, with a corridor to the closest polygon found, hence
    // the check of the last polygon below.
    dtStatus st = m_->query->findPath(startRef, endRef, sn, en, &filter, polys, &npolys, kMaxPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;
    // A path that ends elsewhere does not lead there: no way.
    if (polys[npolys - 1] != endRef) return false;
    float straight[kMaxPolys * 3];
    unsigned char flags[kMaxPolys];
    dtPolyRef refs[kMaxPolys];
    int n = 0;
    if (dtStatusFailed(m_->query->findStraightPath(sn, en, polys, npolys, straight, flags, refs, &n, kMaxPolys)))
        return false;
    // The mark is set on the corner where a link begins; the walker crosses from there to the next
    // corner.
    for (int i = 0; i < n; ++i)
        corners.push_back({{straight[3 * i], straight[3 * i + 1], straight[3 * i + 2]},
                           (flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0});
    // Standing on a link's start, the straight path merges that start into its first corner
    // and drops the mark: put it back.
    if (npolys >= 2 && !corners.empty() && !corners[0].offMeshStart) {
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        if (dtStatusSucceed(m_->mesh->getTileAndPolyByRef(polys[1], &tile, &poly)) &&
            poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
            Vec3 start = corners[0].position;
            // Links run both ways, so either end may be the start. Offsets of 0.03 on x and z pass
            // (0.0018 against 0.0025), while 0.04 on both do not (0.0032).
            for (int v = 0; v < 2; ++v) {
                const float* p = &tile->verts[poly->verts[v] * 3];
                float dx = p[0] - start.x, dz = p[2] - start.z;
                if (dx * dx + dz * dz < 0.05f * 0.05f && std::fabs(p[1] - start.y) < 0.3f)
                    corners[0].offMeshStart = true;
            }
        }
    }
    return !corners.empty();
}

}  // namespace engine
