// The two navigation meshes side by side: the desktop's (Recast) and the browser build's
// (platform/web/grid_navigation.cpp, built into the tests under another class name).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/navigation.h"

namespace engine {

class NavQueries {
public:
    virtual ~NavQueries() = default;
    virtual bool Build(const NavMeshBuildInput& in, std::string* error) = 0;
    virtual bool SamplePosition(Vec3 p, float maxDistance, Vec3& hit, float& distance) const = 0;
    virtual bool Raycast(Vec3 from, Vec3 to) const = 0;
    virtual bool FindPath(Vec3 from, Vec3 to, std::vector<NavCorner>& corners) const = 0;
};

// The queries of one navigation world class (both have the same members).
template <class World> class QueriesOf : public NavQueries {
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
    World w_;
};

std::unique_ptr<NavQueries> MakeGridNavigation();

}  // namespace engine
