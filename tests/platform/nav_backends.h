// The two navigation meshes side by side: the desktop's (Recast) and the browser build's
// (platform/web/grid_navigation.cpp, built into the tests under another class name).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

struct NavMeshBuildInput;
struct NavCorner;
struct Vec3;

class NavQueries {
public:
    virtual ~NavQueries() = default;
    virtual bool Build(const NavMeshBuildInput& in, std::string* error) = 0;
    virtual bool SamplePosition(Vec3 p, float maxDistance, Vec3& hit, float& distance) const = 0;
    virtual bool Raycast(Vec3 from, Vec3 to) const = 0;
    virtual bool FindPath(Vec3 from, Vec3 to, std::vector<NavCorner>& corners) const = 0;
};

std::unique_ptr<NavQueries> MakeGridNavigation();

}  // namespace engine
