// The browser build's navigation mesh, compiled here under another class name: both it and the
// desktop's define engine::NavMeshWorld, and the tests hold the two side by side.
#define NavMeshWorld GridNavMeshWorld
#include "../../src/platform/web/grid_navigation.cpp"
#undef NavMeshWorld

#include "nav_backends.h"

namespace engine {

namespace {

class GridQueries : public NavQueries {
public:
    bool Build(const NavMeshBuildInput& in, std::string* error) override { return w_.Build(in, error); }
    bool SamplePosition(Vec3 p, float maxDistance, Vec3& hit, float& distance) const override {
        return w_.SamplePosition(p, maxDistance, hit, distance);
    }
    bool Raycast(Vec3 from, Vec3 to) const override { return w_.Raycast(from, to); }
    bool FindPath(Vec3 from, Vec3 to, std::vector<NavCorner>& corners) const override {
        return w_.FindPath(from, to, corners);
    }

private:
    GridNavMeshWorld w_;
};

}  // namespace

std::unique_ptr<NavQueries> MakeGridNavigation() { return std::make_unique<GridQueries>(); }

}  // namespace engine
